// Send counters, packet rates and the statistics records of the RTP sender.
#include "clock.h"
#include "critical_section_scoped.h"
#include "rtp_sender.h"
#include "rtp_sender_video.h"
#include "trace.h"

namespace lvx_engine {

namespace {
// Shortest interval over which a packet rate is computed.
const int64_t kPacketRateIntervalMs = 1000;

uint32_t RatePercent(uint8_t rate)
{
  // Maps 0..255 to 0..100, rounding down: 255 gives 100, 128 gives 50 and 51 gives 20.
  return static_cast<uint32_t>(rate) * 100 / 255;
}
}  // namespace

void RTPSender::ProcessBitrate()
{
  CriticalSectionScoped lock(_sendCritsect);
  Bitrate::Process();
}

// Rates are renewed only when more than a second has passed since the last update; calls in
// between just return the count. Each rate is scaled by the time really elapsed, so irregular
// calls do not distort it.
uint32_t RTPSender::ProcessPackets()
{
  CriticalSectionScoped lock(_sendCritsect);
  const int64_t now = Clock::Get().RealTimeMs();
  const int64_t elapsed = now - _lastPacketRateUpdateMs;
  if (elapsed > kPacketRateIntervalMs) {
    // The factor 1000ULL turns ms into seconds and widens the product to 64 bits. With 150 new
    // packets in 1500 ms the rate is 100 per second.
    const uint32_t current =
        static_cast<uint32_t>((_packetsSent - _packetsAtLastUpdate) * 1000ULL / elapsed);
    if (_packetRateUpdated == 0) {
      _packetRateUpdated = 1;
      // The first measurement seeds all three values, so that the minimum does not start from an
      // arbitrary 0.
      _packetRateMax = _packetRateMin = _packetRateAvg = current;
    } else {
      if (current > _packetRateMax) {
        _packetRateMax = current;
      }
      // A minimum of 0 counts as not yet set and is replaced by the next measured rate.
      if (current < _packetRateMin || _packetRateMin == 0) {
        _packetRateMin = current;
      }
      const int64_t sinceFirst = now - _firstPacketTimeMs;
      // The average runs over the whole time since the first packet, not over the measured
      // intervals; the current rate stands in when no time has passed.
      _packetRateAvg =
          sinceFirst > 0 ? static_cast<uint32_t>(_packetsSent * 1000ULL / sinceFirst) : current;
    }
    _packetRateCurrent = current;
    // Both marks move together, as the next rate divides the packets by the time since this same
    // moment.
    _packetsAtLastUpdate = _packetsSent;
    _lastPacketRateUpdateMs = now;
  }
  return _packetsSent;
}

// Returns the values of the last update by ProcessPackets and computes nothing itself.
uint32_t RTPSender::Packets(int32_t type) const
{
  CriticalSectionScoped lock(_sendCritsect);
  switch (type) {
    case kVieStatusCurrent:
      return _packetRateCurrent;
    case kVieStatusAverage:
      return _packetRateAvg;
    case kVieStatusMin:
      return _packetRateMin;
    case kVieStatusMax:
      return _packetRateMax;
    default:
      return 0;
  }
}

uint32_t RTPSender::SendPacketsNum() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _packetsSent;
}

uint32_t RTPSender::Bytes() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _payloadBytesSent;
}

void RTPSender::ResetDataCounters()
{
  CriticalSectionScoped lock(_sendCritsect);
  _packetsSent = 0;
  _payloadBytesSent = 0;
  // Must be cleared along with _packetsSent: the difference in ProcessPackets is unsigned, and 10
  // packets minus an old mark of 5000 would wrap to a huge rate.
  _packetsAtLastUpdate = 0;
}

// The packetiser is asked first, without the send lock, which is then held just for copying the
// counters. Those come from a single moment, while the packetiser values may be slightly older.
int32_t RTPSender::GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *stats)
{
  if (stats == nullptr) {
    LVX_TRACE(kTraceError, _id, "stats == NULL");
    return -1;
  }
  uint8_t keyRate = 0, deltaRate = 0, nrdRate = 0;
  _video->GetFECCodeRate(kVieStatusCurrent, keyRate, deltaRate, nrdRate);
  // The rates are kept on a scale up to 255 and reported as whole percent.
  stats->fKeyRedundanceRate = RatePercent(keyRate);
  stats->fRefRedundanceRate = RatePercent(deltaRate);
  stats->fNoRefRedundanceRate = RatePercent(nrdRate);
  _video->GetChannelEncodeDelay(stats->uiMaxChannelEncodeDelay, stats->uiMinChannelEncodeDelay,
                                stats->uiMeanChannelEncodeDelay,
                                stats->uiCurrentChannelEncodeDelay);
  CriticalSectionScoped lock(_sendCritsect);
  stats->uiFirstSendSeq = _startSequenceNumber;
  // The 64-bit count includes resends and is not cleared by ResetDataCounters, so it can differ
  // from SendPacketsNum().
  stats->uiPacketsSent = _packetsSent64;
  stats->uiBytesSent = _frameBytesSent;
  stats->uiSendFrameCounts = _framesSent;
  return 0;
}

int32_t RTPSender::GetSenderSessionInfo(uint32_t senderTimeInterval, uint16_t &usTxBrTotal,
                                        uint8_t &ucTxMaxFecRate, uint8_t &ucTxMaxFecNum,
                                        uint16_t &usAckARQCnt)
{
  uint64_t totalBytes = 0;
  uint16_t arqCount = 0;
  {
    // Copy both values under one lock, then calculate, trace and call the packetiser without it.
    CriticalSectionScoped lock(_sendCritsect);
    totalBytes = _usTRxBrTotal;
    arqCount = _arqCount;
  }
  // Guards the division below; no output argument has been written at this point.
  if (senderTimeInterval == 0) {
    LVX_TRACE(kTraceError, _id,
              "senderTimeInterval == 0, could not get the session info, _usTRxBrTotal %f",
              static_cast<double>(totalBytes));
    return -1;
  }
  // Bytes become bits per unit of the interval, which is kbit/s when the interval is in ms:
  // 250,000 bytes over 2000 ms give 1000.
  usTxBrTotal = static_cast<uint16_t>(totalBytes * 8 / senderTimeInterval);
  _video->GetFECCodeMaxRateAndNum(ucTxMaxFecRate, ucTxMaxFecNum);
  usAckARQCnt = arqCount;
  LVX_TRACE(kTraceInfo, _id, "usTxBrTotal:%d ucTxMaxFecRate:%d ucTxMaxFecNum:%d usAckARQCnt:%d",
            usTxBrTotal, ucTxMaxFecRate, ucTxMaxFecNum, usAckARQCnt);
  return 0;
}

int32_t RTPSender::SetSenderSessionStarting(int32_t isStarting)
{
  CriticalSectionScoped lock(_sendCritsect);
  // The bitrate base class keeps its own session state, so it is told under the same lock that
  // changes the flag here.
  SetBitRateSessionStarting(static_cast<uint32_t>(isStarting));
  _senderSessionStarting = isStarting;
  LVX_TRACE(kTraceInfo, _id, "isStarting %d", isStarting);
  return 0;
}

int32_t RTPSender::SetFECChoiceCause(uint8_t loss, uint8_t contiNum)
{
  LVX_TRACE(kTraceInfo, _id, "SetFECChoiceCause: loss %d contiNum %d", loss, contiNum);
  CriticalSectionScoped lock(_sendCritsect);
  // Both values change under one lock, so GetFECChoiceCause cannot return the loss of one choice
  // with the contiNum of another.
  _fecChoiceLoss = loss;
  _fecChoiceContiNum = contiNum;
  return 0;
}

int32_t RTPSender::GetFECChoiceCause(uint8_t &loss, uint8_t &contiNum) const
{
  CriticalSectionScoped lock(_sendCritsect);
  loss = _fecChoiceLoss;
  contiNum = _fecChoiceContiNum;
  return 0;
}

// Only stores the values for the getters below; nothing is applied to the packetiser here.
int32_t RTPSender::SetTargetMediaNum(uint8_t mediaNum, uint8_t mediaNumNRD, uint8_t mediaNumKeyFrm)
{
  CriticalSectionScoped lock(_sendCritsect);
  _targetMediaNum = mediaNum;
  _targetMediaNumNRD = mediaNumNRD;
  _targetMediaNumKeyFrm = mediaNumKeyFrm;
  return 0;
}

int32_t RTPSender::SetTargetMultiFrameNum(uint8_t multiFrameNum)
{
  CriticalSectionScoped lock(_sendCritsect);
  _targetMultiFrameNum = multiFrameNum;
  return 0;
}

uint8_t RTPSender::GetTargetMediaNum() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _targetMediaNum;
}

uint8_t RTPSender::GetTargetMediaNumNRD() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _targetMediaNumNRD;
}

uint8_t RTPSender::GetTargetMediaNumKeyFrm() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _targetMediaNumKeyFrm;
}

uint8_t RTPSender::GetTargetMultiframeNum() const
{
  CriticalSectionScoped lock(_sendCritsect);
  return _targetMultiFrameNum;
}

}  // namespace lvx_engine
