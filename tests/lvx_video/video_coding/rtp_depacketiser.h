// Stands in for the depacketiser: parses one received RTP datagram and fills
// the header's codec block as the receive side reads it, every unit written
// behind a start code.
#pragma once

#include <string.h>

#include <vector>

#include "rtp_utility.h"

namespace lvx_test {

struct DepacketisedPacket {
  lvx_engine::LvxRTPHeader header;
  const uint8_t *payload = nullptr;  // inside the datagram
  uint32_t payloadLength = 0;
  bool key = false;  // carries a parameter set or an IDR slice
};

// False for a datagram the parsers refuse. isFirstPacket and frameType are
// left for the caller, who knows the frame's other packets.
inline bool Depacketise(const std::vector<uint8_t> &datagram, DepacketisedPacket &out)
{
  using namespace lvx_engine;
  memset(&out.header, 0, sizeof(out.header));
  const uint32_t length = static_cast<uint32_t>(datagram.size());
  if (!ModuleRTPUtility::RTPHeaderParser(datagram.data(), length).Parse(out.header, 1)) {
    return false;
  }
  const RTPHeader &h = out.header.header;
  if (h.headerLength + h.paddingLength > length) {
    return false;
  }
  ModuleRTPUtility::RTPPayload parsed;
  memset(&parsed, 0, sizeof(parsed));
  const uint16_t payloadLength = static_cast<uint16_t>(length - h.headerLength - h.paddingLength);
  if (!ModuleRTPUtility::RTPPayloadParser(kRtpH264Video, datagram.data() + h.headerLength,
                                          payloadLength, 0)
           .Parse(parsed)) {
    return false;
  }
  RTPVideoHeader &video = out.header.type.Video;
  video.codec = kRtpH264Video;
  RTPVideoHeaderH264 &block = video.codecHeader.H264;
  block.nalType = parsed.H264.nalType;
  block.nalCount = parsed.H264.nalCount;
  memcpy(block.nalOffsets, parsed.H264.nalOffsets, sizeof(block.nalOffsets));
  memcpy(block.nalSizes, parsed.H264.nalSizes, sizeof(block.nalSizes));
  block.fuNalHeader = parsed.H264.fuNalHeader;
  block.fuStart = parsed.H264.fuStart;
  block.fuEnd = parsed.H264.fuEnd;
  // A fragmented unit gets its start code once, in front of its first part.
  block.insertStartCode = block.nalType != 28 || block.fuStart != 0 ? 1 : 0;
  out.payload = parsed.H264.data;
  out.payloadLength = parsed.H264.dataLength;
  out.key = parsed.frameType == ModuleRTPUtility::kIFrame;
  return true;
}

}  // namespace lvx_test
