// The ceiling stage of the bandwidth manager (not on 3G): it learns from the
// receiver's rate where the path saturates, holds the estimate below a found
// limit for a while, lets it probe above the ceiling only slowly and reopens
// fast growth when the receiver keeps up. Also the run detectors over the
// direction of the last changes.
#include <algorithm>

#include "bandwidth_management.h"
#include "clock.h"
#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

namespace {

const uint32_t kNoCeiling = 6000000;
// Lower bound put on the learned ceiling at the end of each full pass of UpdateBwCeiling.
const uint32_t kMinCeiling = 150000;
const uint32_t kSmallHoldLimit = 350000;
const uint32_t kMaxHoldUnits = 3;
const int64_t kHoldUnitMs = 30000;
const uint8_t kRapidDecreaseWalk = 7;
const uint8_t kRapidIncreaseWalk = 15;
// 60 history entries less the walk of 15, so a walk from the last allowed start still ends inside
// the history.
const uint8_t kMaxRapidIncreaseStart = 45;

// Limits in bit/s for estimates under the row's bound: the gap between sent and received rate that
// counts as excess, the largest drop in one pass and the quick upward step.
struct StepRow {
  uint32_t below;
  uint32_t exceed;
  uint32_t maxDown;
  uint32_t quickUp;
};

// Bounds must ascend, because the lookup takes the first row whose bound lies above the rate.
const StepRow kStepRows[] = {
    {600000, 20000, 30000, 60000},
    {1200000, 50000, 60000, 90000},
    {0xFFFFFFFFu, 80000, 90000, 120000},
};

// Products with the loss coefficient can leave the 32-bit range when a peer
// reports an absurd rate; they saturate instead.
uint32_t ToRate(double value)
{
  return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

// Scores the counted trend from startIndex on and reports a run at 3 points. Entries that are
// neither counted nor breaking add nothing and do not end the walk; a breaking one drops the score
// to 0 and stops it. endIndex becomes the breaking entry, the entry after the one that completed
// the run, or the end of the walk.
bool BandwidthManagement::IsRapidRun(uint8_t startIndex, uint8_t length, int32_t counted,
                                     int32_t breaking, uint8_t &endIndex) const
{
  int sum = 0;
  size_t i = startIndex;
  const size_t stop = std::min<size_t>(startIndex + length, kHistorySize);
  endIndex = static_cast<uint8_t>(stop);
  for (; i < stop; ++i) {
    const int32_t trend = _changeTrend[i];
    if (trend == breaking) {
      sum = 0;
      endIndex = static_cast<uint8_t>(i);
      break;
    }
    if (trend == counted) {
      // A counted entry right after another gives 2 points, otherwise 1. Two neighbours make 1 + 2
      // = 3, and so do three single ones with unchanged cycles between them.
      sum += (i > startIndex && _changeTrend[i - 1] == counted) ? 2 : 1;
    }
    if (sum > 2) {
      endIndex = static_cast<uint8_t>(i + 1);
      break;
    }
  }
  return sum >= 3;
}

bool BandwidthManagement::IsRapidDecrease(uint8_t startIndex, uint8_t &endIndex)
{
  const bool rapid = IsRapidRun(startIndex, kRapidDecreaseWalk, kTrendDown, kTrendUp, endIndex);
  LVX_TRACE(kTraceInfo, _id, "#BWE# startindex %u endindex %u rapidDec %d", startIndex, endIndex,
            rapid);
  return rapid;
}

// Public, so it takes the lock itself; the calls from the ceiling stage enter it a second time. A
// start past the allowed range returns false with endIndex equal to startIndex.
bool BandwidthManagement::IsRapidIncrease(uint8_t startIndex, uint8_t &endIndex)
{
  CriticalSectionScoped lock(_critSect);
  if (startIndex > kMaxRapidIncreaseStart) {
    LVX_TRACE(kTraceError, _id, "#BWE# exceed range!index %u range %u max %u", startIndex,
              kRapidIncreaseWalk, kHistorySize);
    endIndex = startIndex;
    return false;
  }
  const bool rapid = IsRapidRun(startIndex, kRapidIncreaseWalk, kTrendUp, kTrendDown, endIndex);
  LVX_TRACE(kTraceInfo, _id, "#BWE# startindex %u endindex %u israpidIncrease %d", startIndex,
            endIndex, rapid);
  return rapid;
}

// Besides returning the excess step it sets the drop limit and the quick upward step, so it has to
// run before UpdateBwCeiling computes its floor.
uint32_t BandwidthManagement::changeBandwidthAdjustingStep(uint32_t bitRate)
{
  const StepRow *row = kStepRows;
  // The bound is exclusive: 600000 already takes the second row and its step of 50000.
  while (bitRate >= row->below) {
    ++row;
  }
  _MaxDownBitrate = row->maxDown;
  _QuickUpwardBandwidth = row->quickUp;
  LVX_TRACE(kTraceInfo, _id, "#RTP# ExceedBitrate %d _MaxDownBitrate %d _QuickUpwardBandwidth %d",
            row->exceed / 1000, _MaxDownBitrate / 1000, _QuickUpwardBandwidth / 1000);
  return row->exceed;
}

// A zero attempt rate makes the next climb above the ceiling start from the ceiling again. The
// counter for every other cycle is left as it is.
void BandwidthManagement::ClearExceedState()
{
  _attemptTimes = 0;
  _exceedCeilingFlag = 0;
  _attemptBitRate = 0;
}

// The last candidate and the hold length survive, so a later peak can still be matched and held
// for longer.
void BandwidthManagement::ClearStopUpward()
{
  _stopUpwardFlag = 0;
  _wifiBandwidthLimit = kNoCeiling;
  _stopUpwardStartTime = 0;
}

// Reshapes the proposed bitRate in place, while _bitRate still holds the current estimate for
// comparison. The order matters: a new peak sets the limit that the hold applies, the ceiling is
// tested on the held rate, and the floor comes last so that it overrides the earlier cuts.
void BandwidthManagement::UpdateBwCeiling(uint32_t &bitRate)
{
  CriticalSectionScoped lock(_critSect);
  const int64_t nowMs = Clock::Get().RealTimeMs();
  const uint32_t send = _avgSentBitRate;
  const uint32_t recv = _remoteAvgRevBitRate;
  // When the sender does not use what the estimate allows, the received rate says little about the
  // path. The running attempt and hold are dropped, but the learned ceiling stays.
  if (!IsSendBitrateFollowEstimate() && _cntIncrease < 3) {
    ClearExceedState();
    ClearStopUpward();
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# send bitrate do not follow!do not limit ceiling bitrate!now ceiling %u",
              _ceilingBitRate);
    return;
  }
  // Without a received rate the test further down would see every sent rate above 50000 as excess
  // and cut the estimate to 0.
  if (recv == 0) {
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# no feedback received bitrate!no need to limit ceiling bitrate");
    return;
  }
  // The background loss never reaches the receiver: expect that much less.
  float c = (256 - _constantPacketLoss) / 256.0f;
  // Losses of 8 to 128 out of 256 are compensated; anything smaller or larger counts as none. A
  // loss of 26 gives c = 0.898 and k = 1.113.
  if (c < 0.5f || c > 0.97f) {
    c = 1.0f;
  }
  const float k = 1.0f / c;
  const uint32_t exceedStep = changeBandwidthAdjustingStep(bitRate);
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# ExceedBitrate %u MaxDecreaseBitrate %u constant lossrate %u "
            "constantLossCoefficient %3.2f ceilingCoefficient %3.2f",
            exceedStep, _MaxDownBitrate, _constantPacketLoss, c, k);

  FindPeak(c, k, exceedStep, nowMs);
  HoldStopUpward(bitRate, nowMs);
  LimitAboveCeiling(bitRate, k);

  const float expectedRecv = k * recv;
  // The fixed margin of 50000 decides above an expected 100000, the factor 1.5 below it. With c =
  // 1, sending 460000 while 400000 arrives cuts the estimate to 360000.
  if (1.5f * expectedRecv < send || expectedRecv + 50000 < send) {
    const uint32_t cut = static_cast<uint32_t>(9ull * recv / 10);
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# send bitrate %u exceed recv bitrate %u ratio %d value %d change newbitrate "
              "to %u",
              send, recv, static_cast<int>(100.0f * send / expectedRecv),
              static_cast<int>(send - expectedRecv), cut);
    bitRate = cut;
  }
  _ceilingBitRate = std::max(_ceilingBitRate, kMinCeiling);
  // One pass lowers the estimate by at most _MaxDownBitrate: from 500000 with a limit of 30000, a
  // cut to 360000 ends at 470000. The test keeps the unsigned difference from wrapping at low
  // rates.
  const uint32_t floor = _bitRate > _MaxDownBitrate ? _bitRate - _MaxDownBitrate : 0;
  bitRate = std::max(bitRate, floor);
}

// Needs a rapid decrease from index 0 and a rapid increase beginning where that walk ended. The
// received rate, scaled up by the background loss, is then the candidate for the path's limit.
void BandwidthManagement::FindPeak(float c, float k, uint32_t exceedStep, int64_t nowMs)
{
  const uint32_t send = _avgSentBitRate;
  const uint32_t recv = _remoteAvgRevBitRate;
  uint8_t decreaseEnd = 0;
  uint8_t increaseEnd = 0;
  if (!IsRapidDecrease(0, decreaseEnd) || !IsRapidIncrease(decreaseEnd, increaseEnd)) {
    return;
  }
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# find change from 0 - %u (dec) to %u(inc) _avgSentBitRate %u "
            "_remoteAvgRevBitRate %u diff %u ratio %u",
            decreaseEnd, increaseEnd, send, recv, send > recv ? send - recv : 0,
            recv == 0 ? 0 : static_cast<uint32_t>(100ull * send / recv));
  const uint32_t candidate = ToRate(k * recv);
  // The ceiling moves only if clearly more was sent than arrived, by the step or by 5 percent.
  // With c = 1, 700000 sent and 600000 received set it to 600000.
  if (c * send > static_cast<float>(recv) + exceedStep || c * send > 1.05 * recv) {
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# change ceiling from %u to %u --- send %u recv %u diff %d ratio %d",
              _ceilingBitRate, candidate, send, recv, static_cast<int>(send - recv),
              static_cast<int>(100ull * send / recv));
    _ceilingBitRate = candidate;
  }
  const uint32_t previous = _lastStopCandidate;
  if (previous != 0) {
    const uint32_t low = std::min(previous, candidate);
    const uint32_t high = std::max(previous, candidate);
    // Two successive peaks must agree before growth is held. 500000 and 540000 do, since 540000 is
    // below 1.1 * 500000, and the higher one becomes the limit.
    if (high - low < exceedStep || high < 1.1 * low) {
      _wifiBandwidthLimit = high;
      _stopUpwardFlag = 1;
      // Limits up to 350000 are held for one unit. Larger ones lengthen the hold by a unit each
      // time, up to three, so the first such hold already lasts 60 s.
      _StopUpwardTimeInternal = _wifiBandwidthLimit <= kSmallHoldLimit
                                    ? 1
                                    : std::min(_StopUpwardTimeInternal + 1, kMaxHoldUnits);
      _stopUpwardStartTime = nowMs;
    }
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# get wifi bandwidth limit %u last remote receive %u this %u stopflag %d "
              "_StopUpwardTimeInternal %d",
              _wifiBandwidthLimit, previous, candidate, _stopUpwardFlag, _StopUpwardTimeInternal);
  }
  // Kept even without agreement, so each peak is compared with the one before it.
  _lastStopCandidate = candidate;
}

void BandwidthManagement::HoldStopUpward(uint32_t &bitRate, int64_t nowMs)
{
  if (_stopUpwardFlag == 0) {
    return;
  }
  const uint32_t held = static_cast<uint32_t>(nowMs - _stopUpwardStartTime);
  if (held >= _StopUpwardTimeInternal * kHoldUnitMs) {
    ClearStopUpward();
    return;
  }
  // Stays a tenth under the limit: 540000 holds the estimate at 486000.
  const uint32_t limit = static_cast<uint32_t>(9ull * _wifiBandwidthLimit / 10);
  if (bitRate > limit) {
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# stop upward bandwidth estimate!!!change bwe from %u to %u  "
              "_StopUpwardTimeInternal  %d",
              bitRate, limit, _StopUpwardTimeInternal);
    bitRate = limit;
  }
}

void BandwidthManagement::LimitAboveCeiling(uint32_t &bitRate, float k)
{
  const uint32_t recv = _remoteAvgRevBitRate;
  // At or below the ceiling any attempt ends, and the next one counts from zero.
  if (_ceilingBitRate == 0 || bitRate <= _ceilingBitRate) {
    ClearExceedState();
    return;
  }
  _exceedCeilingFlag = 1;
  if (_attemptBitRate == 0) {
    _attemptBitRate = _ceilingBitRate;
  }
  // Only growth is limited, to 3 percent over the last attempt; a proposed decrease passes. With
  // ceiling 500000, estimate 510000 and proposal 560000 this gives 515000. If the counter is 0,
  // the next step holds it at 510000, and the following attempt may reach 525300.
  if (bitRate > _bitRate) {
    bitRate = std::min(bitRate, ToRate(1.03 * _attemptBitRate));
  }
  // Above the ceiling the estimate may grow only every other cycle.
  if (_exceedCeilingCheckCounter == 1) {
    _exceedCeilingCheckCounter = 0;
  } else {
    ++_exceedCeilingCheckCounter;
    bitRate = std::min(bitRate, _bitRate);
  }
  const uint32_t oldAttempt = _attemptBitRate;
  _attemptBitRate = bitRate;
  ++_attemptTimes;
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# set attemp times %u from old %u to bitrate %u _exceedCeilingCheckCounter %d",
            _attemptTimes, oldAttempt, bitRate, _exceedCeilingCheckCounter);

  const uint32_t s0 = _sendBitRateHistory[0];
  const uint32_t s1 = _sendBitRateHistory[1];
  const float q0 = k * _remoteReceiveBitRateHistory[0];
  const float q1 = k * _remoteReceiveBitRateHistory[1];
  // Both latest samples must show over 10 percent more sent than arrived, with arrivals above 90
  // percent of the ceiling. That means saturation near the ceiling, so the attempt ends and the
  // estimate drops to nine tenths of it. Clearing the attempt count also keeps the two tests
  // further down from passing in this cycle.
  if (1.1 * q0 < s0 && 0.9 * _ceilingBitRate < q0 && 1.1 * q1 < s1 && 0.9 * _ceilingBitRate < q1) {
    const uint32_t oldRate = bitRate;
    ClearExceedState();
    // The two samples average more than 1.2 times the ceiling, so it was too low: 500000 becomes
    // 600000 and the estimate 540000.
    if (2.4 * _ceilingBitRate < q0 + q1) {
      const double raised = 1.2 * _ceilingBitRate;
      LVX_TRACE(kTraceInfo, _id, "#BWE# change ceiling from %u to %3.0f --- recv_0 %u recv_1 %u",
                _ceilingBitRate, raised, _remoteReceiveBitRateHistory[0],
                _remoteReceiveBitRateHistory[1]);
      _ceilingBitRate = ToRate(raised);
    }
    bitRate = static_cast<uint32_t>(9ull * _ceilingBitRate / 10);
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# now send %u recv %u --- last send %u recv %u changeESBW from %u to %u", s0,
              _remoteReceiveBitRateHistory[0], s1, _remoteReceiveBitRateHistory[1], oldRate,
              bitRate);
  }
  const float expectedRecv = k * recv;
  // After more than 15 attempts with arrivals 20 percent over the ceiling, the measured rate
  // replaces it.
  if (_attemptTimes > 15 && 1.2 * _ceilingBitRate < expectedRecv) {
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# up estimate times %u exceed %u,change ceiling bitrate %u to %u", _attemptTimes,
              15, _ceilingBitRate, ToRate(expectedRecv));
    ClearExceedState();
    _ceilingBitRate = ToRate(expectedRecv);
  }
  uint8_t endIndex = 0;
  const bool rapid = IsRapidIncrease(0, endIndex);
  LVX_TRACE(
      kTraceInfo, _id, "#BWE# upward times %u exceed %u recvkbps %u CeilingKbps %u increaseFlag %d",
      _attemptTimes, 10, ToRate(expectedRecv / 1000), ToRate(1.1 * _ceilingBitRate / 1000), rapid);
  // Fewer attempts and a smaller margin suffice when the changes also show a rapid increase. The
  // ceiling is then lifted altogether and quick growth allowed again.
  if (rapid && _attemptTimes > 10 && 1.1 * _ceilingBitRate < expectedRecv) {
    _quickUpward = 1;
    LVX_TRACE(kTraceInfo, _id, "#BWE# upward start quick upward!!change ceiling from %u to %u",
              _ceilingBitRate / 1000, kNoCeiling / 1000);
    ClearExceedState();
    _ceilingBitRate = kNoCeiling;
  }
}

}  // namespace lvx_engine
