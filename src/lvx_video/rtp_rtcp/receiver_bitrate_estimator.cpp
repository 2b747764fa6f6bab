/*
 * Turns packet arrivals into a net state, a loss percentage and two receive rates. incomingPacket
 * adds each accepted packet to the open window; hasNewState tells when that window is due, and
 * getCurrentNetState must follow it to judge the window and clear its counters. Judging pushes the
 * window into slot 0 of the history arrays, then takes the stronger of a delay verdict and a loss
 * verdict. Six implausible packets in a row force a restart instead. No method takes a lock, so
 * calls on one object must not overlap.
 */
#include "receiver_bitrate_estimator.h"

#include <android/log.h>
#include <string.h>

#include <algorithm>

#include "engine_switches.h"
#include "trace.h"

namespace lvx_engine {

namespace {

const int32_t kMinRecBitRate = 16;
const int32_t kInitialMaxRecBitRate = 50000;
const int32_t kMinJitterFloor = 40;
// Start values for the running extremes: the maximum starts far below and the minimum far above
// ordinary delays, so the first one replaces both.
const int32_t kNoDelayMax = -100000;
const int32_t kNoDelayMin = 100000;
const uint32_t kWindowMs = 500;
const int32_t kWindowFrames = 3;
const int32_t kMaxTimestampStep = 180089;  // about 2 s of 90 kHz ticks
const int32_t kMaxSequenceStep = 64;
const int32_t kAbnormalForRestart = 5;
const int32_t kSendBlockTicks = 67590;  // 751 ms
const int32_t kLostReportMs = 1000;
const int32_t kLostForgetMs = 20000;
const size_t kLostMapTrimSize = 199;
const int32_t kGoodStatesForReset = 60;
const int32_t kLargestGapForRestart = 9;
const int32_t kLogcatGap = 7;
const int kJitterSpan = 6;  // the new window and the five before it

// Bits per millisecond equal kilobits per second: 64000 bits in 500 ms give 128. The duration must
// not be zero, which callers check first.
int32_t RateKbps(uint64_t bits, uint32_t durationMs)
{
  return static_cast<int32_t>(bits / durationMs);
}

}  // namespace

// The members listed here, like the lost map, outlive a restart, because initialEstimator does not
// touch them. Learned rates and the loss base therefore carry over.
ReceiverBitrateEstimator::ReceiverBitrateEstimator(int32_t id)
    : minDelay(0),
      minJitter(kMinJitterFloor),
      minLostRatio_(0),
      maxRecBitRate_(kInitialMaxRecBitRate),
      curRecBitRate_(kMinRecBitRate),
      _lossRate(0),
      _goodStateCount(0),
      _abnormal(0),
      _lastExtSequenceNumber(0),
      _haveExtSequenceNumber(false),
      _id(id),
      _largestGap(0)
{
  initialEstimator();
}

// Drops the reference packet, the open window and the history. With the three reference fields at
// zero HasPacket turns false, so the next packet becomes the new reference. _abnormal is left for
// the caller to clear.
void ReceiverBitrateEstimator::initialEstimator()
{
  _lastArrivalMs = 0;
  _lastTimestamp = 0;
  _lastSequenceNumber = 0;
  _accDelay = 0;
  _abnormalCount = 0;
  _windowStartMs = 0;
  resetWindow();
  memset(_histJitter, 0, sizeof(_histJitter));
  memset(_histAvgDelay, 0, sizeof(_histAvgDelay));
  memset(_histReceived, 0, sizeof(_histReceived));
  memset(_histLost, 0, sizeof(_histLost));
  memset(_histBits, 0, sizeof(_histBits));
  memset(_histDuration, 0, sizeof(_histDuration));
}

// Leaves _windowStartMs alone: hasNewState has already moved it to the end of the closed window,
// so no time is lost between windows.
void ReceiverBitrateEstimator::resetWindow()
{
  _windowDuration = 0;
  _windowMaxDelay = kNoDelayMax;
  _windowMinDelay = kNoDelayMin;
  _frameCount = 0;
  _windowPackets = 0;
  _windowLost = 0;
  _windowDelaySum = 0;
  _windowBits = 0;
}

// The unsigned difference read as signed survives the 32-bit wrap: a = 5 and b = 0xFFFFFFFB give
// 10, and swapped they give -10.
int32_t ReceiverBitrateEstimator::getTimeInterval(uint32_t a, uint32_t b)
{
  return static_cast<int32_t>(a - b);
}

// Shortest way round the 16-bit circle: a = 2, b = 65534 gives 4, and the reverse gives 65532,
// which becomes -4. Distances from 0x7FFF up count as backwards.
int32_t ReceiverBitrateEstimator::getSNInterval(uint16_t a, uint16_t b)
{
  const int32_t d = static_cast<uint16_t>(a - b);
  return d >= 0x7FFF ? d - 0x10000 : d;
}

bool ReceiverBitrateEstimator::HasPacket() const
{
  return _lastArrivalMs != 0 || _lastTimestamp != 0 || _lastSequenceNumber != 0;
}

// Walks the whole map, since the keys are extended numbers and the caller has only the 16-bit one.
bool ReceiverBitrateEstimator::IsLost(uint16_t sequenceNumber) const
{
  for (const LostMap::value_type &entry : _lostMap) {
    if (entry.second.sequenceNumber == sequenceNumber) {
      return true;
    }
  }
  return false;
}

void ReceiverBitrateEstimator::incomingPacket(uint32_t arrivalMs, uint16_t length,
                                              const RTPHeader &header)
{
  const uint16_t sn = header.sequenceNumber;
  if (sn < 50 || sn % 50 == 0) {
    LVX_TRACE(kTraceWarning, _id,
              "IncomingPacket arrival_time_ms:%u, sequenceNumber:%u, timestamp:%u, last_SN:%u !!",
              arrivalMs, sn, header.timestamp, _lastSequenceNumber);
  }
  if (!HasPacket()) {
    // The extended number continues across a restart so that old map keys stay
    // comparable.
    _lastExtSequenceNumber =
        _haveExtSequenceNumber
            ? _lastExtSequenceNumber +
                  getSNInterval(sn, static_cast<uint16_t>(_lastExtSequenceNumber))
            : sn;
    _haveExtSequenceNumber = true;
    // The first packet only sets the reference points and the start of the window. It has no
    // predecessor to measure against, so its bytes and delay are not counted.
    _lastArrivalMs = arrivalMs;
    _lastTimestamp = header.timestamp;
    _lastSequenceNumber = sn;
    _windowStartMs = arrivalMs;
    return;
  }
  const int32_t tsDelta = static_cast<int32_t>(header.timestamp - _lastTimestamp);
  const int32_t tDelta = getTimeInterval(arrivalMs, _lastArrivalMs);
  const int32_t snDelta = getSNInterval(sn, _lastSequenceNumber);
  // A rejected packet leaves the reference at the last accepted one, so a single stray cannot
  // shift the delay or the sequence tracking.
  if (IsAbnormal(tsDelta, tDelta, snDelta, sn)) {
    return;
  }
  CountFrames(tsDelta, tDelta);
  // Runs after CountFrames to override its result: the first packet of a window counts as one
  // frame whatever its time stamp step was.
  if (_windowPackets == 0) {
    _frameCount = 1;
    LVX_TRACE(kTraceWarning, _id,
              "First window packek arrival_time_ms:%u, sequenceNumber:%d, timestamp:%u !!",
              arrivalMs, sn, header.timestamp);
  }
  // Relative one-way delay: what arrival spacing exceeds the sender's spacing by is added to the
  // running sum. With _accDelay 10, an arrival 50 ms later and a step of 3600 ticks (40 ms), the
  // delay is 20. Clock offset between the two ends cancels out.
  const int32_t delay = _accDelay + tDelta - tsDelta / 90;
  // A repeat of the last number has step 0 and goes the in-order way, where it opens no gap. A
  // late packet does not move the reference or _accDelay.
  if (snDelta >= 0) {
    InOrderPacket(arrivalMs, header, snDelta, delay);
  } else {
    OutOfOrderPacket(arrivalMs, snDelta);
  }
  ++_windowPackets;
  _windowMinDelay = std::min(_windowMinDelay, delay);
  _windowMaxDelay = std::max(_windowMaxDelay, delay);
  _windowDelaySum += delay;
  _windowBits += 8u * length;
}

// Tells whether the time stamp or sequence step is too large in either direction. The first five
// such packets in a row are merely dropped; the sixth sets _abnormal, which makes hasNewState
// report at once.
bool ReceiverBitrateEstimator::IsAbnormal(int32_t tsDelta, int32_t tDelta, int32_t snDelta,
                                          uint16_t sequenceNumber)
{
  if (tsDelta >= -kMaxTimestampStep && tsDelta <= kMaxTimestampStep &&
      snDelta >= -kMaxSequenceStep && snDelta <= kMaxSequenceStep) {
    return false;
  }
  LVX_TRACE(
      kTraceWarning, _id,
      "time_interval:%d,timestamp_interval:%d, sequenceNumber_interval:%d,sequenceNumber:%u !!",
      tDelta, tsDelta / 90, snDelta, sequenceNumber);
  if (_abnormalCount >= kAbnormalForRestart) {
    _abnormal = 1;
    LVX_TRACE(kTraceWarning, _id, "abnormal_count_ > ABNORMAL_FOR_INI !!");
  }
  ++_abnormalCount;
  return true;
}

void ReceiverBitrateEstimator::CountFrames(int32_t tsDelta, int32_t tDelta)
{
  // Arrival spacing far beyond the sender's spacing means a stall: for a 40 ms step the limit is 2
  // * (40 + 125) = 330 ms. Taking two frames off, but not below zero, postpones the close of the
  // window.
  if (tDelta > 2 * (tsDelta / 90 + 125)) {
    _frameCount = std::max(_frameCount - 2, 0);
    LVX_TRACE(kTraceWarning, _id, "net block,time_interval:%d, timestamp_interval/90:%d ", tDelta,
              tsDelta / 90);
  }
  if (tsDelta >= kSendBlockTicks) {
    LVX_TRACE(kTraceWarning, _id, "send block,time_interval:%d, timestamp_interval/90:%d ", tDelta,
              tsDelta / 90);
    ++_frameCount;
  } else if (tsDelta >= 90) {
    // A step of at least 1 ms starts a new frame; packets of one frame share a time stamp and add
    // nothing. The long-step branch counts the same and differs only in its trace.
    ++_frameCount;
  }
  // An accepted packet ends the run of abnormal ones, so only consecutive ones lead to a restart.
  _abnormalCount = 0;
}

void ReceiverBitrateEstimator::InOrderPacket(uint32_t arrivalMs, const RTPHeader &header,
                                             int32_t snDelta, int32_t delay)
{
  const uint16_t sn = header.sequenceNumber;
  if (snDelta >= 2) {
    // A step from 100 to 104 is a gap of 3: three packets are added to the window's loss, and 101
    // to 103 enter the map.
    const int32_t gap = snDelta - 1;
    _windowLost += gap;
    // Plain 16-bit comparison: a gap across the wrap leaves no entries.
    for (uint32_t n = _lastSequenceNumber + 1u; n < sn; ++n) {
      _LOST_PACKET entry = {static_cast<uint16_t>(n), _lastSequenceNumber, _lastArrivalMs, 0};
      // The key is the extended number of the last packet plus the distance from it. It must be
      // built before the reference fields below move on.
      _lostMap[_lastExtSequenceNumber + (n - _lastSequenceNumber)] = entry;
    }
    _largestGap = std::max(_largestGap, gap);
    if (gap >= kLogcatGap) {
      LVX_ANDROID_LOG_AS(kAndroidLogWhileOn, ANDROID_LOG_INFO, "incomingPacket", __LINE__,
                         "lost too big %d", gap);
    }
  }
  _lastArrivalMs = arrivalMs;
  _lastTimestamp = header.timestamp;
  _lastSequenceNumber = sn;
  _lastExtSequenceNumber += snDelta;
  _accDelay = delay;
}

// Takes back a loss when a missing packet turns up late. A number not in the map, such as an old
// duplicate, changes no loss count.
void ReceiverBitrateEstimator::OutOfOrderPacket(uint32_t arrivalMs, int32_t snDelta)
{
  LostMap::iterator it = _lostMap.find(_lastExtSequenceNumber + snDelta);
  if (it == _lostMap.end()) {
    return;
  }
  // The loss may already have gone into the history with a closed window, so the newest slot is
  // the fallback. Neither count drops below zero.
  if (_windowLost > 0) {
    --_windowLost;
  } else if (_histLost[0] != 0) {
    --_histLost[0];
  }
  LVX_TRACE(kTraceWarning, _id, "out of order packetSN:%u, last_SN:%u ,delay time:%d ",
            it->second.sequenceNumber, it->second.lastSequenceNumber,
            getTimeInterval(arrivalMs, it->second.lastArrivalMs));
  _lostMap.erase(it);
}

// A window closes after more than 500 ms with more than three frames, so a thin stream gets longer
// windows. Returning 1 also starts the next period, and the duration kept here is what
// ShiftHistory stores.
int32_t ReceiverBitrateEstimator::hasNewState(uint32_t nowMs)
{
  if (!HasPacket()) {
    return 0;
  }
  _windowDuration = nowMs - _windowStartMs;
  if (_abnormal != 0 || (_windowDuration > kWindowMs && _frameCount > kWindowFrames)) {
    _windowStartMs = nowMs;
    return 1;
  }
  return 0;
}

void ReceiverBitrateEstimator::getCurrentNetState(int32_t &netState, int32_t &lossRate,
                                                  int32_t &curRecBitRate, int32_t &maxRecBitRate)
{
  if (_abnormal != 0) {
    // After a restart the rates and loss reported below are still those from before it, paired
    // with a fixed reduction.
    initialEstimator();
    _abnormal = 0;
    netState = kNetReduce10;
  } else {
    netState = estimator();
    if (_windowPackets != 0) {
      resetWindow();
      // A single gap of ten or more packets raises any milder verdict to kNetReduce10. The gap is
      // cleared only when it has been used here; smaller ones stay as the running maximum.
      if (netState <= 9 && _largestGap > kLargestGapForRestart) {
        netState = kNetReduce10;
        _largestGap = 0;
      }
    }
  }
  lossRate = _lossRate;
  curRecBitRate = curRecBitRate_;
  maxRecBitRate = maxRecBitRate_;
}

int32_t ReceiverBitrateEstimator::estimator()
{
  // Without packets there is no average to form, so the history is left as it is and silence is
  // reported as a reduction at the lowest rate.
  if (_windowPackets == 0) {
    curRecBitRate_ = kMinRecBitRate;
    _lossRate = 0;
    return kNetReduce10;
  }
  updateWindowStatistical();
  // Evaluated in its own statement because it can lower maxRecBitRate_, which estimatorByLost then
  // reads. The larger state wins, so a rise by loss beats a good by delay, and any reduction beats
  // both.
  const int32_t byDelay = estimatorByDelay();
  const int32_t netState = std::max(byDelay, estimatorByLost());
  CountGoodStates(netState);
  return netState;
}

// Lifts the rate ceiling back to its initial value after a long calm: 61 good windows in a row or
// 31 rising ones. Any reduction starts the count again.
void ReceiverBitrateEstimator::CountGoodStates(int32_t netState)
{
  if (netState == kNetGood) {
    _goodStateCount += 1;
  } else if (netState == kNetRise) {
    _goodStateCount += 2;
  } else {
    _goodStateCount = 0;
  }
  if (_goodStateCount > kGoodStatesForReset) {
    maxRecBitRate_ = kInitialMaxRecBitRate;
    _goodStateCount = 0;
  }
}

// The rates are summed from the history, so the new window has to be in slot 0 before UpdateRates
// runs.
void ReceiverBitrateEstimator::updateWindowStatistical()
{
  UpkeepLostMap();
  ShiftHistory();
  UpdateRates();
  LVX_TRACE(kTraceWarning, _id,
            "receive:%u, lost:%u, recbit:%llu, avedelay:%d, jitter:%d, timeInterval:%u, "
            "curRecBitRate:%u, maxRecBitRate_:%u",
            _histReceived[0], _histLost[0], static_cast<unsigned long long>(_histBits[0]),
            _histAvgDelay[0], _histJitter[0], _histDuration[0], curRecBitRate_, maxRecBitRate_);
}

// The map runs from newest to oldest, so the first reported entry means those behind it were
// handled earlier and the walk can stop. Above 199 entries it goes on, to find the ones old enough
// to forget.
void ReceiverBitrateEstimator::UpkeepLostMap()
{
  for (LostMap::iterator it = _lostMap.begin(); it != _lostMap.end(); ++it) {
    _LOST_PACKET &entry = it->second;
    if (entry.reported != 0 && _lostMap.size() <= kLostMapTrimSize) {
      return;
    }
    const int32_t age = getTimeInterval(_lastArrivalMs, entry.lastArrivalMs);
    if (entry.reported == 0 && age > kLostReportMs) {
      entry.reported = 1;
      LVX_TRACE(kTraceWarning, _id, "lost packet list  SN:%u, time:%u !", entry.sequenceNumber,
                entry.lastArrivalMs);
    }
    if (age > kLostForgetMs) {
      const size_t before = _lostMap.size();
      // Everything from here to the end is older still and goes too. The erase invalidates the
      // iterator, hence the return.
      _lostMap.erase(it, _lostMap.end());
      LVX_TRACE(kTraceWarning, _id, "reduse lostMap size %d --> %d ", static_cast<int>(before),
                static_cast<int>(_lostMap.size()));
      return;
    }
  }
}

void ReceiverBitrateEstimator::ShiftHistory()
{
  const size_t older = (kHistorySize - 1);
  memmove(&_histJitter[1], &_histJitter[0], older * sizeof(_histJitter[0]));
  memmove(&_histAvgDelay[1], &_histAvgDelay[0], older * sizeof(_histAvgDelay[0]));
  memmove(&_histReceived[1], &_histReceived[0], older * sizeof(_histReceived[0]));
  memmove(&_histLost[1], &_histLost[0], older * sizeof(_histLost[0]));
  memmove(&_histBits[1], &_histBits[0], older * sizeof(_histBits[0]));
  memmove(&_histDuration[1], &_histDuration[0], older * sizeof(_histDuration[0]));
  _histReceived[0] = _windowPackets;
  _histLost[0] = _windowLost;
  _histDuration[0] = _windowDuration;
  // The packet count is not zero here, since estimator returns early for an empty window.
  _histAvgDelay[0] = static_cast<int32_t>(_windowDelaySum / _windowPackets);
  _histBits[0] = _windowBits;
  int32_t highest = kNoDelayMax;
  int32_t lowest = kNoDelayMin;
  for (int i = 0; i < kJitterSpan; ++i) {
    highest = std::max(highest, _histAvgDelay[i]);
    lowest = std::min(lowest, _histAvgDelay[i]);
  }
  // Jitter is the spread of the six newest window averages: 10, 30, 15, 12, 20 and 18 give 20.
  _histJitter[0] = highest - lowest;
  // A stored window has at least one packet, so zero in slot 1 means this is the first since a
  // restart. Copying it to every slot keeps zeros out of the later means and sums.
  if (_histReceived[1] == 0) {
    for (int i = 1; i < kHistorySize; ++i) {
      _histJitter[i] = _histJitter[0];
      _histAvgDelay[i] = _histAvgDelay[0];
      _histReceived[i] = _histReceived[0];
      _histLost[i] = _histLost[0];
      _histBits[i] = _histBits[0];
      _histDuration[i] = _histDuration[0];
    }
  }
}

void ReceiverBitrateEstimator::UpdateRates()
{
  // Takes whole windows until 2 s are reached: with windows of 600 ms that is four, or 2400 ms.
  const Span span = SumWindows(0, [](const Span &s) { return s.duration >= 2000; });
  // A window closed at once has no duration and so no rate.
  curRecBitRate_ = span.duration > 0 ? RateKbps(span.bits, span.duration) : 0;
  if (curRecBitRate_ <= kMinRecBitRate) {
    curRecBitRate_ = kMinRecBitRate;
  }
  _lossRate = LossRatio(span.lost, span.received);
  if (curRecBitRate_ > maxRecBitRate_) {
    // The ceiling follows a higher measured rate by half the distance: 1000 against 1400 becomes
    // 1200.
    maxRecBitRate_ = (maxRecBitRate_ + curRecBitRate_) / 2;
  }
}

// Adds a window before asking whether the span is full, so the result holds at least one and
// dividing by `windows` works. It can end short of the wanted length when the history runs out,
// which callers check by duration.
ReceiverBitrateEstimator::Span ReceiverBitrateEstimator::SumWindows(
    int32_t first, const std::function<bool(const Span &)> &full) const
{
  Span span;
  for (int32_t i = first; i < kHistorySize; ++i) {
    span.bits += _histBits[i];
    span.received += _histReceived[i];
    span.lost += _histLost[i];
    span.duration += _histDuration[i];
    span.delay += _histAvgDelay[i];
    ++span.windows;
    span.last = i;
    if (full(span)) {
      break;
    }
  }
  return span;
}

int32_t ReceiverBitrateEstimator::LossRatio(int64_t lost, int64_t received)
{
  return lost + received > 0 ? static_cast<int32_t>(100 * lost / (lost + received)) : 0;
}

// Mean of places 8 to 15 of the 25 sorted values, leaving out the eight lowest and nine highest,
// so outliers do not move it. It sorts a copy because the history must stay in time order.
int32_t ReceiverBitrateEstimator::MeanOfMiddle(const int32_t *values)
{
  int32_t sorted[kHistorySize];
  memcpy(sorted, values, sizeof(sorted));
  std::sort(sorted, sorted + kHistorySize);
  int64_t sum = 0;
  for (int i = 8; i < 16; ++i) {
    sum += sorted[i];
  }
  return static_cast<int32_t>(sum / 8);
}

// Despite the names these are typical values, not the smallest seen; the jitter is held at 40 or
// more.
void ReceiverBitrateEstimator::UpdateDelalyAndJetter()
{
  minDelay = MeanOfMiddle(_histAvgDelay);
  minJitter = MeanOfMiddle(_histJitter);
  if (minJitter <= kMinJitterFloor) {
    minJitter = kMinJitterFloor;
  }
}

int32_t ReceiverBitrateEstimator::estimatorByDelay()
{
  UpdateDelalyAndJetter();
  const Span q = SumWindows(0, [](const Span &s) { return s.duration >= 1000; });
  const int32_t tempDelayQ = static_cast<int32_t>(q.delay / q.windows);
  int32_t tempDelayH = 0;
  if (q.duration >= 1000) {
    // The older span starts at the last window of the newer one, so the two share that window.
    const Span h = SumWindows(q.last, [](const Span &s) { return s.duration >= 2000; });
    tempDelayH = static_cast<int32_t>(h.delay / h.windows);
  }
  const int32_t newest = _histAvgDelay[0];
  const int32_t previous = _histAvgDelay[1];
  LVX_TRACE(kTraceWarning, _id,
            "avedelay:%d, minDelay:%d, minJitter:%d, tempDelayQ:%d, tempDelayH:%d", newest,
            minDelay, minJitter, tempDelayQ, tempDelayH);
  const int32_t base = minDelay + minJitter;
  int32_t netState = kNetGood;
  if (newest > previous && tempDelayQ > tempDelayH + 40 && previous > base) {
    // The delay is rising and was already above base. With minDelay 20 and minJitter 40 the base
    // is 60: a newest average up to 160 gives kNetReduce5, up to 560 kNetReduce10, and beyond that
    // kNetReduce20.
    netState = newest > base + 500   ? kNetReduce20
               : newest > base + 100 ? kNetReduce10
                                     : kNetReduce5;
    const Span recent = SumWindows(0, [](const Span &s) { return s.duration >= 1000; });
    if (recent.duration > 0) {
      // While delay builds up, the rate that still arrives is taken as what the path can carry, so
      // it becomes the ceiling.
      maxRecBitRate_ = RateKbps(recent.bits, recent.duration);
    }
    LVX_TRACE(kTraceWarning, _id, "NET_REDUCE by delay rise , maxRecBitRate_:%d , netState:%d ",
              maxRecBitRate_, netState);
  } else if (newest + minJitter < previous && previous + minJitter < _histAvgDelay[2] &&
             newest > base + 250) {
    // The delay is draining by more than minJitter per window yet remains far above base. With
    // base 60 and jitter 40, averages of 500, 420 and 350 end here, as 350 exceeds 310.
    netState = kNetReduce5;
    LVX_TRACE(kTraceWarning, _id, "NET_REDUCE by delay decrease,  netState:5");
  }
  // Drops the reduction when the received rate is already well under the ceiling: with 1000
  // against 600 the limit is 900 and the state turns good, with 700 it is 1050 and the reduction
  // stands.
  if (netState >= kNetReduce5 &&
      static_cast<int64_t>(maxRecBitRate_) > static_cast<int64_t>(curRecBitRate_) * 3 / 2) {
    LVX_TRACE(kTraceWarning, _id, "net block , maxRecBitRate_:%d, curRecBitRate_:%d , netState:%d ",
              maxRecBitRate_, curRecBitRate_, netState);
    netState = kNetGood;
  }
  if (maxRecBitRate_ <= kMinRecBitRate) {
    maxRecBitRate_ = kMinRecBitRate;
  }
  return netState;
}

int32_t ReceiverBitrateEstimator::estimatorByLost()
{
  const Span q = SumWindows(0, [](const Span &s) {
    return s.duration > 1500 || (s.duration > 1000 && s.received + s.lost > 150);
  });
  // Zero duration would divide by zero in RateKbps, so such a span gives no verdict.
  if (q.duration == 0 || q.received == 0) {
    return kNetGood;
  }
  const int32_t rateQ = RateKbps(q.bits, q.duration);
  const int32_t lossQ = LossRatio(q.lost, q.received);
  // The newer span used up the whole history, which leaves nothing older to compare with.
  if (q.windows == kHistorySize) {
    return kNetGood;
  }
  const Span h = SumWindows(q.last, [](const Span &s) {
    return s.duration > 2500 || (s.duration > 1500 && s.received + s.lost > 200);
  });
  if (h.duration == 0 || h.received == 0) {
    return kNetGood;
  }
  const int32_t rateH = RateKbps(h.bits, h.duration);
  const int32_t lossH = LossRatio(h.lost, h.received);
  // Change of the received rate in percent: 900 after 1000 gives -10. If either rate is under 17
  // the quotient would mean little, and the fixed 50 counts as a clear change.
  const int32_t bitChangeRatio =
      rateQ >= 17 && rateH >= 17
          ? static_cast<int32_t>(100 * static_cast<int64_t>(rateQ) / rateH - 100)
          : 50;
  const int32_t lostChangeRatio = lossQ - lossH;
  if (lostChangeRatio >= -2 && lostChangeRatio <= 2 &&
      (bitChangeRatio < -12 || bitChangeRatio > 12)) {
    // Loss stayed within two points although the rate changed by more than 12 percent, so it does
    // not depend on the rate and is taken as the path's base loss.
    minLostRatio_ = lossQ;
    // Room to rise exists only if a quarter more than the current rate is still below the ceiling:
    // 800 needs a ceiling above 1000.
    if (static_cast<int64_t>(curRecBitRate_) * 125 / 100 < maxRecBitRate_) {
      LVX_TRACE(kTraceWarning, _id,
                "NET_RISE. bitChangeRatio:%d, lostChangeRatio:%d, maxRecBitRate_:%d",
                bitChangeRatio, lostChangeRatio, maxRecBitRate_);
      return kNetRise;
    }
    LVX_TRACE(kTraceWarning, _id, "NET_GOOD. bitChangeRatio:%d, lostChangeRatio:%d", bitChangeRatio,
              lostChangeRatio);
    return kNetGood;
  }
  int32_t netState = kNetGood;
  // Over a base of 3 percent, loss must reach 12 to count; over a base of zero, 5 is enough.
  if (lossQ - minLostRatio_ > 8 || (minLostRatio_ == 0 && lossQ - minLostRatio_ >= 5)) {
    netState = kNetReduce5;
    LVX_TRACE(kTraceWarning, _id, "NET_REDUCE. by minLostRatio_:%d,lostRatioQ:%d", minLostRatio_,
              lossQ);
  }
  // More loss without a matching fall in rate: +9 points with -3 percent sums to 6 and reduces, +8
  // with -3 does not.
  if (lostChangeRatio >= 6 && bitChangeRatio >= -4 && lostChangeRatio + bitChangeRatio >= 6) {
    netState = kNetReduce10;
    LVX_TRACE(kTraceWarning, _id,
              "Reduce <= lostRatio ascend, recvBitRatio is not decrasing, maxRecBitRate_ = %d , "
              "netState = %d",
              maxRecBitRate_, netState);
  } else if (lostChangeRatio <= -11 && bitChangeRatio >= 1) {
    netState = kNetReduce10;
    LVX_TRACE(kTraceWarning, _id,
              "Reduce <= lostRatio decrase, recvBitRatio is not ascending, maxRecBitRate_ = %d , "
              "netState = NET_REDUCE",
              maxRecBitRate_);
  }
  // Comes last because the test above needs the base from earlier windows. The early returns skip
  // it and keep their value.
  UpdateMinLostRatio();
  return netState;
}

// Sets the loss base to the highest ratio among consecutive groups of older windows. Slot 0 is
// left out so that the newest loss cannot raise its own yardstick. A group too short at the end is
// ignored, and without a full group the base is 0.
void ReceiverBitrateEstimator::UpdateMinLostRatio()
{
  int32_t largest = 0;
  int64_t received = 0;
  int64_t lost = 0;
  uint32_t duration = 0;
  for (int i = 1; i < kHistorySize; ++i) {
    received += _histReceived[i];
    lost += _histLost[i];
    duration += _histDuration[i];
    if (duration >= 3000 || (duration >= 1500 && received > 100)) {
      largest = std::max(largest, LossRatio(lost, received));
      received = 0;
      lost = 0;
      duration = 0;
    }
  }
  minLostRatio_ = largest;
}

}  // namespace lvx_engine
