// The header of one received H.264 packet as the depacketiser fills it: a
// single unit, written with a start code.
#pragma once

#include <string.h>

#include "rtp_rtcp_defines.h"
#include "video_codec_types.h"

namespace lvx_test {

struct HeaderShape {
  uint16_t seqNum;
  uint32_t timestamp;
  bool first;
  bool marker;
  bool key;
};

inline lvx_engine::LvxRTPHeader ReceivedHeader(const HeaderShape &shape)
{
  lvx_engine::LvxRTPHeader h;
  memset(&h, 0, sizeof(h));
  h.header.payloadType = 96;
  h.header.sequenceNumber = shape.seqNum;
  h.header.timestamp = shape.timestamp;
  h.header.markerBit = shape.marker ? 1 : 0;
  h.header.orientation = 255;
  h.frameType = shape.key ? lvx_engine::kVideoFrameKey : lvx_engine::kVideoFrameDelta;
  h.type.Video.isFirstPacket = shape.first ? 1 : 0;
  h.type.Video.codec = lvx_engine::kRtpH264Video;
  h.type.Video.codecHeader.H264.nalType = shape.key ? 5 : 1;
  h.type.Video.codecHeader.H264.nalCount = 1;
  h.type.Video.codecHeader.H264.insertStartCode = 1;
  return h;
}

}  // namespace lvx_test
