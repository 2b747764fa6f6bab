// Reaches into a bandwidth manager's state so that tests can set up the
// histories a rule looks at and run one rule on its own.
#pragma once

#include <vector>

#include "bandwidth_management.h"

namespace lvx_engine {

// Wraps a controller without owning it, so the controller has to outlive the probe. Accessors that
// return a reference let a test write a field directly, without the bookkeeping that goes with a
// normal change: a rate written through bitRate() adds no entry to the rate history. Those that
// return a value only read.
class BandwidthManagementProbe {
 public:
  explicit BandwidthManagementProbe(BandwidthManagement &b) : _b(b) {}

  uint32_t &bitRate()
  {
    return _b._bitRate;
  }
  uint32_t &lastState()
  {
    return _b._lastState;
  }
  uint32_t &lastMaxRtcpSeq()
  {
    return _b._LastMaxRTCPSeq;
  }
  uint32_t &lastCumulativeLost()
  {
    return _b._lastCumulativeLost;
  }
  uint8_t &avgLoss()
  {
    return _b._avgLoss;
  }
  uint8_t &constantPacketLoss()
  {
    return _b._constantPacketLoss;
  }
  uint16_t &constantLossInitCount()
  {
    return _b._constantLossInitCount;
  }
  uint32_t &extendRRReceived()
  {
    return _b._extendRRReceived;
  }
  uint32_t &avgSentBitRate()
  {
    return _b._avgSentBitRate;
  }
  uint32_t &remoteAvgRevBitRate()
  {
    return _b._remoteAvgRevBitRate;
  }
  int32_t &cntIncrease()
  {
    return _b._cntIncrease;
  }
  int64_t &lastIncreaseTime()
  {
    return _b._lastIncreaseTime;
  }
  int64_t &lastDecreaseTime()
  {
    return _b._lastDecreaseTime;
  }
  int64_t &lastProcessTime()
  {
    return _b._lastProcessTime;
  }
  uint32_t &quickUpward()
  {
    return _b._quickUpward;
  }
  uint32_t &quickUpwardToggle()
  {
    return _b._quickUpwardToggle;
  }
  int64_t &firstPhaseStart()
  {
    return _b._firstPhaseStart;
  }
  uint32_t &jitterCheckNext()
  {
    return _b._jitterCheckNext;
  }
  // 0xFFFF stands for no earlier jitter; the jitter rule leaves it so after a cycle without a
  // report.
  uint16_t &lastJitter()
  {
    return _b._lastJitter;
  }
  uint32_t &ceilingBitRate()
  {
    return _b._ceilingBitRate;
  }
  uint32_t &stopUpwardFlag()
  {
    return _b._stopUpwardFlag;
  }
  uint32_t &wifiBandwidthLimit()
  {
    return _b._wifiBandwidthLimit;
  }
  uint32_t &stopUpwardTimeInternal()
  {
    return _b._StopUpwardTimeInternal;
  }
  uint32_t &lastStopCandidate()
  {
    return _b._lastStopCandidate;
  }
  uint8_t &attemptTimes()
  {
    return _b._attemptTimes;
  }
  uint32_t &maxDownBitrate()
  {
    return _b._MaxDownBitrate;
  }
  uint32_t &quickUpwardBandwidth()
  {
    return _b._QuickUpwardBandwidth;
  }
  uint32_t &is3GNet()
  {
    return _b._is3GNet;
  }
  // In bit/s, though SetSendBitrate takes kbit/s: a minimum of 100 reads back as 100000, and one
  // of 20 as 32000.
  uint32_t minConfigured() const
  {
    return _b._minBitRateConfigured;
  }
  uint32_t maxConfigured() const
  {
    return _b._maxBitRateConfigured;
  }
  uint8_t rrFractionLost() const
  {
    return _b._rrFractionLost;
  }
  uint16_t rttSample() const
  {
    return _b._rttSample;
  }
  uint16_t &avgRtt()
  {
    return _b._avgRtt;
  }
  uint8_t rawLoss(size_t i) const
  {
    return _b._last60PacketLoss[i];
  }
  uint8_t filteredLoss(size_t i) const
  {
    return _b._last60FilteredPacketLoss[i];
  }
  uint32_t bitRateHistory(size_t i) const
  {
    return _b._bitRateHistory[i];
  }
  // Index 0 is the latest cycle: 1 for up, 2 for same, 3 for down.
  int32_t changeTrend(size_t i) const
  {
    return _b._changeTrend[i];
  }

  void PushFilteredLoss(uint8_t v)
  {
    _b._last60FilteredPacketLoss.Push(v);
  }
  void PushAvgRtt(uint16_t v)
  {
    _b._avgRttHistory.Push(v);
  }
  uint8_t &improveCheckTimes()
  {
    return _b._improveCheckTimes;
  }
  int64_t &lastImproveTime()
  {
    return _b._lastImproveTime;
  }
  uint8_t &minLossRate()
  {
    return _b._minLossRate;
  }
  // Newest first, as the histories are read.
  void SetBitRateHistory(const std::vector<uint32_t> &newestFirst)
  {
    // Pushes from the back, so that the first element goes in last and is read at index 0: {a, b,
    // c} is pushed as c, b, a. Entries from before stay behind the new ones, and an empty vector
    // changes nothing.
    for (size_t i = newestFirst.size(); i > 0; --i) {
      _b._bitRateHistory.Push(newestFirst[i - 1]);
    }
  }
  void SetChangeTrend(const std::vector<int32_t> &newestFirst)
  {
    // Old entries are first overwritten with 2, same, so that a run left from earlier cannot join
    // the new one: {3, 3, 1} then reads 3, 3, 1, 2, 2 and so on, and an empty vector gives a flat
    // history.
    _b._changeTrend.Fill(2);
    for (size_t i = newestFirst.size(); i > 0; --i) {
      _b._changeTrend.Push(newestFirst[i - 1]);
    }
  }

  // The caller passes the time, which has to come from the same clock as the times already stored
  // in the controller.
  uint32_t LossAndRttRule(int64_t nowMs)
  {
    return _b.UpdateBitrateByRTCPLossAndRtt(nowMs);
  }
  uint32_t ShapeSimple(int64_t nowMs)
  {
    return _b.ShapeSimple(nowMs);
  }
  bool CanIncrease(int64_t nowMs)
  {
    return _b.CanIncrease(nowMs);
  }
  bool CanDecrease(int64_t nowMs)
  {
    return _b.CanDecrease(nowMs);
  }
  uint32_t ReceiverFloor() const
  {
    return _b.ReceiverFloor();
  }
  void CheckNewBitrate(uint32_t &rate, int64_t nowMs)
  {
    _b.checkNewBitrate(rate, nowMs);
  }
  // The end position is set on false too and tells where the walk stopped.
  bool IsRapidDecrease(uint8_t start, uint8_t &end)
  {
    return _b.IsRapidDecrease(start, end);
  }
  void QuickUpward(uint32_t &rate, int64_t nowMs)
  {
    _b.QuickUpward(rate, nowMs);
  }

 private:
  BandwidthManagement &_b;
};

}  // namespace lvx_engine
