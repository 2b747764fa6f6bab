// One received RTP packet on its way into the receive side's frame buffers.
// Built on the caller's stack; the payload stays the caller's.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_engine {

enum { kMaxNalUnitsPerPacket = 128 };

// What the depacketiser learnt of an H.264 packet.
struct RTPVideoHeaderH264 {
  uint8_t nalType;  // 24 aggregation packet, 28 fragmentation unit, else one unit
  uint8_t nalCount;
  uint16_t nalOffsets[kMaxNalUnitsPerPacket];  // from dataPtr, the first unit at 0
  uint16_t nalSizes[kMaxNalUnitsPerPacket];
  uint8_t fuNalHeader;  // the fragmented unit's rebuilt header byte
  int32_t fuStart;
  int32_t fuEnd;
  int32_t startCode;  // non-zero: 00 00 00 01 goes in front of the bytes
};

// The codec-specific block copied from the packet's RTP header; only its H.264
// view is read here.
union VCMPacketCodecHeader {
  RTPVideoHeaderH264 H264;
};

struct VCMPacket {
  uint8_t payloadType = 0;
  uint32_t timestamp = 0;
  uint16_t seqNum = 0;
  const uint8_t *dataPtr = nullptr;
  uint32_t sizeBytes = 0;  // 0 for a packet without media
  int32_t markerBit = 0;
  FrameType frameType = kFrameEmpty;
  VideoCodecType codec = kVideoCodecUnknown;
  int32_t isFirstPacket = 0;
  int32_t completeNALU = 1;  // 2, 3, 4: first, middle, last fragment of a unit
  int32_t insertStartCode = 0;
  int32_t continuesPrevByte = 0;  // H.263: the first byte finishes the previous packet's last
  VCMPacketCodecHeader codecHeader = {};
};

inline VideoCodecType PacketCodec(VCMPacketCodec codec)
{
  return static_cast<VideoCodecType>(codec);
}

}  // namespace lvx_engine
