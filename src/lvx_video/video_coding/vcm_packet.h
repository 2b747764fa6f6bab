// One received RTP packet on its way into the receive side's frame buffers.
// Built on the caller's stack; the payload stays the caller's.
#pragma once

#include <stdint.h>

#include "rtp_packet_header.h"
#include "video_codec_types.h"

namespace lvx_engine {

enum { kMaxNalUnitsPerPacket = kH264MaxNalNum };

struct VCMPacket {
  VCMPacket() = default;
  // Takes what the depacketiser wrote into the header; the recovery fields
  // are the caller's to copy.
  VCMPacket(const uint8_t *data, uint32_t size, const LvxRTPHeader &header);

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
  // The header's codec block; its H.264 unit offsets count from dataPtr, the first at 0.
  RTPVideoTypeHeader codecHeader = {};
  int32_t isRecovered = 0;          // handed over from the depacketiser's recovery path
  int64_t _firstPktComingTime = 0;  // ms, arrival of the frame's first packet; 0 when none
  int16_t orientation = -1;         // degrees; -1 without a CVO element
  int16_t cvoCamera = -1;
  int16_t cvoFlip = -1;
  int32_t hasExtension = 0;
};

inline VideoCodecType PacketCodec(VCMPacketCodec codec)
{
  return static_cast<VideoCodecType>(codec);
}

}  // namespace lvx_engine
