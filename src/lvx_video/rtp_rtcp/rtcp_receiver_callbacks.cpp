// The RTCP receiver's second pass: what one datagram asked for goes to the
// module and the observers, with no lock of the receiver held.
#include "critical_section_scoped.h"
#include "engine_switches.h"
#include "module_rtp_rtcp_private.h"
#include "rtcp_receiver.h"
#include "rtp_rtcp.h"
#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

using namespace RTCPHelp;

namespace {

// The 28 metric octets as the XR block carried them.
void VoIPMetricBlock(const RTCPVoIPMetric &m, char block[28])
{
  // The octets are laid out in four runs: rates at 0 to 3, delays at 4 to 11, levels at 12 to 21
  // and jitter buffer values at 22 to 27, which is 4 + 8 + 10 + 6 = 28. Moving a value between the
  // arrays or reordering one shifts what the observer reads.
  uint8_t *out = reinterpret_cast<uint8_t *>(block);
  const uint8_t rates[] = {m.lossRate, m.discardRate, m.burstDensity, m.gapDensity};
  const uint16_t delays[] = {m.burstDuration, m.gapDuration, m.roundTripDelay, m.endSystemDelay};
  // The closing 0 fills the reserved octet after RXconfig. Without it JBnominal would start at 21
  // instead of 22 and the last octet would stay unset.
  const uint8_t levels[] = {m.signalLevel, m.noiseLevel, m.RERL,  m.Gmin,     m.Rfactor,
                            m.extRfactor,  m.MOSLQ,      m.MOSCQ, m.RXconfig, 0};
  const uint16_t buffers[] = {m.JBnominal, m.JBmax, m.JBabsMax};
  for (uint8_t v : rates) {
    *out++ = v;
  }
  for (uint16_t v : delays) {
    ModuleRTPUtility::AssignUWord16ToBuffer(out, v);
    out += 2;
  }
  for (uint8_t v : levels) {
    *out++ = v;
  }
  for (uint16_t v : buffers) {
    ModuleRTPUtility::AssignUWord16ToBuffer(out, v);
    out += 2;
  }
}

}  // namespace

// Each flag is tested on its own, because a compound datagram can carry several kinds at once. The
// module is served first and the feedback observer last, so the observer hears of a datagram after
// the module has dealt with it.
void RTCPReceiver::TriggerCallbacksFromRTCPPacket(RTCPPacketInformation &rtcpPacketInformation,
                                                  int changed)
{
  const uint32_t flags = rtcpPacketInformation.rtcpPacketTypeFlags;
  LVX_TRACE(kTraceInfo, _id,
            "rtcpPacketTypeFlags:0x%x kRtcpSr:0x%x, kRtcpRr:0x%x, kRtcpFir:0x%x, "
            "kRtcpFirH261:0x%x, kRtcpApp:0x%x ",
            flags, flags & kRtcpSr, flags & kRtcpRr, flags & kRtcpFir, flags & kRtcpFirH261,
            flags & kRtcpApp);
  // Called without a flag test here, as it checks for itself that a report block came with the SR
  // or RR.
  TriggerLossStatistics(rtcpPacketInformation, changed);
  if (flags & kRtcpSr) {
    _rtpRtcp.OnReceivedNTP();
  }
  if (flags & kRtcpSrReq) {
    _rtpRtcp.OnRequestSendReport();
  }
  // The flag alone is not enough: the module is handed a pointer and a length, so an empty list is
  // not reported.
  if ((flags & kRtcpNack) && rtcpPacketInformation.nackSequenceNumbersLength > 0) {
    LVX_TRACE(kTraceDebug, _id, "SIG [RTCP] Incoming NACK to id:%d", _id);
    _rtpRtcp.OnReceivedNACK(rtcpPacketInformation.nackSequenceNumbersLength,
                            rtcpPacketInformation.nackSequenceNumbers);
  }
  // The call carries no values; the first pass has already stored the requests in the sender's
  // receive information.
  if (flags & kRtcpTmmbr) {
    LVX_TRACE(kTraceDebug, _id, "SIG [RTCP] Incoming TMMBR to id:%d", _id);
    _rtpRtcp.OnReceivedTMMBR();
  }
  TriggerIntraFrameRequest(rtcpPacketInformation);
  if (flags & kRtcpSli) {
    _rtpRtcp.OnReceivedSliceLossIndication(rtcpPacketInformation.sliPictureId);
  }
  if (flags & kRtcpRpsi) {
    _rtpRtcp.OnReceivedReferencePictureSelectionIndication(rtcpPacketInformation.rpsiPictureId);
  }
  if (flags & kRtcpApp) {
    _rtpRtcp.OnReceivedAPPReport(
        rtcpPacketInformation.applicationSubType, rtcpPacketInformation.applicationName,
        rtcpPacketInformation.applicationLength, rtcpPacketInformation.applicationData);
  }
  TriggerFeedbackObserver(rtcpPacketInformation);
}

void RTCPReceiver::TriggerLossStatistics(const RTCPPacketInformation &info, int changed)
{
  // An SR or RR may hold no report block, for instance from a peer that has received nothing yet.
  // The loss fields then say nothing, and the bit rate choice below is left as it was.
  if ((info.rtcpPacketTypeFlags & (kRtcpSr | kRtcpRr)) == 0 || !info.reportBlock) {
    return;
  }
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# received RTCP_RR,extend RTCP_RR %d maxSeq %u cumulativePacketLostNum %d",
            info.extendedReportBlock ? 1 : 0, info.lastReceivedExtendedHighSeqNum,
            info.cumulativeLost);
  // The cast keeps the low 16 bits of the extended sequence number and drops the count of wraps
  // above them: 0x00020005 goes out as 5.
  _rtpRtcp.OnPacketLossStatisticsUpdate(
      info.fractionLost, info.extendedReportBlock ? 1 : 0, info.residualPacketLoss,
      info.lostWithinOneFrame, info.receivedBitrate, info.residualFrameLoss, info.lastReceivedRTT,
      info.roundTripTime, info.delayVariation,
      static_cast<uint16_t>(info.lastReceivedExtendedHighSeqNum), info.cumulativeLost, info.jitter,
      changed);
  // The peer's reports carry the bit rate either in the extended block or in
  // its APP report; ask for the APP form only while the block is missing.
  if (info.extendedReportBlock && _appBitrateFeedbackOn) {
    // Starting with the latch off, reports without, with, with and without the extended block give
    // the calls 1, 0, none, 1.
    _rtpRtcp.EnableFeedbackReceivedBitrateBYAPP(0);
    _appBitrateFeedbackOn = false;
  } else if (!info.extendedReportBlock && !_appBitrateFeedbackOn) {
    _rtpRtcp.EnableFeedbackReceivedBitrateBYAPP(1);
    _appBitrateFeedbackOn = true;
  }
}

// The IDR observer and the module are told separately. In scene mode 1 any key-frame request may
// reach the observer; in other modes a datagram that holds a PLI does not, even if a FIR came with
// it. The module is told in every case that gets past the flag test.
void RTCPReceiver::TriggerIntraFrameRequest(const RTCPPacketInformation &info)
{
  const uint32_t flags = info.rtcpPacketTypeFlags;
  if ((flags & (kRtcpPli | kRtcpFir | kRtcpFirH261)) == 0) {
    return;
  }
  LVX_TRACE(kTraceWarning, _id,
            "IDR_REQUEST:Receive Fir or FirH261 packet, rtcpPacketTypeFlags:0x%x", flags);
  // Its own scope, so that the receiver lock is free again before the feedback lock is taken and
  // the observer called.
  if (flags & (kRtcpFir | kRtcpFirH261)) {
    CriticalSectionScoped lock(_criticalSectionRTCPReceiver);
    _rcvFirRequestCount++;
  }
  // In scene mode 1 a PLI also reaches the IDR observer.
  bool notify = SceneMode() == 1;
  if (!notify && (flags & kRtcpPli) == 0) {
    LVX_TRACE(kTraceInfo, _id, "IDR_REQUEST:Receive Fir or FirH261 packet");
    notify = true;
  }
  if (notify && _isReceivingRtcp) {
    CriticalSectionScoped lock(_criticalSectionFeedbacks);
    bool armed = true;
    // The pointer is tested first so that the token is not spent while no observer is registered.
    // The exchange lets one caller win when two threads arrive together: the first turns true into
    // false, the second finds false and stays silent.
    if (_idrReqReceive != nullptr && _idrNotifyArmed.compare_exchange_strong(armed, false)) {
      _idrReqReceive->IDRRequestRec();
    }
  }
  if (flags & kRtcpPli) {
    LVX_TRACE(kTraceDebug, _id, "SIG [RTCP] Incoming PLI to id:%d", _id);
  } else {
    LVX_TRACE(kTraceDebug, _id, "SIG [RTCP] Incoming FIR to id:%d", _id);
  }
  // Both lock scopes have closed by now, so the module is free to call back into the receiver. One
  // call is made per datagram, however many requests it held.
  _rtpRtcp.OnReceivedIntraFrameRequest(255);
}

// The lock spans the null test and all the calls, so the pointer that was tested is the one used
// throughout.
void RTCPReceiver::TriggerFeedbackObserver(const RTCPPacketInformation &info)
{
  CriticalSectionScoped lock(_criticalSectionFeedbacks);
  if (_cbRtcpFeedback == nullptr) {
    return;
  }
  // Anything without an SR takes the second branch, including a datagram that carried feedback but
  // no RR.
  if (info.rtcpPacketTypeFlags & kRtcpSr) {
    _cbRtcpFeedback->OnSendReportReceived(_id, info.remoteSSRC);
  } else {
    _cbRtcpFeedback->OnReceiveReportReceived(_id, info.remoteSSRC);
  }
  if ((info.rtcpPacketTypeFlags & kRtcpXrVoipMetric) && info.VoIPMetric != nullptr) {
    char block[28];
    VoIPMetricBlock(*info.VoIPMetric, block);
    // The observer gets the metrics twice, as the parsed structure and as raw octets. The octets
    // live on this stack frame, so an observer that wants them later has to copy them.
    _cbRtcpFeedback->OnXRVoIPMetricReceived(_id, info.VoIPMetric, block);
  }
  if (info.rtcpPacketTypeFlags & kRtcpApp) {
    _cbRtcpFeedback->OnApplicationDataReceived(_id, info.applicationSubType, info.applicationName,
                                               info.applicationLength, info.applicationData);
  }
}

}  // namespace lvx_engine
