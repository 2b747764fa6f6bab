// Construction, the periodic work of Process and the operations that only
// forward to one of the module's parts.
#include "module_rtp_rtcp_impl.h"

#include <string.h>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "engine_switches.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using ModuleRTPUtility::GetTimeInMS;

// Creates and destroys RTP/RTCP modules, runs their periodic pass and hands settings to the sender
// and receiver parts that act on them. A caller asks TimeUntilNextProcess when the next pass is
// due and then calls Process, which stamps the time, services timeouts, packets and bitrates, and
// ends with the RTCP decisions. Those decisions run under _csRtcpSend: they send reports, raise
// the loss-rate alarm and pass on a new network state. The alarm's settings are shared with the
// registration calls through _csReceivers, which is taken after _csRtcpSend where both are held.
RtpRtcp *RtpRtcp::CreateRtpRtcp(int32_t id, int32_t audio, int32_t channelType)
{
  LVX_TRACE(kTraceDebug, id, "CreateRtpRtcp(video)");
  return new ModuleRtpRtcpImpl(id, audio, channelType);
}

// Pairs with CreateRtpRtcp, which allocates with new. Null is accepted and ignored, so a caller
// need not test its pointer first.
void RtpRtcp::DestroyRtpRtcp(RtpRtcp *module)
{
  if (module == nullptr) {
    return;
  }
  LVX_TRACE(kTraceDebug, 0, "DestroyRtpRtcp()");
  delete module;
}

// The parts receive *this while the locks and most fields below them are still unbuilt, so a
// part's constructor may keep the reference but must not call a module method that takes a lock.
// _frameRateWindowStart and _lastRtpExtTrigger copy _lastProcessTime, which works because that
// field is declared, and therefore initialised, before them.
ModuleRtpRtcpImpl::ModuleRtpRtcpImpl(int32_t id, int32_t audio, int32_t channelType)
    : TMMBRHelp(static_cast<uint32_t>(audio)),
      _id(id),
      _channelType(channelType),
      _rtpSender(id, audio, channelType),
      _rtcpSender(id, audio != 0, *this),
      _rtpReceiver(id, audio, channelType, *this),
      _rtcpReceiver(id, *this),
      _bandwidthManagement(id),
      _rtcpPacketInformation(),
      _receiverBitrateEstimator(id),
      _senderBitrateEstimator(id),
      _collisionHandled(0),
      _lastProcessTime(GetTimeInMS()),
      _packetOverHead(kInitialPacketOverHead),
      _csModulePtrs(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _csChildList(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      // Re-entered: ProcessRtcpDecisions holds it while SendExtendRRAPPReport goes through
      // RequestAppReport to SetRTCPApplicationSpecificData.
      _csRtcpSend(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      // Re-entered: ProcessLossRateAlarm calls the loss-rate callback under it, which may
      // deregister itself; SetNACKStatus hands the status to the receivers' NACK callback,
      // a channel that sets a module's NACK status again.
      _csReceivers(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _csEstimator(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      // Re-entered: RtcpReportDue holds it while the borrowed RTCP sender's GetRtcpBw asks
      // its own module, which is this one when a module is handed its own sender.
      _csRtcpBw(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _csRecord(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _defaultModule(nullptr),
      _aliveCheckOn(0),
      _aliveTimeoutMs(0),
      _aliveLastCheck(0),
      _audioNtp{0, 0, 0, 0},
      _nackMethod(kNackOff),
      _lastNackTime(0),
      _lastNackSeq(0),
      curReqMethod(kKeyFrameReqNone),
      MethodInitSet(kKeyFrameReqNone),
      _savedReqMethod(kKeyFrameReqNone),
      _lastNetStatusTime(0),
      _registeredRtpSender(nullptr),
      _registeredRtcpSender(nullptr),
      _arsMaxBitrate(0),
      _arsMinBitrate(0),
      _lastReportBlockSsrc(0),
      _lastStatPrintTime(0),
      _recentTimestamps{},
      _recentTimestampsUsed(0),
      _recentTimestampsNext(0),
      _frameCount(0),
      _recvFrameRate(0),
      _frameRateWindowStart(_lastProcessTime),
      _recvFrameTotal(0.0f),
      _lastRtpExtTrigger(_lastProcessTime),
      _extendRtpNextFrame(0),
      _lastImmediateAppTime(0),
      _recordSharedMemory(nullptr),
      _recordMode(3),
      _recordCodec(),
      _pendingRawImage(nullptr),
      _recordNeedKeyFrame(0),
      _extendRRByApp(1),
      _firstRequest(1),
      _bIDRCome(0),
      _btimeIn(1),
      _probeCount(0),
      _firstRequestTime(0),
      _statPeriod(10),
      _pktLossRateThreshold(10.0f),
      _pRtpPktLossRate(nullptr),
      _lastUpdateTimeMS(0),
      _tsMode(1),
      _usTxArqCnt(0),
      _sessionStarting(0),
      _usTxTimeInterval(0),
      _usRxTimeInterval(0),
      _sendSessionStartTime(0),
      _recvSessionStartTime(0),
      _rtxRestoreBuffer{},
      _rtxRestoredLength(0),
      _rtxSsrc(0),
      _rtx_pt(-1),
      _rtxMode(kRtxOff),
      _incomingDataCallback(nullptr),
      _rtcpBw(0),
      _rtcpBwReceivers(0),
      _rtcpBwSenders(0),
      _pliEnabled(0),
      _recvCvoId(255),
      _tmmbrRound(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _useMutex(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _useDone(ConditionVariableWrapper::CreateConditionVariable()),
      _useCount(0)
{
  // RTCP packets have to name the same source as the RTP stream they describe, so the RTCP sender
  // takes over the SSRC the RTP sender already has. InitSender repeats this, because the RTP
  // sender is initialised again there.
  _rtcpSender.SetSSRC(_rtpSender.SSRC());
  LVX_TRACE(kTraceDebug, _id, "created, SSRC:0x%x", _rtpSender.SSRC());
}

// The order matters: links to other modules go first, then calls still running in this module are
// waited for, and only then are the locks deleted that such calls may hold. The owned parts are
// destroyed after this body has finished.
ModuleRtpRtcpImpl::~ModuleRtpRtcpImpl()
{
  LVX_TRACE(kTraceDebug, _id, "deleted");
  if (!HasChildren()) {
    DeRegisterDefaultModule();
  }
  // Children are taken off one at a time instead of walking the list, so no list position has to
  // stay valid while a child drops its link.
  for (RtpRtcp *child = PopChild(); child != nullptr; child = PopChild()) {
    child->DeRegisterDefaultModule();
  }
  // Calls other modules started before the links went stay valid until here.
  WaitUntilUnused();
  // From here no other module is inside this one, so a lock can go without pulling it from under a
  // running call.
  delete _csModulePtrs;
  delete _csChildList;
  delete _csRecord;
  delete _csRtcpSend;
  {
    // The inner block releases _csReceivers before the delete that follows it; deleting a lock
    // that is still held would leave the scoped guard unlocking freed memory.
    CriticalSectionScoped lock(_csReceivers);
    while (_rtpReceivers.First() != nullptr) {
      _rtpReceivers.Erase(_rtpReceivers.First());
    }
    while (_rtcpReceivers.First() != nullptr) {
      _rtcpReceivers.Erase(_rtcpReceivers.First());
    }
    _pRtpPktLossRate = nullptr;
  }
  delete _csReceivers;
  delete _csEstimator;
  delete _csRtcpBw;
  delete _tmmbrRound;
  delete _useDone;
  delete _useMutex;
}

// Periodic work.

int32_t ModuleRtpRtcpImpl::TimeUntilNextProcess()
{
  // Passes are spaced 10 ms apart. With the last pass at 1000, a call at 1004 gives 6 and a call
  // at 1015 gives -5, meaning overdue. The subtraction is unsigned and wraps, and the cast turns a
  // small wrapped difference back into a negative number.
  return static_cast<int32_t>(_lastProcessTime + 10 - GetTimeInMS());
}

// One time stamp serves the whole pass, so the steps that compare against now or _lastProcessTime
// agree with each other. The result is 0 in all cases; a step that fails does not show here.
int32_t ModuleRtpRtcpImpl::Process()
{
  _lastProcessTime = GetTimeInMS();
  const uint32_t now = _lastProcessTime;

  _rtpReceiver.PacketTimeout();
  _rtcpReceiver.PacketTimeout();

  {
    // The sender in use may be borrowed from another module, so it is looked up and used under the
    // lock and the reference is not kept. The block ends early so that the bitrate work below runs
    // without the lock.
    CriticalSectionScoped lock(_csRtcpSend);
    RtpSenderInUse().ProcessPackets();
  }
  _rtpSender.ProcessBitrate();
  _rtpReceiver.ProcessBitrate();
  if (SceneMode() == 1) {
    _rtcpSender.ProcessBitrate();
  }

  ProcessDeadOrAlive(now);
  ProcessFrameRate();

  _rtpReceiver.CountReceivedBytes();
  ProcessUpdateNetstatus();
  ProcessStatisticsPrint();

  ProcessRtcpDecisions(now);
  return 0;
}

// With a period of 5000 and the last check at 10000, the next check runs at 15001, since the
// comparison needs more than a full period. A packet received at 12000 then counts as alive (17000
// > 15001), one at 9000 as dead (14000). A last-received time of 0 counts as alive.
void ModuleRtpRtcpImpl::ProcessDeadOrAlive(uint32_t now)
{
  const uint32_t timeoutMs = _aliveTimeoutMs;
  if (!_aliveCheckOn || now <= _aliveLastCheck + timeoutMs) {
    return;
  }
  // Advancing by the period, not to now, lets a late call catch up.
  _aliveLastCheck += timeoutMs;
  const uint32_t lastReceived = _rtcpReceiver.LastReceived();
  const bool alive = lastReceived == 0 || lastReceived + timeoutMs > now;
  _rtpReceiver.ProcessDeadOrAlive(alive, now);
}

// The divisor is the real length of the window, not a nominal second, so a late pass does not
// inflate the rate: 45 frames over 1500 ms give 30. Returning below 1000 ms also keeps the divisor
// from being zero.
void ModuleRtpRtcpImpl::ProcessFrameRate()
{
  const uint32_t elapsed = _lastProcessTime - _frameRateWindowStart;
  if (elapsed < 1000) {
    return;
  }
  _recvFrameRate = static_cast<int32_t>(static_cast<uint32_t>(_frameCount) * 1000 / elapsed);
  _frameCount = 0;
  _frameRateWindowStart = _lastProcessTime;
}

// Runs with _csRtcpSend held by ProcessRtcpDecisions. The status test comes first because the
// registered sender is used right after it without a null test, so it has to report kRtcpOff while
// no sender is registered.
bool ModuleRtpRtcpImpl::RtcpReportDue()
{
  if (DecoderGetRTCPStatus() == kRtcpOff) {
    return false;
  }
  bool due = _registeredRtcpSender->TimeToSendRTCPReport(false);
  if (due && SceneMode() == 1) {
    CriticalSectionScoped lock(_csRtcpBw);
    const uint32_t bitrate = _registeredRtcpSender->BitrateNow();
    const uint32_t rtcpBw = _registeredRtcpSender->GetRtcpBw();
    // A bandwidth of 0 means no limit. With a limit of 50000, a current bitrate of 60000 postpones
    // the round by 1000 and the report counts as not due; exactly 50000 still lets it go.
    const int32_t delay = rtcpBw >= 1 && bitrate > rtcpBw;
    LVX_TRACE(kTraceInfo, _id, "current br:%d beyond _rtcpBw:%d, _id:%d,ret:%d", bitrate, rtcpBw,
              _id, delay);
    if (delay) {
      _registeredRtcpSender->DelayNextRound(1000);
      due = false;
    }
  }
  return due;
}

void ModuleRtpRtcpImpl::ProcessRtcpDecisions(uint32_t now)
{
  CriticalSectionScoped lock(_csRtcpSend);
  // Asked before the switch below is looked at, so the sender's report timing, including a
  // postponed round, moves on even in passes that then return early.
  const bool due = RtcpReportDue();
  // The switch is set by the interface's caller while this thread runs.
  if (EnableNetAte() == 1) {
    return;
  }
  if (due) {
    // Stays 0 unless the receiver fills it in, so the report goes out with an RTT of 0 when none
    // is known.
    uint16_t rtt = 0;
    _rtcpReceiver.RTT(_rtpReceiver.SSRC(), &rtt, nullptr, nullptr, nullptr);
    RtcpSenderInUse().SendRTCP(kRtcpReportFlag, 0, nullptr, rtt, 0, ChannelNumber());
    if (_extendRRByApp) {
      SendExtendRRAPPReport();
    } else {
      LVX_TRACE(kTraceInfo, _id, "#RTP extention# remote version is old,extend RTCP RR block!");
    }
  }
  // The timer update stands first so that it runs in each pass that gets here; with the operands
  // swapped, it would be skipped whenever SceneMode is not 1.
  if (_rtcpReceiver.UpdateRTCPReceiveInformationTimers() && SceneMode() == 1) {
    UpdateTMMBR(0);
  }
  if (_extendRtpNextFrame && CanSendImmediateRTCPRR(now) && _tsMode) {
    SendJitterAPPReport();
  }
  ProcessLossRateAlarm();
  ProcessNetStateEstimate(now);
}

// Evaluates one window of _statPeriod seconds. With the default 10 the difference must exceed
// 10000 ms, and a loss equal to the threshold already raises the alarm. Whether or not it is
// raised, the window restarts and the receiver's loss figure is reset. Without a callback nothing
// is evaluated.
void ModuleRtpRtcpImpl::ProcessLossRateAlarm()
{
  // The registration operations change the alarm under _csReceivers; reading
  // it under the same lock keeps a removed callback from being called.
  CriticalSectionScoped lock(_csReceivers);
  if (_pRtpPktLossRate == nullptr ||
      static_cast<int32_t>(_lastProcessTime - _lastUpdateTimeMS) <= _statPeriod * 1000) {
    return;
  }
  const float loss = _rtpReceiver.GetPktLossRate();
  if (loss >= _pktLossRateThreshold) {
    _pRtpPktLossRate->RtpPktLossRate();
  }
  LVX_TRACE(kTraceDebug, _id,
            "_statPeriod:%d _lastProcessTime:%u _lastUpdateTimeMS:%u curPktLossRate:%f "
            "_pktLossRateThreshold:%f!",
            _statPeriod, _lastProcessTime, _lastUpdateTimeMS, loss, _pktLossRateThreshold);
  _lastUpdateTimeMS = _lastProcessTime;
  _rtpReceiver.ResetPktLossRate(0);
}

// The state is copied out under _csEstimator and sent after the lock is released. That lock is not
// recursive, so sending under it would deadlock if the path came back to the estimator on this
// thread.
void ModuleRtpRtcpImpl::ProcessNetStateEstimate(uint32_t now)
{
  int32_t state = 0;
  int32_t lost = 0;
  int32_t recBitrate = 0;
  int32_t maxRecBitrate = 0;
  {
    CriticalSectionScoped lock(_csEstimator);
    if (!_receiverBitrateEstimator.hasNewState(now)) {
      return;
    }
    _receiverBitrateEstimator.getCurrentNetState(state, lost, recBitrate, maxRecBitrate);
  }
  SendNewEstNetState(state, lost, recBitrate, maxRecBitrate);
}

int32_t ModuleRtpRtcpImpl::SetTSMode(int32_t mode)
{
  LVX_TRACE(kTraceDebug, _id, "bRenderBaseTS:%d", mode);
  CriticalSectionScoped lock(_csReceivers);
  _tsMode = mode;
  _rtpReceiver.SetTSMode(mode);
  return 0;
}

uint32_t ModuleRtpRtcpImpl::GetRtcpBw()
{
  CriticalSectionScoped lock(_csRtcpBw);
  return _rtcpBw;
}

// A period of 0 is rejected before anything is stored, for disabling too, so the earlier settings
// stay in force. Otherwise the period starts counting now: 5 seconds become 5000 ms, and the first
// check falls just after that.
int32_t ModuleRtpRtcpImpl::SetPeriodicDeadOrAliveStatus(bool enable, uint8_t sampleTimeSeconds)
{
  if (enable) {
    LVX_TRACE(kTraceDebug, _id, "SetPeriodicDeadOrAliveStatus(enable, %d)", sampleTimeSeconds);
  } else {
    LVX_TRACE(kTraceDebug, _id, "SetPeriodicDeadOrAliveStatus(disable)");
  }
  if (sampleTimeSeconds == 0) {
    LVX_TRACE(kTraceError, _id, "sampleTimeSeconds == 0");
    return -1;
  }
  _aliveCheckOn = enable;
  _aliveTimeoutMs = sampleTimeSeconds * 1000u;
  _aliveLastCheck = GetTimeInMS();
  return 0;
}

int32_t ModuleRtpRtcpImpl::PeriodicDeadOrAliveStatus(bool &enable, uint8_t &sampleTimeSeconds)
{
  enable = _aliveCheckOn != 0;
  sampleTimeSeconds = static_cast<uint8_t>(_aliveTimeoutMs / 1000);
  return 0;
}

// A period of 0 or less and a negative threshold each leave the current value alone, so one can be
// changed without the other. A threshold of 0 is accepted. _lastUpdateTimeMS is not touched, so a
// running window keeps its start.
int32_t ModuleRtpRtcpImpl::SetRTPPktLossRateParams(int32_t statPeriodSeconds, float pktLossRate)
{
  LVX_TRACE(kTraceInfo, _id, "statPeriod:%d pktLossRate:%f", statPeriodSeconds, pktLossRate);
  CriticalSectionScoped lock(_csReceivers);
  if (statPeriodSeconds > 0) {
    _statPeriod = statPeriodSeconds;
  }
  if (pktLossRate >= 0) {
    _pktLossRateThreshold = pktLossRate;
  }
  _rtpReceiver.ResetPktLossRate(1);
  return 0;
}

// Only the address is kept, so the callback object must outlive its registration. The window
// starts at this call, which puts the first evaluation a full period later.
int32_t ModuleRtpRtcpImpl::RegisterRTPPktLossRate(RtpRtcpPktLossRate &callback)
{
  LVX_TRACE(kTraceInfo, _id, "&RtpPktLossRate:0x%x", TraceAddress(&callback));
  CriticalSectionScoped lock(_csReceivers);
  _pRtpPktLossRate = &callback;
  _rtpReceiver.EnableStatsPktLossRate(1);
  _rtpReceiver.ResetPktLossRate(1);
  _lastUpdateTimeMS = GetTimeInMS();
  return 0;
}

// Both locks are recursive and taken in the order ProcessRtcpDecisions uses, which lets the
// callback deregister itself from inside the alarm. Period and threshold return to their defaults,
// so custom values must be set again after a new registration.
int32_t ModuleRtpRtcpImpl::DeregisterRTPPktLossRate()
{
  LVX_TRACE(kTraceInfo, _id, "_pRtpPktLossRate:0x%x", TraceAddress(_pRtpPktLossRate));
  // A Process already past its check holds _csRtcpSend until it is done.
  CriticalSectionScoped rtcpLock(_csRtcpSend);
  CriticalSectionScoped lock(_csReceivers);
  _pRtpPktLossRate = nullptr;
  _rtpReceiver.EnableStatsPktLossRate(0);
  _statPeriod = 10;
  _pktLossRateThreshold = 10.0f;
  return 0;
}

// Operations on both senders or both receivers.

int32_t ModuleRtpRtcpImpl::InitSender()
{
  LVX_TRACE(kTraceDebug, _id, "InitSender()");
  _collisionHandled = 0;
  _rtpSender.Init(_rtpReceiver.SSRC());
  const int32_t result = _rtcpSender.Init();
  const uint32_t ssrc = _rtpSender.SSRC();
  _rtcpReceiver.SetSSRC(ssrc);
  _rtcpSender.SetSSRC(ssrc);
  _rtcpSender.SetSSRCRtx(_rtpSender.SSRCRtx());
  return result;
}

int32_t ModuleRtpRtcpImpl::RegisterSendTransport(Transport *outgoingTransport)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterSendTransport(0x%x)", TraceAddress(outgoingTransport));
  _rtpSender.RegisterSendTransport(outgoingTransport);
  return _rtcpSender.RegisterSendTransport(outgoingTransport);
}

int32_t ModuleRtpRtcpImpl::RegisterSendTransportRtx(Transport *outgoingTransport)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterSendTransport(0x%x)", TraceAddress(outgoingTransport));
  return _rtpSender.RegisterSendTransportRtx(outgoingTransport);
}

int32_t ModuleRtpRtcpImpl::SetCSRCStatus(bool include)
{
  _rtcpSender.SetCSRCStatus(include);
  return _rtpSender.SetCSRCStatus(include);
}

// If the RTP receiver refuses its timeout, the RTCP receiver is left unchanged; if only the second
// call fails, the RTP timeout stays set.
int32_t ModuleRtpRtcpImpl::SetPacketTimeout(uint32_t RTPtimeoutMS, uint32_t RTCPtimeoutMS)
{
  LVX_TRACE(kTraceDebug, _id, "SetPacketTimeout(%u,%u)", RTPtimeoutMS, RTCPtimeoutMS);
  if (_rtpReceiver.SetPacketTimeout(RTPtimeoutMS) != 0) {
    return -1;
  }
  return _rtcpReceiver.SetPacketTimeout(RTCPtimeoutMS);
}

int32_t ModuleRtpRtcpImpl::RegisterIncomingVideoCallback(RtpVideoFeedback *incomingMessagesCallback)
{
  LVX_TRACE(kTraceDebug, _id, "RegisterIncomingVideoCallback(incomingMessagesCallback:0x%x)",
            TraceAddress(incomingMessagesCallback));
  _rtcpReceiver.RegisterIncomingVideoCallback(incomingMessagesCallback);
  return _rtpReceiver.RegisterIncomingVideoCallback(incomingMessagesCallback);
}

// Puts the overhead back to 48 in both the module and the receiver, which keep separate copies
// that must match, and forgets the audio NTP times.
int32_t ModuleRtpRtcpImpl::InitReceiver()
{
  LVX_TRACE(kTraceDebug, _id, "InitReceiver()");
  _packetOverHead = kInitialPacketOverHead;
  memset(_audioNtp, 0, sizeof(_audioNtp));
  _rtpReceiver.Init();
  _rtpReceiver.SetPacketOverHead(kInitialPacketOverHead);
  return 0;
}

}  // namespace lvx_engine
