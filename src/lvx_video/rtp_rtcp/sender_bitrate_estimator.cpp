/*
 * Steers the send bitrate by reports of network state, loss and received rate. reciveNetState
 * pushes each report onto the front of short histories, then lowers the rate through Reduce or
 * raises it through Rise, which normally end in Clamp. updateCeilingList remembers bitrates at
 * which the network struggled, and ceilingMaxBitrate_, derived from them, caps later rises. It
 * judges by netStateList_[0], so it depends on what the latest reciveNetState call left there.
 * Apart from the atomic g_used, the members are used without a lock, so the calls must not
 * overlap.
 */
#include "sender_bitrate_estimator.h"

#include <string.h>

#include <algorithm>
#include <atomic>

#include "clock.h"
#include "trace.h"

namespace lvx_engine {

namespace {

const int32_t kMinBitrate = 32;  // MIN_BITRATE
const int32_t kMaxBitrate = 50000;
// Marks an empty ceiling slot; being the largest rate in use, it gives way to a real bitrate in a
// min().
const int32_t kUnusedCeiling = 50000;
const int32_t kInitialRiseCount = 2;
const int32_t kNarrowBandMaxKbps = 512;
const int32_t kMaxRefusals = 2;
const int32_t kMaxMinLoss = 50;
const int32_t kMinCeiling = 128;
const int64_t kRotationMs = 3000;
// The peer's loss rate divides the rise limit, so it must stay below 100.
const int32_t kMaxLostRate = 99;

// Written by every estimator, read by the older bandwidth path on other threads.
std::atomic<uint8_t> g_used(0);

// These states double as the percentage that Reduce cuts. A report with another value goes to
// Rise.
bool IsReduce(int32_t state)
{
  return state == 5 || state == 10 || state == 20;
}

}  // namespace

SenderBitrateEstimator::SenderBitrateEstimator(int32_t id)
    : maxAvgRecBitrate_(kMinBitrate),
      minLossRate_(0),
      lastLossRate_(0),
      avgLossRate_(0),
      lastRotationMs_(Clock::Get().RealTimeMs()),
      riseCount_(kInitialRiseCount),
      curBitrate_(kMinBitrate),
      minBitrate_(kMinBitrate),
      maxBitrate_(kMaxBitrate),
      ceilingMaxBitrate_(kMaxBitrate),
      ceilingMaxBitrateCount_(0),
      net_type_(kWideBand),
      refusalCount_(0),
      _id(id)
{
  // Zeroed histories matter at the start: netBitrateList_[2] stays 0 until the third report, and
  // Refused tests exactly that entry.
  memset(netStateList_, 0, sizeof(netStateList_));
  memset(lossRateList_, 0, sizeof(lossRateList_));
  memset(netBitrateList_, 0, sizeof(netBitrateList_));
  for (int i = 0; i < kCeilingSlots; ++i) {
    ceilingList_[i] = kUnusedCeiling;
    ceilingFlags_[i] = 0;
  }
  g_used.store(0, std::memory_order_relaxed);
}

// Tells whether a report has come in since an estimator was last constructed. Relaxed order is
// enough for a flag that publishes no other data.
uint8_t SenderBitrateEstimator::isUsed()
{
  return g_used.load(std::memory_order_relaxed);
}

void SenderBitrateEstimator::SetSendBitrate(int32_t cur, int32_t min, int32_t max)
{
  curBitrate_ = cur;
  minBitrate_ = min;
  maxBitrate_ = max;
  // New limits discard the learned cap, but the remembered ceilings in ceilingList_ stay.
  ceilingMaxBitrate_ = max;
  // A maximum of 512 still counts as narrow band, 513 as wide band.
  net_type_ = max > kNarrowBandMaxKbps ? kWideBand : kNarrowBand;
  LVX_TRACE(kTraceWarning, _id, "curBitrate_:%d, minBitrate_:%d, maxBitrate_:%d, net_type_:%d",
            curBitrate_, minBitrate_, maxBitrate_, net_type_);
}

void SenderBitrateEstimator::SetSendBitrate(int32_t rate)
{
  curBitrate_ = rate;
  LVX_TRACE(kTraceWarning, _id, "curBitrate_:%d", curBitrate_);
}

void SenderBitrateEstimator::setNetType(int32_t netType)
{
  net_type_ = netType;
}

void SenderBitrateEstimator::PushFront(int32_t *list, int32_t value)
{
  // Source and destination overlap, so this needs memmove; the oldest entry drops out.
  memmove(&list[1], &list[0], (kListSize - 1) * sizeof(list[0]));
  list[0] = value;
}

void SenderBitrateEstimator::reciveNetState(int32_t state, int32_t lostRate, int32_t curRecBitrate,
                                            int32_t maxRecBitrate)
{
  LVX_TRACE(kTraceInfo, 0, "state:%d,lostRate:%d,curRecBitrate:%d, maxRecBitrate:%d,curBitrate_:%d",
            state, lostRate, curRecBitrate, maxRecBitrate, curBitrate_);
  g_used.store(1, std::memory_order_relaxed);
  if (lostRate < 0 || lostRate > kMaxLostRate) {
    LVX_TRACE(kTraceWarning, _id, "lostRate:%d out of range, taken as %d", lostRate,
              std::min(std::max(lostRate, 0), kMaxLostRate));
    lostRate = std::min(std::max(lostRate, 0), kMaxLostRate);
  }
  PushFront(netStateList_, state);
  PushFront(lossRateList_, lostRate);
  PushFront(netBitrateList_, curRecBitrate);
  lastLossRate_ = lostRate;
  // The previous average joins the sum, so loss that has left the list fades out over several
  // reports.
  int32_t lossSum = avgLossRate_;
  // Starting from 50 keeps the divisor 100 - minLoss at 50 or more, so the correction below can at
  // most double a rate.
  int32_t minLoss = kMaxMinLoss;
  for (int i = 0; i < kListSize; ++i) {
    lossSum += lossRateList_[i];
    minLoss = std::min(minLoss, lossRateList_[i]);
  }
  avgLossRate_ = lossSum / kListSize;
  // A refused report has already entered the histories and the loss average, but leaves the
  // bitrate and minLossRate_ alone.
  if (Refused(state)) {
    return;
  }
  minLossRate_ = minLoss;
  // Scales the received rate up by the steady loss to estimate what was sent: 900 received at a
  // minimum loss of 10 gives 1000.
  const int64_t recAdj = 100 * static_cast<int64_t>(curRecBitrate) / (100 - minLoss);
  const int64_t maxRecAdj = 100 * static_cast<int64_t>(maxRecBitrate) / (100 - minLoss);
  updateMaxRecBitrate();
  if (IsReduce(state)) {
    Reduce(state, recAdj, maxRecAdj);
  } else {
    Rise(state, lostRate, recAdj, maxRecAdj);
  }
}

bool SenderBitrateEstimator::Refused(int32_t state)
{
  // Ignores bad states while the third newest received rate is still at or below the minimum, as
  // at the start of a call. This happens at most three times, since nothing here resets
  // refusalCount_.
  if (state < 5 || netBitrateList_[2] > kMinBitrate || refusalCount_ > kMaxRefusals) {
    return false;
  }
  ++refusalCount_;
  LVX_TRACE(kTraceInfo, _id, "Don't change curBitrate! netBitrateList_[2] <= MIN_BITRATE");
  return true;
}

void SenderBitrateEstimator::Reduce(int32_t state, int64_t recAdj, int64_t maxRecAdj)
{
  // Holds back the next rise: the count runs 3, 2, 1, 0 and only the fourth report may raise the
  // rate, unless Rise shortens the wait. It applies even if the cut below is skipped.
  riseCount_ = 3;
  if (netStateList_[1] >= state && curBitrate_ < maxRecAdj * 9 / 10) {
    LVX_TRACE(kTraceInfo, _id, "Don't reduce! netStateList_[0]:%d <= netStateList_[1]:%d", state,
              netStateList_[1]);
    // Clearing the newest state makes this report count as no reduction: updateCeilingList then
    // ignores it, and the next bad report is compared with 0.
    netStateList_[0] = 0;
    return;
  }
  const int64_t bitrateMax = std::min(recAdj, maxRecAdj);
  int64_t rate = curBitrate_;
  if (rate > bitrateMax) {
    LVX_TRACE(kTraceInfo, _id, "curBitrate_ is greater than recBitrateMax:%d",
              static_cast<int32_t>(bitrateMax));
    rate = bitrateMax;
  }
  // The state is the cut in percent: 1000 at state 20 becomes 800. The result is then held between
  // 40 percent of bitrateMax and bitrateMax - 40, so with 500 as both rate and limit, state 5
  // gives 475 and then 460.
  rate = (100 - state) * rate / 100;
  if (rate < bitrateMax * 40 / 100) {
    rate = bitrateMax * 40 / 100;
    LVX_TRACE(kTraceInfo, _id, "curBitrate_ is less than recBitrateMin:%d",
              static_cast<int32_t>(rate));
  }
  if (rate > bitrateMax - 40) {
    rate = bitrateMax - 40;
    LVX_TRACE(kTraceInfo, _id, "Reduce 20kbps at least!");
  }
  LVX_TRACE(kTraceInfo, _id,
            "Reduce! curBitrate_:%d, recBitrate:%d, maxRecBitrate:%d,riseCount_:%d",
            static_cast<int32_t>(rate), static_cast<int32_t>(recAdj),
            static_cast<int32_t>(maxRecAdj), riseCount_);
  Clamp(state, rate);
}

void SenderBitrateEstimator::Rise(int32_t state, int32_t lostRate, int64_t recAdj,
                                  int64_t maxRecAdj)
{
  const bool inCeiling = InCeiling(curBitrate_);
  if (!inCeiling && state == 1) {
    // State 1 away from the known ceilings cancels a remaining wait, so this very report may raise
    // the rate.
    riseCount_ = riseCount_ > 0 ? 0 : riseCount_ - 1;
  }
  if (recAdj < static_cast<int64_t>(minBitrate_) * 95 / 100) {
    riseCount_ = std::min(riseCount_, 0);
    LVX_TRACE(kTraceInfo, _id, "Rise fast curRecBitrate %d minBitrate_ %d riseCount_ %d",
              static_cast<int32_t>(recAdj), minBitrate_, riseCount_);
  }
  // The wait shrinks with each report that gets here, including those that return just below; the
  // old value decides about the rise.
  const int32_t countBefore = riseCount_--;
  // Far more is being sent than arrives, so a higher rate would prove nothing. The limit is twice
  // recAdj, and Clamp is skipped too.
  if (curBitrate_ > 2 * recAdj) {
    LVX_TRACE(kTraceInfo, _id,
              "Don't rise! curBitrate_:%d is extreamly exceed (3*curRecBitrate)=%d!", curBitrate_,
              static_cast<int32_t>(3 * recAdj));
    return;
  }
  int64_t rate = curBitrate_;
  if (countBefore <= 0) {
    rate = RiseTarget(curBitrate_, inCeiling, lostRate, maxRecAdj);
    // After a real increase, wait longer near a ceiling than elsewhere. Without an increase the
    // wait is 0, so the next report tries again.
    riseCount_ = rate > curBitrate_ ? (inCeiling ? 4 : 2) : 0;
    LVX_TRACE(kTraceInfo, _id, "Rise! curBitrate_:%d, maxRecBR:%d, bInCeiling:%d, riseCount_:%d",
              static_cast<int32_t>(rate), static_cast<int32_t>(maxRecAdj), inCeiling ? 1 : 0,
              riseCount_);
  }
  // Also runs when the rate is unchanged, which applies changed limits and lets the narrow-band
  // cap count down.
  Clamp(state, rate);
}

int64_t SenderBitrateEstimator::RiseTarget(int64_t old, bool inCeiling, int32_t lostRate,
                                           int64_t maxRecAdj) const
{
  int64_t rate;
  // Growth is 20 percent while the newest slot holds no ceiling below the maximum, 5 percent just
  // above a known ceiling and 10 percent otherwise. The step is at least 20, so 100 goes to 120
  // instead of 110.
  if (ceilingList_[0] >= maxBitrate_) {
    rate = old * 120 / 100;
    LVX_TRACE(kTraceWarning, _id, "Rise rapidly!");
  } else if (inCeiling) {
    rate = old * 105 / 100;
    LVX_TRACE(kTraceWarning, _id, "Rise in ceiling!");
  } else {
    rate = old * 110 / 100;
  }
  if (rate < old + 20) {
    rate = old + 20;
    LVX_TRACE(kTraceInfo, _id, "Rise 20kbps at least!curBitrate %d lastBitRate %d",
              static_cast<int32_t>(rate), static_cast<int32_t>(old));
  }
  // Ties the target to what has arrived: a maxRecAdj of 1000 allows 1050 without loss and 1312 at
  // a loss of 20. The limit may lie below old, in which case Rise passes on a lower rate.
  const int64_t recLimit = 105 * maxRecAdj / (100 - lostRate);
  if (rate > recLimit) {
    rate = recLimit;
    LVX_TRACE(kTraceInfo, _id, "curBitrate_ can't exceed 1.05*(maxRecBitrate:%d)/(100-lostRate:%d)",
              static_cast<int32_t>(maxRecAdj), lostRate);
  }
  if (rate > ceilingMaxBitrate_) {
    rate = ceilingMaxBitrate_;
    LVX_TRACE(kTraceInfo, _id, "curBitrate_ can't exceed ceilingMaxBitrate:%d", ceilingMaxBitrate_);
  }
  // Stops at the lowest ceiling between old and the target, because rate shrinks with every hit:
  // from 1000 towards 1200, ceilings of 1150 and 1100 lead to 1100.
  for (int i = 0; i < kCeilingSlots; ++i) {
    if (ceilingList_[i] > old && ceilingList_[i] < rate) {
      rate = ceilingList_[i];
    }
  }
  return rate;
}

void SenderBitrateEstimator::Clamp(int32_t state, int64_t rate)
{
  if (rate < minBitrate_) {
    rate = minBitrate_;
    LVX_TRACE(kTraceInfo, _id, "curBitrate_ is less than minBitrate_:%d", minBitrate_);
  }
  if (rate > maxBitrate_) {
    rate = maxBitrate_;
    LVX_TRACE(kTraceInfo, _id, "curBitrate_ is larger than maxBitrate_:%d", maxBitrate_);
  }
  // Narrowed to 32 bits only after the limits are applied, and stored before ceilingMaxBitrate_3G,
  // which compares curBitrate_ with the cap.
  curBitrate_ = static_cast<int32_t>(rate);
  if (net_type_ == kNarrowBand) {
    ceilingMaxBitrate_3G(state);
  }
}

// Takes a margin off the returned rate when loss jumps above its average: with 1000, a last loss
// of 20 and an average of 10, the margin is 15 and the result 850. curBitrate_ itself changes only
// if the reduced rate falls below the minimum; it is then set to that minimum.
int32_t SenderBitrateEstimator::getCurBitrate()
{
  int32_t margin = 0;
  if (avgLossRate_ == 0 && lastLossRate_ > 0) {
    margin = lastLossRate_ + 5;
  } else if (lastLossRate_ - avgLossRate_ > 5) {
    margin = lastLossRate_ - avgLossRate_ + 5;
  }
  const int64_t rate = static_cast<int64_t>(curBitrate_) * (100 - margin) / 100;
  if (rate < minBitrate_) {
    curBitrate_ = minBitrate_;
    return minBitrate_;
  }
  return static_cast<int32_t>(rate);
}

bool SenderBitrateEstimator::InCeiling(int64_t rate) const
{
  for (int i = 0; i < kCeilingSlots; ++i) {
    const int64_t c = ceilingList_[i];
    // A ceiling covers the range from itself to 20 percent above, both ends included: 1000 covers
    // 1000 to 1200.
    if (rate >= c && rate <= c * 120 / 100) {
      return true;
    }
  }
  return false;
}

int32_t SenderBitrateEstimator::isInCeiling() const
{
  return InCeiling(curBitrate_) ? 1 : 0;
}

void SenderBitrateEstimator::updateMaxRecBitrate()
{
  int64_t sum = 0;
  for (int i = 0; i < kListSize; ++i) {
    sum += netBitrateList_[i];
  }
  // Keeps the highest average seen. Entries still zero at the start pull the average down, so
  // early reports cannot inflate it.
  maxAvgRecBitrate_ = std::max(maxAvgRecBitrate_, static_cast<int32_t>(sum / kListSize));
}

void SenderBitrateEstimator::ceilingMaxBitrate_3G(int32_t state)
{
  if (state < 5) {
    if (curBitrate_ == ceilingMaxBitrate_ && ceilingMaxBitrate_ != maxBitrate_) {
      // Only good reports with the rate right at the cap count down. Once the count is used up,
      // the cap grows by 25 percent, such as 200 to 250, and the count restarts at 20.
      if (ceilingMaxBitrateCount_-- <= 0) {
        ceilingMaxBitrate_ = static_cast<int32_t>(
            std::min<int64_t>(maxBitrate_, static_cast<int64_t>(ceilingMaxBitrate_) * 125 / 100));
        ceilingMaxBitrateCount_ = 20;
        LVX_TRACE(kTraceWarning, _id, "rise ceilingMaxBitrate_ :%d", ceilingMaxBitrate_);
      }
    }
    return;
  }
  int64_t sum = 0;
  for (int i = 0; i < kCeilingSlots; ++i) {
    // Empty slots count as the maximum bitrate, so they do not blow up the average.
    sum += std::min(maxBitrate_, ceilingList_[i]);
  }
  // A sum of 1300 gives a cap of 433, while sums below 600 give 200; the minimum bitrate still
  // applies.
  ceilingMaxBitrate_ = std::max(minBitrate_, sum < 600 ? 200 : static_cast<int32_t>(sum / 3));
  ceilingMaxBitrateCount_ = 40;
  LVX_TRACE(kTraceWarning, _id, "update ceilingMaxBitrate_:%d", ceilingMaxBitrate_);
}

bool SenderBitrateEstimator::HadReduce() const
{
  // Starts at 1 to leave out the newest report, so the question is whether an earlier one was a
  // reduction.
  for (int i = 1; i < kListSize; ++i) {
    if (IsReduce(netStateList_[i])) {
      return true;
    }
  }
  return false;
}

void SenderBitrateEstimator::updateCeilingList(int32_t lostRate, int32_t bitrate)
{
  if (netStateList_[0] <= 4) {
    return;
  }
  const int64_t now = Clock::Get().RealTimeMs();
  const bool rotationDue = now - lastRotationMs_ > kRotationMs;
  // The first reduction in the history, or one more than 3000 ms after the last timed rotation,
  // opens a new slot. Other reductions belong to the same episode and can only lower slot 0.
  if (!HadReduce() || rotationDue) {
    for (int i = kCeilingSlots - 1; i > 0; --i) {
      ceilingList_[i] = ceilingList_[i - 1];
      ceilingFlags_[i] = ceilingFlags_[i - 1];
    }
    ceilingList_[0] = kUnusedCeiling;
    ceilingFlags_[0] = 0;
    if (rotationDue) {
      lastRotationMs_ = now;
    }
  }
  ceilingList_[0] = std::min(ceilingList_[0], bitrate);
  // Keeps the newest ceiling distinct from the two older ones: 500 against 500 and 499 ends at
  // 498.
  while (ceilingList_[0] == ceilingList_[1] || ceilingList_[0] == ceilingList_[2]) {
    --ceilingList_[0];
  }
  ceilingList_[0] = std::max(ceilingList_[0], kMinCeiling);
  // Flags a ceiling whose loss stands out from the steady loss: 12 against 1 sets it, as does 6
  // against 0, but 6 against 1 does not.
  ceilingFlags_[0] = (lostRate - minLossRate_ > 10 || (lostRate > 5 && minLossRate_ == 0)) ? 1 : 0;
  if (net_type_ == kNarrowBand) {
    ceilingMaxBitrate_3G(netStateList_[0]);
  } else {
    ceilingMaxBitrate_WIFI(netStateList_[0]);
  }
  LVX_TRACE(kTraceWarning, _id, "ceilingList_[0]:%d, ceilingList_[1]:%d, ceilingList_[2]:%d",
            ceilingList_[0], ceilingList_[1], ceilingList_[2]);
}

void SenderBitrateEstimator::ceilingMaxBitrate_WIFI(int32_t state)
{
  if (state < 5) {
    if (curBitrate_ == ceilingMaxBitrate_ && ceilingMaxBitrate_ < maxBitrate_) {
      if (ceilingMaxBitrateCount_ <= 0) {
        ceilingMaxBitrate_ = maxBitrate_;
        LVX_TRACE(
            kTraceWarning, _id,
            "Rising, update ceilingMaxBitrate_:%d to maxBitrate_ , ceilingMaxBitrateCount_:%d",
            ceilingMaxBitrate_, ceilingMaxBitrateCount_);
      }
      --ceilingMaxBitrateCount_;
    }
    return;
  }
  int chosen = 0;
  int64_t distance = kUnusedCeiling;
  int laterChosen = 0;
  // Looks for the older ceiling closest above or equal to the current rate, with slot 0 as the
  // fallback. At a rate of 480, slots of 900 and 600 are chosen in turn, so laterChosen ends at 2.
  for (int i = 1; i < kCeilingSlots; ++i) {
    const int64_t d = static_cast<int64_t>(ceilingList_[i]) - curBitrate_;
    if (ceilingList_[i] != kUnusedCeiling && d >= 0 && d < distance) {
      chosen = i;
      distance = d;
      ++laterChosen;
    }
  }
  ceilingMaxBitrate_ = std::max(ceilingList_[chosen], kMinCeiling);
  ceilingMaxBitrate_ = std::min(ceilingMaxBitrate_, maxBitrate_);
  // The minimum bitrate is applied last and therefore wins over the other limits.
  ceilingMaxBitrate_ = std::max(ceilingMaxBitrate_, minBitrate_);
  // A flagged ceiling is held longer, the more so the more often the choice moved on: two moves
  // give 30 instead of 10.
  ceilingMaxBitrateCount_ = ceilingFlags_[chosen] == 1 ? 10 * (1 + laterChosen) : 10;
  LVX_TRACE(kTraceWarning, _id,
            "Reducing, update ceilingMaxBitrate_:%d, ceilingMaxBitrateCount_:%d",
            ceilingMaxBitrate_, ceilingMaxBitrateCount_);
}

}  // namespace lvx_engine
