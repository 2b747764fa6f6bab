// The send side of the engine's own rate adaptation: the peer's net-state
// reports turn into the current send rate, cut on reduce states and raised step
// by step otherwise, within the peer's received rates, the configured range and
// a ceiling kept apart for narrow-band and wide-band links.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class SenderBitrateEstimator {
 public:
  enum { kListSize = 15, kCeilingSlots = 3 };
  enum { kWideBand = 0, kNarrowBand = 2 };

  explicit SenderBitrateEstimator(int32_t id);

  void SetSendBitrate(int32_t cur, int32_t min, int32_t max);
  void SetSendBitrate(int32_t rate);
  void reciveNetState(int32_t state, int32_t lostRate, int32_t curRecBitrate,
                      int32_t maxRecBitrate);
  int32_t getCurBitrate();
  static uint8_t isUsed();

  void ceilingMaxBitrate_3G(int32_t state);
  void updateCeilingList(int32_t lostRate, int32_t bitrate);
  void ceilingMaxBitrate_WIFI(int32_t state);
  int32_t isInCeiling() const;
  void updateMaxRecBitrate();
  void setNetType(int32_t netType);

  // Read access for callers that report on the estimator.
  int32_t CurBitrate() const
  {
    return curBitrate_;
  }
  int32_t RiseCount() const
  {
    return riseCount_;
  }
  int32_t NetType() const
  {
    return net_type_;
  }
  int32_t NetState(int index) const
  {
    return netStateList_[index];
  }
  int32_t CeilingMaxBitrate() const
  {
    return ceilingMaxBitrate_;
  }
  int32_t CeilingMaxBitrateCount() const
  {
    return ceilingMaxBitrateCount_;
  }
  int32_t Ceiling(int slot) const
  {
    return ceilingList_[slot];
  }
  uint8_t CeilingFlag(int slot) const
  {
    return ceilingFlags_[slot];
  }
  int32_t MaxAverageRecBitrate() const
  {
    return maxAvgRecBitrate_;
  }
  int32_t AverageLossRate() const
  {
    return avgLossRate_;
  }

 private:
  static void PushFront(int32_t *list, int32_t value);
  bool Refused(int32_t state);
  void Reduce(int32_t state, int64_t recAdj, int64_t maxRecAdj);
  void Rise(int32_t state, int32_t lostRate, int64_t recAdj, int64_t maxRecAdj);
  int64_t RiseTarget(int64_t old, bool inCeiling, int32_t lostRate, int64_t maxRecAdj) const;
  void Clamp(int32_t state, int64_t rate);
  bool InCeiling(int64_t rate) const;
  bool HadReduce() const;

  int32_t netStateList_[kListSize];
  int32_t lossRateList_[kListSize];
  int32_t netBitrateList_[kListSize];
  int32_t maxAvgRecBitrate_;
  int32_t minLossRate_;
  int32_t lastLossRate_;
  int32_t avgLossRate_;
  int64_t lastRotationMs_;
  int32_t riseCount_;
  int32_t curBitrate_;
  int32_t minBitrate_;
  int32_t maxBitrate_;
  int32_t ceilingMaxBitrate_;
  int32_t ceilingMaxBitrateCount_;
  int32_t ceilingList_[kCeilingSlots];
  uint8_t ceilingFlags_[kCeilingSlots];
  int32_t net_type_;
  int32_t refusalCount_;
  int32_t _id;
};

}  // namespace lvx_engine
