// How the module asks its peer for help and reacts when the peer asks: key
// frames by five methods and an adaptive one, NACK with duplicate suppression,
// TMMBR candidates and the bounding set, slice-loss, picture-selection,
// sender-report and BYE requests. Requests go through the RTCP sender in use.
#include "critical_section_scoped.h"
#include "engine_switches.h"
#include "module_rtp_rtcp_impl.h"
#include "module_rtp_rtcp_peers.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using ModuleRTPUtility::GetTimeInMS;

namespace {

// Builds the module's requests to the remote side and acts on the requests that come back.
// RequestKeyFrame chooses how a key frame is asked for, and SendNACK turns to it when a loss list
// is too long. Both work under _csRtcpSend with the borrowed or own senders, while linked
// receivers are visited under _csReceivers. For TMMBR, UpdateTMMBR climbs to the default module,
// gathers the candidates, announces the bounding set and applies the resulting limits.
const uint16_t kNackPacketsMaxSize = 256;
const uint32_t kProbeWindowMs = 2000;
const int32_t kProbeChecks = 3;

}  // namespace

// Key frames.

int32_t ModuleRtpRtcpImpl::SetKeyFrameRequestMethod(KeyFrameRequestMethod method)
{
  LVX_TRACE(kTraceDebug, _id, "SetKeyFrameRequestMethod(method:%u)", method);
  // curReqMethod is what the next request uses and may be changed by learning; MethodInitSet keeps
  // what was configured; _savedReqMethod is what EnablePLI(0) returns to.
  curReqMethod = MethodInitSet = _savedReqMethod = method;
  return 0;
}

// _savedReqMethod is left alone, so switching off restores the earlier choice: with FIR set,
// EnablePLI(1) gives PLI and EnablePLI(0) gives FIR again. Any learned method is overwritten both
// ways.
int32_t ModuleRtpRtcpImpl::EnablePLI(int32_t enable)
{
  const int32_t method = enable ? static_cast<int32_t>(kKeyFrameReqPliRtcp) : _savedReqMethod;
  curReqMethod = MethodInitSet = method;
  _pliEnabled = enable;
  return 0;
}

// Stays 0 when the RTCP receiver fills in nothing for this SSRC. The null arguments are the
// figures not wanted here.
uint16_t ModuleRtpRtcpImpl::RemoteRtt()
{
  uint16_t rtt = 0;
  _rtcpReceiver.RTT(_rtpReceiver.SSRC(), &rtt, nullptr, nullptr, nullptr);
  return rtt;
}

// Under _csRtcpSend.
int32_t ModuleRtpRtcpImpl::SendKeyFrameRequest(uint32_t flag, uint16_t rtt)
{
  return RtcpSenderInUse().SendRTCP(flag, 0, nullptr, rtt, 0, ChannelNumber());
}

// The default branch sends the H.261 form for any other value, so callers must pass one of the
// three RTCP methods. PLI goes out with an RTT of 0, the FIR kinds with the measured one.
int32_t ModuleRtpRtcpImpl::SendByMethod(int32_t method)
{
  switch (method) {
    case kKeyFrameReqPliRtcp:
      return SendKeyFrameRequest(kRtcpPliFlag, 0);
    case kKeyFrameReqFirRtcp:
      return SendKeyFrameRequest(kRtcpFirFlag, RemoteRtt());
    default:
      return SendKeyFrameRequest(kRtcpFirH261Flag, RemoteRtt());
  }
}

// AdaptiveKeyFrameRequest calls back into this method while the lock is held, so _csRtcpSend must
// let the same thread enter again.
int32_t ModuleRtpRtcpImpl::RequestKeyFrame(FrameType frameType)
{
  CriticalSectionScoped lock(_csRtcpSend);
  LVX_TRACE(kTraceDebug, _id, "RequestKeyFrame(frameType:%d) curReqMethod %d MethodInitSet %d",
            frameType, curReqMethod, MethodInitSet);
  // EnablePLI already sets MethodInitSet to PLI, so the inner branch matters when
  // SetKeyFrameRequestMethod has chosen something else since. If PLI is already configured, the
  // switch below sends the request.
  if (_pliEnabled == 1 && SceneMode() == 1) {
    if (MethodInitSet != kKeyFrameReqPliRtcp) {
      curReqMethod = MethodInitSet = kKeyFrameReqPliRtcp;
      return SendByMethod(kKeyFrameReqPliRtcp);
    }
  } else if (MethodInitSet == kKeyFrameReqAdaptive) {
    // Copy the request the peer itself uses.
    if (SceneMode() == 1 && _rtcpReceiver.GetIsReceivePLI() == 1 &&
        curReqMethod != kKeyFrameReqPliRtcp) {
      // Only curReqMethod changes. MethodInitSet stays adaptive, so later calls keep watching what
      // the peer sends and can switch again.
      curReqMethod = kKeyFrameReqPliRtcp;
      return SendByMethod(curReqMethod);
    }
    // Once FIR is the current method this test is false and the switch below sends it. PLI is
    // looked at first, then FIR, then the H.261 form.
    if (_rtcpReceiver.GetIsReceiveFIR() == 1 && curReqMethod != kKeyFrameReqFirRtcp) {
      curReqMethod = kKeyFrameReqFirRtcp;
      return SendByMethod(curReqMethod);
    }
    if (_rtcpReceiver.GetIsReceiveFIRH261() == 1) {
      curReqMethod = kKeyFrameReqH261FirRtcp;
      return SendByMethod(curReqMethod);
    }
  }
  switch (curReqMethod) {
    // Having no method is a setting, not a failure, so the caller gets 0 although nothing was
    // sent.
    case kKeyFrameReqNone:
      LVX_TRACE(kTraceWarning, _id, "IDR frame request is not enabled!");
      return 0;
    case kKeyFrameReqRtpIntra:
      return RtpSenderInUse().SendRTPIntraRequest();
    case kKeyFrameReqPliRtcp:
    case kKeyFrameReqFirRtcp:
    case kKeyFrameReqH261FirRtcp:
      return SendByMethod(curReqMethod);
    // Reached while the peer's own requests have given no hint and probing has not settled on a
    // method.
    case kKeyFrameReqAdaptive:
      return AdaptiveKeyFrameRequest(frameType);
    default:
      LVX_TRACE(kTraceError, _id, "This should never happen ,some fetal error occured!!");
      return -1;
  }
}

// Learns which request the peer answers: a key frame within 2 s of the
// request, three times over, settles on FIR; none within 2 s falls back.
int32_t ModuleRtpRtcpImpl::AdaptiveKeyFrameRequest(FrameType frameType)
{
  const uint16_t rtt = RemoteRtt();
  const uint32_t kind = SceneMode() == 1 ? kRtcpPliFlag : kRtcpFirFlag;
  const uint32_t now = GetTimeInMS();
  // Starts a probe: the time is noted and the receiver's key-frame flag cleared, so that a key
  // frame from before the request is not taken as its answer.
  if (_firstRequest) {
    _firstRequest = 0;
    _firstRequestTime = now;
    _rtpReceiver.SetIsIDRComedFlag(0);
    return SendKeyFrameRequest(kind, rtt);
  }
  // The window is measured at this call, not when the key frame arrived. A first request at 10000
  // is still in time at 12000 and late at 12001.
  if (_firstRequestTime + kProbeWindowMs < now) {
    _btimeIn = 0;
  }
  _bIDRCome = _rtpReceiver.GetIsIDRCome();
  LVX_TRACE(kTraceInfo, _id, "change IFrame request type to RtcpH261 _bIDRCome:%d _btimeIn %d",
            _bIDRCome, _btimeIn);
  // No key frame yet, but the window is open: repeat the same kind of request and go on waiting.
  if (_bIDRCome == 0 && _btimeIn == 1) {
    return SendKeyFrameRequest(kind, rtt);
  }
  if (_bIDRCome == 1 && _btimeIn == 1) {
    LVX_TRACE(kTraceInfo, _id, "change IFrame request type to RtcpH261 _bIDRCome:%d _btimeIn %d",
              _bIDRCome, _btimeIn);
    // Starting from 0, three answered probes raise the count to 3, and the next answered one ends
    // the probing with FIR. Setting curReqMethod first makes the nested call send a FIR instead of
    // coming back here.
    if (_probeCount == kProbeChecks) {
      curReqMethod = kKeyFrameReqFirRtcp;
      RequestKeyFrame(frameType);
      LVX_TRACE(kTraceInfo, _id, "change IFrame request type to FirRtcp _bIDRCome:%d _btimeIn %d",
                _bIDRCome, _btimeIn);
      return 0;
    }
    // With _firstRequest set again, the nested call takes the first branch above, sends the next
    // probe and returns, so the nesting ends there.
    _firstRequest = 1;
    _bIDRCome = 0;
    _btimeIn = 1;
    ++_probeCount;
    curReqMethod = kKeyFrameReqAdaptive;
    RequestKeyFrame(frameType);
    LVX_TRACE(kTraceInfo, _id, "check FIR %d time max %d times!", _probeCount, kProbeChecks);
    return 0;
  }
  // The window has passed, so a kind other than the one probed is tried: FIR after PLI in scene
  // mode 1, the H.261 form after FIR otherwise. curReqMethod is no longer adaptive, which ends the
  // probing.
  if (SceneMode() == 1) {
    LVX_TRACE(kTraceInfo, _id, "change IFrame request type to RtcpFIR _bIDRCome:%d _btimeIn %d",
              _bIDRCome, _btimeIn);
    curReqMethod = kKeyFrameReqFirRtcp;
  } else {
    LVX_TRACE(kTraceInfo, _id, "change IFrame request type to RtcpH261 _bIDRCome:%d _btimeIn %d",
              _bIDRCome, _btimeIn);
    curReqMethod = kKeyFrameReqH261FirRtcp;
  }
  RequestKeyFrame(frameType);
  return 0;
}

int32_t ModuleRtpRtcpImpl::OnRequestIntraFrame(FrameType frameType)
{
  return RequestKeyFrame(frameType);
}

// Acts only through a borrowed RTCP sender; without one it sends nothing and returns 0.
int32_t ModuleRtpRtcpImpl::SendFir()
{
  CriticalSectionScoped lock(_csRtcpSend);
  return _registeredRtcpSender != nullptr ? _registeredRtcpSender->SendFir() : 0;
}

// Goes out through the own RTCP sender even when another is borrowed, hence channel 0 and no
// _csRtcpSend.
int32_t ModuleRtpRtcpImpl::SendRTCPSliceLossIndication(uint8_t pictureID)
{
  LVX_TRACE(kTraceDebug, _id, "SendRTCPSliceLossIndication (pictureID:%d)", pictureID);
  return _rtcpSender.SendRTCP(kRtcpSliFlag, 0, nullptr, 0, pictureID, 0);
}

int32_t ModuleRtpRtcpImpl::SendRTCPReferencePictureSelection(uint64_t pictureID)
{
  return _rtcpSender.SendRTCP(kRtcpRpsiFlag, 0, nullptr, 0, pictureID, 0);
}

// A child hands the peer's indication to its default module; otherwise the
// RTCP receiver tells the observers.
template <typename Relay, typename Own>
int32_t ModuleRtpRtcpImpl::ToDefaultModuleElse(Relay relay, Own own)
{
  // The list keeps the default module in use until the relay has returned. That module runs the
  // same test, so an indication climbs until it meets a module without a default one. Results from
  // above are dropped.
  Peers defaultModule;
  TakeDefaultModule(defaultModule);
  if (!defaultModule.Empty()) {
    relay(*static_cast<ModuleRtpRtcpPrivate *>(defaultModule.First()));
  } else {
    own();
  }
  return 0;
}

int32_t ModuleRtpRtcpImpl::OnReceivedIntraFrameRequest(uint8_t message)
{
  return ToDefaultModuleElse(
      [&](ModuleRtpRtcpPrivate &peer) { peer.OnReceivedIntraFrameRequest(message); },
      [&] { _rtcpReceiver.OnReceivedIntraFrameRequest(message); });
}

int32_t ModuleRtpRtcpImpl::OnReceivedSliceLossIndication(uint8_t pictureID)
{
  return ToDefaultModuleElse(
      [&](ModuleRtpRtcpPrivate &peer) { peer.OnReceivedSliceLossIndication(pictureID); },
      [&] { _rtcpReceiver.OnReceivedSliceLossIndication(pictureID); });
}

int32_t ModuleRtpRtcpImpl::OnReceivedReferencePictureSelectionIndication(uint64_t pictureID)
{
  return ToDefaultModuleElse(
      [&](ModuleRtpRtcpPrivate &peer) {
        peer.OnReceivedReferencePictureSelectionIndication(pictureID);
      },
      [&] { _rtcpReceiver.OnReceivedReferencePictureSelectionIndication(pictureID); });
}

// NACK.

int32_t ModuleRtpRtcpImpl::SetNACKStatus(NACKMethod method)
{
  LVX_TRACE(kTraceDebug, _id, "SetNACKStatus(%u)", method);
  // Stored before the lock is taken: RegisterRtpReceiver reads it under _csReceivers, so a
  // receiver linked after the loop still starts with the new method.
  _nackMethod = method;
  CriticalSectionScoped lock(_csReceivers);
  if (_rtpReceivers.Size() == 0) {
    _rtpReceiver.SetNACKStatus(method);
    return 0;
  }
  for (MapItem *item = _rtpReceivers.First(); item != nullptr; item = _rtpReceivers.Next(item)) {
    static_cast<RTPReceiver *>(item->GetItem())->SetNACKStatusCallback(method == kNackRtcp);
  }
  return 0;
}

// The wait before the same list end is asked for again, from the RTT.
uint32_t ModuleRtpRtcpImpl::NackWaitMs()
{
  uint16_t avgRtt = 0;
  _rtcpReceiver.RTT(_rtpReceiver.SSRC(), nullptr, &avgRtt, nullptr, nullptr);
  // With no RTT measured yet, 100 ms is assumed.
  if (avgRtt == 0) {
    return 100;
  }
  // Up to 100 ms the wait is one and a half times the RTT plus 5, above that the RTT plus 30: 40
  // gives 65, 100 gives 155 and 101 gives 131.
  if (avgRtt <= 100) {
    return 5 + (3u * avgRtt) / 2;
  }
  return avgRtt + 30u;
}

int32_t ModuleRtpRtcpImpl::SendNACK(const uint16_t *nackList, uint16_t size)
{
  LVX_TRACE(kTraceDebug, _id, "SendNACK(size:%u)", size);
  // Too many losses to list, so a key frame is asked for instead and none of the list is sent. The
  // -1 is about the NACK, not the key-frame request. _csRtcpSend is not held yet; RequestKeyFrame
  // takes it.
  if (size > kNackPacketsMaxSize) {
    LVX_TRACE(kTraceError, _id, "size(%u) > NACK_PACKETS_MAX_SIZE.", size);
    RequestKeyFrame(kVideoFrameKey);
    return -1;
  }
  // Nothing to ask for: there is no last entry to compare or keep.
  if (nackList == nullptr || size == 0) {
    LVX_TRACE(kTraceError, _id, "SendNACK without a list, size:%u", size);
    return -1;
  }
  const uint32_t now = GetTimeInMS();
  const uint16_t last = nackList[size - 1];
  // Only the last number of the list is compared. With an average RTT of 40 the wait is 65 ms: at
  // 10000, a request noted at 9950 with the same end is dropped, one noted at 9930 is repeated.
  // Dropping counts as success.
  if (_lastNackTime >= now - NackWaitMs() && last == _lastNackSeq) {
    return 0;
  }
  _lastNackSeq = last;
  _lastNackTime = now;
  CriticalSectionScoped lock(_csRtcpSend);
  if (_nackMethod == kNackOff) {
    LVX_TRACE(kTraceError, _id, "Nack is off.");
    return -1;
  }
  if (_nackMethod != kNackRtcp) {
    LVX_TRACE(kTraceError, _id, "Failed. nackMethod:%d", _nackMethod);
    return -1;
  }
  // The borrowed sender needs the channel number, and its result is not passed on; the own sender
  // uses channel 0 and its result is returned.
  if (_registeredRtcpSender != nullptr) {
    _registeredRtcpSender->SendRTCP(kRtcpNackFlag, size, nackList, 0, 0, ChannelNumber());
    return 0;
  }
  LVX_TRACE(kTraceWarning, _id, "Build Rtcp report for ARQ");
  return _rtcpSender.SendRTCP(kRtcpNackFlag, size, nackList, 0, 0, 0);
}

int32_t ModuleRtpRtcpImpl::RegisterSetNackStatusCallback(RtcpVideoCallback *callback)
{
  CriticalSectionScoped lock(_csReceivers);
  // Reaches the receivers linked at this moment. RegisterRtpReceiver does not hand the callback
  // on, so channels have to be linked before this call.
  if (_rtpReceivers.Size() == 0) {
    _rtpReceiver.RegisterSetNackStatusCallback(callback);
    return 0;
  }
  for (MapItem *item = _rtpReceivers.First(); item != nullptr; item = _rtpReceivers.Next(item)) {
    static_cast<RTPReceiver *>(item->GetItem())->RegisterSetNackStatusCallback(callback);
  }
  return 0;
}

int32_t ModuleRtpRtcpImpl::DeregisterSetNackStatusCallback()
{
  return _rtpReceiver.DeregisterSetNackStatusCallback();
}

void ModuleRtpRtcpImpl::OnReceivedNACK(uint16_t nackSequenceNumbersLength,
                                       const uint16_t *nackSequenceNumbers)
{
  CriticalSectionScoped lock(_csRtcpSend);
  RTPSender &sender = RtpSenderInUse();
  // Packets can be sent again only if the sender stores them, so without storage, or with an empty
  // list, the request is ignored.
  if (nackSequenceNumbers == nullptr || nackSequenceNumbersLength == 0 || !sender.StorePackets()) {
    return;
  }
  // The average RTT goes along with the list; it stays 0 when the RTCP receiver has none for this
  // SSRC.
  uint16_t avgRtt = 0;
  _rtcpReceiver.RTT(_rtpReceiver.SSRC(), nullptr, &avgRtt, nullptr, nullptr);
  sender.OnReceivedNACK(nackSequenceNumbersLength, nackSequenceNumbers, avgRtt);
}

// TMMBR.

bool ModuleRtpRtcpImpl::TMMBR()
{
  LVX_TRACE(kTraceDebug, _id, "TMMBR()");
  return _rtcpSender.TMMBR();
}

int32_t ModuleRtpRtcpImpl::SetTMMBRStatus(bool enable)
{
  if (enable) {
    LVX_TRACE(kTraceDebug, _id, "SetTMMBRStatus(enable)");
  } else {
    LVX_TRACE(kTraceDebug, _id, "SetTMMBRStatus(disable)");
  }
  return _rtcpSender.SetTMMBRStatus(enable);
}

int32_t ModuleRtpRtcpImpl::SetTMMBN(const TMMBRSet *boundingSet, uint32_t maxBitrateKbit,
                                    int32_t channelId)
{
  LVX_TRACE(kTraceDebug, _id, "SetTMMBN()");
  return _rtcpSender.SetTMMBN(boundingSet, maxBitrateKbit, channelId);
}

int32_t ModuleRtpRtcpImpl::RequestTMMBR(uint32_t estimatedBW, uint32_t packetOH, int32_t channelId)
{
  LVX_TRACE(kTraceDebug, _id, "RequestTMMBR()");
  return _rtcpSender.RequestTMMBR(estimatedBW, packetOH, channelId);
}

// Turns a local estimate into a TMMBR request, provided TMMBR is on; otherwise it returns 0 and
// sends nothing.
int32_t ModuleRtpRtcpImpl::OnBandwidthEstimateUpdate(uint16_t bandWidthKbit)
{
  const uint32_t maxBitrate = _rtpReceiver.MaxConfiguredBitrate();
  if (!_rtcpSender.TMMBR()) {
    return 0;
  }
  uint32_t value = bandWidthKbit;
  // The configured maximum is in bit/s, the estimate in kbit/s: 1500000 caps an estimate of 2000
  // at 1500. A maximum below 1000 would round down to 0 kbit/s, so it counts as no cap.
  if (maxBitrate >= 1000 && maxBitrate / 1000 < bandWidthKbit) {
    value = maxBitrate / 1000;
  }
  return RequestTMMBR(value, 0, 0);
}

// Outside scene mode 1 a received TMMBR starts no round and the answer is 0.
int32_t ModuleRtpRtcpImpl::OnReceivedTMMBR()
{
  return SceneMode() == 1 ? UpdateTMMBR(0) : 0;
}

// Under _csReceivers: the own RTCP receiver, or the decode channel's linked one.
RTCPReceiver *ModuleRtpRtcpImpl::TmmbrRtcpReceiver(int32_t channelId)
{
  if (_rtcpReceivers.Size() == 0) {
    return &_rtcpReceiver;
  }
  return LinkedRtcpReceiver(channelId);
}

int32_t ModuleRtpRtcpImpl::TMMBRReceived(uint32_t size, uint32_t accNumCandidates,
                                         TMMBRSet *candidateSet, int32_t channelId)
{
  LVX_TRACE(kTraceDebug, _id, "size:%u accNumCandidates:%u", size, accNumCandidates);
  // The lock covers both the lookup and the call on the receiver, so DeregisterRtcpReceiver cannot
  // reset it in between. channelId matters only when receivers are linked.
  CriticalSectionScoped lock(_csReceivers);
  RTCPReceiver *receiver = TmmbrRtcpReceiver(channelId);
  if (receiver == nullptr) {
    LVX_TRACE(kTraceError, _id, "GetRtcpReceiver failed. channelId:%d", channelId);
    return -1;
  }
  return receiver->TMMBRReceived(size, accNumCandidates, candidateSet);
}

int32_t ModuleRtpRtcpImpl::BoundingSet(int32_t &owner, TMMBRSet *&boundingSet, int32_t channelId)
{
  CriticalSectionScoped lock(_csReceivers);
  RTCPReceiver *receiver = TmmbrRtcpReceiver(channelId);
  if (receiver == nullptr) {
    LVX_TRACE(kTraceError, _id, "pRtcpReceiver is null.");
    return -1;
  }
  return receiver->BoundingSet(owner, boundingSet);
}

// 0 means the sender in use has TMMBR content for this channel, -1 that it has none. The channel
// comes straight from the id, so the own sender is asked with it too, where ChannelNumber would
// give 0.
int32_t ModuleRtpRtcpImpl::GetTmmbrStatusByChennel()
{
  CriticalSectionScoped lock(_csRtcpSend);
  return RtcpSenderInUse().GetTmmbrContent(_id & 0xFFFF) != nullptr ? 0 : -1;
}

// Counts the live candidates first, sizes the set for them, then fills it in a second pass.
// UpdateTMMBR calls this with _tmmbrRound held, so no other round can resize the set meanwhile.
// Null means no set could be had.
TMMBRSet *ModuleRtpRtcpImpl::TmmbrCandidates(Peers &children, int32_t channelId)
{
  if (children.Empty()) {
    const int32_t live = _rtcpReceiver.TMMBRReceived(0, 0, nullptr);
    if (live < 1) {
      return VerifyAndAllocateCandidateSet(0);
    }
    TMMBRSet *set = VerifyAndAllocateCandidateSet(static_cast<uint32_t>(live));
    if (set != nullptr) {
      _rtcpReceiver.TMMBRReceived(static_cast<uint32_t>(live), 0, set);
    }
    return set;
  }
  uint32_t total = 0;
  for (RtpRtcp *child : children.List()) {
    const int32_t live =
        static_cast<ModuleRtpRtcpPrivate *>(child)->TMMBRReceived(0, 0, nullptr, channelId);
    // A child that does not know the channel answers -1 and must not lower the total.
    if (live > 0) {
      total += static_cast<uint32_t>(live);
    }
  }
  TMMBRSet *set = VerifyAndAllocateCandidateSet(total);
  if (set == nullptr) {
    return nullptr;
  }
  uint32_t count = 0;
  for (RtpRtcp *child : children.List()) {
    // The set has room for the counted total only, and a child may have gained candidates since
    // the first pass, so filling stops when it is full.
    if (count >= total) {
      break;
    }
    const int32_t filled =
        static_cast<ModuleRtpRtcpPrivate *>(child)->TMMBRReceived(total, count, set, channelId);
    // The answer is taken as the new running total, which is where the next child starts writing.
    // With two and then one candidate, the children start at 0 and 2 and the count ends at 3.
    if (filled > 0) {
      count = static_cast<uint32_t>(filled);
    }
  }
  return set;
}

int32_t ModuleRtpRtcpImpl::UpdateTMMBR(int32_t channelId)
{
  {
    Peers defaultModule;
    TakeDefaultModule(defaultModule);
    if (!defaultModule.Empty()) {
      return static_cast<ModuleRtpRtcpPrivate *>(defaultModule.First())->UpdateTMMBR(_id & 0xFFFF);
    }
  }
  Peers children;
  TakeChildren(children);
  CriticalSectionScoped round(_tmmbrRound);
  if (TmmbrCandidates(children, channelId) == nullptr) {
    LVX_TRACE(kTraceError, _id, "candidateSet == NULL");
    return -1;
  }
  TMMBRSet *boundingSet = nullptr;
  const int32_t boundingSize = FindTMMBRBoundingSet(boundingSet);
  if (boundingSize == -1) {
    LVX_TRACE(kTraceWarning, _id, "Failed to find TMMBR bounding set.");
    return -1;
  }
  const uint32_t maxKbit = _rtpSender.MaxConfiguredBitrateVideo() / 1000;
  if (children.Empty()) {
    _rtcpSender.SetTMMBN(boundingSet, maxKbit, channelId);
  } else {
    for (RtpRtcp *child : children.List()) {
      static_cast<ModuleRtpRtcpPrivate *>(child)->SetTMMBN(boundingSet, maxKbit, channelId);
    }
  }
  if (boundingSize == 0) {
    return 0;
  }
  uint32_t minKbit = 0;
  uint32_t maxBoundKbit = 0;
  if (CalcMinMaxBitRate(_rtpSender.Packets(kVieStatusCurrent), static_cast<uint32_t>(boundingSize),
                        minKbit, maxBoundKbit) != 0) {
    return 0;
  }
  OnReceivedBandwidthEstimateUpdate(static_cast<uint16_t>(minKbit),
                                    static_cast<uint16_t>(maxBoundKbit));
  LVX_TRACE(kTraceDebug, _id, "Set TMMBR request min:%d kbps max:%d kbps, channel: %d", minKbit,
            maxBoundKbit, channelId);
  return 0;
}

int32_t ModuleRtpRtcpImpl::OnOverUseStateUpdate(const RateControlInput &input)
{
  CriticalSectionScoped lock(_csRtcpSend);
  RTCPSender &sender = RtcpSenderInUse();
  int sendTmmbr = 0;
  const uint32_t result = sender.UpdateOverUseState(input, sendTmmbr, ChannelNumber());
  // The sender raises sendTmmbr during the update. The request goes out at once only in
  // non-compound mode; in other modes just the state is updated here.
  if (sendTmmbr && sender.Status() == kRtcpNonCompound) {
    sender.SendRTCP(kRtcpTmmbrFlag, 0, nullptr, RemoteRtt(), 0, ChannelNumber());
  }
  return static_cast<int32_t>(result);
}

// Other requests.

int32_t ModuleRtpRtcpImpl::SendRTCP(uint32_t rtcpPacketType)
{
  // Sends through the own RTCP sender on channel 0, whatever is borrowed; OnRequestSendReport
  // below uses the sender in use instead.
  LVX_TRACE(kTraceDebug, _id, "SendRTCP(0x%x)", rtcpPacketType);
  return _rtcpSender.SendRTCP(rtcpPacketType, 0, nullptr, 0, 0, 0);
}

void ModuleRtpRtcpImpl::OnRequestSendReport()
{
  CriticalSectionScoped lock(_csRtcpSend);
  RtcpSenderInUse().SendRTCP(kRtcpSrFlag, 0, nullptr, 0, 0, ChannelNumber());
}

// Meaningful only with a borrowed RTCP sender. Without one the references are ignored and the
// answer is 0.
int32_t ModuleRtpRtcpImpl::SetRefIndex(int16_t *refs, int16_t count, uint32_t value)
{
  CriticalSectionScoped lock(_csRtcpSend);
  return _registeredRtcpSender != nullptr ? _registeredRtcpSender->SetRefIndex(refs, count, value)
                                          : 0;
}

}  // namespace lvx_engine
