// The payload path of the video depacketiser: codec dispatch, the generic and
// H.264 depacketising, the orientation element of recovered payloads and the
// hand-off through CallbackOfReceivedPayloadData. Calls into the RTP receiver
// are made outside the receiver-video lock, so the receiver's own lock is
// never taken under ours.
#include <string.h>

#include "critical_section_scoped.h"
#include "rtp_receiver_video.h"
#include "trace.h"
#include "video_codec_types.h"

namespace lvx_engine {

namespace {
const uint8_t kNalSei = 6;
const uint8_t kNalSps = 7;
const uint8_t kNalPps = 8;
// A recovered payload's extension block: its 4-byte header and one word.
const uint16_t kRecoveredExtensionSize = 8;
// The element area starts after the block header.
const uint16_t kExtensionHeaderSize = 4;
}  // namespace

// Entry for packets that ReinjectPackets rebuilt: looks up the codec by payload type and passes
// the payload to the matching depacketiser. A negative result makes ReinjectPackets give up the
// rest of its list.
int32_t RTPReceiverVideo::ReceiveRecoveredPacketCallback(LvxRTPHeader *rtpHeader,
                                                         const uint8_t *payloadData,
                                                         uint16_t payloadDataLength)
{
  {
    CriticalSectionScoped lock(_criticalSectionReceiverVideo);
    _recoveredFrame = 1;
  }
  ModuleRTPUtility::Payload *payload = nullptr;
  if (PayloadTypeToPayload(rtpHeader->header.payloadType, payload) != 0 || payload == nullptr) {
    LVX_TRACE(kTraceError, _id, "rtpHeader->payloadType:%d is invalid!",
              rtpHeader->header.payloadType);
    return -1;
  }
  const RtpVideoCodecTypes videoType = static_cast<RtpVideoCodecTypes>(payload->codecType);
  // Returns 0 despite the error trace, so a recovered FEC payload is skipped and the packets after
  // it still go through.
  if (_fecSECEnable && videoType == kRtpFecVideo) {
    LVX_TRACE(kTraceError, _id, "payload->typeSpecific.Video.videoCodecType:%d is invalid!",
              videoType);
    return 0;
  }
  return ParseVideoCodecSpecificSwitch(rtpHeader, payloadData, payloadDataLength, videoType);
}

// Generic and H.264 payloads are depacketised. The other known codecs get their codec number
// written to the header, yet still end in the trace and -1.
int32_t RTPReceiverVideo::ParseVideoCodecSpecificSwitch(LvxRTPHeader *rtpHeader,
                                                        const uint8_t *payloadData,
                                                        uint16_t payloadDataLength,
                                                        RtpVideoCodecTypes videoType)
{
  switch (videoType) {
    case kRtpNoVideo:
      return ReceiveGenericCodec(rtpHeader, payloadData, payloadDataLength);
    case kRtpH264Video:
      SetCodecType(videoType, rtpHeader);
      // Pointer and length are passed by reference, so after a skipped block ReceiveH264Codec
      // starts at the payload proper.
      if (SkipRecoveredExtension(rtpHeader, payloadData, payloadDataLength) != 0) {
        return -1;
      }
      return ReceiveH264Codec(rtpHeader, payloadData, payloadDataLength);
    case kRtpH263Video:
    case kRtpH2631998Video:
    case kRtpMpeg4Video:
    case kRtpFecVideo:
      SetCodecType(videoType, rtpHeader);
      break;
    default:
      break;
  }
  LVX_TRACE(kTraceWarning, _id, "ParseCodecSpecific videoType can not be unknown here!");
  return -1;
}

// Writes the header's codec number; an unknown type leaves the header unchanged and returns -1.
int32_t RTPReceiverVideo::SetCodecType(RtpVideoCodecTypes videoType, LvxRTPHeader *rtpHeader)
{
  int32_t codec = 0;
  switch (videoType) {
    case kRtpNoVideo:
      codec = 0;
      break;
    case kRtpH263Video:
    case kRtpH2631998Video:
      codec = 1;
      break;
    case kRtpH264Video:
      codec = 3;
      break;
    case kRtpMpeg4Video:
      codec = 5;
      break;
    case kRtpFecVideo:
      codec = 11;
      break;
    default:
      LVX_TRACE(kTraceWarning, _id, "ParseCodecSpecific videoType can not be unknown here!");
      return -1;
  }
  rtpHeader->type.Video.codec = codec;
  return 0;
}

int32_t RTPReceiverVideo::SkipRecoveredExtension(LvxRTPHeader *rtpHeader,
                                                 const uint8_t *&payloadData,
                                                 uint16_t &payloadDataLength)
{
  // The length test has to precede IsCVOFormat, which reads two bytes. setExtentBit keeps a header
  // whose extension is already known from being treated again.
  if (!_fecSECEnable || !rtpHeader->header.markerBit || rtpHeader->header.setExtentBit ||
      payloadDataLength < 2 || !IsCVOFormat(payloadData)) {
    return 0;
  }
  if (payloadDataLength < kRecoveredExtensionSize) {
    LVX_TRACE(kTraceError, _id, "payloadDataLength:%u < extension block:%u", payloadDataLength,
              kRecoveredExtensionSize);
    return -1;
  }
  // Reads the block before the pointer moves past it. With 20 bytes received, 12 remain for the
  // depacketiser.
  GetCVOInfo(rtpHeader, payloadData, payloadDataLength);
  rtpHeader->header.setExtentBit = 1;
  payloadData += kRecoveredExtensionSize;
  payloadDataLength = static_cast<uint16_t>(payloadDataLength - kRecoveredExtensionSize);
  return 0;
}

bool RTPReceiverVideo::IsCVOFormat(const uint8_t *data)
{
  // 0xBEDE marks an RTP extension with one-byte element headers. It cannot open a valid H.264
  // payload, because 0xBE has the top bit set, which H.264 requires to be zero.
  return data[0] == 0xBE && data[1] == 0xDE;
}

// Searches the extension's elements for the one with id _cvoId and copies camera, flip and
// rotation to the header. If it is absent, the fields keep their values, and the result is 0
// either way.
int32_t RTPReceiverVideo::GetCVOInfo(LvxRTPHeader *rtpHeader, const uint8_t *ext,
                                     uint16_t extLength)
{
  if (extLength < kExtensionHeaderSize || !IsCVOFormat(ext)) {
    return 0;
  }
  const uint8_t cvoId = _cvoId;
  if (cvoId == kCVOIdUnset) {
    LVX_TRACE(kTraceError, _id, "may not set the CVOID");
  }
  const uint32_t areaLength = 4u * ModuleRTPUtility::BufferToUWord16(ext + 2);
  // The peer's length field is bounded by what was received.
  const uint32_t end =
      areaLength + kExtensionHeaderSize < extLength ? areaLength + kExtensionHeaderSize : extLength;
  uint32_t pos = kExtensionHeaderSize;
  while (pos < end) {
    // The high four bits hold the id, the low four the data length minus one: 0x30 is id 3 with
    // one data byte.
    const uint8_t id = ext[pos] >> 4;
    const uint32_t dataLength = (ext[pos] & 0x0F) + 1u;
    if (cvoId != kCVOIdUnset && id == cvoId) {
      // The element header may be the last byte received; its value byte must also lie before end.
      if (pos + 1 >= end) {
        LVX_TRACE(kTraceWarning, _id, "CVO element at %u cut off at %u", pos, end);
        break;
      }
      // Bit 3 is the camera, bit 2 the flip and bits 0 to 1 the rotation: 0x0A gives camera 1,
      // flip 0 and orientation 2.
      const uint8_t value = ext[pos + 1];
      rtpHeader->header.cvoCamera = (value >> 3) & 0x01;
      rtpHeader->header.cvoFlip = (value >> 2) & 0x01;
      rtpHeader->header.orientation = value & 0x03;
      break;
    }
    pos += 1 + dataLength;
  }
  return 0;
}

// Passes the payload on unparsed and marks each packet as part of a key frame, as there is no
// codec data to judge by.
int32_t RTPReceiverVideo::ReceiveGenericCodec(LvxRTPHeader *rtpHeader, const uint8_t *payloadData,
                                              uint16_t payloadDataLength)
{
  rtpHeader->frameType = kVideoFrameKey;
  rtpHeader->type.Video.codec = 0;
  _isIDRCome = 1;
  // The cast makes 0 follow 65535; without it the sum would be 65536 and match no packet. Both
  // tests below are needed: a new timestamp after a gap does not prove that this packet is the
  // frame's first.
  const uint16_t expected = static_cast<uint16_t>(SequenceNumber() + 1);
  rtpHeader->type.Video.isFirstPacket =
      rtpHeader->header.sequenceNumber == expected && rtpHeader->header.timestamp != TimeStamp()
          ? 1
          : 0;
  if (CallbackOfReceivedPayloadData(payloadData, payloadDataLength, rtpHeader) != 0) {
    LVX_TRACE(kTraceError, _id, "CallbackOfReceivedPayloadData error. payloadDataLength:%d",
              payloadDataLength);
    return -1;
  }
  return 0;
}

int32_t RTPReceiverVideo::ReceiveH264Codec(LvxRTPHeader *rtpHeader, const uint8_t *payloadData,
                                           uint16_t payloadDataLength)
{
  ModuleRTPUtility::RTPPayload parsed;
  memset(&parsed, 0, sizeof(parsed));
  {
    CriticalSectionScoped lock(_criticalSectionReceiverVideo);
    ModuleRTPUtility::RTPPayloadParser parser(kRtpH264Video, payloadData, payloadDataLength, _id);
    if (!parser.Parse(parsed)) {
      LVX_TRACE(kTraceError, _id, "h264 parse failed!");
      return -1;
    }
    // An empty payload counts as handled. It returns before CheckMissingMarker, so the remembered
    // last packet stays the one before it.
    if (parsed.H264.dataLength == 0) {
      LVX_TRACE(kTraceWarning, _id, "dataLength == 0!");
      return 0;
    }
    // Comes before CheckMissingMarker so that any change made to the header's timestamp is
    // included in what is remembered.
    AlignParameterSetTimestamp(rtpHeader, parsed);
    switch (parsed.frameType) {
      case ModuleRTPUtility::kIFrame:
        rtpHeader->frameType = kVideoFrameKey;
        _isIDRCome = 1;
        break;
      case ModuleRTPUtility::kPFrame:
        rtpHeader->frameType = kVideoFrameReference;
        break;
      default:
        rtpHeader->frameType = kVideoFrameDelta;
        break;
    }
    // Must precede CheckMissingMarker: it clears the marker bit of parameter sets, and the cleared
    // value is the one to remember.
    CopyH264Description(rtpHeader, parsed);
    CheckMissingMarker(rtpHeader, parsed.H264.nalType);
  }
  if (CallbackOfReceivedPayloadData(parsed.H264.data, parsed.H264.dataLength, rtpHeader) != 0) {
    LVX_TRACE(kTraceError, _id, "CallbackOfReceivedPayloadData failed!");
    return -1;
  }
  return 0;
}

void RTPReceiverVideo::CopyH264Description(LvxRTPHeader *rtpHeader,
                                           const ModuleRTPUtility::RTPPayload &payload)
{
  const ModuleRTPUtility::RTPPayloadH264 &from = payload.H264;
  RTPVideoHeaderH264 &to = rtpHeader->type.Video.codecHeader.H264;
  to.fuStart = from.fuStart;
  to.fuEnd = from.fuEnd;
  to.insertStartCode = from.hasData;
  to.nalType = from.nalType;
  to.nalCount = from.nalCount;
  to.fuNalHeader = from.fuNalHeader;
  // Copies the first nalCount entries; later ones keep what the header held, so readers must stop
  // at nalCount.
  memcpy(to.nalOffsets, from.nalOffsets, from.nalCount * sizeof(to.nalOffsets[0]));
  memcpy(to.nalSizes, from.nalSizes, from.nalCount * sizeof(to.nalSizes[0]));
  rtpHeader->type.Video.isFirstPacket = from.frameStart != 0 ? 1 : 0;
  // Parameter sets never end a frame.
  if (from.nalType == kNalSps || from.nalType == kNalPps) {
    rtpHeader->header.markerBit = 0;
  }
}

void RTPReceiverVideo::CheckMissingMarker(const LvxRTPHeader *rtpHeader, uint8_t nalType)
{
  const RTPHeader &header = rtpHeader->header;
  // The numbers must be adjacent, with the cast covering the step from 65535 to 0. After a gap,
  // the marker may simply have been on a lost packet.
  if (header.sequenceNumber == static_cast<uint16_t>(_lastPktSeqNum + 1) &&
      header.timestamp != _lastPktTimestamp && !_isLastPktSei && !_isLastPktMark &&
      header.markerBit) {
    LVX_TRACE(kTraceError, _id, "_isLastPktMark:%u!", 0u);
  }
  // Stored for every packet that gets here, whatever the test found, since the next call compares
  // against its direct predecessor.
  _lastPktSeqNum = header.sequenceNumber;
  _lastPktTimestamp = header.timestamp;
  _isLastPktSei = nalType == kNalSei ? 1 : 0;
  _isLastPktMark = header.markerBit ? 1 : 0;
}

// Writes an RTP header in network order and returns its length. buf must hold 12 bytes plus 4 per
// CSRC, as the length argument is not looked at. Two CSRCs give 20 bytes and a first byte of 0x82.
int32_t RTPReceiverVideo::BuildRTPheader(const LvxRTPHeader *rtpHeader, uint8_t /*ignored*/,
                                         uint8_t *buf, uint32_t /*ignoredLength*/)
{
  const RTPHeader &header = rtpHeader->header;
  const uint8_t csrcs =
      header.numCSRCs > kRtpCsrcSize ? static_cast<uint8_t>(kRtpCsrcSize) : header.numCSRCs;
  // 0x80 is RTP version 2 with the padding and extension bits clear, so an extension of the source
  // header is not carried over.
  buf[0] = static_cast<uint8_t>(0x80 | csrcs);
  buf[1] = static_cast<uint8_t>((header.markerBit ? 0x80 : 0) | (header.payloadType & 0x7F));
  ModuleRTPUtility::AssignUWord16ToBuffer(buf + 2, header.sequenceNumber);
  ModuleRTPUtility::AssignUWord32ToBuffer(buf + 4, header.timestamp);
  ModuleRTPUtility::AssignUWord32ToBuffer(buf + 8, header.ssrc);
  for (uint8_t i = 0; i < csrcs; i++) {
    ModuleRTPUtility::AssignUWord32ToBuffer(buf + 12 + 4 * i, header.arrOfCSRCs[i]);
  }
  return 12 + 4 * csrcs;
}

}  // namespace lvx_engine
