/*
 * Holds the state of one outgoing RTP video stream and carries its frames to a transport.
 * SendOutgoingData checks that media is on and the payload type is known, then hands the frame to
 * _video. BuildRTPheader writes packet headers from the shared sequence number, timestamp, SSRC
 * and CSRC list, and SendToNetwork stores, sends and counts a finished packet. _sendCritsect
 * guards the stream state, _prevSentPacketsCritsect the packet store and _transportCritsect the
 * transports. Init draws the random sequence numbers, which are 0 after construction.
 */
#include "rtp_sender.h"

#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "random.h"
#include "rtp_sender_video.h"
#include "trace.h"
#include "ssrc_database.h"

namespace lvx_engine {

using ModuleRTPUtility::AssignUWord16ToBuffer;
using ModuleRTPUtility::AssignUWord32ToBuffer;
using ModuleRTPUtility::GetTimeInMS;

// Shared by all senders in the process, so it holds the timestamp of whichever one wrote a header
// last. It is atomic because each writer holds only its own instance's send lock.
std::atomic<uint32_t> RTPSender::_lastRTPtimeStamp{0};

namespace {
const uint16_t kDefaultMaxPayloadLength = 1952;
const uint16_t kDefaultPacketOverHead = 100;
const uint16_t kMinMaxPayloadLength = 100;
const uint16_t kDefaultArqMaxStorePktTime = 200;
// Lies outside the 7-bit range of RTP payload types, so it cannot be mistaken for a real one.
const uint8_t kNoPayloadType = 0xFF;
// Four bytes of profile and word count, then one 32-bit word with the element and its padding.
const uint8_t kCvoExtensionLength = 8;
const uint16_t kOneByteExtensionProfile = 0xBEDE;
// Masks the low eight bits of _logCounter, so a frame is traced when the counter is 0, 256, 512
// and so on.
const uint32_t kLogMask = 255;
}  // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// Some depend on others: _ssrc and _ssrcRtx need _ssrcDB, and _lastPacketRateUpdateMs copies
// _firstPacketTimeMs, so keep that order when moving declarations.
RTPSender::RTPSender(int32_t id, int32_t /*unused*/, int32_t videoKind)
    : _id(id),
      // Re-entered: SendOutgoingData holds it while it calls RTPHeaderLength.
      _sendCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      // Re-entered: the transport's SendPacket runs under it; a transport that delivers on
      // the calling thread may bring back a NACK whose resend (SendResend) takes it again.
      _transportCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _prevSentPacketsCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _frameCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _ssrcDB(*SSRCDatabase::GetSSRCDatabase()),
      _random(new Random(GetTimeInMS())),
      _video(nullptr),
      _transport(nullptr),
      _transportRtx(nullptr),
      _sendingMedia(1),
      _maxPayloadLength(kDefaultMaxPayloadLength),
      _configuredMaxPayloadLength(kDefaultMaxPayloadLength),
      _targetSendBitrateKbit(0),
      _packetOverHead(kDefaultPacketOverHead),
      _payloadType(kNoPayloadType),
      _sequenceNumber(0),
      _sequenceNumberForced(0),
      _ssrcForced(0),
      _startTimeStampForced(0),
      _startSequenceNumber(0),
      _ssrc(_ssrcDB.CreateSSRC()),
      _ssrcRtx(_ssrcDB.CreateSSRC()),
      _remoteSSRC(0),
      _startTimeStamp(0),
      _timeStamp(0),
      _includeCSRCs(1),
      _CSRCsCount(0),
      _cvoEnabled(0),
      _cvoId(0),
      _lastRotation(0),
      _lastCamera(0),
      _lastFlip(0),
      _rtxPayloadType(0xFFFF),
      _rtxSequenceNumber(0),
      _rtxMode(kRtxOff),
      _storeSentPackets(0),
      _storeSentPacketsNumber(0),
      _storeSlotLength(0),
      _ptrPrevSentPackets(nullptr),
      _prevSentPacketsSeqNum(nullptr),
      _prevSentPacketsLength(nullptr),
      _prevSentPacketsResendTime(nullptr),
      _prevSentPacketsStoreTime(nullptr),
      _prevSentPacketsKeyFrame(nullptr),
      _prevSentPacketsIndex(0),
      _realStoreSentPacketsNumber(0),
      _prevSentPacketsStoreBeginIndex(0),
      _arqMaxStorePktTime(kDefaultArqMaxStorePktTime),
      _arqCount(0),
      _arqCounted(0),
      _packetsSent(0),
      _payloadBytesSent(0),
      _packetsSent64(0),
      _framesSent(0),
      _frameBytesSent(0),
      _firstPacketTimeMs(Clock::Get().RealTimeMs()),
      _lastPacketRateUpdateMs(_firstPacketTimeMs),
      _firstPacketSent(0),
      _packetRateUpdated(0),
      _packetsAtLastUpdate(0),
      _packetRateCurrent(0),
      _packetRateMax(0),
      _packetRateMin(0),
      _packetRateAvg(0),
      _fecChoiceLoss(0),
      _fecChoiceContiNum(0),
      _targetMediaNum(0),
      _targetMediaNumNRD(0),
      _targetMediaNumKeyFrm(0),
      _targetMultiFrameNum(1),
      _senderSessionStarting(0),
      _logCounter(0)
{
  memset(_CSRCs, 0, sizeof(_CSRCs));
  memset(_nackByteCountTimes, 0, sizeof(_nackByteCountTimes));
  memset(_nackByteCount, 0, sizeof(_nackByteCount));
  // The packetiser receives a pointer to this object, so it is built after the members have their
  // initial values and the arrays are zeroed.
  _video = new RTPSenderVideo(id, this, videoKind);
  LVX_TRACE(kTraceInfo, _id, "created");
}

// The SSRCs go back before ReturnSSRCDatabase, which ends the use begun by GetSSRCDatabase in the
// constructor. The locks are deleted after the payloads, the store and _video, so teardown code
// can still take them.
RTPSender::~RTPSender()
{
  if (_remoteSSRC != 0) {
    _ssrcDB.ReturnSSRC(_remoteSSRC);
  }
  _ssrcDB.ReturnSSRC(_ssrc);
  _ssrcDB.ReturnSSRC(_ssrcRtx);
  SSRCDatabase::ReturnSSRCDatabase();
  DeletePayloads();
  FreeStore();
  delete _video;
  delete _random;
  delete _frameCritsect;
  delete _prevSentPacketsCritsect;
  delete _transportCritsect;
  delete _sendCritsect;
  LVX_TRACE(kTraceInfo, _id, "deleted");
}

// Maps 0xFFFF to 0, so the result is 0 to 65534 and the first increment after it cannot wrap.
uint16_t RTPSender::RandomSequenceNumber()
{
  const uint16_t seq = static_cast<uint16_t>(_random->SecurityRand());
  return seq == 0xFFFF ? 0 : seq;
}

// Resets counters, payload registrations and header state. The send lock's scope ends before
// SetStorePacketsStatus and _video->Init run, so the store and the packetiser are not reset under
// it.
int32_t RTPSender::Init(uint32_t remoteSSRC)
{
  {
    CriticalSectionScoped lock(_sendCritsect);
    LVX_TRACE(kTraceInfo, _id, "remoteSSRC: %u", remoteSSRC);
    _startTimeStampForced = 0;
    _ssrcForced = 0;
    // Zero skips this block. Otherwise, since SSRCs must differ within an RTP session, a local
    // media or RTX SSRC equal to the peer's is replaced by a new one.
    if (remoteSSRC != 0) {
      if (_ssrc == remoteSSRC) {
        _ssrc = _ssrcDB.CreateSSRC();
      }
      _ssrcDB.RegisterSSRC(remoteSSRC);
      _remoteSSRC = remoteSSRC;
      if (_ssrcRtx == remoteSSRC) {
        _ssrcRtx = _ssrcDB.CreateSSRC();
      }
    }
    _sequenceNumber = RandomSequenceNumber();
    _rtxSequenceNumber = RandomSequenceNumber();
    _arqCount = 0;
    _arqCounted = 0;
    _framesSent = 0;
    _frameBytesSent = 0;
    _packetsSent64 = 0;
    _senderSessionStarting = 0;
    _packetsSent = 0;
    _packetsAtLastUpdate = 0;
    _payloadBytesSent = 0;
    _packetOverHead = kDefaultPacketOverHead;
    _startSequenceNumber = _sequenceNumber;
    DeletePayloads();
    _payloadType = kNoPayloadType;
    memset(_CSRCs, 0, sizeof(_CSRCs));
    _CSRCsCount = 0;
    memset(_nackByteCountTimes, 0, sizeof(_nackByteCountTimes));
    memset(_nackByteCount, 0, sizeof(_nackByteCount));
    Bitrate::Init();
  }
  SetStorePacketsStatus(false, 0);
  _video->Init();
  return 0;
}

// Header, sequence and timestamp.

int32_t RTPSender::BuildRTPheader(uint8_t *dataBuffer, uint16_t /*bufferSize*/, int8_t payloadType,
                                  bool markerBit, uint32_t captureTimeStamp, bool timeStampProvided,
                                  bool incSequenceNumber)
{
  CriticalSectionScoped lock(_sendCritsect);
  const int32_t length =
      WriteFixedHeader(dataBuffer, payloadType, markerBit, captureTimeStamp, timeStampProvided);
  // The number advances only after a header was written: the packet carries the old value, and a
  // refused header leaves no gap. With incSequenceNumber false the next header repeats the number.
  if (length > 0 && incSequenceNumber) {
    _sequenceNumber++;
  }
  return length;
}

// Writes the fixed header and, when due, the CVO extension, and returns their total length: 20
// bytes with the extension and no CSRCs. The buffer size is not looked at, so the caller must
// provide room for 12 bytes, 4 per CSRC and 8 for the extension.
int32_t RTPSender::BuildRTPheader(uint8_t *dataBuffer, uint16_t /*bufferSize*/, int8_t payloadType,
                                  bool markerBit, uint32_t captureTimeStamp, uint16_t rotation,
                                  uint8_t camera, uint8_t flip, bool forceCVO,
                                  bool timeStampProvided, bool incSequenceNumber)
{
  CriticalSectionScoped lock(_sendCritsect);
  int32_t length =
      WriteFixedHeader(dataBuffer, payloadType, markerBit, captureTimeStamp, timeStampProvided);
  if (length < 0) {
    return length;
  }
  const bool changed = rotation != _lastRotation || camera != _lastCamera || flip != _lastFlip;
  // Only a packet with the marker bit carries the extension, and only on a change or when forced.
  // The _last values are updated here alone, so a change first seen on an unmarked packet stays
  // pending until a marked one.
  if (markerBit && _cvoEnabled != 0 && (forceCVO || changed)) {
    _lastRotation = rotation;
    _lastCamera = camera;
    _lastFlip = flip;
    uint8_t *ext = dataBuffer + length;
    AssignUWord16ToBuffer(ext, kOneByteExtensionProfile);
    // The length field counts 32-bit words after the extension's own four-byte header, hence 1.
    AssignUWord16ToBuffer(ext + 2, 1);
    // In the one-byte format the high nibble is the id and the low nibble is the data length minus
    // one, so 0 means one byte. Id 3 gives 0x30.
    ext[4] = static_cast<uint8_t>(_cvoId << 4);
    // Camera goes to bit 3, flip to bit 2 and the quarter turns to bits 0 and 1. Camera 1, flip 0
    // and rotation 270 give 8 + 3 = 0x0B; rotation 450 is reduced to 90 and gives 1.
    ext[5] = static_cast<uint8_t>(((camera & 0x01) << 3) | ((flip & 0x01) << 2) |
                                  ((rotation % 360) / 90));
    ext[6] = 0;
    ext[7] = 0;
    // Sets the X bit; without it a receiver would read the extension as payload.
    dataBuffer[0] |= 0x10;
    length += kCvoExtensionLength;
  }
  if (incSequenceNumber) {
    _sequenceNumber++;
  }
  return length;
}

// Under the send lock.
int32_t RTPSender::WriteFixedHeader(uint8_t *dataBuffer, int8_t payloadType, bool markerBit,
                                    uint32_t captureTimeStamp, bool timeStampProvided)
{
  // Checked before any write, so a refusal leaves the buffer and _timeStamp as they were.
  if (_includeCSRCs != 0 && _CSRCsCount > kRtpCsrcSize) {
    LVX_TRACE(kTraceError, _id, "_CSRCs%d > kRtpCsrcSize %d", _CSRCsCount, kRtpCsrcSize);
    return -1;
  }
  // RTP version 2 with no padding, extension or CSRCs yet. The CSRC count is ORed into the low
  // bits further down, so two CSRCs make this byte 0x82.
  dataBuffer[0] = 0x80;
  dataBuffer[1] = static_cast<uint8_t>(payloadType & 0x7F);
  if (markerBit) {
    dataBuffer[1] |= 0x80;
  }
  // A provided capture time is shifted by the start offset, and the sum wraps at 32 bits:
  // 0xFFFFFFF0 plus 0x20 gives 0x10. Without one, the timestamp is one above that of the previous
  // header.
  _timeStamp = timeStampProvided ? captureTimeStamp + _startTimeStamp : _timeStamp + 1;
  _lastRTPtimeStamp.store(_timeStamp, std::memory_order_relaxed);
  AssignUWord16ToBuffer(dataBuffer + 2, _sequenceNumber);
  AssignUWord32ToBuffer(dataBuffer + 4, _timeStamp);
  AssignUWord32ToBuffer(dataBuffer + 8, _ssrc);
  int32_t length = 12;
  if (_includeCSRCs != 0 && _CSRCsCount != 0) {
    for (uint8_t i = 0; i < _CSRCsCount; ++i, length += 4) {
      AssignUWord32ToBuffer(dataBuffer + length, _CSRCs[i]);
    }
    dataBuffer[0] |= _CSRCsCount;
  }
  return length;
}

int32_t RTPSender::EnableCVO(int32_t enable, uint8_t id)
{
  LVX_TRACE(kTraceInfo, _id, "EnableCVO enable:%d ,id:%d", enable, id);
  // The header builder shifts the id into a four-bit field, so a larger one would lose its upper
  // bits.
  if (id > 15) {
    LVX_TRACE(kTraceError, _id, "invalid CVO id:%d", id);
    return -1;
  }
  CriticalSectionScoped lock(_sendCritsect);
  _cvoEnabled = enable;
  _cvoId = id;
  return 0;
}

// The state is returned as well as written through the pointer, so a caller may pass null and use
// the result.
int32_t RTPSender::GetCVO(int32_t *enable)
{
  CriticalSectionScoped lock(_sendCritsect);
  if (enable != nullptr) {
    *enable = _cvoEnabled;
  }
  return _cvoEnabled;
}

// Covers the fixed header and the CSRCs: two CSRCs give 20. The CVO extension is not counted, so a
// header that carries it is 8 bytes longer than this.
uint16_t RTPSender::RTPHeaderLength() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return static_cast<uint16_t>(_includeCSRCs != 0 ? 12 + 4 * _CSRCsCount : 12);
}

uint16_t RTPSender::SRTPLength() const
{
  return 13;
}

// Returns the number before the increment, which the caller may use while the next header takes
// the following one. 65535 is followed by 0.
uint16_t RTPSender::IncrementSequenceNumber()
{
  CriticalSectionScoped lock(_sendCritsect);
  return _sequenceNumber++;
}

// Moves only the running number. Unlike SetSequenceNumber it leaves _startSequenceNumber and the
// forced flag alone, so a later SetSSRC may still draw a random number.
void RTPSender::ResetSequenceNumber(uint16_t seq)
{
  CriticalSectionScoped lock(_sendCritsect);
  _sequenceNumber = seq;
}

int32_t RTPSender::SetSequenceNumber(uint16_t seq)
{
  CriticalSectionScoped lock(_sendCritsect);
  // This flag makes SetSSRC keep the number instead of drawing a new one; Init draws one
  // regardless.
  _sequenceNumberForced = 1;
  _sequenceNumber = seq;
  _startSequenceNumber = seq;
  return 0;
}

uint16_t RTPSender::SequenceNumber() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _sequenceNumber;
}

// A forced start wins: later unforced calls and SetSendingStatus leave it in place until another
// forced call replaces it or Init clears the flag.
int32_t RTPSender::SetStartTimestamp(uint32_t timestamp, bool force)
{
  CriticalSectionScoped lock(_sendCritsect);
  if (force) {
    _startTimeStampForced = 1;
    _startTimeStamp = timestamp;
  } else if (_startTimeStampForced == 0) {
    _startTimeStamp = timestamp;
  }
  return 0;
}

uint32_t RTPSender::StartTimestamp() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _startTimeStamp;
}

uint32_t RTPSender::Timestamp() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _timeStamp;
}

// Needs no lock. The relaxed load gives a whole value but no ordering against other sender state.
uint32_t RTPSender::LastRTPTimestamp()
{
  return _lastRTPtimeStamp.load(std::memory_order_relaxed);
}

// Switching on moves the timestamp offset to the current 90 kHz clock unless a start was forced.
// Switching off replaces the SSRC unless SetSSRC fixed it, so a later run appears to receivers as
// a new stream.
int32_t RTPSender::SetSendingStatus(bool sending)
{
  LVX_TRACE(kTraceInfo, _id, "enabled:%d", sending);
  CriticalSectionScoped lock(_sendCritsect);
  if (sending) {
    if (_startTimeStampForced == 0) {
      _startTimeStamp = ModuleRTPUtility::CurrentRTP(90000);
    }
  } else if (_ssrcForced == 0) {
    _ssrcDB.ReturnSSRC(_ssrc);
    _ssrc = _ssrcDB.CreateSSRC();
  }
  return 0;
}

int32_t RTPSender::SetSendingMediaStatus(int32_t sending)
{
  CriticalSectionScoped lock(_sendCritsect);
  _sendingMedia = sending;
  return 0;
}

int32_t RTPSender::SendingMedia() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _sendingMedia;
}

// SSRC and CSRC.

uint32_t RTPSender::SSRC() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _ssrc;
}

uint32_t RTPSender::SSRCRtx() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _ssrcRtx;
}

int32_t RTPSender::SetSSRC(uint32_t ssrc)
{
  CriticalSectionScoped lock(_sendCritsect);
  // Repeating an SSRC that is already forced must not redraw the sequence number in mid-stream. If
  // the value matches but was not forced, the rest still runs and marks it as forced.
  if (ssrc == _ssrc && _ssrcForced != 0) {
    return 0;
  }
  _ssrcForced = 1;
  // The old SSRC is returned before the new one is registered. When both are equal, the opposite
  // order would give up the registration just made.
  _ssrcDB.ReturnSSRC(_ssrc);
  _ssrcDB.RegisterSSRC(ssrc);
  _ssrc = ssrc;
  if (_sequenceNumberForced == 0) {
    _sequenceNumber = RandomSequenceNumber();
  }
  return 0;
}

// Returns 0 when the SSRC is forced, in which case nothing changes.
uint32_t RTPSender::GenerateNewSSRC()
{
  CriticalSectionScoped lock(_sendCritsect);
  if (_ssrcForced != 0) {
    return 0;
  }
  _ssrc = _ssrcDB.CreateSSRC();
  return _ssrc;
}

int32_t RTPSender::SetCSRCStatus(bool include)
{
  CriticalSectionScoped lock(_sendCritsect);
  _includeCSRCs = include ? 1 : 0;
  return 0;
}

int32_t RTPSender::SetCSRCs(const uint32_t arrOfCSRC[kRtpCsrcSize], uint8_t arrLength)
{
  if (arrLength > kRtpCsrcSize) {
    LVX_TRACE(kTraceError, _id, "arrLength(%u) > kRtpCsrcSize(%d)", arrLength, kRtpCsrcSize);
    return -1;
  }
  CriticalSectionScoped lock(_sendCritsect);
  for (uint8_t i = 0; i < arrLength; ++i) {
    _CSRCs[i] = arrOfCSRC[i];
  }
  // The count alone decides which entries are valid, so a length of 0 empties the list although
  // old values stay in the array.
  _CSRCsCount = arrLength;
  return 0;
}

// Returns the number of CSRCs. The caller's array needs room for that many, at most kRtpCsrcSize.
int32_t RTPSender::CSRCs(uint32_t arrOfCSRC[kRtpCsrcSize]) const
{
  if (arrOfCSRC == nullptr) {
    LVX_TRACE(kTraceError, _id, "arrOfCSRC == NULL");
    return -1;
  }
  CriticalSectionScoped lock(_sendCritsect);
  for (uint8_t i = 0; i < _CSRCsCount && i < kRtpCsrcSize; ++i) {
    arrOfCSRC[i] = _CSRCs[i];
  }
  return _CSRCsCount;
}

// Sizes.

int32_t RTPSender::SetMaxPayloadLength(uint16_t maxPayloadLength, uint16_t packetOverHead)
{
  if (maxPayloadLength < kMinMaxPayloadLength || maxPayloadLength > IP_PACKET_SIZE) {
    LVX_TRACE(kTraceError, _id, "Invalid argument. maxPayloadLength:%d packetOverHead:%u",
              maxPayloadLength, packetOverHead);
    return -1;
  }
  // Raising the limit frees the slots of an active store. The comparison uses the working limit,
  // which SetTargetMtu may have lowered: after 1400 and a target of 1200, setting 1400 again frees
  // them too. The store lock is released before the send lock is taken.
  if (maxPayloadLength > MaxPayloadLength()) {
    CriticalSectionScoped lock(_prevSentPacketsCritsect);
    if (_storeSentPackets != 0) {
      FreeSlots();
    }
  }
  CriticalSectionScoped lock(_sendCritsect);
  _maxPayloadLength = maxPayloadLength;
  _configuredMaxPayloadLength = maxPayloadLength;
  _packetOverHead = packetOverHead;
  LVX_TRACE(kTraceInfo, _id, "SetMaxPayloadLength to %d.", maxPayloadLength);
  return 0;
}

int32_t RTPSender::SetTargetMtu(uint16_t mtu)
{
  if (mtu > IP_PACKET_SIZE) {
    LVX_TRACE(kTraceError, _id, "invalid argument maxPayloadLength:%d > IP_PACKET_SIZE:%d", mtu,
              IP_PACKET_SIZE);
    return -1;
  }
  CriticalSectionScoped lock(_sendCritsect);
  // Only the working limit changes. _configuredMaxPayloadLength stays, so SendToNetwork still
  // measures packets against the configured length.
  _maxPayloadLength = mtu;
  return 0;
}

uint16_t RTPSender::MaxPayloadLength() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _maxPayloadLength;
}

uint16_t RTPSender::ConfiguredMaxPayloadLength() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _configuredMaxPayloadLength;
}

uint16_t RTPSender::PacketOverHead() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _packetOverHead;
}

// With a limit of 1400, no CSRCs and a FEC overhead of 10 this gives 1400 - 12 - 10 = 1378.
// _packetOverHead is not part of the sum. Each length is read under its own short hold of the send
// lock.
uint16_t RTPSender::MaxDataPayloadLength() const
{
  return static_cast<uint16_t>(MaxPayloadLength() - RTPHeaderLength() -
                               _video->FECPacketOverhead());
}

int32_t RTPSender::SetTargetSendBitrate(uint32_t bits)
{
  CriticalSectionScoped lock(_sendCritsect);
  // Drops the fraction: 1500999 bits become 1500 kbit. The 16-bit field holds up to 65535 kbit.
  _targetSendBitrateKbit = static_cast<uint16_t>(bits / 1000);
  return 0;
}

uint16_t RTPSender::TargetSendBitrateKbit() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _targetSendBitrateKbit;
}

uint16_t RTPSender::ActualSendBitrateKbit() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return static_cast<uint16_t>(BitrateNow() / 1000);
}

// Sending.

int32_t RTPSender::SendOutgoingData(const OutgoingData &frame, VideoCodecInformation *codecInfo)
{
  const int8_t payloadType = static_cast<int8_t>(frame.payloadType);
  RtpVideoCodecTypes videoType = kRtpNoVideo;
  {
    CriticalSectionScoped lock(_sendCritsect);
    if ((_logCounter++ & kLogMask) == 0) {
      LVX_TRACE(kTraceInfo, _id,
                "frameType:%d payloadType:%d captureTimeStamp:%u payloadData:%p payloadSize:%u",
                frame.frameType, payloadType, frame.timeStamp,
                static_cast<const void *>(frame.payloadData), frame.payloadSize);
    }
    // A frame that arrives while media is off is dropped with result 0, so the caller does not see
    // it as an error.
    if (_sendingMedia == 0) {
      LVX_TRACE(kTraceInfo, _id, "_sendingMedia:%d", _sendingMedia);
      return 0;
    }
    if (CheckPayloadType(payloadType, videoType) != 0) {
      LVX_TRACE(kTraceError, _id, "invalid argument failed to find payloadType:%d", payloadType);
      return -1;
    }
    // Counted once per accepted frame, before packetising: one header length plus the payload,
    // however many packets follow. A frame that SendVideo then fails to send stays in these
    // totals.
    _framesSent++;
    _frameBytesSent += RTPHeaderLength() + frame.payloadSize;
  }
  // The packetiser takes the send, store and transport locks one at a time;
  // the frame lock keeps one frame at a time in it.
  CriticalSectionScoped frameLock(_frameCritsect);
  return _video->SendVideo(videoType, frame.frameType, payloadType, frame.timeStamp,
                           frame.payloadData, frame.payloadSize, frame.fragmentation, codecInfo,
                           frame.rtpTypeHdr, frame.resolutionClass, frame.rotation, frame.camera,
                           frame.flip);
}

// The buffer holds header and payload back to back, and both lengths together give the size sent.
// A failure to store or to send returns -1, and the sent counters move only after a successful
// send.
int32_t RTPSender::SendToNetwork(uint8_t *dataBuffer, uint16_t payloadLength,
                                 uint16_t rtpHeaderLength, int32_t lastPkt, int32_t dontStore,
                                 int32_t bKeyFrame)
{
  const uint32_t length = static_cast<uint32_t>(payloadLength) + rtpHeaderLength;
  const uint16_t configured = ConfiguredMaxPayloadLength();
  // Excess length only causes a warning; the packet still goes on to the steps below.
  if (length > configured) {
    LVX_TRACE(kTraceWarning, _id, "rtp packet length=%d is more than maxPayloadLength=%d", length,
              configured);
  }
  // Storing comes before sending, because a NACK may come back while SendPacket is still running
  // and its resend needs the stored packet. If storing fails, nothing is sent. Packets without
  // payload, or with dontStore set, skip the store.
  if (dontStore == 0 && payloadLength != 0 &&
      StorePacket(dataBuffer, static_cast<uint16_t>(length), bKeyFrame, configured) != 0) {
    return -1;
  }
  int bytesSent = 0;
  {
    CriticalSectionScoped lock(_transportCritsect);
    if (_transport != nullptr) {
      bytesSent =
          _transport->SendPacket(_id, dataBuffer, static_cast<int>(length), lastPkt, bKeyFrame, 0);
    }
  }
  // Without a transport bytesSent is still 0, so that case fails in the same way as a transport
  // that reports nothing sent.
  if (bytesSent < 1) {
    LVX_TRACE(kTraceError, _id,
              "Failed. buffer:0x%x length:%u rtpLength:%u lastPkt:%d dontStore:%d bKeyFrame:%d",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(dataBuffer)), length,
              rtpHeaderLength, lastPkt, dontStore, bKeyFrame);
    return -1;
  }
  // The transport lock has been released by now, so the send lock is not nested inside it here.
  CriticalSectionScoped lock(_sendCritsect);
  CountSent(static_cast<uint32_t>(bytesSent), rtpHeaderLength);
  return 0;
}

// Under the send lock.
void RTPSender::CountSent(uint32_t bytes, uint32_t headerBytes)
{
  Bitrate::Update(bytes);
  _packetsSent++;
  _packetsSent64++;
  // The first successful send replaces the construction time that _firstPacketTimeMs held until
  // then.
  if (_firstPacketSent == 0) {
    _firstPacketSent = 1;
    _firstPacketTimeMs = Clock::Get().RealTimeMs();
  }
  // The subtraction is unsigned and would wrap if fewer bytes than the header were reported. 1212
  // bytes with a 12-byte header add 1200.
  if (bytes > headerBytes) {
    _payloadBytesSent += bytes - headerBytes;
  }
}

// Transports.

int32_t RTPSender::RegisterSendTransport(Transport *transport)
{
  CriticalSectionScoped lock(_transportCritsect);
  LVX_TRACE(kTraceInfo, _id, "register transport:%p", static_cast<void *>(transport));
  // SendToNetwork holds the same lock during SendPacket, so a swap from another thread waits until
  // a send in progress has finished with the old transport.
  _transport = transport;
  return 0;
}

int32_t RTPSender::RegisterSendTransportRtx(Transport *transport)
{
  CriticalSectionScoped lock(_transportCritsect);
  LVX_TRACE(kTraceInfo, _id, "register transport:%p", static_cast<void *>(transport));
  _transportRtx = transport;
  return 0;
}

// Clears only the RTX transport; the media transport stays registered.
int32_t RTPSender::DeRegisterSendTransportRtx()
{
  CriticalSectionScoped lock(_transportCritsect);
  _transportRtx = nullptr;
  return 0;
}

int32_t RTPSender::GetSocketUnsentDataLen()
{
  CriticalSectionScoped lock(_transportCritsect);
  // With no transport registered the unsent length reads as 0.
  return _transport != nullptr ? _transport->GetSocketUnsentDataLen() : 0;
}

}  // namespace lvx_engine
