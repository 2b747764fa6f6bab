// The RTCP receiver's set-up, its walk over a datagram, its time-outs and the
// queries the module asks between datagrams.
#include "rtcp_receiver.h"

#include <stdint.h>
#include <string.h>

#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "module_rtp_rtcp_private.h"
#include "rtp_rtcp.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using namespace RTCPHelp;
using namespace RTCPUtility;

namespace {

// A peer silent for longer loses its TMMBR limits.
const uint32_t kReceiveInformationTimeoutMs = 25000;

// The entry of the SSRC; for SSRC 0 without one, the entry of the lowest SSRC.
template <typename Map>
typename Map::mapped_type::element_type *Lookup(const Map &map, uint32_t ssrc)
{
  auto it = map.find(ssrc);
  if (it == map.end() && ssrc == 0 && !map.empty()) {
    it = map.begin();
  }
  return it == map.end() ? nullptr : it->second.get();
}

// The map owns the entry, and callers get a bare pointer that is valid until the entry is erased.
// A new entry is value-initialised; an existing one is returned with its contents.
template <typename Map>
typename Map::mapped_type::element_type *FindOrCreate(Map &map, uint32_t ssrc)
{
  std::unique_ptr<typename Map::mapped_type::element_type> &entry = map[ssrc];
  if (!entry) {
    entry.reset(new typename Map::mapped_type::element_type());
  }
  return entry.get();
}

}  // namespace

// Two locks split the state: one guards the observers, the other the report data. The second is
// not recursive, so code that runs under it must not call a method that takes it again.
RTCPReceiver::RTCPReceiver(const int32_t id, ModuleRtpRtcpPrivate &callback)
    : _id(id),
      _method(kRtcpOff),
      _lastReceived(0),
      _rtpRtcp(callback),
      // Re-entered: the feedback, video-feedback and IDR-request observers run under it, and
      // any of them may register or deregister an observer.
      _criticalSectionFeedbacks(
          CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _cbRtcpFeedback(nullptr),
      _cbVideoFeedback(nullptr),
      _criticalSectionRTCPReceiver(
          CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _SSRC(0),
      _remoteSSRC(0),
      _remoteSenderInfo(),
      _lastReceivedSRNTPsecs(0),
      _lastReceivedSRNTPfrac(0),
      _packetTimeOutMS(0),
      _appBitrateFeedbackOn(true),
      _isReceiveFIR(false),
      _isReceiveFIRH261(false),
      _rcvFirRequestCount(0),
      _idrReqReceive(nullptr),
      _isReceivingRtcp(false),
      _idrNotifyArmed(true),
      _isReceivePLI(false)
{
  LVX_TRACE(kTraceDebug, _id, "%s created", "");
}

// No lock is taken, and both are deleted here, so no other thread may still be using the object.
RTCPReceiver::~RTCPReceiver()
{
  _receivedReportBlockMap.clear();
  _receivedInfoMap.clear();
  _receivedCnameMap.clear();
  _receivedExtendedReportBlockMap.clear();
  delete _criticalSectionRTCPReceiver;
  delete _criticalSectionFeedbacks;
  LVX_TRACE(kTraceDebug, _id, "deleted");
}

// The three values are read under one lock so that they belong to the same sender report. They are
// zero until one has arrived from the current remote SSRC.
void RTCPReceiver::GetNtpInfo(uint32_t &ntpSecs, uint32_t &ntpFrac, uint32_t &rtpTimestamp)
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  ntpSecs = _remoteSenderInfo.NTPseconds;
  ntpFrac = _remoteSenderInfo.NTPfraction;
  rtpTimestamp = _remoteSenderInfo.RTPtimeStamp;
}

RTCPMethod RTCPReceiver::Status() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  return _method;
}

int32_t RTCPReceiver::SetRTCPStatus(const RTCPMethod method)
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  _method = method;
  return 0;
}

int32_t RTCPReceiver::SetSSRC(const uint32_t ssrc)
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  _SSRC = ssrc;
  return 0;
}

int32_t RTCPReceiver::SetRemoteSSRC(const uint32_t ssrc)
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  // The sender report belongs to the previous peer. Zeroing the arrival time as well makes
  // SenderInfoReceived fail until the new peer has sent a report.
  memset(&_remoteSenderInfo, 0, sizeof(_remoteSenderInfo));
  _lastReceivedSRNTPsecs = 0;
  _lastReceivedSRNTPfrac = 0;
  _remoteSSRC = ssrc;
  return 0;
}

uint32_t RTCPReceiver::GetRemoteSSRC() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  return _remoteSSRC;
}

// Null removes the observer, since the calls below test for it. They run under the same lock, so
// another thread waits here until a running call to the old observer has returned.
int32_t RTCPReceiver::RegisterIncomingRTCPCallback(RtcpFeedback *incomingMessagesCallback)
{
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  _cbRtcpFeedback = incomingMessagesCallback;
  return 0;
}

int32_t RTCPReceiver::RegisterIncomingVideoCallback(RtpVideoFeedback *incomingMessagesCallback)
{
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  _cbVideoFeedback = incomingMessagesCallback;
  return 0;
}

// Keeps the address of the observer, so it must stay alive until DeregisterIDRRequestRec has
// returned.
int32_t RTCPReceiver::RegisterIDRRequestRec(IDRReqReceive &receiver)
{
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  _idrReqReceive = &receiver;
  return 0;
}

int32_t RTCPReceiver::DeregisterIDRRequestRec()
{
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  _idrReqReceive = nullptr;
  return 0;
}

int32_t RTCPReceiver::SetIsReceivingRtcp(int isReceiving)
{
  _isReceivingRtcp = isReceiving != 0;
  // Switching reception off also arms the IDR notification again; switching it on leaves the flag
  // as it is.
  if (isReceiving == 0) {
    _idrNotifyArmed = true;
  }
  return 0;
}

int32_t RTCPReceiver::SetPacketTimeout(const uint32_t timeoutMS)
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  _packetTimeOutMS = timeoutMS;
  return 0;
}

// Holds the receiver lock for the whole datagram, so queries from other threads see it completely
// handled or not at all. Handlers work under that lock and must not call the public getters, which
// would take it a second time. What they find for the caller is gathered in rtcpPacketInformation.
int32_t RTCPReceiver::IncomingRTCPPacket(RTCPPacketInformation &rtcpPacketInformation,
                                         RTCPParserV2 *rtcpParser)
{
  if (rtcpParser == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  // Set before anything is parsed, so even a datagram without a valid block counts as a sign of
  // life for PacketTimeout.
  _lastReceived = ModuleRTPUtility::GetTimeInMS();
  RTCPPacketKind pktType = rtcpParser->Begin();
  // Whatever handles a block must also move the parser past it. Otherwise PacketType would report
  // the same block again and the loop would not end.
  while (pktType != kRtcpNotValidCode) {
    LVX_TRACE(kTraceInfo, -1, "pktType:%d", pktType);
    switch (pktType) {
      case kRtcpSrCode:
      case kRtcpRrCode:
        HandleSenderReceiverReport(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpSdesCode:
        HandleSDES(*rtcpParser);
        break;
      case kRtcpByeCode:
        HandleBYE(*rtcpParser);
        break;
      case kRtcpRtpfbNackCode:
        HandleNACK(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpRtpfbTmmbrCode:
        HandleTMMBR(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpRtpfbTmmbnCode:
        HandleTMMBN(*rtcpParser);
        break;
      case kRtcpRtpfbSrReqCode:
        // This request has no handler: a flag tells the caller about it, and the parser is moved
        // on here.
        rtcpPacketInformation.rtcpPacketTypeFlags |= kRtcpSrReq;
        rtcpParser->Iterate();
        break;
      case kRtcpPsfbPliCode:
        HandlePLI(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpPsfbSliCode:
        HandleSLI(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpPsfbRpsiCode:
        HandleRPSI(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpPsfbFirCode:
        HandleFIR(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpH261FirCode:
        HandleH261FIR(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpXrVoipMetricCode:
        HandleXRVOIPMetric(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpAppCode:
        HandleAPP(*rtcpParser, rtcpPacketInformation);
        break;
      case kRtcpAppItemCode:
        HandleAPPItem(*rtcpParser, rtcpPacketInformation);
        break;
      default:
        // Kinds without a case are stepped over, so the blocks behind them are still read.
        rtcpParser->Iterate();
        break;
    }
    pktType = rtcpParser->PacketType();
  }
  return 0;
}

uint32_t RTCPReceiver::LastReceived()
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  return _lastReceived;
}

// The receiver lock is released before the observer is called. The observer may therefore query
// this object, which would block on the non-recursive lock if it were still held.
void RTCPReceiver::PacketTimeout()
{
  {
    CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
    // A time-out of 0 switches the check off. A last time of 0 means that nothing has arrived yet
    // or that this silence was already reported.
    if (_packetTimeOutMS == 0 || _lastReceived == 0) {
      return;
    }
    // The limit itself is still in time: with 5000 ms set, a silence of 5000 is accepted and 5001
    // is reported.
    if (ModuleRTPUtility::GetTimeInMS() - _lastReceived <= _packetTimeOutMS) {
      return;
    }
    // Once per silence: the next datagram sets the time again.
    _lastReceived = 0;
  }
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  if (_cbRtcpFeedback != nullptr) {
    _cbRtcpFeedback->OnRTCPPacketTimeout(_id);
  }
}

// Works in two steps. A silent peer first loses its limits but keeps its entry; a later call
// erases the entry if it is marked ready for deletion. The result is true when limits were
// dropped, so that the caller can work out the bounding set again.
bool RTCPReceiver::UpdateRTCPReceiveInformationTimers()
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  bool updateBoundingSet = false;
  for (auto it = _receivedInfoMap.begin(); it != _receivedInfoMap.end();) {
    RTCPReceiveInformation &info = *it->second;
    if (info.lastTimeReceived != 0 && now - info.lastTimeReceived > kReceiveInformationTimeoutMs) {
      // Zero marks the entry as timed out, so it is not reported again and the erase branch can
      // take it next time.
      info.lastTimeReceived = 0;
      info.TmmbrSet.lengthOfSet = 0;
      updateBoundingSet = true;
      ++it;
    } else if (info.lastTimeReceived == 0 && info.readyForDelete) {
      // Erasing invalidates the iterator, so the walk goes on from the one returned. That is why
      // the loop header has no increment.
      it = _receivedInfoMap.erase(it);
    } else {
      ++it;
    }
  }
  return updateBoundingSet;
}

// Any output may be null. With RTCP off the result is -1 and only the first output is zeroed; the
// other three keep the caller's values. A source without a report block gives zeros and still
// returns 0.
int32_t RTCPReceiver::RTT(const uint32_t remoteSSRC, uint16_t *RTT, uint16_t *avgRTT,
                          uint16_t *minRTT, uint16_t *maxRTT) const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  if (_method == kRtcpOff) {
    if (RTT != nullptr) {
      *RTT = 0;
    }
    LVX_TRACE(kTraceError, _id, "Rtcp is off");
    return -1;
  }
  // The lookup takes no lock of its own and relies on the one held here. The block stays valid
  // only as long as that lock is held.
  const RTCPReportBlockInformation *block = GetReportBlockInformation(remoteSSRC);
  if (block == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "failed to GetReportBlockInformation(0x%x)", remoteSSRC);
  }
  const uint16_t values[] = {block ? block->RTT : uint16_t(0), block ? block->avgRTT : uint16_t(0),
                             block ? block->minRTT : uint16_t(0),
                             block ? block->maxRTT : uint16_t(0)};
  // Values and outputs are matched by position, so both arrays must keep the same order.
  uint16_t *outs[] = {RTT, avgRTT, minRTT, maxRTT};
  for (size_t i = 0; i < 4; i++) {
    if (outs[i] != nullptr) {
      *outs[i] = values[i];
    }
  }
  return 0;
}

// Clears the figures but keeps the block with its last report. SSRC 0 without an entry of its own
// resets the one the lookup falls back to.
int32_t RTCPReceiver::ResetRTT(const uint32_t remoteSSRC)
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  RTCPReportBlockInformation *block = GetReportBlockInformation(remoteSSRC);
  if (block == nullptr) {
    LVX_TRACE(kTraceError, _id, "failed to GetReportBlockInformation(0x%x)", remoteSSRC);
    return -1;
  }
  block->RTT = 0;
  block->minRTT = 0;
  block->maxRTT = 0;
  block->avgRTT = 0;
  return 0;
}

// Copies the sender's time stamp and the arrival time together, so the pair belongs to one report.
// All four are 0 before the first one, and the return value does not tell.
int32_t RTCPReceiver::NTP(uint32_t *ReceivedNTPsecs, uint32_t *ReceivedNTPfrac,
                          uint32_t *RTCPArrivalTimeSecs, uint32_t *RTCPArrivalTimeFrac) const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  const uint32_t values[] = {_remoteSenderInfo.NTPseconds, _remoteSenderInfo.NTPfraction,
                             _lastReceivedSRNTPsecs, _lastReceivedSRNTPfrac};
  uint32_t *outs[] = {ReceivedNTPsecs, ReceivedNTPfrac, RTCPArrivalTimeSecs, RTCPArrivalTimeFrac};
  for (size_t i = 0; i < 4; i++) {
    if (outs[i] != nullptr) {
      *outs[i] = values[i];
    }
  }
  return 0;
}

int32_t RTCPReceiver::SenderInfoReceived(RTCPSenderInfo *senderInfo) const
{
  if (senderInfo == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  // Zero seconds stands for no sender report since the start or the last SetRemoteSSRC. The
  // caller's structure is then left untouched.
  if (_lastReceivedSRNTPsecs == 0) {
    LVX_TRACE(kTraceWarning, _id, "No received SR");
    return -1;
  }
  *senderInfo = _remoteSenderInfo;
  return 0;
}

// Success depends on the plain report block alone. Without an extended block the result is still 0
// and extendedReceiveBlock keeps what the caller put there, so it should be initialised before the
// call.
int32_t RTCPReceiver::StatisticsReceived(const uint32_t remoteSSRC, RTCPReportBlock *receiveBlock,
                                         RTCPExtendedReportBlock *extendedReceiveBlock) const
{
  if (receiveBlock == nullptr || extendedReceiveBlock == nullptr) {
    LVX_TRACE(kTraceError, _id,
              "invalid argument, receiveBlock:0x%x  == NULL || extendedReceiveBlock:0x%x == NULL",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(receiveBlock)),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(extendedReceiveBlock)));
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  const RTCPReportBlockInformation *block = GetReportBlockInformation(remoteSSRC);
  if (block == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "Has not received rtcp sr/rr packet currently!, remoteSSRC 0x%x",
              remoteSSRC);
    return -1;
  }
  *receiveBlock = block->remoteReceiveBlock;
  const RTCPExtendedReportBlockInformation *extended =
      GetExtendedReportBlockInformation(remoteSSRC);
  if (extended == nullptr) {
    LVX_TRACE(kTraceInfo, _id, "Has not received rtcp RR extend block currently!, remoteSSRC 0x%x",
              remoteSSRC);
  } else {
    *extendedReceiveBlock = extended->remoteReceiveBlock;
  }
  return 0;
}

// The size in the parameter is not enforced by the language; the caller must really provide
// kRtcpCNameSize bytes. The SSRC has to match exactly, with no fallback for 0, and an unknown one
// gives an empty string and 0.
int32_t RTCPReceiver::CNAME(const uint32_t remoteSSRC, char cName[kRtcpCNameSize]) const
{
  if (cName == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  auto it = _receivedCnameMap.find(remoteSSRC);
  if (it == _receivedCnameMap.end()) {
    LVX_TRACE(kTraceWarning, _id, "ssrc: 0x%x has not cName!", remoteSSRC);
    cName[0] = '\0';
    return 0;
  }
  // The copy goes by the stored length and the terminator is added here, so the length must leave
  // room for it in the caller's buffer.
  memcpy(cName, it->second->name, it->second->length);
  cName[it->second->length] = '\0';
  return 0;
}

// Folds the blocks in map order, one per SSRC: fractions of 40 and then 20 give 40, then 20 + 20 =
// 40. Without any report the result is 0.
uint8_t RTCPReceiver::GetFractionLostInReport() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  uint8_t fractionLost = 0;
  // The latest report weighs most; each earlier one half as much as the next.
  for (const auto &entry : _receivedReportBlockMap) {
    fractionLost =
        static_cast<uint8_t>(entry.second->remoteReceiveBlock.fractionLost + fractionLost / 2);
  }
  return fractionLost;
}

// Meant to be called twice. With a null set it returns how many entries could be needed, so that
// the caller can allocate; with a set it fills it. No known peer at all gives -1 in both cases.
int32_t RTCPReceiver::TMMBRReceived(const uint32_t size, const uint32_t accNumCandidates,
                                    TMMBRSet *candidateSet)
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  if (_receivedInfoMap.empty()) {
    LVX_TRACE(kTraceError, _id, "Not found ReceiveInfoItem.");
    return -1;
  }
  // Candidates the caller already has come first, so counting and filling both start behind them.
  // With 2 present and peers holding 3 and 1, the count is 6.
  uint32_t count = accNumCandidates;
  if (candidateSet == nullptr) {
    for (const auto &entry : _receivedInfoMap) {
      count += entry.second->TmmbrSet.lengthOfSet;
    }
    return static_cast<int32_t>(count);
  }
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  // The running count is both the next free place and the stop condition, so peers left over once
  // size is reached are not asked.
  for (auto it = _receivedInfoMap.begin(); it != _receivedInfoMap.end() && count < size; ++it) {
    count = it->second->GetTMMBRSet(size, count, candidateSet, now);
  }
  return static_cast<int32_t>(count);
}

// Copies the bounding set last stored for the current remote SSRC. An unknown peer, an empty set
// or a null target gives -1.
int32_t RTCPReceiver::BoundingSet(int &tmmbrOwner, TMMBRSet *&boundingSetRec)
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  auto it = _receivedInfoMap.find(_remoteSSRC);
  if (it == _receivedInfoMap.end()) {
    LVX_TRACE(kTraceError, _id, "Failed. receiveInfoItem == NULL");
    return -1;
  }
  const TMMBRSet &received = it->second->TmmbnBoundingSet;
  if (received.lengthOfSet == 0 || boundingSetRec == nullptr) {
    LVX_TRACE(kTraceError, _id, "Not found ReceiveInfo.");
    return -1;
  }
  // The target must be allocated before the entries are written. It is asked for one place more
  // than is copied, while lengthOfSet below counts the copied ones.
  boundingSetRec->VerifyAndAllocateSet(received.lengthOfSet + 1);
  for (uint32_t i = 0; i < received.lengthOfSet; i++) {
    if (received.ptrSsrcSet[i] == _SSRC) {
      // Set when our own SSRC is among the entries but never cleared, so the caller must start it
      // at 0.
      tmmbrOwner = 1;
    }
    boundingSetRec->ptrTmmbrSet[i] = received.ptrTmmbrSet[i];
    boundingSetRec->ptrPacketOHSet[i] = received.ptrPacketOHSet[i];
    boundingSetRec->ptrSsrcSet[i] = received.ptrSsrcSet[i];
  }
  boundingSetRec->lengthOfSet = received.lengthOfSet;
  return static_cast<int32_t>(received.lengthOfSet);
}

// Reading does not clear the flag, and the same holds for the H.261 and PLI queries below.
int RTCPReceiver::GetIsReceiveFIR() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  return _isReceiveFIR ? 1 : 0;
}

int RTCPReceiver::GetIsReceiveFIRH261() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  return _isReceiveFIRH261 ? 1 : 0;
}

int RTCPReceiver::GetIsReceivePLI() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  return _isReceivePLI ? 1 : 0;
}

uint32_t RTCPReceiver::GetRcvFirRequestCount() const
{
  CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
  return _rcvFirRequestCount;
}

// The observer is tested and called under the feedback lock, so it cannot be removed by another
// thread in between. The lock is recursive, so the observer may deregister itself from inside the
// call.
void RTCPReceiver::OnReceivedIntraFrameRequest(const uint8_t message) const
{
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  if (_cbVideoFeedback != nullptr) {
    _cbVideoFeedback->OnReceivedIntraFrameRequest(_id, message);
  }
}

void RTCPReceiver::OnReceivedSliceLossIndication(const uint8_t pitureID) const
{
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  if (_cbRtcpFeedback != nullptr) {
    _cbRtcpFeedback->OnSLIReceived(_id, pitureID);
  }
}

void RTCPReceiver::OnReceivedReferencePictureSelectionIndication(const uint64_t pitureID) const
{
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  if (_cbRtcpFeedback != nullptr) {
    _cbRtcpFeedback->OnRPSIReceived(_id, pitureID);
  }
}

// The caller must hold the receiver lock, as this may insert into the map. An SSRC seen before
// gets its old block back with its history.
RTCPReportBlockInformation *RTCPReceiver::CreateReportBlockInformation(uint32_t remoteSSRC)
{
  return FindOrCreate(_receivedReportBlockMap, remoteSSRC);
}

// Takes no lock, because its callers already hold the non-recursive one. Through the lookup, SSRC
// 0 means whichever source comes first when the caller knows none.
RTCPReportBlockInformation *RTCPReceiver::GetReportBlockInformation(uint32_t remoteSSRC) const
{
  RTCPReportBlockInformation *block = Lookup(_receivedReportBlockMap, remoteSSRC);
  if (block == nullptr) {
    LVX_TRACE(kTraceInfo, _id, "Not found ReportBlockInfoItem. remoteSSRC: 0x%x", remoteSSRC);
  }
  return block;
}

RTCPExtendedReportBlockInformation *RTCPReceiver::CreateExtendedReportBlockInformation(
    uint32_t remoteSSRC)
{
  return FindOrCreate(_receivedExtendedReportBlockMap, remoteSSRC);
}

// Null is a normal outcome here, since a peer may send plain reports without extended ones;
// StatisticsReceived carries on without it.
RTCPExtendedReportBlockInformation *RTCPReceiver::GetExtendedReportBlockInformation(
    uint32_t remoteSSRC) const
{
  RTCPExtendedReportBlockInformation *block = Lookup(_receivedExtendedReportBlockMap, remoteSSRC);
  if (block == nullptr) {
    LVX_TRACE(kTraceInfo, _id, "Not found ExtendedReportBlockInfoItem. remoteSSRC:%d", remoteSSRC);
  }
  return block;
}

RTCPReceiveInformation *RTCPReceiver::CreateReceiveInformation(uint32_t remoteSSRC)
{
  return FindOrCreate(_receivedInfoMap, remoteSSRC);
}

// Unlike the report blocks there is no fallback for SSRC 0: limits belong to one particular peer.
// The pointer must not be kept beyond the lock, as UpdateRTCPReceiveInformationTimers can erase
// the entry.
RTCPReceiveInformation *RTCPReceiver::GetReceiveInformation(uint32_t remoteSSRC) const
{
  auto it = _receivedInfoMap.find(remoteSSRC);
  if (it == _receivedInfoMap.end()) {
    LVX_TRACE(kTraceWarning, _id, "Not found ReceiveInfoItem. remoteSSRC:%d", remoteSSRC);
    return nullptr;
  }
  return it->second.get();
}

// A repeated name from the same SSRC gets the existing entry, so there is one name per source.
RTCPCnameInformation *RTCPReceiver::CreateCnameInformation(uint32_t remoteSSRC)
{
  return FindOrCreate(_receivedCnameMap, remoteSSRC);
}

}  // namespace lvx_engine
