// The callers' observers of one channel. The channel holds them without owning
// them and calls them only inside its callback lock or an adapter's lock.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class ViERTPObserver {
 public:
  virtual void IncomingSSRCChanged(int32_t channel, uint32_t SSRC) = 0;
  virtual void IncomingCSRCChanged(int32_t channel, uint32_t CSRC, int32_t added) = 0;
  virtual ~ViERTPObserver() {}
};

class ViERTCPObserver {
 public:
  virtual void OnApplicationDataReceived(int32_t channel, uint8_t subType, uint32_t name,
                                         const uint8_t *data, uint16_t dataLengthInBytes) = 0;
  virtual ~ViERTCPObserver() {}
};

class ViENetworkObserver {
 public:
  // packetsArriving 0: nothing arrived within the time-out; 1: RTP is back.
  virtual void PacketTimeout(int32_t channel, int32_t packetsArriving) = 0;
  virtual ~ViENetworkObserver() {}
};

// The peer asked for a key frame.
class ViEIDRRequestReceive {
 public:
  virtual void IDRRequestReceived() = 0;
  virtual ~ViEIDRRequestReceive() {}
};

// The windowed receive loss rate reached its threshold.
class ViERtpRtcpPktLossRate {
 public:
  virtual void PktLossRateReached() = 0;
  virtual ~ViERtpRtcpPktLossRate() {}
};

}  // namespace lvx_engine
