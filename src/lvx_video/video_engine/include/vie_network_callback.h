// A source the channel could pull received packets from, in place of having
// them handed in.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class ViENetworkCallback {
 public:
  // length: the buffer's capacity in, the packet's length out (it may exceed
  // the capacity; nothing was copied then). 0 when a packet was given.
  virtual int32_t GetRecvPacket(int32_t channelId, uint8_t *buffer, uint32_t &length,
                                int32_t &isRtcp) = 0;
  virtual ~ViENetworkCallback() {}
};

}  // namespace lvx_engine
