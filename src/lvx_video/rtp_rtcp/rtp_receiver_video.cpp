// Life cycle, payload registration and the receive statistics of the video
// depacketiser.
#include "rtp_receiver_video.h"

#include <string.h>

#include <new>

#include "checked_string.h"
#include "critical_section_scoped.h"
#include "jb_status_info_update.h"
#include "lvx_v_session_info.h"
#include "receiver_fec.h"
#include "trace.h"

namespace lvx_engine {

namespace {
// GetChannelDecodeDelay reports this figure as the minimum until a lower one is stored, while the
// maximum, mean and current delay start at 0.
const uint32_t kInitialMinDecodeDelay = 100000;
const uint32_t kRecFECMaxFrmNumAfterReset = 3;
// RTP payload types have 7 bits, so 0 to 127 are the possible values and 0xFF cannot equal the
// type of a received packet.
const uint8_t kNoPayloadTypeFEC = 0xFF;
const uint32_t kPayloadNameMaxLength = 32;
}  // namespace

RTPReceiverVideo::RTPReceiverVideo(int32_t id, int32_t mode, ModuleRtpRtcpPrivate &rtpRtcp)
    : _fecSECEnable(0),
      _complementVideoType(0),
      _secFecMethod(0),
      _fecXorEnable(0),
      _tsMode(1),
      _id(id),
      // Re-entered: the feedback observer runs under it and passes the new rate on to the
      // application's target-rate callback, which may deregister the observer.
      _criticalSectionFeedback(
          CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _cbVideoFeedback(nullptr),
      _rtpRtcp(rtpRtcp),
      _criticalSectionReceiverVideo(
          CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _bandwidthHistory(),
      _lastReportedBandwidth(0),
      _recoveredFrame(0),
      _receiveFEC(),
      _recFECFrmNum(0),
      _recFECMaxFrmNum(kRecFECMaxFrmNumAfterReset),
      _defaultReceiveFEC(nullptr),
      _lastOutputTimeStamp(0),
      _lastFrameMaxSeqNum(0),
      _payloadTypeFEC(kNoPayloadTypeFEC),
      _resetFlag(0),
      _framesExpectedAfterFec(0),
      _framesCompleteAfterFec(0),
      _packetsExpectedAfterFec(0),
      _packetsLostAfterFec(0),
      _lastBitRateChange(0),
      _lastBitRateStatsUpdate(0),
      _packetOverHead(kDefaultPacketOverHead),
      _curGroupLastFrameTimestamp(0),
      _marker(0),
      _timestampOffset(-1),
      _lastGroupInfo(nullptr),
      _nextGroupSeqNum(0),
      _jbUpdate(nullptr),
      _isIDRCome(0),
      _isSessionStarting(0),
      usRxJBMaxDepthMs(0),
      usRxMaxPktIntervalMs(0),
      usFecNotRecoverNum(0),
      _criticalSectionFecSettings(
          CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _cvoId(kCVOIdUnset),
      _spsTimestamp(0),
      _spsSeqNum(0),
      _ppsTimestamp(0),
      _ppsSeqNum(0),
      _lastUpdatedTimestamp(0),
      _lastPktSeqNum(0),
      _lastPktTimestamp(0),
      _isLastPktSei(0),
      _isLastPktMark(0),
      _rcvRedBytes(0),
      _maxDecodeDelay(0),
      _minDecodeDelay(kInitialMinDecodeDelay),
      _meanDecodeDelay(0),
      _currentDecodeDelay(0)
{
  // The derived receiver is not constructed yet at this point, so ReceiverFEC may keep the pointer
  // to this object but must not call its pure virtual methods from its own constructor. A failed
  // allocation leaves the pointer null and the object otherwise built, which is why later code
  // tests it.
  _defaultReceiveFEC = new (std::nothrow) ReceiverFEC(id, mode, 0, this);
  if (_defaultReceiveFEC == nullptr) {
    LVX_TRACE(kTraceError, _id, "new ReceiverFEC failed!");
  }
}

// Takes no lock, so every other thread must have left the object before this runs. The locks are
// deleted last, after everything they guard.
RTPReceiverVideo::~RTPReceiverVideo()
{
  FreeOldReceivedPackets();
  FreeGroupList();
  FreeFECFrames(kTraceError);
  delete _defaultReceiveFEC;
  delete _jbUpdate;
  delete _criticalSectionFecSettings;
  delete _criticalSectionReceiverVideo;
  delete _criticalSectionFeedback;
}

// Walks the whole array instead of stopping at _recFECFrmNum, so a gap or an outdated count cannot
// leak a frame. It takes no lock itself: ResetStatic calls it with the non-recursive receiver lock
// already held, and locking again here would deadlock. The trace level only sets how loudly a
// frame without a ReceiverFEC is reported, as an error on destruction and as a warning on reset.
void RTPReceiverVideo::FreeFECFrames(int32_t traceLevel)
{
  for (uint32_t i = 0; i < kMaxReceiveFECFrames; i++) {
    ReceiveFECFrame *frame = _receiveFEC[i];
    if (frame == nullptr) {
      continue;
    }
    if (frame->receiveFEC == nullptr) {
      Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceClassInternal,
                 static_cast<TraceLevel>(traceLevel), _id,
                 "_receiveFEC[i]->_receiveFEC==NULL! _receiveFEC[i]:%p, index:%d ",
                 static_cast<void *>(frame), static_cast<int>(i));
    }
    delete frame->receiveFEC;
    delete frame;
    // RegisterReceiveVideoPayload uses a null slot as the end of the frames, so a freed slot has
    // to be cleared and not just forgotten.
    _receiveFEC[i] = nullptr;
  }
  _recFECFrmNum = 0;
}

// The list holds untyped pointers, and each packet owns a separately allocated byte buffer that
// must go before the packet itself. An entry holding null is simply removed. Like the other two
// helpers, it relies on the caller for locking.
void RTPReceiverVideo::FreeOldReceivedPackets()
{
  while (!_oldReceivedPackets.Empty()) {
    ListItem *item = _oldReceivedPackets.First();
    ReceivedPacket *packet = static_cast<ReceivedPacket *>(item->GetItem());
    if (packet != nullptr) {
      delete[] packet->packet;
      delete packet;
    }
    _oldReceivedPackets.PopFront();
  }
}

void RTPReceiverVideo::FreeGroupList()
{
  while (!_groupList.Empty()) {
    delete static_cast<ReceiveGroupInfo *>(_groupList.First()->GetItem());
    _groupList.PopFront();
  }
  // Not an owning pointer. It is cleared together with the list so that it cannot refer to a group
  // that was just deleted.
  _lastGroupInfo = nullptr;
}

// Returns the measurements and session state to their starting values but leaves configuration
// such as the FEC payload type and the CVO id alone. The after-FEC counters and the RED byte count
// also carry on. Must not be called with the receiver lock held, because ResetStatic takes that
// lock and it is not recursive.
int32_t RTPReceiverVideo::Init()
{
  _packetOverHead = kDefaultPacketOverHead;
  _isIDRCome = 0;
  _isSessionStarting = 0;
  memset(_bandwidthHistory, 0, sizeof(_bandwidthHistory));
  _lastReportedBandwidth = 0;
  _curGroupLastFrameTimestamp = 0;
  _marker = 0;
  _timestampOffset = -1;
  usRxJBMaxDepthMs = 0;
  usRxMaxPktIntervalMs = 0;
  usFecNotRecoverNum = 0;
  ResetOverUseDetector();
  ResetStatic(0, 0, 0);
  _maxDecodeDelay = 0;
  _minDecodeDelay = kInitialMinDecodeDelay;
  _meanDecodeDelay = 0;
  _currentDecodeDelay = 0;
  return 0;
}

// Drops all cross-frame state in one step under the receiver lock, so code holding that lock never
// sees, for example, empty groups beside old FEC frames. The three arguments have no effect, and
// the result is always 0.
int32_t RTPReceiverVideo::ResetStatic(int64_t /*start*/, uint32_t /*value*/, int32_t /*fecReset*/)
{
  CriticalSectionScoped lock(_criticalSectionReceiverVideo);
  _lastFrameMaxSeqNum = 0;
  _nextGroupSeqNum = 0;
  _resetFlag = 1;
  _recFECMaxFrmNum = kRecFECMaxFrmNumAfterReset;
  _lastOutputTimeStamp = 0;
  for (uint32_t i = 0; i < _recFECFrmNum && i < kMaxReceiveFECFrames; i++) {
    ReceiveFECFrame *frame = _receiveFEC[i];
    if (frame == nullptr) {
      continue;
    }
    frame->outputMidpoint = 0;
    frame->haveFEC = 0;
    if (frame->receiveFEC != nullptr) {
      frame->receiveFEC->Reset();
    }
  }
  // Has to come after the loop above, since it sets _recFECFrmNum to 0 and that count bounds the
  // loop.
  FreeFECFrames(kTraceWarning);
  FreeOldReceivedPackets();
  FreeGroupList();
  // The tracker is reset but kept; only the destructor deletes it.
  if (_jbUpdate != nullptr) {
    _jbUpdate->ResetStatus();
  }
  return 0;
}

void RTPReceiverVideo::ResetOverUseDetector()
{
  _overUseDetector.Reset();
  _videoBitRate.Init();
  _lastBitRateChange = 0;
  _lastBitRateStatsUpdate = 0;
}

void RTPReceiverVideo::ChangeUniqueId(int32_t id)
{
  _id = id;
}

// Looks the name up in a fixed table and builds a zeroed record from the match. For ULPFEC it also
// passes the payload type on to the FEC receivers. A null result means an unknown or null name, a
// failed allocation or a failed name copy.
ModuleRTPUtility::Payload *RTPReceiverVideo::RegisterReceiveVideoPayload(const char payloadName[32],
                                                                         int8_t payloadType,
                                                                         uint32_t maxRate)
{
  struct NameKind {
    const char *name;
    uint32_t length;
    RtpVideoCodecTypes kind;
  };
  static const NameKind kNames[] = {{"I420", 4, kRtpNoVideo},
                                    {"H264", 4, kRtpH264Video},
                                    {"H265", 4, kRtpH265Video},
                                    {"ULPFEC", 6, kRtpFecVideo}};
  const NameKind *found = nullptr;
  for (const NameKind &n : kNames) {
    // A null name matches no entry, so the function returns before strnlen could read through it.
    if (payloadName != nullptr && ModuleRTPUtility::StringCompare(payloadName, n.name, n.length)) {
      found = &n;
      break;
    }
  }
  if (found == nullptr) {
    LVX_TRACE(kTraceError, _id, "payloadName:%s is not supported!",
              payloadName != nullptr ? payloadName : "(null)");
    return nullptr;
  }
  if (found->kind == kRtpFecVideo) {
    // The cast keeps 0 to 127 unchanged, while -1 becomes 255, which equals kNoPayloadTypeFEC.
    const uint8_t fecType = static_cast<uint8_t>(payloadType);
    CriticalSectionScoped lock(_criticalSectionReceiverVideo);
    // Registering the same type again leaves the receivers untouched.
    if (fecType != _payloadTypeFEC) {
      _payloadTypeFEC = fecType;
      // Stopping at the first null slot relies on the frames being packed from index 0 without
      // gaps.
      for (uint32_t i = 0; i < kMaxReceiveFECFrames && _receiveFEC[i] != nullptr; i++) {
        if (_receiveFEC[i]->receiveFEC != nullptr) {
          _receiveFEC[i]->receiveFEC->SetPayloadTypeFEC(fecType);
        }
      }
      if (_defaultReceiveFEC != nullptr) {
        _defaultReceiveFEC->SetPayloadTypeFEC(fecType);
      }
    }
  }
  // For ULPFEC the new type is already in force here, so a null return from this point on does not
  // undo it.
  ModuleRTPUtility::Payload *payload = new (std::nothrow) ModuleRTPUtility::Payload();
  if (payload == nullptr) {
    LVX_TRACE(kTraceError, _id, "memcpy_s failed");
    return nullptr;
  }
  memset(payload, 0, sizeof(*payload));
  // strnlen stops after 32 characters, so a full 32-byte name without a terminator is not read
  // past its end. Such a name takes 33 bytes with the terminator added here, so the name field
  // must have room for that; "H264" takes 5.
  if (strncpy_s(payload->name, kPayloadNameMaxLength + 1, payloadName,
                strnlen(payloadName, kPayloadNameMaxLength)) != 0) {
    LVX_TRACE(kTraceError, _id, "memcpy_s failed");
    delete payload;
    return nullptr;
  }
  payload->codecType = static_cast<uint8_t>(found->kind);
  payload->maxBitrate = maxRate;
  return payload;
}

int32_t RTPReceiverVideo::GetIsIDRCome()
{
  return _isIDRCome;
}

// The result is 1 whatever the flag, so callers must not read a non-zero value as failure.
int32_t RTPReceiverVideo::SetIsIDRComedFlag(int32_t flag)
{
  _isIDRCome = flag;
  return 1;
}

// A caller may pass null for any figure it does not need.
int32_t RTPReceiverVideo::GetStatisticAfterFec(uint32_t *framesExpected, uint32_t *framesComplete,
                                               uint32_t *packetsExpected, uint32_t *packetsLost)
{
  if (framesExpected != nullptr) {
    *framesExpected = _framesExpectedAfterFec;
  }
  if (framesComplete != nullptr) {
    *framesComplete = _framesCompleteAfterFec;
  }
  if (packetsExpected != nullptr) {
    *packetsExpected = _packetsExpectedAfterFec;
  }
  if (packetsLost != nullptr) {
    *packetsLost = _packetsLostAfterFec;
  }
  return 0;
}

uint64_t RTPReceiverVideo::GetRcvRedBytes()
{
  return _rcvRedBytes;
}

// Before any delay has been stored the result is maximum 0 and minimum 100000; a minimum above the
// maximum therefore means there is no measurement yet.
int32_t RTPReceiverVideo::GetChannelDecodeDelay(uint32_t &maxMs, uint32_t &minMs, uint32_t &meanMs,
                                                uint32_t &currentMs)
{
  maxMs = _maxDecodeDelay;
  minMs = _minDecodeDelay;
  meanMs = _meanDecodeDelay;
  currentMs = _currentDecodeDelay;
  return 0;
}

// A result of 0 can also mean that no tracker exists yet, so it does not prove that nothing was
// lost.
uint8_t RTPReceiverVideo::getMaxlostnumInnerFrame(uint8_t multiframeNum)
{
  if (_jbUpdate == nullptr) {
    LVX_TRACE(kTraceInfo, _id, "NULL == _jbUpdate!no RTP packets has comed or not enanle FEC");
    return 0;
  }
  const uint8_t lost = _jbUpdate->getMaxlostnumInnerFrame(multiframeNum);
  LVX_TRACE(kTraceInfo, _id, "getMaxlostnumInnerFrame: %d multiframeNum %d", lost, multiframeNum);
  return lost;
}

// Without a tracker the FEC rate, FEC number and loss counts keep whatever the caller put there,
// and the trace below still reads them. The caller should therefore initialise the structure
// first.
int32_t RTPReceiverVideo::GetRecvSessionInfoByVideo(STRU_SESSION_RECV_INFO &sessionInfo)
{
  sessionInfo.usRxJBMaxDepthMs = usRxJBMaxDepthMs;
  sessionInfo.usRxMaxPktIntervalMs = usRxMaxPktIntervalMs;
  sessionInfo.usFecNotRecoverNum = usFecNotRecoverNum;
  if (_jbUpdate != nullptr) {
    LVX_TRACE(kTraceInfo, _id, "_jbUpdate != NULL");
    _jbUpdate->GetFecInfo(sessionInfo.ucRxMaxFecRate, sessionInfo.ucRxMaxFecNum,
                          sessionInfo.usRxLostNum);
  }
  // The trace reads entries 0 to 5, so usRxLostNum must keep at least six elements.
  const uint16_t *lost = sessionInfo.usRxLostNum;
  LVX_TRACE(kTraceInfo, _id,
            "usRxJBMaxDepthMs: %d, usRxMaxPktIntervalMs: %d, usFecNotRecoverNum: %d, "
            "usRxLostNum[0]: %d, usRxLostNum[0]: %d, usRxLostNum[0]: %d, usRxLostNum[0]: %d, "
            "usRxLostNum[0]: %d, usRxLostNum[0]: %d,ucRxMaxFecNum: %d,ucRxMaxFecNum: %d",
            sessionInfo.usRxJBMaxDepthMs, sessionInfo.usRxMaxPktIntervalMs,
            sessionInfo.usFecNotRecoverNum, lost[0], lost[1], lost[2], lost[3], lost[4], lost[5],
            sessionInfo.ucRxMaxFecRate, sessionInfo.ucRxMaxFecNum);
  return 0;
}

int32_t RTPReceiverVideo::OutputFrame(int32_t /*a*/, int32_t /*b*/, uint32_t /*c*/, uint32_t /*d*/)
{
  return 0;
}

}  // namespace lvx_engine
