// One estimation cycle of the bandwidth manager: the interval's loss, the
// loss histories, the order of the rules, the speed check and the limits.
#include <algorithm>

#include "bandwidth_management.h"
#include "clock.h"
#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// A cycle asked for sooner than this after the last one returns -2 with the current estimate.
const int64_t kMinCycleIntervalMs = 500;
// Tells a clock that restarted from a small value from a plain early call: a reading below this
// bound after one above it passes the interval check although the difference is negative.
const int64_t kMaxInt32 = 2147483647;
// Too few packets for a loss rate: wait one cycle, once.
const uint32_t kMinExpectedPackets = 50;
// With fewer expected packets the loss stays 0, since one lost packet out of five would already
// read as 20 percent.
const uint32_t kMinLossPackets = 10;
// Length of the window over which the lowest long loss is collected before it becomes
// _minLossRate.
const int64_t kLossWindowMs = 10000;
// Losses above this are recorded at the cap, the filter pulled towards 76.
const uint8_t kMaxRecordedLoss = 128;
// A heavy loss moves the filter halfway from its last entry to this value instead of feeding the
// raw rate in.
const uint32_t kHeavyLossPull = 76;
const int kLongLossEntries = 5;
// Applied before quick upward estimation, so that rule may still go beyond it.
const uint32_t kMaxRisePerCycle = 30000;
// These two bound the new step plus the drift over the last five history entries, not the step
// alone.
const int64_t kMaxFastRise = 80000;
const int64_t kMaxFastFall = -200000;

// Rounds to the nearest whole value: a sum of 7 over 2 reports gives 4. With no reports it returns
// 0 instead of dividing by zero.
uint8_t Average(uint32_t sum, uint16_t count)
{
  return count == 0 ? 0 : static_cast<uint8_t>(static_cast<double>(sum) / count + 0.5);
}

}  // namespace

// Holds the lock for the whole cycle. With management disabled (-1) or a call that comes too early
// (-2), newBitRate is the current estimate and no state changes.
int32_t BandwidthManagement::ProcessBWEstimate(uint32_t &newBitRate, uint8_t &lossRate,
                                               uint16_t &rtt, uint8_t &avgResiPacketLoss,
                                               uint16_t &maxContinueLoss, uint16_t &lostIn2Frm,
                                               uint16_t &lostIn3Frm, uint8_t &avgResiFrameLoss)
{
  CriticalSectionScoped lock(_critSect);
  const int64_t nowMs = Clock::Get().RealTimeMs();
  if (_enableBandwidthManage == 0) {
    newBitRate = _bitRate;
    LVX_TRACE(kTraceInfo, _id, "#BWE# enter! close bandwidth estimate!");
    return -1;
  }
  // After a clock restart the difference would be negative and look like a call that comes too
  // early until the clock caught up, so this case is let through with a warning.
  if (nowMs < kMaxInt32 && _lastProcessTime > kMaxInt32) {
    LVX_TRACE(kTraceWarning, _id, "#BWE# time exceed range!new %lld old %lld",
              static_cast<long long>(nowMs), static_cast<long long>(_lastProcessTime));
  } else if (nowMs - _lastProcessTime < kMinCycleIntervalMs) {
    newBitRate = _bitRate;
    LVX_TRACE(kTraceWarning, _id,
              "#BWE# update bandwidth too frequently!last time %lld now %lld diff %d",
              static_cast<long long>(_lastProcessTime), static_cast<long long>(nowMs),
              static_cast<int>(nowMs - _lastProcessTime));
    return -2;
  }

  uint32_t expected = _LastMaxRTCPSeq - _lastMaxSeqProcessed;
  // Undoes the 16-bit sequence wrap: from 65500 to 100 the difference is -65400, and adding 65536
  // gives 136 expected packets.
  if (_LastMaxRTCPSeq < 0x7FFF && _lastMaxSeqProcessed > 0x7FFF) {
    expected += 0x10000;
  }
  // A cumulative count that went backwards counts as no loss; the plain unsigned difference would
  // be huge.
  const uint32_t lost = _lastCumulativeLost > _cumulativeLostProcessed
                            ? _lastCumulativeLost - _cumulativeLostProcessed
                            : 0;
  // Neither the processed counters nor _lastProcessTime move on a deferral, so the next cycle
  // covers these packets too. An interval with nothing expected is not deferred.
  if (expected >= 1 && expected < kMinExpectedPackets && _deferredOnce == 0) {
    _deferredOnce = 1;
    LVX_TRACE(kTraceWarning, _id,
              "#BWE# don't process packetLoss %d receivedPacketNum %d lostPacketNum %d "
              "_lastRecordTime:%d",
              _rrFractionLost, expected, lost, static_cast<int>(_lastProcessTime));
    return 0;
  }

  uint8_t loss = 0;
  if (expected >= kMinLossPackets && lost != 0) {
    // Without an earlier processed sequence number the difference has no real starting point, so
    // the reported fraction is used instead.
    if (_lastMaxSeqProcessed == 0) {
      loss = _rrFractionLost;
    } else {
      // A peer can report more lost packets than were expected: that is all
      // lost, not a rate that wrapped past 255.
      const double rate = static_cast<float>(lost) * 255.0f / static_cast<float>(expected) + 0.5;
      loss = rate >= 255.0 ? 255 : static_cast<uint8_t>(rate);
    }
  }
  _totalLost += lost;
  _totalExpected += expected;
  // The result is truncated: an average of 10 with a loss of 20 becomes 12, but with a loss of 14
  // it is 10.8 and stays at 10.
  _avgLoss = static_cast<uint8_t>(0.8 * _avgLoss + 0.2 * loss);
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# chang lossrate to %d average %d maxSeq from %u to %u cumulative loss from %u "
            "to %u",
            loss, _avgLoss, _lastMaxSeqProcessed, _LastMaxRTCPSeq, _cumulativeLostProcessed,
            _lastCumulativeLost);
  _deferredOnce = 0;
  // Must run before _lastMaxSeqProcessed moves on, because it tests that field for 0 to recognise
  // the first processed interval, and after _avgLoss is updated, because it stores that value.
  RecordRtcpPacketLoss(loss, nowMs);
  _lastMaxSeqProcessed = _LastMaxRTCPSeq;
  _cumulativeLostProcessed = _lastCumulativeLost;

  // A loss above the cap has just been stored as 128, so the caller gets the entry before it
  // instead of the spike.
  lossRate = loss <= kMaxRecordedLoss ? loss : _last60PacketLoss[1];
  _maxRrFractionLost = 0;
  rtt = _avgRtt;
  // Read the interval sums and maxima here: ShapeSimple clears them.
  avgResiPacketLoss = Average(_sumResiPacketLoss, _extendRRInfoTimes);
  avgResiFrameLoss = Average(_sumResiFrameLoss, _extendRRInfoTimes);
  maxContinueLoss = _maxContinueLossNum;
  lostIn2Frm = _maxLostNumIn2Frm;
  lostIn3Frm = _maxLostNumIn3Frm;

  uint32_t rate = ShapeSimple(nowMs);
  const uint32_t shaped = rate;
  // Compares against the history before this cycle's rate is pushed. It either lets the rate stand
  // or puts the old estimate back.
  checkNewBitrate(rate, nowMs);
  if (rate != shaped) {
    LVX_TRACE(kTraceInfo, _id, "#BWE# change bitrate from %d to %d caused by check bitrate", shaped,
              rate);
  }
  const uint32_t checked = rate;
  // The minimum is applied last, so it wins if the two limits ever cross.
  rate = std::max(std::min(rate, _maxBitRateConfigured), _minBitRateConfigured);
  if (rate != checked) {
    LVX_TRACE(kTraceInfo, _id, "#BWE# change bitrate from %d to %d caused by border limit", checked,
              rate);
  }
  newBitRate = rate;
  // Has to come before _bitRate is overwritten, since the change and its trend are measured from
  // the old value.
  UpdateBWEHistoryInfo(nowMs, rate);
  LVX_TRACE(kTraceInfo, _id, "#BWE# final bandwidth result old %u new %u", _bitRate, rate);
  _lastProcessTime = nowMs;
  _bitRate = rate;
  return 0;
}

// Mean of the newest count entries, rounded down. The count must be at least 1 and within the
// history's size.
uint8_t BandwidthManagement::MeanFilteredLoss(int count) const
{
  uint32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += _last60FilteredPacketLoss[i];
  }
  return static_cast<uint8_t>(sum / count);
}

uint8_t BandwidthManagement::LongLoss() const
{
  return MeanFilteredLoss(kLongLossEntries);
}

void BandwidthManagement::RecordRtcpPacketLoss(uint8_t lossRate, int64_t nowMs)
{
  // Taken before the push, so it covers the cycles before this one.
  const uint8_t longLoss = LongLoss();
  if (_lastMaxSeqProcessed != 0 && longLoss < _leastLossRate) {
    _leastLossRate = longLoss;
  }
  // When the window closes, its lowest long loss becomes _minLossRate. The restart value 255 means
  // that nothing was measured yet; ChooseQuietAction tests for it.
  if (nowMs - _leastLossWindowStart > kLossWindowMs) {
    LVX_TRACE(kTraceInfo, _id, "#BWE# change minLossrate from %d to %d", _minLossRate,
              _leastLossRate);
    _minLossRate = _leastLossRate;
    _leastLossRate = 255;
    _leastLossWindowStart = nowMs;
  }
  if (lossRate <= kMaxRecordedLoss) {
    _last60PacketLoss.Push(lossRate);
    _last60FilteredPacketLoss.Push(_avgLoss);
  } else {
    // Replaces the average the caller just computed. With a last entry of 20 the result is (20 +
    // 76) / 2 = 48; further heavy losses give 62, then 69, and settle at 75.
    _avgLoss = static_cast<uint8_t>((_last60FilteredPacketLoss[0] + kHeavyLossPull) / 2);
    _last60PacketLoss.Push(kMaxRecordedLoss);
    _last60FilteredPacketLoss.Push(_avgLoss);
  }
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# update packet loss to %u average to %u longloss %d minLoss %d "
            "_last60PacketLoss %d _last60FilteredPacketLoss %d, _constantPacketLoss %d",
            lossRate, _avgLoss, longLoss, _minLossRate, _last60PacketLoss[0],
            _last60FilteredPacketLoss[0], _constantPacketLoss);
}

// Runs the rules in a fixed order: loss and RTT, the ceiling outside 3G, jitter, the rise cap,
// then quick upward estimation. Each works on the rate the previous one left, while _bitRate still
// holds the last estimate for all of them.
uint32_t BandwidthManagement::ShapeSimple(int64_t nowMs)
{
  uint32_t rate = UpdateBitrateByRTCPLossAndRtt(nowMs);
  ClearIntervalStatistics();
  if (rate != _bitRate) {
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# change bitrate from %d to %d caused by old bandwidth estimate method!!",
              _bitRate, rate);
  }
  if (_is3GNet == 0) {
    const uint32_t before = rate;
    UpdateBwCeiling(rate);
    if (rate != before) {
      LVX_TRACE(kTraceInfo, _id, "#BWE# change bitrate from %d to %d caused by ceiling %d!!",
                before, rate, _ceilingBitRate);
    }
  }
  const uint32_t afterCeiling = rate;
  uint8_t endIndex = 0;
  // Clearing the flag here also keeps QuickUpward from running later in this same cycle.
  if (IsRapidDecrease(0, endIndex)) {
    _quickUpward = 0;
    LVX_TRACE(kTraceInfo, _id, "#BWE# stop quick upward estimate in %s net",
              _is3GNet != 0 ? "3G" : "WIFI");
  }
  // Can lower the rate but not raise it. The reports are cleared right after, so the next cycle
  // does not judge the same jitter again.
  UpdateBitrateByJitter(rate);
  ClearAppHistory();
  if (rate != afterCeiling) {
    LVX_TRACE(kTraceInfo, _id, "#BWE# change bitrate from %d to %d caused by normal jitter",
              afterCeiling, rate);
  }
  // The sum is formed in 64 bits so that a very high estimate cannot wrap to a small limit.
  rate = static_cast<uint32_t>(
      std::min<uint64_t>(rate, static_cast<uint64_t>(_bitRate) + kMaxRisePerCycle));
  if (_quickUpward != 0) {
    QuickUpward(rate, nowMs);
    if (rate != afterCeiling) {
      LVX_TRACE(kTraceInfo, _id, "#BWE# change bitrate from %d to %d caused by quick estimate",
                afterCeiling, rate);
    }
  }
  return rate;
}

// Sums and their report count must be cleared together, or the next averages would divide by the
// wrong number of reports.
void BandwidthManagement::ClearIntervalStatistics()
{
  _rrReportTimes = 0;
  _extendRRInfoTimes = 0;
  _sumResiPacketLoss = 0;
  _sumResiFrameLoss = 0;
  _maxContinueLossNum = 0;
  _maxLostNumIn2Frm = 0;
  _maxLostNumIn3Frm = 0;
}

// Call it while _bitRate is still the old estimate. The trend pushed here is what
// UpdateBitrateByJitter reads as the last direction.
void BandwidthManagement::UpdateBWEHistoryInfo(int64_t nowMs, uint32_t newBitRate)
{
  _bitRateHistory.Push(newBitRate);
  _changeHistory.Push(
      BweChangeRecord{nowMs, _bitRate, newBitRate,
                      static_cast<int32_t>(static_cast<int64_t>(newBitRate) - _bitRate)});
  _changeTrend.Push(newBitRate > _bitRate ? kTrendUp
                                          : (newBitRate < _bitRate ? kTrendDown : kTrendSame));
}

void BandwidthManagement::checkNewBitrate(uint32_t &bitRate, int64_t /*nowMs*/)
{
  // Example: an estimate of 500000, 440000 four entries earlier and a new rate of 530000 make
  // 30000 + 60000 = 90000, over the limit, so the rate goes back to 500000.
  int64_t change = static_cast<int64_t>(bitRate) - _bitRate +
                   (static_cast<int64_t>(_bitRateHistory[0]) - _bitRateHistory[4]);
  // Clipped to exactly the limit, which the strict comparison below accepts, so quick upward rises
  // are not refused for speed.
  if (_quickUpward != 0) {
    change = std::min(change, kMaxFastRise);
  }
  // While the sender does not use the present estimate a rise proves nothing, so it is refused;
  // cuts pass without the speed check. Three quiet increases in a row lift this rule.
  if (!IsSendBitrateFollowEstimate() && _cntIncrease < 3) {
    if (bitRate > _bitRate) {
      LVX_TRACE(kTraceInfo, _id,
                "#BWE# check newbitrate! enc bitrate limite~~new bitrate %u send %u", bitRate,
                _avgSentBitRate);
      bitRate = _bitRate;
    }
    return;
  }
  if (change > kMaxFastRise || change < kMaxFastFall) {
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# check newbitrate! change too fast limite~~new %u change %d latest five: %u "
              "%u %u %u %u",
              bitRate, static_cast<int>(change), _bitRateHistory[0], _bitRateHistory[1],
              _bitRateHistory[2], _bitRateHistory[3], _bitRateHistory[4]);
    bitRate = _bitRate;
  }
}

}  // namespace lvx_engine
