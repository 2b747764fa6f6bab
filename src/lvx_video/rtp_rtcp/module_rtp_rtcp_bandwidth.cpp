// The glue between what the module learns about the network and the send bit
// rate: the periodic estimation round, estimates relayed between children and
// their default module, TMMBR results, the bit-rate range, the transport
// overhead and MTU, and the RTCP bandwidth.
#include <algorithm>

#include "critical_section_scoped.h"
#include "engine_switches.h"
#include "module_rtp_rtcp_impl.h"
#include "module_rtp_rtcp_peers.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using ModuleRTPUtility::GetTimeInMS;

namespace {

const uint32_t kNetStatusIntervalMs = 1501;
const uint16_t kMaxTransferUnit = 2000;

}  // namespace

// Hands the start rate to the children first, then applies it here. The two limits are only passed
// on to the children; this module's own limits come from SetARSBitrateRange. The children's
// results are ignored, and the return value is the bandwidth manager's.
int32_t ModuleRtpRtcpImpl::SetSendBitrate(uint32_t startBitrate, uint16_t minBitrateKbit,
                                          uint16_t maxBitrateKbit)
{
  LVX_TRACE(kTraceDebug, _id, "SetSendBitrate start:%ubit/s min:%uKbit/s max:%uKbit/s",
            startBitrate, minBitrateKbit, maxBitrateKbit);
  {
    Peers children;
    TakeChildren(children);
    for (RtpRtcp *child : children.List()) {
      child->SetSendBitrate(startBitrate, minBitrateKbit, maxBitrateKbit);
    }
  }
  _rtpSender.SetTargetSendBitrate(startBitrate);
  // The RTP sender takes bit/s, while the estimator and the manager take kbit/s, rounded down:
  // 1500999 becomes 1500.
  _senderBitrateEstimator.SetSendBitrate(static_cast<int32_t>(startBitrate / 1000));
  return _bandwidthManagement.SetStartBitrate(startBitrate / 1000);
}

// Stores the range in bit/s for the clamp in ChangeNetParameters and gives the manager and the
// estimator the same range in kbit/s.
int32_t ModuleRtpRtcpImpl::SetARSBitrateRange(uint32_t startBitrate, uint32_t maxBitrate,
                                              uint32_t minBitrate)
{
  _arsMaxBitrate = maxBitrate;
  _arsMinBitrate = minBitrate;
  {
    Peers children;
    TakeChildren(children);
    for (RtpRtcp *child : children.List()) {
      child->SetARSBitrateRange(startBitrate, maxBitrate, minBitrate);
    }
  }
  // The order changes here: this method takes the maximum before the minimum, the manager and the
  // estimator take the minimum first. All three are plain integers, so the compiler would not
  // notice a swap.
  _bandwidthManagement.SetSendBitrate(startBitrate / 1000, static_cast<uint16_t>(minBitrate / 1000),
                                      static_cast<uint16_t>(maxBitrate / 1000));
  _senderBitrateEstimator.SetSendBitrate(static_cast<int32_t>(startBitrate / 1000),
                                         static_cast<int32_t>(minBitrate / 1000),
                                         static_cast<int32_t>(maxBitrate / 1000));
  return 0;
}

int32_t ModuleRtpRtcpImpl::EnableARSCtrlBandWidth(int32_t enable)
{
  {
    Peers children;
    TakeChildren(children);
    for (RtpRtcp *child : children.List()) {
      child->EnableARSCtrlBandWidth(enable);
    }
  }
  return _bandwidthManagement.EnableBandWidth(enable);
}

// Answers in bit/s from whichever estimator is active. The sender estimator counts in kbit/s, so
// only its value is scaled.
uint32_t ModuleRtpRtcpImpl::NetBandWidth()
{
  if (SenderBitrateEstimator::isUsed()) {
    return static_cast<uint32_t>(_senderBitrateEstimator.getCurBitrate()) * 1000;
  }
  return _bandwidthManagement.AvailableBandwidth();
}

uint32_t ModuleRtpRtcpImpl::GetTmmbrCalcBrkbit()
{
  return GetCalcMinBrKbit();
}

int32_t ModuleRtpRtcpImpl::SetNetworkTypeLocal(uint32_t type)
{
  LVX_TRACE(kTraceInfo, _id, "set net type to %u", type);
  _bandwidthManagement.SetNetworkType(type);
  return 0;
}

void ModuleRtpRtcpImpl::OnPacketLossStatisticsUpdate(
    uint8_t fractionLost, int32_t extendedBlock, uint8_t resiPacketLoss, uint16_t lostInOneFrame,
    uint16_t recvBitrate10k, uint8_t resiFrameLoss, uint16_t rtt, uint16_t avgRtt,
    uint16_t delayVariation, uint32_t extendedHighSeqNum, uint32_t cumulativeLost, uint32_t jitter,
    int32_t changed)
{
  LVX_TRACE(kTraceInfo, _id, "#BWE# extendRTCP %d recvBitrate %d(10k) cumulativeLost %d",
            extendedBlock, recvBitrate10k, cumulativeLost);
  // A module with children does no estimation of its own; ProcessUpdateNetstatus skips it by the
  // same test. It gets its figures through the relay from its children.
  if (HasChildren()) {
    return;
  }
  STRU_ExtendRRBlockInfo block;
  block.bExtendRR = static_cast<uint32_t>(extendedBlock);
  // Two values share one word: residual packet loss in the low half, the one-frame loss count in
  // the high half. A loss of 5 with a count of 3 gives 0x00030005.
  block.uiResiPktLoss = resiPacketLoss | (static_cast<uint32_t>(lostInOneFrame) << 16);
  block.uiResiFrmLoss = resiFrameLoss;
  // Widened before the multiplication; 150 units of 10 kbit/s become 1500000 bit/s.
  block.uiRecvBitrateBps = static_cast<uint32_t>(recvBitrate10k) * 10000;
  _bandwidthManagement.UpdatePacketLoss(extendedHighSeqNum, cumulativeLost, fractionLost, rtt,
                                        avgRtt, delayVariation, BitrateSent(), jitter, block,
                                        changed);
}

// The periodic round of a module without children. It runs the estimator only if RTCP receiver
// reports or APP jitter reports have been counted, then passes a non-zero result to
// ChangeNetParametesByNewEstimatedBW.
void ModuleRtpRtcpImpl::ProcessUpdateNetstatus()
{
  const uint32_t now = GetTimeInMS();
  if (HasChildren() || now - _lastNetStatusTime < kNetStatusIntervalMs) {
    return;
  }
  const uint16_t appReports = _bandwidthManagement.GetAppReportTimes();
  const uint16_t receiverReports = _bandwidthManagement.GetRTCPRRReportTimes();
  const uint16_t extendedIntakes = _bandwidthManagement.GetRtcpExtendRRInfoTimes();
  LVX_TRACE(kTraceInfo, _id, "#BWE# receive %u RR %u APP_jitter %u ExtendRRInfo!", receiverReports,
            appReports, extendedIntakes);
  // With no reports the record is tested below just as declared, so NetEstimate has to start with
  // a bit rate of 0 for the round to change nothing.
  NetEstimate estimate;
  if (receiverReports != 0 || appReports != 0) {
    if (BandwidthRound(estimate) != 0) {
      // A failed round counts as no estimate. The zero is set before the TMMBR step, which may
      // still put the default module's rate in its place.
      estimate.bitrate = 0;
    }
    estimate.bitrate = TmmbrBitrateOfDefaultModule(estimate.bitrate);
  } else if (_lastNetStatusTime == 0) {
    LVX_TRACE(kTraceInfo, _id, "#BWE# update bandwidth first time!");
  }
  if (estimate.bitrate != 0) {
    ChangeNetParametesByNewEstimatedBW(
        estimate.bitrate, estimate.fractionLost, estimate.rtt, estimate.avgResiPacketLoss,
        estimate.maxContiLoss, estimate.lostIn2Frm, estimate.lostIn3Frm, estimate.avgResiFrameLoss);
  }
  // Moved on even when nothing was estimated, so the next attempt waits a full interval too.
  _lastNetStatusTime = now;
}

// Fills all fields of the estimate, with the bit rate in bit/s. ProcessUpdateNetstatus takes a
// non-zero result as failure.
int32_t ModuleRtpRtcpImpl::BandwidthRound(NetEstimate &estimate)
{
  return _bandwidthManagement.ProcessBWEstimate(
      estimate.bitrate, estimate.fractionLost, estimate.rtt, estimate.avgResiPacketLoss,
      estimate.maxContiLoss, estimate.lostIn2Frm, estimate.lostIn3Frm, estimate.avgResiFrameLoss);
}

// With the scene mode 1, the default module's TMMBR minimum replaces the estimate.
uint32_t ModuleRtpRtcpImpl::TmmbrBitrateOfDefaultModule(uint32_t bitrate)
{
  if (SceneMode() != 1) {
    return bitrate;
  }
  Peers defaultModule;
  TakeDefaultModule(defaultModule);
  if (defaultModule.Empty()) {
    return bitrate;
  }
  const uint32_t tmmbrKbit = defaultModule.First()->GetTmmbrCalcBrkbit();
  // Zero means that no TMMBR minimum is known, and the incoming estimate is kept. Otherwise 500
  // kbit/s replaces it as 500000, even if the estimate was lower.
  if (tmmbrKbit != 0) {
    bitrate = tmmbrKbit * 1000;
  }
  LVX_TRACE(kTraceDebug, _id, "newBit:%d", bitrate);
  return bitrate;
}

// This entry and the one ending in 2 differ only in the flag they pass. The flag travels along the
// relay and decides which receiver update the default module calls at the end.
void ModuleRtpRtcpImpl::ChangeNetParametesByNewEstimatedBW(
    uint32_t newBitrate, uint8_t fractionLost, uint16_t rtt, uint8_t avgResiPacketLoss,
    uint16_t maxContiLoss, uint16_t lostIn2Frm, uint16_t lostIn3Frm, uint8_t avgResiFrameLoss)
{
  ChangeNetParameters(false, {newBitrate, fractionLost, rtt, avgResiPacketLoss, maxContiLoss,
                              lostIn2Frm, lostIn3Frm, avgResiFrameLoss});
}

void ModuleRtpRtcpImpl::ChangeNetParametesByNewEstimatedBW2(
    uint32_t newBitrate, uint8_t fractionLost, uint16_t rtt, uint8_t avgResiPacketLoss,
    uint16_t maxContiLoss, uint16_t lostIn2Frm, uint16_t lostIn3Frm, uint8_t avgResiFrameLoss)
{
  ChangeNetParameters(true, {newBitrate, fractionLost, rtt, avgResiPacketLoss, maxContiLoss,
                             lostIn2Frm, lostIn3Frm, avgResiFrameLoss});
}

// Works in two stages. A module without children sets its own send target and calls the same entry
// on its default module. That module, which has children, then derives a common encoder rate from
// the targets of all sending children and reports it through its receiver object.
void ModuleRtpRtcpImpl::ChangeNetParameters(bool fromNetState, const NetEstimate &e)
{
  LVX_TRACE(kTraceInfo, _id, "#BWE# enter!");
  Peers children;
  TakeChildren(children);
  if (children.Empty()) {
    if (e.bitrate == 0) {
      return;
    }
    {
      CriticalSectionScoped lock(_csRtcpSend);
      // Set before the relay, because the default module computes the encoder rate from its
      // children's sender targets; the bit rate handed along only reaches its trace.
      RtpSenderInUse().SetTargetSendBitrate(e.bitrate);
    }
    Peers defaultModule;
    TakeDefaultModule(defaultModule);
    if (!defaultModule.Empty()) {
      ModuleRtpRtcpPrivate *relay = static_cast<ModuleRtpRtcpPrivate *>(defaultModule.First());
      // Keeps the origin of the estimate across the relay, so the default module ends in the
      // matching update call.
      if (fromNetState) {
        relay->ChangeNetParametesByNewEstimatedBW2(e.bitrate, e.fractionLost, e.rtt,
                                                   e.avgResiPacketLoss, e.maxContiLoss,
                                                   e.lostIn2Frm, e.lostIn3Frm, e.avgResiFrameLoss);
      } else {
        relay->ChangeNetParametesByNewEstimatedBW(e.bitrate, e.fractionLost, e.rtt,
                                                  e.avgResiPacketLoss, e.maxContiLoss, e.lostIn2Frm,
                                                  e.lostIn3Frm, e.avgResiFrameLoss);
      }
      _bandwidthManagement.ArmImmediateJitterCheck();
    }
    return;
  }
  const uint32_t now = GetTimeInMS();
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# change net paras!!newbitrate %u lossrate %u e.rtt %u avgresiPacketloss %u "
            "maxLossNum %u             lostNum2Frm %d lostNum3Frm %d avgresiFrameloss %u now %u",
            e.bitrate / 1000, e.fractionLost, e.rtt, e.avgResiPacketLoss, e.maxContiLoss,
            e.lostIn2Frm, e.lostIn3Frm, e.avgResiFrameLoss, now);
  // Start values for the search: the first sending child replaces low, and high stays 0 if no
  // child sends or all targets are 0. Children at 300 and 800 kbit/s give 300000 and 800000.
  uint32_t low = 0xFFFFFFFF;
  uint32_t high = 0;
  for (RtpRtcp *child : children.List()) {
    // The target of an idle child must not drag the common rate down.
    if (!child->Sending()) {
      continue;
    }
    const uint32_t target =
        static_cast<uint32_t>(
            static_cast<RTPSender *>(child->GetRtpSender())->TargetSendBitrateKbit()) *
        1000;
    low = std::min(low, target);
    high = std::max(high, target);
  }
  // The manager counts in kbit/s; the targets are in bit/s.
  _bandwidthManagement.SetSendBitrate(low / 1000, 0, 0);
  // Without a usable target there is nothing to report, so the encoder keeps its current rate.
  if (high == 0) {
    return;
  }
  // Copied once, so the test and the assignment below see the same limit even if
  // SetARSBitrateRange runs in between.
  const uint32_t arsMax = _arsMaxBitrate;
  // The slowest child sets the rate, raised to the minimum and then capped. The cap comes last and
  // so wins a conflict: a minimum of 500000 with a maximum of 400000 gives 400000. A maximum of 0
  // means no cap.
  uint32_t chosen = std::max(low, _arsMinBitrate.load());
  if (arsMax != 0 && arsMax < chosen) {
    chosen = arsMax;
  }
  CooperateAudioAndVideoBitrate(now, chosen);
  if (fromNetState) {
    _rtpReceiver.UpdateBandwidthManagement2(chosen, high, e.fractionLost, e.avgResiPacketLoss,
                                            e.maxContiLoss, e.lostIn2Frm, e.lostIn3Frm,
                                            e.avgResiFrameLoss, e.rtt, 0, 0);
  } else {
    _rtpReceiver.UpdateBandwidthManagement(chosen, high, e.fractionLost, e.avgResiPacketLoss,
                                           e.maxContiLoss, e.lostIn2Frm, e.lostIn3Frm,
                                           e.avgResiFrameLoss, e.rtt, 0, 0, 0);
  }
}

// Reports a new rate through the receiver object alone, with the loss and delay figures at 0. The
// sender targets and the bandwidth manager are left as they are, and a rate of 0 is ignored.
void ModuleRtpRtcpImpl::changeEncBitrateOnly(uint32_t bitrate)
{
  if (bitrate == 0) {
    return;
  }
  _rtpReceiver.UpdateBandwidthManagement(bitrate, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  LVX_TRACE(kTraceInfo, _id, "#RTP extention# changeEncBitrateOnly to %d", bitrate / 1000);
}

// Climbs to the default module if there is one and does the work there, so one estimate serves all
// its children. Returns 0 in every case, also when the manager yields no new estimate.
int32_t ModuleRtpRtcpImpl::OnReceivedBandwidthEstimateUpdate(uint16_t minBitrateKbit,
                                                             uint16_t maxBitrateKbit)
{
  {
    Peers defaultModule;
    TakeDefaultModule(defaultModule);
    if (!defaultModule.Empty()) {
      static_cast<ModuleRtpRtcpPrivate *>(defaultModule.First())
          ->OnReceivedBandwidthEstimateUpdate(minBitrateKbit, maxBitrateKbit);
      return 0;
    }
  }
  uint32_t newBitrate = 0;
  uint8_t fractionLost = 0;
  uint16_t rtt = 0;
  if (_bandwidthManagement.UpdateBandwidthEstimate(minBitrateKbit, maxBitrateKbit, newBitrate,
                                                   fractionLost, rtt) != 0) {
    return 0;
  }
  _rtpReceiver.UpdateBandwidthManagement(newBitrate, newBitrate, fractionLost, 0, 0, 0, 0, 0, rtt,
                                         minBitrateKbit, maxBitrateKbit, 1);
  // Kept in kbit/s, the unit in which TmmbrBitrateOfDefaultModule reads the default module's rate.
  SetCalcMinBrKbit(newBitrate / 1000);
  // With children, the send targets belong to them, so this module's own sender is set only when
  // it has none.
  if (!HasChildren() && newBitrate != 0) {
    _rtpSender.SetTargetSendBitrate(newBitrate);
  }
  return 0;
}

// Takes the rate by reference but only traces it, so the rate chosen by ChangeNetParameters passes
// through unchanged.
void ModuleRtpRtcpImpl::CooperateAudioAndVideoBitrate(uint32_t, uint32_t &bitrate)
{
  LVX_TRACE(kTraceInfo, _id, "#Audio_callback# AudioCB is NULL!!input video kbps %u", bitrate);
}

int32_t ModuleRtpRtcpImpl::SetTransportOverhead(bool TCP, bool IPV6, uint8_t authenticationOverhead)
{
  LVX_TRACE(kTraceDebug, _id, "SetTransportOverhead(TCP:%d, IPV6:%d authenticationOverhead:%u)",
            TCP, IPV6, authenticationOverhead);
  // The IP header takes 40 octets for IPv6 or 20 for IPv4, the transport header 20 for TCP or 8
  // for UDP. Plain UDP over IPv4 gives 28; TCP over IPv6 with 10 octets of authentication gives
  // 70.
  const uint16_t overhead =
      static_cast<uint16_t>(authenticationOverhead + (IPV6 ? 40 : 20) + (TCP ? 20 : 8));
  if (overhead == _packetOverHead) {
    return 0;
  }
  const uint16_t oldOverhead = _packetOverHead;
  _packetOverHead = overhead;
  _rtpReceiver.SetPacketOverHead(overhead);
  // Shifts the payload limit by the change in overhead, so the packet size as a whole stays the
  // same: 1472 at an overhead of 28 becomes 1430 at 70, both 1500 in total. The old overhead must
  // be saved before the member is overwritten.
  const uint16_t payload =
      static_cast<uint16_t>(_rtpSender.MaxPayloadLength() + oldOverhead - overhead);
  return _rtpSender.SetMaxPayloadLength(payload, overhead);
}

int32_t ModuleRtpRtcpImpl::SetMaxTransferUnit(uint16_t size)
{
  LVX_TRACE(kTraceDebug, _id, "SetMaxTransferUnit(%u)", size);
  if (size > kMaxTransferUnit) {
    LVX_TRACE(kTraceWarning, _id, "Invalid in argument to SetMaxTransferUnit(%u)", size);
    return -1;
  }
  // The size includes the headers, so the overhead is taken off to get the payload limit: 1500
  // less 28 leaves 1472.
  return _rtpSender.SetMaxPayloadLength(static_cast<uint16_t>(size - _packetOverHead),
                                        _packetOverHead);
}

int32_t ModuleRtpRtcpImpl::SetRtcpBwParams(uint32_t sendersBw, uint32_t receiversBw)
{
  _rtcpBwSenders = sendersBw;
  _rtcpBwReceivers = receiversBw;
  CalcRtcpBw();
  return 0;
}

// Derives this side's RTCP bandwidth from the sender and receiver shares set by SetRtcpBwParams
// and from who is active. On -1 the earlier value of _rtcpBw stays in force.
int32_t ModuleRtpRtcpImpl::CalcRtcpBw()
{
  CriticalSectionScoped lock(_csRtcpBw);
  const uint32_t sending = _rtcpSender.Sending() ? 1 : 0;
  // Counts at most two members: this side if it is sending, and the peer once its SSRC is known.
  // An SSRC of 0 means no peer yet.
  const uint32_t members = sending + (_rtpReceiver.SSRC() != 0 ? 1 : 0);
  if (members == 0) {
    LVX_TRACE(kTraceError, _id, "GetParticipants senders is 0");
    return -1;
  }
  const uint32_t s = _rtcpBwSenders;
  const uint32_t r = _rtcpBwReceivers;
  // Handled apart so that two zero shares never reach the division below.
  if (s == 0) {
    _rtcpBw = r / 2;
  } else {
    // Summed in 64 bits: two large shares would wrap.
    const uint64_t sum = uint64_t{s} + r;
    const float ratio = static_cast<float>(s) / static_cast<float>(sum);
    // With both members the left side is 1, which the ratio cannot exceed, so both shares are
    // pooled and halved: 600 and 200 give 400. With one member this holds only while the sender
    // share is at most half of the sum.
    if (members * 0.5f >= ratio) {
      _rtcpBw = static_cast<uint32_t>(sum / 2);
    } else if (sending) {
      // This side sends alone and takes the whole sender share: with shares of 600 and 200 it gets
      // 600.
      _rtcpBw = s / members;
    } else if (members == 2) {
      LVX_TRACE(kTraceError, _id, "participants(%d) is less than/equal to senders(%d)", 2, members);
      return -1;
    } else {
      // Only the peer is known and this side is silent, so the divisor is 1 and the whole receiver
      // share applies, 200 in the same example.
      _rtcpBw = r / (2 - members);
    }
  }
  LVX_TRACE(kTraceInfo, _id, "calc rtcp bw:%d", _rtcpBw);
  return 0;
}

int32_t ModuleRtpRtcpImpl::SetRtcpMinInterval(uint32_t minIntervalMs)
{
  return _rtcpSender.SetRtcpMinInterval(minIntervalMs);
}

// Recalculates the RTCP bandwidth on the default module, not on this one, and does nothing without
// one. The trace calls First() before the test for an empty list, so First() has to cope with that
// case.
int32_t ModuleRtpRtcpImpl::OnSSRCChanged()
{
  Peers defaultModule;
  TakeDefaultModule(defaultModule);
  LVX_TRACE(kTraceInfo, _id, " on ssrcChanged, _defaultModule:%p",
            static_cast<void *>(defaultModule.First()));
  if (defaultModule.Empty()) {
    return 0;
  }
  return defaultModule.First()->CalcRtcpBw();
}

}  // namespace lvx_engine
