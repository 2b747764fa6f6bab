// One encoded frame as the coding module hands it to the RTP/RTCP module.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "outgoing_data.h"

namespace lvx_test {

inline lvx_engine::OutgoingData Outgoing(lvx_engine::FrameType type, uint8_t payloadType,
                                         uint32_t timeStamp, const uint8_t *data, size_t size,
                                         uint16_t rotation = 0)
{
  lvx_engine::OutgoingData frame;
  frame.frameType = type;
  frame.payloadType = payloadType;
  frame.timeStamp = timeStamp;
  frame.payloadData = data;
  frame.payloadSize = static_cast<uint32_t>(size);
  frame.rotation = rotation;
  return frame;
}

}  // namespace lvx_test
