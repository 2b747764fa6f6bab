// Report intake of the bandwidth manager: receiver reports with their
// sequence check and weighted loss, the RTT sample, and the engine's extended
// reports with the send and remote received rates.
#include <algorithm>

#include "bandwidth_management.h"
#include "clock.h"
#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// A receiver report may move the sequence on by at most this much.
const uint32_t kMaxSeqStep = 0x7FFF;
// Too few packets or too close to the previous report: keep summing.
const uint32_t kMinWeightedPackets = 10;
const int64_t kMinRRIntervalMs = 300;
// Start average of the remote received rate: reports below this are not trusted.
const uint32_t kMinStartReceiveBitRate = 64000;
const uint32_t kStartReports = 3;
// The remote received rate may fall by this much per report, not below the floor.
const uint32_t kMaxReceiveDrop = 20000;
const uint32_t kReceiveDropFloor = 100000;

// Weighs the old value 8/10 and the new one 1/5: 100000 and 200000 give 80000 + 40000 = 120000.
// The 64-bit product keeps 8 * oldValue from wrapping, and both divisions round down, so a
// constant input can settle a few units below itself.
uint32_t Smooth(uint32_t oldValue, uint32_t newValue)
{
  return static_cast<uint32_t>(8ull * oldValue / 10 + newValue / 5);
}

}  // namespace

// Runs the sequence and loss step first and hands its non-zero code straight back. A report that
// was out of sequence (-1) or merely summed (-2) therefore changes neither the send rate nor the
// extended figures, and is not counted in _rrReportTimes.
int32_t BandwidthManagement::UpdatePacketLoss(uint32_t maxSeq, uint32_t cumulativeLost,
                                              uint8_t fractionLost, uint16_t rttMs,
                                              uint16_t /*avgRttMs*/, uint16_t singleDelayMs,
                                              uint32_t sendBitRate, uint32_t jitter,
                                              const STRU_ExtendRRBlockInfo &extendBlock,
                                              int32_t ssrcChanged)
{
  // Held across both helpers below, which take no lock themselves.
  CriticalSectionScoped lock(_critSect);
  const int64_t nowMs = Clock::Get().RealTimeMs();
  LVX_TRACE(kTraceInfo, _id, "#BWE# extend RTCP RR report %d!cumuLost %d", extendBlock.bExtendRR,
            cumulativeLost);
  const int32_t ret = UpdateRTCPRRInfo(maxSeq, cumulativeLost, fractionLost, rttMs, singleDelayMs,
                                       jitter, ssrcChanged, nowMs);
  if (ret != 0) {
    LVX_TRACE(kTraceWarning, _id, "#BWE# enter!update RR wrong! ret %d", ret);
    return ret;
  }
  // uiResiPktLoss packs two values: the low byte is the residual packet loss and the upper 16 bits
  // are the longest loss run, so 0x00050003 means loss 3 and run 5. The two zeros leave the
  // 2-frame and 3-frame maxima as they are.
  if (extendBlock.bExtendRR != 0) {
    UpdateRTCPRRExtendBlockInfo(sendBitRate, static_cast<uint8_t>(extendBlock.uiResiPktLoss),
                                static_cast<uint16_t>(extendBlock.uiResiPktLoss >> 16), 0, 0,
                                static_cast<uint8_t>(extendBlock.uiResiFrmLoss),
                                extendBlock.uiRecvBitrateBps);
  } else if (_extendRRReceived == 0) {
    // Plain reports supply the send rate just until an extended one has been seen; after that they
    // leave it alone.
    _sendBitRate = sendBitRate;
    UpdateAvgSentBitRate(sendBitRate);
  }
  ++_rrReportTimes;
  return 0;
}

// Expects _critSect to be held. Returns 0 when a new loss rate and RTT sample were stored, -1 when
// the sequence check failed, and -2 when the report was added to the sums but the average is not
// due yet.
int32_t BandwidthManagement::UpdateRTCPRRInfo(uint32_t maxSeq, uint32_t cumulativeLost,
                                              uint8_t fractionLost, uint16_t rttMs,
                                              uint16_t singleDelayMs, uint32_t jitter,
                                              int32_t ssrcChanged, int64_t nowMs)
{
  const uint32_t last = _LastMaxRTCPSeq;
  // The sequence must move forward by 1 to kMaxSeqStep, so a repeated number fails too. With last
  // at 1000, 1001 to 33767 pass. The sum is 64-bit because last + kMaxSeqStep could wrap near the
  // top of the 32-bit range.
  if (!(last < maxSeq &&
        static_cast<uint64_t>(maxSeq) <= static_cast<uint64_t>(last) + kMaxSeqStep)) {
    LVX_TRACE(kTraceInfo, _id, "#BWE# enter!RTCP seq number is wrong!!nowSeq %u lastSeq %u", maxSeq,
              last);
    // Takes the low number as the new base, though this report still ends in -1. With last at
    // 65530 and maxSeq at 5, the base becomes 5, and a following 25 counts as 20 packets.
    if (last >= 0x8000 && maxSeq <= 0x7FFE) {
      _LastMaxRTCPSeq = maxSeq;  // the 16-bit sequence wrapped
    }
    // A new stream numbers its packets independently, so its number becomes the base whichever way
    // it jumped.
    if (ssrcChanged != 0) {
      LVX_TRACE(kTraceWarning, _id, "SSRC changed! set _LastMaxRTCPSeq from %u to %u(new)",
                _LastMaxRTCPSeq, maxSeq);
      _LastMaxRTCPSeq = maxSeq;
    }
    _lastCumulativeLost = cumulativeLost;
    return -1;
  }
  _LastMaxRTCPSeq = maxSeq;
  _lastCumulativeLost = cumulativeLost;
  const uint32_t packets = maxSeq - last;

  uint8_t rate = 255;
  // The first 255 is averaged like other values. A second one directly after it skips the sums and
  // both limits, and reports 255 at once.
  if (!(fractionLost == 255 && _lastLossWas255 != 0)) {
    _lastLossWas255 = fractionLost == 255 ? 1 : 0;
    // Weights each fraction by the packets it covers: 20 packets at 10 and 30 at 60 give (200 +
    // 1800) / 50 = 40, where a plain mean would give 35.
    _weightedLossSum += packets * fractionLost;
    _weightedPacketSum += packets;
    if (_weightedPacketSum < kMinWeightedPackets || nowMs <= _lastRRTime + kMinRRIntervalMs) {
      LVX_TRACE(kTraceInfo, _id,
                "#BWE# enter!received packet %d limit %d and time internal %d limit %d",
                _weightedPacketSum, kMinWeightedPackets, static_cast<int>(nowMs - _lastRRTime),
                static_cast<int>(kMinRRIntervalMs));
      // Moves even when the report is just summed, so the 300 ms are counted between neighbouring
      // in-sequence reports, not from the last finished average.
      _lastRRTime = nowMs;
      return -2;
    }
    // A weighted mean of 8-bit values stays within 0 to 255, so the cast loses nothing but the
    // fraction.
    rate = static_cast<uint8_t>(_weightedLossSum / _weightedPacketSum);
    _weightedLossSum = 0;
    _weightedPacketSum = 0;
  }
  _rrFractionLost = rate;
  _maxRrFractionLost = std::max(_maxRrFractionLost, rate);

  // RTT less the peer's hold time, corrected by half the jitter towards the
  // smoothed value.
  const uint16_t d = rttMs > singleDelayMs ? static_cast<uint16_t>(rttMs - singleDelayMs) : 1;
  const uint16_t halfJitter = static_cast<uint16_t>(jitter / 180);
  const uint16_t a = _avgRtt;
  const uint32_t twiceAvg = 2u * a;
  uint32_t sample;
  // Moves d towards the average a. With a = 100 and halfJitter = 10, d = 80 gives 90 and d = 130
  // gives max(70, 120) = 120. In the upper case, 2a - d limits how far a large jitter can pull the
  // sample down: halfJitter = 100 gives 70, not 30.
  if (d < a) {
    sample = d + std::min<uint32_t>(halfJitter, twiceAvg);
  } else {
    sample =
        std::max<uint32_t>(d < twiceAvg ? twiceAvg - d : 0, d >= halfJitter ? d - halfJitter : 0);
  }
  _rttSample = static_cast<uint16_t>(sample);
  _lastRRTime = nowMs;
  _avgRtt = static_cast<uint16_t>(_rttSample / 5 + 4u * a / 5);
  // The three histories are pushed together, so these entries line up at the same index.
  _rrTimeHistory.Push(nowMs);
  _rttSampleHistory.Push(_rttSample);
  _avgRttHistory.Push(_avgRtt);
  return 0;
}

// Locking entry for extended figures that arrive without a receiver report. The shared helper
// cannot lock for itself, as UpdatePacketLoss calls it with the lock already held.
int32_t BandwidthManagement::UpdateAPPEtendRRAndSendBitrate(
    uint32_t sendBitRate, uint8_t resiPacketLoss, uint16_t maxContinueLoss, uint16_t lostIn2Frm,
    uint16_t lostIn3Frm, uint8_t resiFrameLoss, uint32_t remoteReceiveBitRate)
{
  CriticalSectionScoped lock(_critSect);
  UpdateRTCPRRExtendBlockInfo(sendBitRate, resiPacketLoss, maxContinueLoss, lostIn2Frm, lostIn3Frm,
                              resiFrameLoss, remoteReceiveBitRate);
  return 0;
}

void BandwidthManagement::UpdateRTCPRRExtendBlockInfo(uint32_t sendBitRate, uint8_t resiPacketLoss,
                                                      uint16_t maxContinueLoss, uint16_t lostIn2Frm,
                                                      uint16_t lostIn3Frm, uint8_t resiFrameLoss,
                                                      uint32_t remoteReceiveBitRate)
{
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# update RTCP_RR extend info remote recvkps %u local sendkbps %u resiPLoss %u "
            "resiFLoss %u maxLossNum %u lostIn2fm %d lostIn3fm %d",
            remoteReceiveBitRate / 1000, sendBitRate / 1000, resiPacketLoss, resiFrameLoss,
            maxContinueLoss, lostIn2Frm, lostIn3Frm);
  _extendRRReceived = 1;
  // The send side is recorded before the start check below, so a remote rate that is too low does
  // not hold it back.
  _sendBitRate = sendBitRate;
  UpdateAvgSentBitRate(sendBitRate);
  _sendBitRateHistory.Push(_sendBitRate);
  _avgSentBitRateHistory.Push(_avgSentBitRate);

  _remoteReceiveBitRate = remoteReceiveBitRate;
  _sumResiPacketLoss = static_cast<uint16_t>(_sumResiPacketLoss + resiPacketLoss);
  _sumResiFrameLoss = static_cast<uint16_t>(_sumResiFrameLoss + resiFrameLoss);
  _maxContinueLossNum = std::max(_maxContinueLossNum, maxContinueLoss);
  _maxLostNumIn2Frm = std::max(_maxLostNumIn2Frm, lostIn2Frm);
  _maxLostNumIn3Frm = std::max(_maxLostNumIn3Frm, lostIn3Frm);

  // Until three reports have been accepted, a low one is neither averaged, pushed nor counted.
  // Once the start is over, low rates pass and are limited by the drop rule instead.
  if (_recvReportCount < kStartReports && remoteReceiveBitRate < kMinStartReceiveBitRate) {
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# update received bitrate!times %d receivedBps %u final initAverage %u",
              _recvReportCount, remoteReceiveBitRate, _remoteAvgRevBitRate);
    return;
  }
  UpdateRemoteReceiveBitRate(remoteReceiveBitRate);
  // Must follow the update above, which may replace _remoteReceiveBitRate with the limited value;
  // the history then stores that one.
  _remoteReceiveBitRateHistory.Push(_remoteReceiveBitRate);
  ++_extendRRInfoTimes;
}

void BandwidthManagement::UpdateAvgSentBitRate(uint32_t sendBitRate)
{
  // Zero means no average yet. Taking the first rate whole avoids a start at a fifth of it.
  _avgSentBitRate = _avgSentBitRate == 0 ? sendBitRate : Smooth(_avgSentBitRate, sendBitRate);
}

void BandwidthManagement::UpdateRemoteReceiveBitRate(uint32_t remoteReceiveBitRate)
{
  // During the start the average is the latest report, then the mean at the third: 300000, 330000
  // and 420000 leave 300000, 330000 and 350000.
  if (_recvReportCount < kStartReports) {
    _recvReportSum += remoteReceiveBitRate;
    ++_recvReportCount;
    if (_recvReportCount == kStartReports) {
      _remoteAvgRevBitRate = _recvReportSum / kStartReports;
      LVX_TRACE(kTraceInfo, _id,
                "#BWE# update received bitrate!times %d receivedBps %u final initAverage %u",
                _recvReportCount, remoteReceiveBitRate, _remoteAvgRevBitRate);
    } else {
      _remoteAvgRevBitRate = remoteReceiveBitRate;
    }
    LVX_TRACE(kTraceInfo, _id, "#BWE# update received bitrate!times %d receivedBps %u",
              _recvReportCount, remoteReceiveBitRate);
    return;
  }
  uint32_t r = remoteReceiveBitRate;
  // Limits a sudden fall: with an average of 500000, a report of 100000 counts as 480000 and the
  // new average is 96000 + 400000 = 496000. The first test keeps the unsigned subtraction from
  // wrapping.
  if (_remoteAvgRevBitRate > kMaxReceiveDrop && r < _remoteAvgRevBitRate - kMaxReceiveDrop) {
    r = std::max(_remoteAvgRevBitRate - kMaxReceiveDrop, kReceiveDropFloor);
    _remoteReceiveBitRate = r;
  }
  _remoteAvgRevBitRate = static_cast<uint32_t>(2ull * r / 10 + 8ull * _remoteAvgRevBitRate / 10);
  LVX_TRACE(kTraceInfo, _id,
            "remoteReceiveBitRate %u _remoteReceiveBitRate %u "
            "_remoteAvgRevBitRate %u",
            remoteReceiveBitRate, _remoteReceiveBitRate, _remoteAvgRevBitRate);
}

}  // namespace lvx_engine
