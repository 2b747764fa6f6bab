// The engine's APP jitter reports in the bandwidth manager: their intake with
// the immediate cut, the jitter rule of a cycle, and quick upward estimation.
#include <algorithm>

#include "bandwidth_management.h"
#include "clock.h"
#include "critical_section_scoped.h"
#include "trace.h"

namespace lvx_engine {

namespace {

const uint16_t kMaxAppReports = 10;
// Reports closer together than this are refused.
const int64_t kMinAppIntervalMs = 300;
// Keeps an immediate cut from following right on another change of the estimate.
const int64_t kImmediateCutAfterMs = 500;
// Marks that there is no earlier reading; a lower first reading then counts as improved.
const uint16_t kNoJitter = 0xFFFF;
// Quick upward estimation only watches the network for this long before it raises anything.
const int64_t kFirstPhaseMs = 3000;

// The bound is exclusive and the rows must ascend, because the search takes the first row whose
// bound lies above the reading.
struct JitterRow {
  uint16_t below;
  double factor;  // 1: the estimate as it is, 0: the incoming rate stands
};

// The lowest readings cut deepest: 35 gives 0.8 of the last estimate, 60 gives 0.95. From 80 to 99
// the last estimate is the upper limit, so a rise is blocked without a cut.
const JitterRow kJitterRows[] = {
    {40, 0.8}, {60, 0.9}, {80, 0.95}, {100, 1.0}, {0xFFFF, 0.0},
};

}  // namespace

// newBitRate stays 0 unless this report changed the estimate, so 0 tells the caller that there is
// nothing to apply.
int32_t BandwidthManagement::UpdateRTPExtendInfo(uint8_t lossRate, uint16_t jitter,
                                                 uint16_t audioBandwidth, uint16_t videoBandwidth,
                                                 uint32_t &newBitRate)
{
  CriticalSectionScoped lock(_critSect);
  const int64_t nowMs = Clock::Get().RealTimeMs();
  newBitRate = 0;
  if (_appReportTimes > kMaxAppReports) {
    LVX_TRACE(kTraceError, _id, "UpdateRTPExtendInfo times exceed max");
    return -1;
  }
  if (nowMs - _lastAppTime < kMinAppIntervalMs) {
    LVX_TRACE(kTraceInfo, _id, "can not update APP between %d ms",
              static_cast<int>(kMinAppIntervalMs));
    return -1;
  }
  // Moved by accepted reports only, so refused ones do not prolong the wait.
  _lastAppTime = nowMs;
  ++_appReportTimes;
  _appLossRate.Push(lossRate);
  _appJitter.Push(jitter);
  _appAudioBandwidth.Push(audioBandwidth);
  _appVideoBandwidth.Push(videoBandwidth);

  if (_immediateJitterCheck != 0) {
    uint32_t rate = _bitRate;
    // Starting from the current estimate, the jitter rule can leave it or lower it, so any
    // difference afterwards is a cut.
    if (nowMs - _lastProcessTime > kImmediateCutAfterMs) {
      UpdateBitrateByJitter(rate);
    }
    if (rate == _bitRate) {
      LVX_TRACE(kTraceInfo, _id,
                "#RTP extention# no need to update bitrate!jitter %d bitrate %d ~~", jitter,
                _bitRate);
    } else {
      LVX_TRACE(kTraceInfo, _id,
                "#BWE# change bitrate from %d to %d caused by immediatly jitter %d", _bitRate, rate,
                jitter);
      // The reports behind this cut are dropped so that the next cycle does not cut for them
      // again.
      ClearAppHistory();
      UpdateBWEHistoryInfo(nowMs, rate);
      _bitRate = rate;
      // Restarts the minimum interval of ProcessBWEstimate, so a full cycle cannot follow at once.
      // Clearing the check flag blocks further immediate cuts while it stays 0.
      _lastProcessTime = nowMs;
      _immediateJitterCheck = 0;
      newBitRate = rate;
    }
  }
  return 0;
}

// Resetting the count also reopens the intake once the report limit was reached.
void BandwidthManagement::ClearAppHistory()
{
  _appReportTimes = 0;
  _appLossRate.Fill(0);
  _appJitter.Fill(0);
  _appAudioBandwidth.Fill(0);
  _appVideoBandwidth.Fill(0);
}

void BandwidthManagement::UpdateBitrateByJitter(uint32_t &bitRate)
{
  // Both callers already hold this lock, so the critical section has to allow re-entry by the same
  // thread.
  CriticalSectionScoped lock(_critSect);
  // Without reports the rate passes unchanged, and the comparison with an earlier reading starts
  // afresh.
  if (_appReportTimes == 0) {
    _lastJitter = kNoJitter;
    _jitterCheckNext = 0;
    LVX_TRACE(kTraceInfo, _id, "#RTP extention# no rtp extion informaion!!");
    return;
  }
  const uint16_t jitter = _appJitter[0];
  const uint32_t base = _bitRate;
  const JitterRow *row = kJitterRows;
  while (jitter >= row->below) {
    ++row;
  }
  uint32_t candidate = base;
  if (row->factor == 0.0) {
    candidate = bitRate;
  } else if (row->factor != 1.0) {
    // The factor applies to the last estimate, not to the incoming rate: 500000 with a reading of
    // 50 gives 450000.
    candidate = static_cast<uint32_t>(static_cast<float>(base) * row->factor + 0.5);
  }

  // Every other cycle, after a cycle that went down, a jitter that did not
  // improve keeps the estimate where it is instead of cutting again.
  if (_jitterCheckNext == 0) {
    _jitterCheckNext = 1;
  } else {
    _jitterCheckNext = 0;
    if (_changeTrend[0] == kTrendDown) {
      // An improved reading keeps the candidate from the table, which may still be a cut.
      if (jitter < _lastJitter) {
        LVX_TRACE(kTraceInfo, _id,
                  "#RTP extention# last jitter result %u new received jitter result %u",
                  _lastJitter, jitter);
      } else if (_quickUpward == 0) {
        candidate = base;
      }
    }
  }
  _lastJitter = jitter;
  const uint32_t incoming = bitRate;
  // Jitter acts as an upper limit, so a lower rate from the earlier rules stands.
  bitRate = std::min(candidate, bitRate);
  LVX_TRACE(kTraceInfo, _id,
            "#RTP extention# average jitter %d lastbitrate %d calc-result %d initBW %d finialBW "
            "%d checkNext %d",
            jitter, base, candidate, incoming, bitRate, _jitterCheckNext);
}

// Raises at most every other call once the first phase is over, so the effect of one jump is seen
// before the next. A start time of 0 means the phase has not begun.
void BandwidthManagement::QuickUpward(uint32_t &bitRate, int64_t nowMs)
{
  if (_firstPhaseStart == 0) {
    _firstPhaseStart = nowMs;
    return;
  }
  if (nowMs - _firstPhaseStart < kFirstPhaseMs) {
    LVX_TRACE(kTraceInfo, _id, "#BWE# check net qualit in first phase of %d seconds",
              static_cast<int>(kFirstPhaseMs / 1000));
    return;
  }
  if (_quickUpwardToggle != 0) {
    _quickUpwardToggle = 0;
    LVX_TRACE(kTraceInfo, _id,
              "#BWE# need to double check quick upward! newbitrate %u last bitrate %u", bitRate,
              _bitRate);
    return;
  }
  // Only strengthens a rise the other rules already chose: the result is at least the last
  // estimate plus _QuickUpwardBandwidth.
  if (bitRate > _bitRate) {
    _quickUpwardToggle = 1;
    bitRate = static_cast<uint32_t>(
        std::max<uint64_t>(bitRate, static_cast<uint64_t>(_bitRate) + _QuickUpwardBandwidth));
  }
}

}  // namespace lvx_engine
