// A received packet as the frame buffers read it, from the header the
// depacketiser filled.
#include "vcm_packet.h"

namespace lvx_engine {

namespace {

// The RTP side's kind that has no name of its own there.
constexpr int32_t kRtpOtherVideo = 12;
constexpr uint8_t kNalFuA = 28;
constexpr uint8_t kNoCvoElement = 255;

VideoCodecType CodecOf(int32_t rtpCodec)
{
  switch (rtpCodec) {
    case kRtpH264Video:
      return PacketCodec(kVCMPacketCodecH264);
    case kRtpH263Video:
      return PacketCodec(kVCMPacketCodecH263);
    case kRtpOtherVideo:
      return PacketCodec(kVCMPacketCodecOther);
    default:
      return PacketCodec(kVCMPacketCodecUnknown);
  }
}

// Which part of a fragmented unit the packet carries; 1 for a whole one.
int32_t FragmentPart(const RTPVideoHeaderH264 &h264)
{
  if (h264.nalType != kNalFuA) {
    return 1;
  }
  if (h264.fuStart == 1 && h264.fuEnd == 0) {
    return 2;
  }
  if (h264.fuStart == 0 && h264.fuEnd == 0) {
    return 3;
  }
  if (h264.fuStart == 0 && h264.fuEnd == 1) {
    return 4;
  }
  return 1;
}

}  // namespace

VCMPacket::VCMPacket(const uint8_t *data, uint32_t size, const LvxRTPHeader &header)
    : payloadType(header.header.payloadType),
      timestamp(header.header.timestamp),
      seqNum(header.header.sequenceNumber),
      dataPtr(data),
      sizeBytes(size),
      markerBit(header.header.markerBit),
      frameType(static_cast<FrameType>(header.frameType)),
      codec(CodecOf(header.type.Video.codec)),
      isFirstPacket(header.type.Video.isFirstPacket),
      codecHeader(header.type.Video.codecHeader),
      hasExtension(header.header.setExtentBit)
{
  if (codec == PacketCodec(kVCMPacketCodecH264)) {
    completeNALU = FragmentPart(codecHeader.H264);
    insertStartCode = codecHeader.H264.insertStartCode;
  } else if (codec == PacketCodec(kVCMPacketCodecH263)) {
    continuesPrevByte = codecHeader.H263.continuesPrevByte;
  }
  if (header.header.setExtentBit != 0 && header.header.orientation != kNoCvoElement) {
    orientation = static_cast<int16_t>(header.header.orientation * 90);
    cvoCamera = header.header.cvoCamera;
    cvoFlip = header.header.cvoFlip;
  }
}

}  // namespace lvx_engine
