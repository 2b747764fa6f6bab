// The receive side of the engine's own rate adaptation: received packets are
// grouped into windows, and the window history is judged by the trend of the
// relative one-way delay and by the loss ratio against the received rate. The
// result is a net state for the peer's sender.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>

#include "rtp_rtcp_defines.h"

namespace lvx_engine {

struct _LOST_PACKET {
  uint16_t sequenceNumber;
  uint16_t lastSequenceNumber;  // the last packet received before the gap
  uint32_t lastArrivalMs;       // its arrival time
  uint8_t reported;
};

class ReceiverBitrateEstimator {
 public:
  enum { kNetGood = 0, kNetRise = 1, kNetReduce5 = 5, kNetReduce10 = 10, kNetReduce20 = 20 };
  enum { kHistorySize = 25 };

  explicit ReceiverBitrateEstimator(int32_t id);

  void initialEstimator();
  void incomingPacket(uint32_t arrivalMs, uint16_t length, const RTPHeader &header);
  int32_t hasNewState(uint32_t nowMs);
  void getCurrentNetState(int32_t &netState, int32_t &lossRate, int32_t &curRecBitRate,
                          int32_t &maxRecBitRate);
  int32_t estimator();
  void resetWindow();

  void updateWindowStatistical();
  int32_t estimatorByDelay();
  int32_t estimatorByLost();
  void UpdateDelalyAndJetter();

  static int32_t getTimeInterval(uint32_t a, uint32_t b);
  static int32_t getSNInterval(uint16_t a, uint16_t b);

  // Read access for callers that report on the estimator.
  size_t LostMapSize() const
  {
    return _lostMap.size();
  }
  bool IsLost(uint16_t sequenceNumber) const;
  int32_t WindowLost() const
  {
    return _windowLost;
  }
  int32_t HistoryLost(int index) const
  {
    return _histLost[index];
  }
  int32_t HistoryReceived(int index) const
  {
    return _histReceived[index];
  }
  int32_t HistoryAverageDelay(int index) const
  {
    return _histAvgDelay[index];
  }
  int32_t HistoryJitter(int index) const
  {
    return _histJitter[index];
  }
  uint64_t HistoryBits(int index) const
  {
    return _histBits[index];
  }
  uint32_t HistoryDuration(int index) const
  {
    return _histDuration[index];
  }
  int32_t MinLostRatio() const
  {
    return minLostRatio_;
  }
  int32_t MinDelay() const
  {
    return minDelay;
  }
  int32_t MinJitter() const
  {
    return minJitter;
  }
  int32_t MaxRecBitRate() const
  {
    return maxRecBitRate_;
  }
  int32_t CurRecBitRate() const
  {
    return curRecBitRate_;
  }
  int32_t GoodStateCount() const
  {
    return _goodStateCount;
  }

 private:
  // Keyed by extended sequence numbers, newest first: on the 16-bit circle
  // numbers half the range apart have no order, and entries can stay for long.
  typedef std::map<int64_t, _LOST_PACKET, std::greater<int64_t>> LostMap;

  bool HasPacket() const;
  bool IsAbnormal(int32_t tsDelta, int32_t tDelta, int32_t snDelta, uint16_t sequenceNumber);
  void CountFrames(int32_t tsDelta, int32_t tDelta);
  void InOrderPacket(uint32_t arrivalMs, const RTPHeader &header, int32_t snDelta, int32_t delay);
  void OutOfOrderPacket(uint32_t arrivalMs, int32_t snDelta);
  void UpkeepLostMap();
  void ShiftHistory();
  void UpdateRates();
  int32_t EstimateState();
  void CountGoodStates(int32_t netState);
  // Sums of the history windows from `first` on while `more` says go on.
  struct Span {
    uint64_t bits = 0;
    int64_t received = 0;
    int64_t lost = 0;
    uint32_t duration = 0;
    int64_t delay = 0;
    int32_t windows = 0;
    int32_t last = 0;  // index of the last window taken
  };
  Span SumWindows(int32_t first, const std::function<bool(const Span &)> &full) const;
  static int32_t LossRatio(int64_t lost, int64_t received);
  static int32_t MeanOfMiddle(const int32_t *values);
  void UpdateMinLostRatio();

  uint32_t _lastArrivalMs;
  uint32_t _lastTimestamp;
  uint16_t _lastSequenceNumber;
  int32_t _accDelay;
  int32_t _abnormalCount;

  int32_t minDelay;
  int32_t minJitter;
  int32_t minLostRatio_;
  int32_t maxRecBitRate_;
  int32_t curRecBitRate_;
  int32_t _lossRate;

  uint32_t _windowStartMs;
  int32_t _frameCount;
  int32_t _windowPackets;
  int32_t _windowLost;
  int32_t _windowMinDelay;
  int32_t _windowMaxDelay;
  int64_t _windowDelaySum;
  uint64_t _windowBits;
  uint32_t _windowDuration;

  int32_t _histJitter[kHistorySize];
  int32_t _histAvgDelay[kHistorySize];
  int32_t _histReceived[kHistorySize];
  int32_t _histLost[kHistorySize];
  uint64_t _histBits[kHistorySize];
  uint32_t _histDuration[kHistorySize];

  int32_t _goodStateCount;
  uint8_t _abnormal;
  LostMap _lostMap;
  int64_t _lastExtSequenceNumber;  // kept across restarts, for the map keys
  bool _haveExtSequenceNumber;
  int32_t _id;
  int32_t _largestGap;
};

}  // namespace lvx_engine
