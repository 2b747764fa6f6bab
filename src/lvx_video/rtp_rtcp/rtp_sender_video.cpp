// The video packetizer: frame loop, H.264 routines, generic, MPEG-4 and control packets.
#include "rtp_sender_video.h"

#include <math.h>
#include <new>
#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "h264_information.h"
#include "trace.h"

namespace lvx_engine {

namespace {
// These type values sit in the low five bits of a NAL unit's first byte, so they can be compared
// with type fields directly and OR'ed with the NRI bits to form a header byte.
constexpr uint8_t kNalSei = 6;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
constexpr uint8_t kNalStapA = 24;
constexpr uint8_t kNalFuA = 28;
// The start and end flags are the two top bits of the FU header. The low five bits hold the type
// of the fragmented unit, so flag and type combine with a plain OR.
constexpr uint8_t kFuStart = 0x80;
constexpr uint8_t kFuEnd = 0x40;
constexpr uint8_t kMinTargetLength = 64;
constexpr uint16_t kTargetLengthSizeClass2 = 400;
constexpr uint16_t kTargetLengthSizeClass1 = 500;
// A starting minimum this high is replaced by the first measured frame that takes less. Until a
// frame has been timed, GetChannelEncodeDelay reports this value as the minimum.
constexpr uint32_t kInitialMinPacketizeMs = 100000;
constexpr uint32_t kMaskBufferSize = 288;

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

// Lengths worked out in 16 bits could wrap below zero; they are kept signed
// and a negative one counts as no room.
int32_t Room(int32_t length)
{
  // With a maximum of 20 bytes and 30 bytes of overhead the callers get 0, not -10, which would
  // turn into a huge limit once cast to uint32_t.
  return length < 0 ? 0 : length;
}
}  // namespace

// The two nothrow allocations may leave null pointers. SendVideo and SendVideoPacket test _fecSEC
// before they take the SEC path, so a failed allocation there means sending without it. The value
// 0xFF for the RED and FEC payload types lies outside the 7-bit range of an RTP payload type, so
// it cannot match a real one.
RTPSenderVideo::RTPSenderVideo(int32_t id, RTPSenderInterface *rtpSender, int32_t channel)
    : _videoCodecInformation(nullptr),
      _id(id),
      _rtpSender(rtpSender),
      // Re-entered: SendPadData sends through the transport under it; an RTCP report that
      // comes back on the same thread reaches SetFECCodeRate through the rate observer.
      _sendVideoCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _videoType(kRtpNoVideo),
      _maxBitrate(0),
      _fec(id),
      _fecEnabled(0),
      _resetPreservedList(0),
      _fecSEC(new (std::nothrow) ForwardErrorCorrectionSEC(id, channel, 0, nullptr)),
      _secEnabled(0),
      _secFactor(0),
      _fecSECMode(5),
      _fecCurrentMultilFrame(1),
      _frmNumInGroup(0),
      _lastPktHeaderLen(0),
      _lastPktHeader{},
      _payloadTypeRED(0xFF),
      _payloadTypeFEC(0xFF),
      _fecRateKey{64, 64, 64, 0, 64, 0},
      _fecRateDelta{64, 64, 64, 0, 64, 0},
      _fecRateNRD{0, 0, 0, 0, 0, 0},
      _rateLastChangeMs(0),
      _rateChangeIntervalMs(0),
      _fecProtectionFactor(0),
      _numImportantPackets(0),
      _h264Mode(kH264PacketizationStapA),
      _sendPpsSpsInStream(1),
      _packetMask(new (std::nothrow) uint8_t[kMaskBufferSize]),
      _ucTxMaxFecRate(0),
      _ucTxMaxFecNum(0),
      _random(static_cast<unsigned>(NowMs())),
      _rateStatStartMs(NowMs()),
      _packetizedFrames(0),
      _packetizeTimeTotalMs(0),
      _packetizeTimeMaxMs(0),
      _packetizeTimeMinMs(kInitialMinPacketizeMs),
      _packetizeTimeAvgMs(0),
      _packetizeTimeLastMs(0),
      _frameLogCounter(0),
      _frameLogMask(63),
      _lastAvgTimeMs(0)
{
}

// No other thread may still be using the object: the lock is deleted early, and the lists are
// emptied without it.
RTPSenderVideo::~RTPSenderVideo()
{
  delete _videoCodecInformation;
  delete _sendVideoCritsect;
  delete[] _packetMask;
  delete _fecSEC;
  DeleteHolders(_preservedFrmList);
  DeleteHolders(_currentFrmList);
  while (!_mediaPacketList.Empty()) {
    _mediaPacketList.PopFront();
  }
}

// Puts the protection settings, the H.264 options and the timing statistics back to their
// constructor values under the lock. The codec type, the configured bitrate and the codec scanner
// keep what they had.
int32_t RTPSenderVideo::Init()
{
  CriticalSectionScoped lock(_sendVideoCritsect);
  _payloadTypeRED = 0xFF;
  _payloadTypeFEC = 0xFF;
  _ucTxMaxFecRate = 0;
  _ucTxMaxFecNum = 0;
  _fecEnabled = 0;
  _secEnabled = 0;
  _secFactor = 0;
  _fecRateKey = {64, 64, 64, 0, 64, 0};
  _fecRateDelta = {64, 64, 64, 0, 64, 0};
  _fecRateNRD = {0, 0, 0, 0, 0, 0};
  _rateLastChangeMs = 0;
  _rateChangeIntervalMs = 0;
  _fecProtectionFactor = 0;
  _numImportantPackets = 0;
  _frmNumInGroup = 0;
  _h264Mode = kH264PacketizationStapA;
  _sendPpsSpsInStream = 1;
  // With the frame count at zero, the next frame counts as the first again, and
  // RecordPacketizeTime restarts its averaging interval from that frame.
  _packetizedFrames = 0;
  _packetizeTimeTotalMs = 0;
  _packetizeTimeMaxMs = 0;
  _packetizeTimeMinMs = kInitialMinPacketizeMs;
  _packetizeTimeAvgMs = 0;
  _packetizeTimeLastMs = 0;
  _lastAvgTimeMs = 0;
  _rateStatStartMs = NowMs();
  return 0;
}

int32_t RTPSenderVideo::SetVideoCodecType(RtpVideoCodecTypes videoType)
{
  CriticalSectionScoped lock(_sendVideoCritsect);
  _videoType = videoType;
  return 0;
}

RtpVideoCodecTypes RTPSenderVideo::VideoCodecType() const
{
  return static_cast<RtpVideoCodecTypes>(_videoType.load());
}

// Looks the name up in a fixed table and hands back a newly allocated Payload, which then belongs
// to the caller. An unknown or null name returns -1 and leaves the payload argument untouched; a
// failed allocation returns -1 with it set to null. The unnamed int8_t argument has no effect.
int32_t RTPSenderVideo::RegisterVideoPayload(const char *payloadName, int8_t, uint32_t maxBitRate,
                                             ModuleRTPUtility::Payload *&payload)
{
  struct NameKind {
    const char *name;
    uint32_t length;
    RtpVideoCodecTypes kind;
  };
  // The table is searched from the top and the first match wins; the longer H263 names stand ahead
  // of plain H263. I420 maps to kRtpNoVideo, the kind that SendVideo passes to SendGeneric.
  static const NameKind kNames[] = {{"H263-1998", 9, kRtpH2631998Video},
                                    {"H263_2000", 9, kRtpH2631998Video},
                                    {"H263", 4, kRtpH263Video},
                                    {"MP4V-ES", 7, kRtpMpeg4Video},
                                    {"I420", 4, kRtpNoVideo},
                                    {"H264", 4, kRtpH264Video},
                                    {"H265", 4, kRtpH265Video}};
  CriticalSectionScoped lock(_sendVideoCritsect);
  const NameKind *found = nullptr;
  for (const NameKind &n : kNames) {
    if (payloadName != nullptr && ModuleRTPUtility::StringCompare(payloadName, n.name, n.length)) {
      found = &n;
      break;
    }
  }
  if (found == nullptr) {
    LVX_TRACE_NUMBERED(0, _id, "payloadName is invaild");
    return -1;
  }
  payload = new (std::nothrow) ModuleRTPUtility::Payload();
  if (payload == nullptr) {
    LVX_TRACE_NUMBERED(0, _id, "memcpy_s failed");
    return -1;
  }
  memset(payload, 0, sizeof(*payload));
  // At most 32 characters, always terminated.
  strncpy(payload->name, payloadName, 32);
  payload->codecType = static_cast<uint8_t>(found->kind);
  payload->maxBitrate = maxBitRate;
  return 0;
}

void RTPSenderVideo::SetMaxConfiguredBitrateVideo(uint32_t maxBitrate)
{
  _maxBitrate = maxBitrate;
}

uint32_t RTPSenderVideo::MaxConfiguredBitrateVideo() const
{
  return _maxBitrate;
}

// The scanner stays owned by this object. SendH264 resets it for each frame, or deletes and
// replaces it when its type is not H.264, so a caller must not delete the pointer or rely on it
// across frames.
VideoCodecInformation *RTPSenderVideo::CodecInformationVideo()
{
  return _videoCodecInformation;
}

// The value is stored unchecked. A mode the packetizer does not know shows up later, when SendH264
// returns -1 for the frame.
int32_t RTPSenderVideo::SetH264PacketizationMode(int32_t mode)
{
  _h264Mode = mode;
  LVX_TRACE_NUMBERED(2, _id, "mode %d", mode);
  return 0;
}

// The argument is inverted on the way in: 0 stores 1 and keeps SPS and PPS in the stream, while
// any other value stores 0 and makes SkipUnsentNalu drop them.
int32_t RTPSenderVideo::SetH264SendModeNALU_PPS_SPS(int32_t dontSend)
{
  _sendPpsSpsInStream = dontSend == 0 ? 1 : 0;
  return 0;
}

// Maximum, minimum and last time follow each H.264 frame that was sent in full, but the average is
// refreshed at intervals of more than a second, so it can lag behind the others.
void RTPSenderVideo::GetChannelEncodeDelay(uint32_t &maxMs, uint32_t &minMs, uint32_t &avgMs,
                                           uint32_t &lastMs)
{
  maxMs = _packetizeTimeMaxMs;
  minMs = _packetizeTimeMinMs;
  avgMs = _packetizeTimeAvgMs;
  lastMs = _packetizeTimeLastMs;
}

bool RTPSenderVideo::IsKeyFrame(FrameType frameType) const
{
  return frameType == kVideoFrameKey;
}

// The payload bytes one aggregated or fragmented packet may carry. The 3 bytes held back leave
// room for what goes between RTP header and payload: one byte in SendH264_STAP_A, two in
// SendFragment. With a maximum of 1200, a 12-byte RTP header and no FEC or SRTP overhead, the
// limit is 1185.
int32_t RTPSenderVideo::AggregationLimit() const
{
  return Room(static_cast<int32_t>(_rtpSender->MaxPayloadLength()) - _rtpSender->RTPHeaderLength() -
              FECPacketOverhead() - _rtpSender->SRTPLength() - 3);
}

// Unlike AggregationLimit, this starts from kIpPacketSize, the size of the packet buffers, and not
// from MaxPayloadLength. The two limits can therefore differ, and a unit too large to be
// aggregated may still pass here.
int32_t RTPSenderVideo::SingleNaluLimit() const
{
  return Room(static_cast<int32_t>(kIpPacketSize) - _rtpSender->RTPHeaderLength() -
              _rtpSender->PacketOverHead() - FECPacketOverhead() - _rtpSender->SRTPLength());
}

// Prepares the protection state for the frame, then hands the payload to the packetizer of its
// codec. The protection factor has to be chosen before the first packet goes out, as it depends on
// the frame type. The result is 0 or a negative value; packets sent before a failure are not taken
// back. The unnamed arguments are ignored.
int32_t RTPSenderVideo::SendVideo(RtpVideoCodecTypes videoType, FrameType frameType,
                                  int8_t payloadType, uint32_t captureTimeStamp,
                                  const uint8_t *payloadData, uint32_t payloadSize,
                                  const RTPFragmentationHeader *, VideoCodecInformation *,
                                  const RTPVideoTypeHeader *, uint32_t sizeClass, uint16_t rotation,
                                  uint8_t camera, uint8_t flip)
{
  if (payloadSize == 0 || payloadData == nullptr) {
    LVX_TRACE_NUMBERED(0, _id, "SendVideo faild, payloadSize == 0!");
    return -1;
  }
  if (_secEnabled != 0 && _fecSEC != nullptr) {
    SecGroupStep(frameType);
  }
  ChooseProtectionFactor(frameType);
  int32_t result;
  switch (videoType) {
    case kRtpH264Video: {
      // The context is the cursor shared by the H.264 routines. Its info pointer starts as null
      // and is filled by the scanner in SendH264; the last field is the index of the current NAL
      // unit.
      FrameContext frame{frameType, payloadType, captureTimeStamp, rotation,    camera,
                         flip,      nullptr,     payloadData,      payloadSize, 0};
      result = SendH264(frame, sizeClass);
      break;
    }
    case kRtpNoVideo:
      result = SendGeneric(payloadType, captureTimeStamp, payloadData, payloadSize);
      break;
    case kRtpH263Video:
      result = -1;
      break;
    default:
      LVX_TRACE_NUMBERED(0, _id, "videoType:%d not support, or type error!", videoType);
      result = -1;
      break;
  }
  if (result < 0) {
    LVX_TRACE_NUMBERED(0, _id, "videoType:%d Error:%d", videoType, result);
    return result;
  }
  return 0;
}

// Takes the current rate of the table that matches the frame type and keeps the highest factor
// used so far in _ucTxMaxFecRate. Any type other than key or reference falls into the last branch
// and uses the NRD table.
void RTPSenderVideo::ChooseProtectionFactor(FrameType frameType)
{
  CriticalSectionScoped lock(_sendVideoCritsect);
  if (frameType == kVideoFrameKey) {
    _fecProtectionFactor = _fecRateKey.current;
  } else if (frameType == kVideoFrameReference) {
    _fecProtectionFactor = _fecRateDelta.current;
  } else {
    _fecProtectionFactor = _fecRateNRD.current;
  }
  if (_fecProtectionFactor > _ucTxMaxFecRate) {
    _ucTxMaxFecRate = _fecProtectionFactor;
  }
  _numImportantPackets = 0;
}

// Spreads the frame over a wanted number of packets by lowering the target MTU, so that packets
// come out at similar sizes. This applies to the STAP-A and no-aggregation modes; any other mode
// gets the configured length.
void RTPSenderVideo::SetH264TargetLength(FrameType frameType, uint32_t payloadSize,
                                         uint32_t sizeClass)
{
  const uint16_t configured = _rtpSender->ConfiguredMaxPayloadLength();
  const int32_t mode = _h264Mode;
  if (mode != kH264PacketizationStapA && mode != kH264PacketizationNoAggregation) {
    _rtpSender->SetTargetMtu(configured);
    return;
  }
  uint8_t n;
  if (frameType == kVideoFrameReference) {
    n = _rtpSender->GetTargetMediaNum();
  } else if (frameType == kVideoFrameDelta) {
    n = _rtpSender->GetTargetMediaNumNRD();
  } else if (frameType == kVideoFrameKey) {
    n = _rtpSender->GetTargetMediaNumKeyFrm();
    // A key frame count above 2 is lowered by 2, so 12 becomes 10, while 1 and 2 stay as they are.
    if (n > 2) {
      n = static_cast<uint8_t>(n - 2);
    }
  } else {
    LVX_TRACE_NUMBERED(1, _id,
                       "#sendvideo# SendH264: unknown frametype %d send packet number to zero!!",
                       frameType);
    n = 0;
  }
  // The count is at least 8, which also keeps the division away from zero for an unknown frame
  // type. For 8000 payload bytes and a count of 3, 8019 / 8 is 1002.375 and rounds up to 1003; a
  // 12-byte RTP header without other overhead makes the target 1015.
  const uint8_t n8 = n > 8 ? n : 8;
  const float perPacket = ceilf(static_cast<float>(payloadSize + 19) / static_cast<float>(n8));
  const uint32_t target =
      static_cast<uint32_t>(perPacket + static_cast<float>(FECPacketOverhead()) +
                            _rtpSender->RTPHeaderLength() + _rtpSender->SRTPLength());
  if (target != configured) {
    // The target never rises above the configured length, except where the floor of 64 is the
    // larger of the two.
    uint32_t length = target < configured ? target : configured;
    if (length < kMinTargetLength) {
      length = kMinTargetLength;
    }
    _rtpSender->SetTargetMtu(static_cast<uint16_t>(length));
  }
  // Size classes 1 and 2 replace the length worked out above, whatever the frame size.
  if (sizeClass == 2) {
    _rtpSender->SetTargetMtu(kTargetLengthSizeClass2);
  } else if (sizeClass == 1) {
    _rtpSender->SetTargetMtu(kTargetLengthSizeClass1);
  }
}

// Scans the frame into NAL units, then calls one packetizer after another until no bytes remain.
// Each successful call must either consume at least one unit or set switchToFUA, otherwise the
// loop would not end. The start code and payload sizes found by the scanner must add up to the
// frame size, since they are what brings the remaining count to zero.
int32_t RTPSenderVideo::SendH264(FrameContext &frame, uint32_t sizeClass)
{
  SetH264TargetLength(frame.frameType, frame.remaining, sizeClass);
  if (_videoCodecInformation != nullptr && _videoCodecInformation->Type() == kRtpH264Video) {
    _videoCodecInformation->Reset();
  } else {
    delete _videoCodecInformation;
    _videoCodecInformation = new (std::nothrow) H264Information(0);
  }
  H264Information *scanner = static_cast<H264Information *>(_videoCodecInformation);
  // The null test also covers a failed allocation just above.
  if (scanner == nullptr || scanner->GetInfo(frame.data, frame.remaining, frame.info) != 0) {
    LVX_TRACE_NUMBERED(0, _id, "h264Information->GetInfo() failed!");
    return -1;
  }
  // The mode is read once, so a change from SetH264PacketizationMode during the frame does not
  // alter the branch taken here. SendH264_STAP_A, however, reads _h264Mode again for each unit.
  const int32_t mode = _h264Mode;
  // With the initial mask of 63, one frame in 64 is logged: counter values 0, 64, 128 and so on.
  if ((_frameLogCounter++ & _frameLogMask) == 0) {
    LVX_TRACE_NUMBERED(3, _id, "Mode[%d] switch[%d] Size[%d] Nalu[%d] payLen[%d] maxLen[%d]", mode,
                       0, frame.remaining, frame.info->payloadSize[0],
                       _rtpSender->MaxPayloadLength(), 1998 - _rtpSender->RTPHeaderLength());
  }
  const int64_t startMs = NowMs();
  // Carries a decision from one pass to the next: SendH264_STAP_A sets it without consuming an
  // oversized unit, the next pass sends that same unit through SendH264_FU_A, and the flag is
  // cleared.
  bool switchToFUA = false;
  while (frame.remaining >= 1) {
    int32_t result;
    const char *failure;
    if (mode == kH264PacketizationSingleNal) {
      const uint32_t size = frame.info->payloadSize[frame.idx];
      if (size > static_cast<uint32_t>(SingleNaluLimit())) {
        LVX_TRACE_NUMBERED(2, _id, "ptrH264Info->payloadSize[idxNALU] is :%d > maxPayloadLen:%d!",
                           size, SingleNaluLimit());
        result = SendH264_FU_A(frame);
        failure = "SendH264_FU_A faild!";
      } else {
        result = SendH264_SingleMode(frame);
        failure = "SendH264_SingleMode faild!";
      }
    } else if (mode == kH264PacketizationStapA || mode == kH264PacketizationNoAggregation) {
      if (switchToFUA) {
        result = SendH264_FU_A(frame);
        failure = "SendH264_FU_A faild!";
        switchToFUA = false;
      } else {
        result = SendH264_STAP_A(frame, switchToFUA);
        failure = "SendH264_STAP_A faild!";
      }
    } else {
      if (mode == 4) {
        LVX_TRACE_NUMBERED(0, _id, "Not supported. _h264Mode:%d", mode);
      } else {
        LVX_TRACE_NUMBERED(0, _id, "default,Not supported other Mode");
      }
      return -1;
    }
    if (result < 0) {
      LVX_TRACE_NUMBERED(0, _id, "%s", failure);
      return -1;
    }
  }
  RecordPacketizeTime(startMs);
  return 0;
}

void RTPSenderVideo::RecordPacketizeTime(int64_t startMs)
{
  _packetizedFrames++;
  const uint32_t took = static_cast<uint32_t>(NowMs() - startMs);
  _packetizeTimeLastMs = took;
  if (took > _packetizeTimeMaxMs) {
    _packetizeTimeMaxMs = took;
  }
  if (took < _packetizeTimeMinMs) {
    _packetizeTimeMinMs = took;
  }
  _packetizeTimeTotalMs += took;
  if (_packetizedFrames == 1) {
    _lastAvgTimeMs = startMs;
  }
  if (startMs - _lastAvgTimeMs > 1000) {
    _packetizeTimeAvgMs = static_cast<uint32_t>(
        static_cast<float>(_packetizeTimeTotalMs) / static_cast<float>(_packetizedFrames) + 0.5f);
    _lastAvgTimeMs = startMs;
  }
}

int32_t RTPSenderVideo::BuildH264Header(uint8_t *buffer, const FrameContext &frame, bool marker,
                                        bool keyFrame)
{
  return _rtpSender->BuildRTPheader(buffer, kIpPacketSize, frame.payloadType, marker,
                                    frame.captureTimeStamp, frame.rotation, frame.camera,
                                    frame.flip, keyFrame, true, true);
}

void RTPSenderVideo::ConsumeNalu(FrameContext &frame)
{
  const uint32_t used = frame.info->startCodeSize[frame.idx] + frame.info->payloadSize[frame.idx];
  frame.remaining -= used;
  frame.data += used;
  frame.idx++;
}

// Drops SEI units in every case, and SPS and PPS when they are switched off. True means the unit
// has been consumed without a packet, so the caller must look at the cursor afresh before touching
// another unit.
bool RTPSenderVideo::SkipUnsentNalu(FrameContext &frame)
{
  const uint8_t type = frame.info->type[frame.idx];
  const bool parameterSet = type == kNalSps || type == kNalPps;
  if (type != kNalSei && !(parameterSet && _sendPpsSpsInStream == 0)) {
    return false;
  }
  ConsumeNalu(frame);
  return true;
}

// Sends one NAL unit as the whole payload of a packet. A unit over the limit returns -3
// unconsumed; a unit that SkipUnsentNalu drops counts as success.
int32_t RTPSenderVideo::SendH264_SingleMode(FrameContext &frame)
{
  const uint32_t size = frame.info->payloadSize[frame.idx];
  if (size > static_cast<uint32_t>(SingleNaluLimit())) {
    LVX_TRACE_NUMBERED(0, _id, "nal size:%d > maxPayloadLen:%d!", size, SingleNaluLimit());
    return -3;
  }
  if (SkipUnsentNalu(frame)) {
    return 0;
  }
  uint8_t buffer[kIpPacketSize];
  const uint8_t *nalu = frame.data + frame.info->startCodeSize[frame.idx];
  const uint8_t nri = frame.info->NRI[frame.idx];
  // Consuming comes before the header is built because the marker bit is set when nothing remains
  // after this unit.
  ConsumeNalu(frame);
  const int32_t headerLength =
      BuildH264Header(buffer, frame, frame.remaining == 0, IsKeyFrame(frame.frameType));
  if (headerLength < 0) {
    return -1;
  }
  memcpy(buffer + headerLength, nalu, size);
  // The type comes from the unit itself and the NRI from the scanner, already in its bit position:
  // type 5 with NRI 0x60 gives 0x65. The top bit of the original byte is masked out.
  buffer[headerLength] = static_cast<uint8_t>((nalu[0] & 0x1F) | nri);
  if (SendVideoPacket(frame.frameType, buffer, kIpPacketSize, static_cast<uint16_t>(size),
                      static_cast<uint16_t>(headerLength)) == -1) {
    LVX_TRACE_NUMBERED(0, _id,
                       "SendVideoPacket failed. frameType:%d payloadBytesInPacket:%u "
                       "rtpHeaderLength:%u",
                       frame.frameType, size, headerLength);
    return -1;
  }
  return 0;
}

// Packs as many whole units as fit into one packet, each behind a 2-byte size. With a limit of
// 1185 and units of 500, 600 and 300 bytes, the first two take 502 + 602 = 1104 bytes; the third
// would make 1406, so it is left for the next call.
int32_t RTPSenderVideo::SendH264_STAP_A(FrameContext &frame, bool &switchToFUA)
{
  const uint32_t limit = static_cast<uint32_t>(AggregationLimit());
  // A unit that cannot travel as one aggregation unit (its 2-byte size
  // included) is fragmented: left unconsumed here it would come back forever.
  if (frame.info->payloadSize[frame.idx] + 2 > limit) {
    switchToFUA = true;
    return 0;
  }
  uint8_t buffer[kIpPacketSize];
  uint8_t units[kIpPacketSize];
  uint32_t aggregated = 0;
  uint8_t highestNri = 0;
  while (frame.remaining > 0) {
    if (SkipUnsentNalu(frame)) {
      continue;
    }
    const uint32_t size = frame.info->payloadSize[frame.idx];
    const uint8_t type = frame.info->type[frame.idx];
    // Without aggregation the call ends with the first unit that is not skipped. The size is
    // tested again because skipping may have moved the cursor past the unit checked at the top.
    if (_h264Mode == kH264PacketizationNoAggregation) {
      LVX_TRACE_NUMBERED(3, _id, "Send STAP_A pkt using SingleMode or FU, _h264Mode:%d ",
                         _h264Mode.load());
      return size > limit ? SendH264_FU_A(frame) : SendH264_SingleMode(frame);
    }
    const bool parameterSet = type == kNalSps || type == kNalPps;
    // Parameter sets are not aggregated. One that follows collected units ends this packet and is
    // sent by the next call, which keeps the units in stream order.
    if (parameterSet || aggregated + 2 + size > limit) {
      if (aggregated == 0) {
        // An oversized unit gets here when units before it were skipped in this call. Returning 0
        // is still progress: the next call meets it at the top and switches to fragmentation.
        return parameterSet ? SendH264_SingleMode(frame) : 0;
      }
      break;
    }
    const uint8_t *nalu = frame.data + frame.info->startCodeSize[frame.idx];
    // The size goes out high byte first, as network order requires.
    units[aggregated] = static_cast<uint8_t>(size >> 8);
    units[aggregated + 1] = static_cast<uint8_t>(size);
    memcpy(units + aggregated + 2, nalu, size);
    aggregated += 2 + size;
    // The aggregation header carries the highest NRI among its units, so the packet ranks as high
    // as its most important unit.
    if (frame.info->NRI[frame.idx] > highestNri) {
      highestNri = frame.info->NRI[frame.idx];
    }
    ConsumeNalu(frame);
  }
  // Reached when each remaining unit was skipped, so there is nothing to send.
  if (aggregated == 0) {
    return 0;
  }
  const int32_t headerLength =
      BuildH264Header(buffer, frame, frame.remaining == 0, IsKeyFrame(frame.frameType));
  // The sign test has to come first: the sum is computed unsigned, where a negative header length
  // would wrap.
  if (headerLength < 0 || headerLength + 1 + aggregated > kIpPacketSize) {
    return -1;
  }
  buffer[headerLength] = static_cast<uint8_t>(highestNri | kNalStapA);
  memcpy(buffer + headerLength + 1, units, aggregated);
  if (SendVideoPacket(frame.frameType, buffer, kIpPacketSize, static_cast<uint16_t>(aggregated + 1),
                      static_cast<uint16_t>(headerLength)) == -1) {
    LVX_TRACE_NUMBERED(0, _id,
                       "SendVideoPacket failed. frameType:%d payloadLength:%u rtpHeaderLength:%u",
                       frame.frameType, aggregated + 1, headerLength);
    return -1;
  }
  return 0;
}

// Splits one unit over several packets with SendFragment. A unit that fits the limit goes to
// SendH264_SingleMode instead, so the fragmented path has at least two fragments. A failed
// fragment ends the call with the unit already consumed.
int32_t RTPSenderVideo::SendH264_FU_A(FrameContext &frame)
{
  const uint16_t h = _rtpSender->RTPHeaderLength();
  const uint16_t s = _rtpSender->SRTPLength();
  const uint16_t m = _rtpSender->MaxPayloadLength();
  const uint16_t f = FECPacketOverhead();
  // Equality fails too, as it would leave no byte for the payload.
  if (h + f + s + 3 >= m) {
    LVX_TRACE_NUMBERED(0, _id,
                       "srcLen[%d] dstLen[%d] rtpHeaderLength[%d] maxPayloadLength[%d] "
                       "other[%d][%d][%d][%d]",
                       frame.info->payloadSize[frame.idx], kIpPacketSize, h, m, f, s, 3,
                       _rtpSender->PacketOverHead());
    Trace::Flush();
    return -1;
  }
  const int32_t limit = AggregationLimit();
  // A limit of 0 would produce empty chunks and a loop that never finishes.
  const uint32_t p = limit == 0 ? 1 : static_cast<uint32_t>(limit);
  const uint32_t size = frame.info->payloadSize[frame.idx];
  if (size <= p) {
    return SendH264_SingleMode(frame);
  }
  if (SkipUnsentNalu(frame)) {
    return 0;
  }
  const uint8_t *nalu = frame.data + frame.info->startCodeSize[frame.idx];
  const uint8_t type = nalu[0] & 0x1F;
  const uint8_t indicator = static_cast<uint8_t>(frame.info->NRI[frame.idx] | kNalFuA);
  ConsumeNalu(frame);
  // The header byte travels in the indicator and the FU header. A unit of
  // p + 1 bytes keeps one byte back from its start fragment, so that it still
  // ends with an end fragment and is consumed once.
  const uint8_t *read = nalu + 1;
  uint32_t left = size - 1;
  // With p = 1000, a unit of 2500 bytes has 2499 left after its header byte and goes out as 1000,
  // 1000 and 499. A unit of 1001 bytes has 1000 left and goes out as 999 and 1. The first chunk is
  // thus smaller than what is left, so the start and end flags do not meet in one header.
  uint32_t chunk = left > p ? p : left - 1;
  uint8_t fuHeader = static_cast<uint8_t>(kFuStart | type);
  for (;;) {
    const bool end = chunk == left;
    if (end) {
      fuHeader = static_cast<uint8_t>(kFuEnd | type);
    }
    if (SendFragment(frame, indicator, fuHeader, read, chunk, end) != 0) {
      return -1;
    }
    if (end) {
      return 0;
    }
    read += chunk;
    left -= chunk;
    chunk = left > p ? p : left;
    fuHeader = type;
  }
}

// The unit was consumed before its first fragment, so frame.remaining is already 0 for every
// fragment of the last unit. The end flag is therefore needed as well, to keep the marker to the
// final packet; the key frame flag is held back in the same way.
int32_t RTPSenderVideo::SendFragment(const FrameContext &frame, uint8_t indicator, uint8_t fuHeader,
                                     const uint8_t *data, uint32_t length, bool end)
{
  uint8_t buffer[kIpPacketSize];
  const int32_t headerLength = BuildH264Header(buffer, frame, end && frame.remaining == 0,
                                               end && IsKeyFrame(frame.frameType));
  if (headerLength < 0 || headerLength + 2 + length > kIpPacketSize) {
    return -1;
  }
  buffer[headerLength] = indicator;
  buffer[headerLength + 1] = fuHeader;
  memcpy(buffer + headerLength + 2, data, length);
  if (SendVideoPacket(frame.frameType, buffer, kIpPacketSize, static_cast<uint16_t>(length + 2),
                      static_cast<uint16_t>(headerLength)) == -1) {
    LVX_TRACE_NUMBERED(0, _id,
                       "SendVideoPacket failed. frameType:%d payloadLength:%u rtpHeaderLength:%u",
                       frame.frameType, length + 2, headerLength);
    return -1;
  }
  return 0;
}

// Cuts the payload into pieces of at most k bytes with no regard to its content; the last piece
// carries the marker. With k = 1180, 3000 bytes go out as 1180, 1180 and 640. There is no frame
// type here, so the packets are sent as key frame packets.
int32_t RTPSenderVideo::SendGeneric(int8_t payloadType, uint32_t captureTimeStamp,
                                    const uint8_t *payloadData, uint32_t payloadSize)
{
  const uint16_t h = _rtpSender->RTPHeaderLength();
  const int32_t k = Room(static_cast<int32_t>(_rtpSender->MaxPayloadLength()) -
                         (_rtpSender->SRTPLength() + h) - FECPacketOverhead());
  if (k == 0) {
    LVX_TRACE_NUMBERED(0, _id, "SendVideoPacket faild!");
    return -1;
  }
  uint8_t buffer[kIpPacketSize];
  uint32_t left = payloadSize;
  while (left > 0) {
    const uint32_t chunk = left > static_cast<uint32_t>(k) ? static_cast<uint32_t>(k) : left;
    const bool marker = chunk == left;
    const int32_t headerLength = _rtpSender->BuildRTPheader(buffer, kIpPacketSize, payloadType,
                                                            marker, captureTimeStamp, true, true);
    // Both the room k and the copy offset rest on h, so a header of another length would leave a
    // gap or be overwritten.
    if (headerLength != h) {
      LVX_TRACE_NUMBERED(0, _id, "_rtpSender.BuildRTPheader() != rtpHeaderLength!");
      return -1;
    }
    memcpy(buffer + h, payloadData + (payloadSize - left), chunk);
    if (SendVideoPacket(kVideoFrameKey, buffer, kIpPacketSize, static_cast<uint16_t>(chunk), h) ==
        -1) {
      LVX_TRACE_NUMBERED(0, _id, "SendVideoPacket faild!");
      return -1;
    }
    left -= chunk;
  }
  return 0;
}

// The common exit of the packetizers. A pending reset is handled first, so that held packets from
// before it are not sent. The SEC path is taken when XOR FEC is off; otherwise the held packets go
// out before the current one, either plain or through XOR FEC.
int32_t RTPSenderVideo::SendVideoPacket(FrameType frameType, uint8_t *dataBuffer, uint16_t,
                                        uint16_t payloadLength, uint16_t rtpHeaderLength)
{
  if (_resetPreservedList != 0) {
    // The XOR list points into the held packets: it goes with them.
    while (!_mediaPacketList.Empty()) {
      _mediaPacketList.PopFront();
    }
    DeleteHolders(_preservedFrmList);
    _frmNumInGroup = 0;
    _resetPreservedList = 0;
  }
  if (_secEnabled != 0 && _fecSEC != nullptr && _fecEnabled == 0) {
    return SendVideoPacketWithSec(frameType, dataBuffer, payloadLength, rtpHeaderLength);
  }
  int32_t result = SendHeldFramePackets(frameType);
  if (_fecEnabled != 0) {
    // Results are combined with OR: -1 has all bits set, so a -1 from either call survives and the
    // callers' test for -1 catches it.
    return result |
           SendVideoPacketWithXorFec(frameType, dataBuffer, payloadLength, rtpHeaderLength);
  }
  return result | _rtpSender->SendToNetwork(dataBuffer, payloadLength, rtpHeaderLength,
                                            (dataBuffer[1] & 0x80) != 0 ? 1 : 0, 0,
                                            IsKeyFrame(frameType) ? 1 : 0);
}

// The packet is built by hand: four fixed bytes followed by the sender's own SSRC, passed on as an
// 8-byte header with an empty payload.
int32_t RTPSenderVideo::SendRTPIntraRequest()
{
  uint8_t data[8] = {0x80, 0xC0, 0x00, 0x01};
  ModuleRTPUtility::AssignUWord32ToBuffer(data + 4, _rtpSender->SSRC());
  return _rtpSender->SendToNetwork(data, 0, 8, 0, 0, 1);
}

// Sends one packet of random bytes under the caller's payload type and SSRC. A request larger than
// the room in a packet is cut down to it without an error.
int32_t RTPSenderVideo::SendPadData(const LvxRTPHeader &header, uint32_t bytes)
{
  CriticalSectionScoped lock(_sendVideoCritsect);
  uint8_t buffer[kIpPacketSize];
  const int32_t headerLength = _rtpSender->BuildRTPheader(
      buffer, kIpPacketSize, static_cast<int8_t>(header.header.payloadType), false, 0, false,
      false);
  if (headerLength < 0) {
    return -1;
  }
  // Clears the marker bit, then overwrites the SSRC, which occupies bytes 8 to 11 of the RTP
  // header.
  buffer[1] &= 0x7F;
  ModuleRTPUtility::AssignUWord32ToBuffer(buffer + 8, header.header.ssrc);
  const int32_t room =
      Room(static_cast<int32_t>(_rtpSender->MaxPayloadLength()) -
           (_rtpSender->RTPHeaderLength() + _rtpSender->SRTPLength()) - FECPacketOverhead());
  const uint32_t length = bytes < static_cast<uint32_t>(room) ? bytes : static_cast<uint32_t>(room);
  for (uint32_t i = 0; i < length; i += 4) {
    const uint32_t word = (_random.SecurityRand() << 16) | _random.SecurityRand();
    uint8_t bytesOfWord[4];
    ModuleRTPUtility::AssignUWord32ToBuffer(bytesOfWord, word);
    // The last word may be used in part: a length of 10 copies 4, 4 and 2 bytes.
    const uint32_t n = length - i < 4 ? length - i : 4;
    memcpy(buffer + headerLength + i, bytesOfWord, n);
  }
  return _rtpSender->SendToNetwork(buffer, static_cast<uint16_t>(length),
                                   static_cast<uint16_t>(headerLength), 1, 0, 1);
}

// Sends the data in pieces of at most k bytes, cutting where FindMPEG4NALU finds a suitable place.
// When k is 0 the search finds nothing, so the call returns -1 instead of looping.
int32_t RTPSenderVideo::SendMPEG4(FrameType frameType, int8_t payloadType,
                                  uint32_t captureTimeStamp, const uint8_t *data, uint32_t size)
{
  const uint16_t h = _rtpSender->RTPHeaderLength();
  const uint32_t k =
      static_cast<uint32_t>(Room(static_cast<int32_t>(_rtpSender->MaxPayloadLength()) -
                                 _rtpSender->SRTPLength() - h - FECPacketOverhead()));
  uint8_t buffer[kIpPacketSize];
  uint32_t done = 0;
  while (done < size) {
    const uint8_t *rest = data + done;
    const uint32_t left = size - done;
    uint32_t piece = left;
    if (left > k) {
      piece = FindMPEG4NALU(rest, k, left);
      if (piece == 0) {
        LVX_TRACE_NUMBERED(0, _id, "Error. size(%d)<=0", 0);
        return -1;
      }
    }
    if (piece > k) {
      LVX_TRACE_NUMBERED(0, _id, "Error. size(%d)>maxLength(%d) ", piece, k);
      return -1;
    }
    const int32_t headerLength = _rtpSender->BuildRTPheader(
        buffer, kIpPacketSize, payloadType, piece == left, captureTimeStamp, true, true);
    if (headerLength != h) {
      LVX_TRACE_NUMBERED(0, _id, "Error.payloadType:%d rtpHeaderLength:%d", payloadType,
                         headerLength);
      return -1;
    }
    memcpy(buffer + h, rest, piece);
    if (SendVideoPacket(frameType, buffer, kIpPacketSize, static_cast<uint16_t>(piece), h) == -1) {
      LVX_TRACE_NUMBERED(0, _id,
                         "SendVideoPacket failed. frameType:%d payloadBytes:%u rtpHeaderLength:%u",
                         frameType, piece, h);
      return -1;
    }
    done += piece;
  }
  return 0;
}

// Searches backwards from maxLength for two adjacent zero bytes and returns the index of the
// first, which is also the length of the piece, or 0 if there is none. The caller must have more
// than maxLength bytes available, because data[maxLength] is read.
uint32_t RTPSenderVideo::FindMPEG4NALU(const uint8_t *data, uint32_t maxLength, uint32_t available)
{
  // A split before a pair of zero bytes keeps start codes whole.
  for (uint32_t i = maxLength; i >= 5; i -= 2) {
    if (data[i] != 0) {
      continue;
    }
    if (data[i - 1] == 0) {
      return i - 1;
    }
    // The bound matters on the first step, when maxLength may be the last available index.
    if (i + 1 < available && data[i + 1] == 0) {
      return i;
    }
  }
  return 0;
}

}  // namespace lvx_engine
