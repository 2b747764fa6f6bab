// The loss and RTT rule of the bandwidth manager: trends of the smoothed RTT
// and loss pick an action, a hold/increase/decrease state machine applies it,
// gated by the recent estimates and by whether the sender keeps up.
#include <algorithm>

#include "bandwidth_management.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Loss above the background by more than this is not a quiet network.
const int kLossMargin = 8;
// Excess loss must outlast this many timed checks before it is accepted as the background.
const int kMaxImproveChecks = 2;
// Minimum gap between two increases; repeated decreases may follow each other sooner.
const int64_t kIncreaseIntervalMs = 1000;
const int64_t kDecreaseIntervalMs = 300;

// A row matches when either trend exceeds its threshold. The cut is the estimate over divisor,
// limited to maxStep, and weight is added to _cntDecrease.
struct DecreaseRow {
  double rttTrend;
  double lossTrend;
  uint32_t divisor;
  int32_t maxStep;
  int32_t weight;
};

// First match wins.
const DecreaseRow kDecreaseRows[] = {
    {150, 15, 5, 50000, 2},
    {100, 12, 10, 30000, 1},
    {50, 8, 20, 15000, 1},
};
// Trends above these but below the decrease rows hold the rate.
const double kKeepRttTrend = 20;
const double kKeepLossTrend = 4;

// The wait grows from 5 to 10 seconds for the last check, the one that changes the background
// loss.
int64_t ImproveCheckTime(uint8_t times)
{
  return times == 2 ? 10000 : 5000;
}

}  // namespace

// Two tests, since each covers a different range: 90000 against 50000 sent fails on the ratio,
// 400000 against 340000 sent fails on the difference of 50000.
bool BandwidthManagement::IsSendBitrateFollowEstimate() const
{
  if (static_cast<uint64_t>(_bitRate) > static_cast<uint64_t>(_avgSentBitRate) + 50000 ||
      _bitRate > 1.5 * _avgSentBitRate) {
    LVX_TRACE(kTraceWarning, _id,
              "#BWE# sendbitrate do not follow estimate bitrate!!sendbitrate %u estimated %u "
              "ratio %u diff %u",
              _avgSentBitRate, _bitRate,
              _avgSentBitRate == 0 ? 0 : static_cast<uint32_t>(100ull * _bitRate / _avgSentBitRate),
              _bitRate - std::min(_bitRate, _avgSentBitRate));
    return false;
  }
  return true;
}

// Gates a rise by time, by whether the sender keeps up, and by how far the estimate has already
// climbed. Quick upward estimation skips the last test.
bool BandwidthManagement::CanIncrease(int64_t nowMs)
{
  if (nowMs < _lastIncreaseTime + kIncreaseIntervalMs) {
    return false;
  }
  if (!IsSendBitrateFollowEstimate() && _cntIncrease < 3) {
    return false;
  }
  if (_quickUpward != 0) {
    return true;
  }
  // A newest estimate of 500000 with 440000 among the four before it has climbed too fast, so the
  // next rise waits.
  for (size_t k = 1; k <= 4; ++k) {
    if (_bitRateHistory[0] > static_cast<uint64_t>(_bitRateHistory[k]) + 50000) {
      return false;
    }
  }
  return true;
}

// Limits how far a run of cuts may go: about 50000 over the nearest entries and 70000 over the
// longer run. Reads entries up to index 9, so the history must hold at least ten.
bool BandwidthManagement::CanDecrease(int64_t nowMs)
{
  if (nowMs < _lastDecreaseTime + kDecreaseIntervalMs) {
    return false;
  }
  const BweHistory<uint32_t, kHistorySize> &h = _bitRateHistory;
  // The last change was a rise, so no run of cuts is under way.
  if (h[1] < h[0]) {
    return true;
  }
  const uint64_t nearBound = static_cast<uint64_t>(h[0]) + 50000;
  if (h[1] > nearBound) {
    return false;
  }
  // Follows the fall back in time while older entries are not lower. With 400000, 430000 and
  // 460000, the third exceeds 450000 and the cut is refused.
  for (size_t k = 2; k <= 4 && h[k] >= h[k - 1]; ++k) {
    if (h[k] > nearBound) {
      return false;
    }
  }
  const uint64_t farBound = static_cast<uint64_t>(h[0]) + 70000;
  if (h[1] > farBound) {
    return false;
  }
  // An older entry that is lower marks the start of the fall; reaching it within the bound allows
  // the cut.
  for (size_t k = 2; k <= 9; ++k) {
    if (h[k] < h[k - 1]) {
      return true;
    }
    if (h[k] > farBound) {
      return false;
    }
  }
  return true;
}

uint32_t BandwidthManagement::UpdateBitrateByRTCPLossAndRtt(int64_t nowMs)
{
  // Lies below every RTT threshold, so when extended reports were received the loss trend alone
  // decides.
  double rttTrend = -20;
  if (_extendRRReceived == 0) {
    const int16_t r0 = static_cast<int16_t>(_avgRttHistory[0]);
    const int16_t r1 = static_cast<int16_t>(_avgRttHistory[1]);
    const int16_t r3 = static_cast<int16_t>(_avgRttHistory[3]);
    // The newest step counts fully, the earlier slope at 0.8: values of 160, 100 and 80 give 60 +
    // 16 = 76, which matches the third decrease row.
    rttTrend = (r0 - r1) + 0.8 * (r1 - r3);
  }
  const int l0 = _last60FilteredPacketLoss[0];
  const int l1 = _last60FilteredPacketLoss[1];
  const int l2 = _last60FilteredPacketLoss[2];
  const double lossTrend = (l0 - l1) + 0.8 * (l1 - l2);
  LVX_TRACE(kTraceInfo, _id,
            "#BWE# extend %d factorRTT %2.3f factorLoss %2.3f leastLoss %d(%d) _consttLoss %d "
            "_avgLoss %d",
            _extendRRReceived, rttTrend, lossTrend, _leastLossRate, _minLossRate,
            _constantPacketLoss, _avgLoss);

  // The background loss is seeded from as many entries as have been counted so far, up to three,
  // so unused history slots do not pull it down.
  if (_constantLossInitCount <= 2) {
    ++_constantLossInitCount;
    _constantPacketLoss = MeanFilteredLoss(_constantLossInitCount);
  }

  Action action = kActionIncrease;
  int32_t change = 0;
  bool classified = false;
  for (const DecreaseRow &row : kDecreaseRows) {
    if (rttTrend > row.rttTrend || lossTrend > row.lossTrend) {
      action = kActionDecrease;
      // Both values are negative, so max picks the smaller cut: 400000 in the second row gives
      // -40000, limited to -30000. The estimate is widened before negation because it is unsigned.
      change = std::max(static_cast<int32_t>(-static_cast<int64_t>(_bitRate) / row.divisor),
                        -row.maxStep);
      _cntDecrease += row.weight;
      _cntIncrease = 0;
      classified = true;
      break;
    }
  }
  if (!classified && (rttTrend > kKeepRttTrend || lossTrend > kKeepLossTrend)) {
    action = kActionKeep;
    _cntDecrease = 0;
    _cntIncrease = 0;
    classified = true;
  }
  if (!classified) {
    action = ChooseQuietAction(nowMs, change);
  }

  uint32_t newState = _lastState;
  uint32_t candidate = ApplyAction(action, change, nowMs, newState);
  // Applied after the state machine, so the result can rise to the floor even when the action was
  // to hold or cut.
  candidate = std::max(candidate, ReceiverFloor());
  LVX_TRACE(kTraceInfo, _id,
            "calculate_results:facRtt %2.4f facLoss %2.4f _cntDecrease %d _cntIncrease %d "
            "ChangeValue %d _bitRate %u newBitRate %u laststate %u nowstate %u",
            rttTrend, lossTrend, _cntDecrease, _cntIncrease, change, _bitRate, candidate,
            _lastState, newState);
  _lastState = newState;
  return candidate;
}

// Called when neither trend is high; compares the loss level with the background instead. A probe
// result makes ApplyAction hold the rate, and change is nonzero only for an increase.
BandwidthManagement::Action BandwidthManagement::ChooseQuietAction(int64_t nowMs, int32_t &change)
{
  change = 0;
  int64_t checkTime = ImproveCheckTime(_improveCheckTimes);
  if (_improveCheckTimes > kMaxImproveChecks) {
    LVX_TRACE(kTraceError, _id, "#improve# check time %d exceed %d times", _improveCheckTimes,
              kMaxImproveChecks);
    checkTime = 5000;
  }
  LVX_TRACE(kTraceInfo, _id,
            "#improve# avgLoss %d conloss %d keepInternal %lld bps %u recv %u checktime %u",
            _avgLoss, _constantPacketLoss, static_cast<long long>(nowMs - _lastImproveTime),
            _bitRate, _remoteAvgRevBitRate, static_cast<uint32_t>(checkTime));
  // _lastImproveTime is set to 0 when checking ends, which makes the next check due at once on a
  // clock well past zero.
  const int64_t elapsed = nowMs - _lastImproveTime;
  const uint8_t longLoss = LongLoss();

  if (_avgLoss > _constantPacketLoss + kLossMargin) {
    if (elapsed < checkTime) {
      LVX_TRACE(kTraceInfo, _id,
                "#improve# keep bitrate timeinternal diff(%d)! avgloss %d conloss %d bitrate %d "
                "recv %d",
                static_cast<int>(elapsed), _avgLoss, _constantPacketLoss, _bitRate,
                _remoteAvgRevBitRate);
    } else if (_improveCheckTimes <= 1) {
      const uint32_t percent = _improveCheckTimes == 0 ? 90 : 80;
      uint32_t target =
          static_cast<uint32_t>(static_cast<uint64_t>(_remoteAvgRevBitRate) * percent / 100);
      if (_bitRate < target) {
        target = static_cast<uint32_t>(static_cast<uint64_t>(_bitRate) * 90 / 100);
      }
      ++_improveCheckTimes;
      _lastImproveTime = nowMs;
      LVX_TRACE(kTraceInfo, _id,
                "#improve#decrease %d time!change bitrate from %u added %d recv %u",
                _improveCheckTimes, _bitRate,
                static_cast<int>(static_cast<int64_t>(target) - _bitRate), _remoteAvgRevBitRate);
    } else if (_improveCheckTimes == kMaxImproveChecks) {
      _improveCheckTimes = 0;
      _lastImproveTime = 0;
      // Loss that survived the checks is taken as the network's normal level, so it no longer
      // counts as excess.
      _constantPacketLoss = longLoss;
      LVX_TRACE(kTraceInfo, _id,
                "#improve#check times %d!keep bitrate %d change constant loss to %d",
                kMaxImproveChecks, _bitRate, _constantPacketLoss);
    } else {
      LVX_TRACE(kTraceError, _id, "#improve#check time %d can not exceed %d", _improveCheckTimes,
                kMaxImproveChecks);
      _improveCheckTimes = 0;
      _lastImproveTime = 0;
    }
    return kActionProbe;
  }

  // A recent check still blocks a rise even though the loss has dropped, until its waiting time is
  // over.
  if (elapsed < checkTime) {
    LVX_TRACE(kTraceInfo, _id,
              "#improve# loss is small!!keep bitrate timeinternal diff(%d)! avgloss %d conloss %d "
              "bitrate %d recv %d",
              static_cast<int>(elapsed), _avgLoss, _constantPacketLoss, _bitRate,
              _remoteAvgRevBitRate);
    return kActionProbe;
  }
  // The smoothed loss is low again but the mean of five entries is not, so the rate holds until
  // both agree.
  if (longLoss > _constantPacketLoss + kLossMargin) {
    LVX_TRACE(kTraceInfo, _id, "#improve# avgLoss %d longLoss %d conLoss %d bps %d recv %d",
              _avgLoss, longLoss, _constantPacketLoss, _bitRate, _remoteAvgRevBitRate);
    _cntDecrease = 0;
    _cntIncrease = 0;
    return kActionKeep;
  }
  _improveCheckTimes = 0;
  _lastImproveTime = 0;
  _cntDecrease = 0;
  ++_cntIncrease;
  uint8_t least = _minLossRate;
  // No minimum has been measured for a whole window, so the present background stands in for it.
  if (least == 255) {
    least = _constantPacketLoss;
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# set constant lossrate to %d according to least lostrate in %d second", least,
              10);
  }
  const uint8_t oldConstant = _constantPacketLoss;
  // The lower of the two becomes the background: a long loss of 6 with a minimum of 3 gives 3.
  _constantPacketLoss = std::min(longLoss, least);
  LVX_TRACE(kTraceInfo, _id, "#improve# change from %d to %d recv %u conloss %d longLoss %d",
            oldConstant, _constantPacketLoss, _remoteAvgRevBitRate, _constantPacketLoss, longLoss);
  // Five percent of the estimate, kept between 10000 and 30000: 100000 rises by 10000, 400000 by
  // 20000 and 1000000 by 30000.
  change =
      static_cast<int32_t>(std::min<uint32_t>(std::max<uint32_t>(_bitRate / 20, 10000), 30000));
  return kActionIncrease;
}

// A change of direction passes through holding: a decrease action while increasing only stops the
// rise, and the cut can come in the next cycle. Start times are stored only when a change is
// applied, since the gates measure from them.
uint32_t BandwidthManagement::ApplyAction(Action action, int32_t change, int64_t nowMs,
                                          uint32_t &newState)
{
  const uint32_t changed = static_cast<uint32_t>(static_cast<int64_t>(_bitRate) + change);
  switch (_lastState) {
    case kStateIncreasing:
      if (action != kActionIncrease) {
        newState = kStateHolding;
        return _bitRate;
      }
      newState = kStateIncreasing;
      if (CanIncrease(nowMs)) {
        _lastIncreaseTime = nowMs;
        return changed;
      }
      // A rise refused by the gate keeps the increasing state and is tried again next cycle.
      return _bitRate;
    case kStateDecreasing:
      if (action != kActionDecrease) {
        newState = kStateHolding;
        return _bitRate;
      }
      newState = kStateDecreasing;
      if (CanDecrease(nowMs)) {
        _lastDecreaseTime = nowMs;
        return changed;
      }
      return _bitRate;
    default:
      // The first cut out of holding does not ask CanDecrease; only repeated cuts are gated.
      if (action == kActionDecrease) {
        newState = kStateDecreasing;
        _lastDecreaseTime = nowMs;
        return changed;
      }
      if (action == kActionIncrease && CanIncrease(nowMs)) {
        newState = kStateIncreasing;
        _lastIncreaseTime = nowMs;
        return changed;
      }
      newState = kStateHolding;
      return _bitRate;
  }
}

// Keeps the estimate close to what the receiver gets: 90000 gives 80000 and 500000 gives 450000.
// The two upper formulas meet at 100000, where both give 90000.
uint32_t BandwidthManagement::ReceiverFloor() const
{
  if (_remoteAvgRevBitRate <= 32000) {
    return 32000;
  }
  if (_remoteAvgRevBitRate <= 100000) {
    return _remoteAvgRevBitRate - 10000;
  }
  return static_cast<uint32_t>(0.9 * _remoteAvgRevBitRate);
}

}  // namespace lvx_engine
