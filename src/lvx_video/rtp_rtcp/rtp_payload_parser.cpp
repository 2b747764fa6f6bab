/*
 * Classifies the H.264 payload of one RTP packet and records where its NAL data lies, without
 * copying it. Parse resets the result for the codec, then ParseH264 chooses by the type in the
 * first octet between a single NAL unit, a STAP-A aggregate and an FU-A fragment; other types and
 * codecs fail. The chosen method sets the frame type, the frame-start mark and the NAL layout.
 * H264.data points into the caller's buffer, so that buffer must outlive the parsed result.
 */
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {
namespace ModuleRTPUtility {

namespace {
const uint8_t kNalIdr = 5;
const uint8_t kNalSps = 7;
const uint8_t kNalPps = 8;
const uint8_t kNalPrefix = 14;
const uint8_t kNalStapA = 24;
const uint8_t kNalFuA = 28;

bool IsSliceType(uint8_t type)
{
  return type == 1 || type == kNalIdr;
}
}  // namespace

void RTPPayload::SetType(RtpVideoCodecTypes videoType)
{
  // For H.264 the fields below are cleared, but frameType, fuNalType, fuNalHeader and the size and
  // offset tables keep old values until a parse method writes them.
  type = videoType;
  if (videoType == kRtpH264Video) {
    H264.nalType = 0;
    H264.nalCount = 0;
    H264.fuStart = 0;
    H264.fuEnd = 0;
    H264.frameStart = 0;
    H264.hasData = 0;
    H264.data = nullptr;
    H264.dataLength = 0;
  }
}

RTPPayloadParser::RTPPayloadParser(RtpVideoCodecTypes payloadType, const uint8_t *payloadData,
                                   uint16_t payloadDataLength, int32_t id)
    : _id(id), _dataPtr(payloadData), _dataLength(payloadDataLength), _videoType(payloadType)
{
}

bool RTPPayloadParser::Parse(RTPPayload &parsedPacket) const
{
  parsedPacket.SetType(_videoType);
  if (_videoType == kRtpH264Video) {
    return ParseH264(parsedPacket);
  }
  if (_videoType == kRtpNoVideo) {
    LVX_TRACE(kTraceError, _id, "not supported!");
  } else {
    LVX_TRACE(kTraceError, _id, "_videoType:%d is not supported!", _videoType);
  }
  return false;
}

bool RTPPayloadParser::ParseH264(RTPPayload &parsedPacket) const
{
  if (_dataPtr == nullptr || _dataLength < 1) {
    LVX_TRACE(kTraceError, _id, "usLength:%d < 0!", static_cast<int>(_dataLength) - 1);
    return false;
  }
  const uint8_t type = _dataPtr[0] & 0x1F;
  parsedPacket.H264.nalType = type;
  if (type >= 1 && type <= 23) {
    return ParseH264SingleNal(parsedPacket);
  }
  if (type == kNalStapA) {
    return ParseH264StapA(parsedPacket);
  }
  if (type == kNalFuA) {
    return ParseH264FuA(parsedPacket);
  }
  LVX_TRACE(kTraceError, _id, "ucPktType:%d is not support!", type);
  return false;
}

// Reference class of the packet's NAL header: a key picture is decided by the callers.
static int32_t ReferenceClass(uint8_t nalHeader)
{
  // These two bits are nal_ref_idc; 0 means no other picture refers to this one. A header of 0x41
  // gives kPFrame, 0x01 gives kBFrame.
  return (nalHeader & 0x60) != 0 ? kPFrame : kBFrame;
}

bool RTPPayloadParser::ParseH264SingleNal(RTPPayload &parsedPacket) const
{
  RTPPayloadH264 &h264 = parsedPacket.H264;
  const uint8_t type = h264.nalType;
  const bool hasSecondByte = _dataLength >= 2;
  h264.nalCount = 1;
  h264.hasData = 1;
  h264.data = _dataPtr;
  h264.dataLength = _dataLength;
  // In the extension behind a prefix NAL's header this bit is the IDR flag, so the prefix is
  // classed like the key picture it announces.
  if (type == kNalPrefix && hasSecondByte && (_dataPtr[1] & 0x40) != 0) {
    parsedPacket.frameType = kIFrame;
    return true;
  }
  if (type == kNalIdr || type == kNalSps || type == kNalPps) {
    parsedPacket.frameType = kIFrame;
  } else {
    parsedPacket.frameType = ReferenceClass(_dataPtr[0]);
  }
  if (type == kNalSps || type == kNalPps) {
    h264.frameStart = 1;
  }
  if (IsSliceType(type) && hasSecondByte) {
    // The first slice field is an Exp-Golomb number whose leading 1 bit means macroblock 0, the
    // start of a picture. The result is 0 or 0x80, while parameter sets give 1, so frameStart has
    // to be tested against zero.
    h264.frameStart = _dataPtr[1] & 0x80;
  }
  return true;
}

bool RTPPayloadParser::ParseH264StapA(RTPPayload &parsedPacket) const
{
  RTPPayloadH264 &h264 = parsedPacket.H264;
  // Taken from the aggregate's own header and used for the units that are neither IDR nor
  // parameter sets.
  const int32_t refClass = ReferenceClass(_dataPtr[0]);
  // One header byte, then units of a 16-bit size and a NAL unit of that size.
  if (_dataLength < 3) {
    LVX_TRACE(kTraceError, _id, "usLength:%d < 0!", static_cast<int>(_dataLength) - 3);
    return false;
  }
  const uint8_t *ptr = _dataPtr + 1;
  int left = _dataLength - 1;
  // Offsets count from h264.data, the first unit's NAL header 3 octets into the payload. With
  // units of 10 and 20 octets they are 0 and 12, the 2 being the size field in between.
  h264.nalOffsets[0] = 0;
  h264.nalCount = 0;
  bool sliceSeen = false;
  while (left > 0) {
    // Checked while octets are left, so exactly kH264MaxNalNum units pass and one more fails the
    // packet.
    if (h264.nalCount == kH264MaxNalNum) {
      LVX_TRACE(kTraceError, _id, "ucNalNum:%d = MAX_NAL_NUM && usLength:%d != 0!", h264.nalCount,
                left);
      return false;
    }
    if (left < 2) {
      LVX_TRACE(kTraceError, _id, "usLength:%d < 0!", left - 2);
      return false;
    }
    const uint16_t nalSize = BufferToUWord16(ptr);
    ptr += 2;
    left -= 2;
    // Keeps ptr[0] below and the final step inside the payload.
    if (nalSize == 0 || nalSize > left) {
      LVX_TRACE(kTraceError, _id, "usNalSize:%d = 0 or > left len:%d!", nalSize, left);
      return false;
    }
    const uint8_t unitType = ptr[0] & 0x1F;
    // Overwritten for each unit, as is frameType, so after the loop both reflect the last unit.
    h264.fuNalType = unitType;
    // Parameter sets belong to a key picture, aggregated as when alone: the
    // frame takes the kind of its last packet to arrive, and a key picture
    // whose sets come after its slices must stay one.
    const bool parameterSet = unitType == kNalSps || unitType == kNalPps;
    parsedPacket.frameType = unitType == kNalIdr || parameterSet ? kIFrame : refClass;
    // Just the first slice decides frameStart; an aggregate without slices leaves it at 0.
    if (IsSliceType(unitType) && !sliceSeen) {
      sliceSeen = true;
      h264.frameStart = nalSize >= 2 ? (ptr[1] & 0x80) : 0;
    }
    const uint8_t index = h264.nalCount;
    h264.nalSizes[index] = nalSize;
    h264.nalCount = static_cast<uint8_t>(index + 1);
    // The offset table has no slot behind the last allowed unit.
    if (h264.nalCount < kH264MaxNalNum) {
      h264.nalOffsets[h264.nalCount] = static_cast<uint16_t>(h264.nalOffsets[index] + nalSize + 2);
    }
    ptr += nalSize;
    left -= nalSize;
  }
  h264.hasData = 1;
  h264.data = _dataPtr + 3;
  h264.dataLength = static_cast<uint16_t>(_dataLength - 3);
  return true;
}

bool RTPPayloadParser::ParseH264FuA(RTPPayload &parsedPacket) const
{
  RTPPayloadH264 &h264 = parsedPacket.H264;
  if (_dataLength < 2) {
    LVX_TRACE(kTraceError, _id, "usLength:%d < 0!", static_cast<int>(_dataLength) - 2);
    return false;
  }
  const uint8_t fuHeader = _dataPtr[1];
  const uint8_t carried = fuHeader & 0x1F;
  h264.nalCount = 1;
  h264.fuNalType = carried;
  h264.fuStart = (fuHeader >> 7) & 0x01;
  h264.fuEnd = (fuHeader >> 6) & 0x01;
  parsedPacket.frameType = carried == kNalIdr ? kIFrame : ReferenceClass(_dataPtr[0]);
  // Only an opening fragment holds the start of the NAL unit, so hasData, frameStart and the
  // rebuilt header are set here alone; other fragments keep the zeros from SetType.
  if (h264.fuStart != 0 && h264.fuEnd == 0) {
    h264.hasData = 1;
    if (IsSliceType(carried) && _dataLength >= 3) {
      h264.frameStart = _dataPtr[2] & 0x80;
    }
    // The upper three bits come from the FU indicator and the type from the FU header: 0x7C and
    // 0x85 give 0x65, an IDR slice.
    h264.fuNalHeader = static_cast<uint8_t>((_dataPtr[0] & 0xE0) | carried);
  }
  // Both FU octets are left out, so fuNalHeader has to be put before the first fragment when the
  // unit is rebuilt. A payload of 2 octets gives a length of 0.
  h264.data = _dataPtr + 2;
  h264.dataLength = static_cast<uint16_t>(_dataLength - 2);
  return true;
}

}  // namespace ModuleRTPUtility
}  // namespace lvx_engine
