/*
 * Measures the incoming frame rate from a list of arrival times, newest first, and tells the
 * caller which frames to drop. UpdateIncomingFrameRate has to run for each arriving frame before
 * the drop decision, since both deciders rely on what it records. DropFrame compares the measured
 * rate with the target and spreads the drops through run counters and a carried balance.
 * DropFrameNew ignores the measured rate and compares the newest arrival with a due time.
 */
#include "video_decimator.h"

#include <string.h>
#include <time.h>

#include "trace.h"

namespace lvx_engine {

namespace {

const int64_t kRateWindowMs = 2000;

// Records quoted whole, so that they can be searched for.
// clang-format off
const char kIncomingAbnormal[] = "incoming time abnormal! now:%lld, last:%lld, _shouldArriverTime:%lld,nextShouldArriverTime:%lld";
const char kIncomingSlowly[] = "incoming slowly, now:%lld, last:%lld, _shouldArriverTime:%lld,nextShouldArriverTime:%lld";
// clang-format on

}  // namespace

// The real-time clock can be set back or forward, which is why the code using it handles spans of
// zero or less and due times far from now.
int64_t VPMVideoDecimator::NowMs()
{
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec) / 1000000;
}

VPMVideoDecimator::VPMVideoDecimator(int initNum) : _initNum(initNum) {}

void VPMVideoDecimator::Reset()
{
  _overshootBalance = 0;
  _dropRunCount = 0;
  _keepRunCount = 0;
  _targetFrameRate = 60;
  _incomingFrameRate = 0.0f;
  _maxFrameRate = 60;
  // A zero time marks an empty slot and ends the count in ProcessIncomingFrameRate.
  memset(_arrivalTimesMs, 0, sizeof(_arrivalTimesMs));
  _enableTemporalDecimation = 1;
}

void VPMVideoDecimator::EnableTemporalDecimation(int enable)
{
  _enableTemporalDecimation = enable;
}

int VPMVideoDecimator::SetMaxFrameRate(unsigned maxFrameRate)
{
  if (maxFrameRate == 0) {
    return -3;
  }
  _maxFrameRate = maxFrameRate;
  // A lower maximum pulls the target down, but a later higher one does not restore it: target 30
  // with maximum 15 becomes 15 and stays there.
  if (_targetFrameRate > static_cast<int>(maxFrameRate)) {
    _targetFrameRate = static_cast<int>(maxFrameRate);
  }
  return 0;
}

int VPMVideoDecimator::SetTargetFrameRate(int frameRate)
{
  if (frameRate == 0) {
    return -3;
  }
  const int maxRate = static_cast<int>(_maxFrameRate);
  _targetFrameRate = frameRate > maxRate ? maxRate : frameRate;
  return 0;
}

int VPMVideoDecimator::TargetFrameRate()
{
  return _targetFrameRate;
}

void VPMVideoDecimator::UpdateIncomingFrameRate()
{
  if (_initNum <= 2) {
    ++_initNum;
    return;
  }
  const int64_t now = NowMs();
  // Shifting makes room at the front and lets the oldest of the 90 times fall off.
  if (_arrivalTimesMs[0] != 0) {
    memmove(&_arrivalTimesMs[1], &_arrivalTimesMs[0],
            (kFrameCountHistorySize - 1) * sizeof(_arrivalTimesMs[0]));
  }
  _arrivalTimesMs[0] = now;
  ProcessIncomingFrameRate(now);
}

// Divides the intervals within the last two seconds by the time they cover: arrivals at 0, 50 and
// 100 ms, measured at 100, give 2 * 1000 / 100 = 20. Measured at 150 without a new frame they give
// 13.3, so the rate sinks when frames stop coming.
void VPMVideoDecimator::ProcessIncomingFrameRate(int64_t nowMs)
{
  int count = 1;
  for (int k = 1; k < kFrameCountHistorySize - 1; ++k) {
    const int64_t t = _arrivalTimesMs[k];
    if (t <= 0 || nowMs - t > kRateWindowMs) {
      break;
    }
    count = k + 1;
  }
  float rate = 0.0f;
  if (count > 1) {
    const int64_t span = nowMs - _arrivalTimesMs[count - 1];
    // A span of zero or less, from equal times or a clock set back, counts as 1 fps and avoids the
    // division.
    rate = span <= 0 ? 1.0f : static_cast<float>((count - 1) * 1000.0 / span);
  }
  _incomingFrameRate = rate;
  if (_logCount++ >= 30) {
    _logCount = 0;
    LVX_TRACE(kTraceDebug, -1, "---ARS-vd captureFps:%f,targetFps:%d", rate, _targetFrameRate);
  }
  if (_lastCaptureFps - rate > 5.0f) {
    LVX_TRACE(kTraceWarning, -1,
              "---ARS-Fps abnormal! captureFps:%5.2f,LastcaptureFps:%5.2f,targetFps:%d", rate,
              _lastCaptureFps, _targetFrameRate);
  }
  _lastCaptureFps = rate;
}

int VPMVideoDecimator::InputFrameRate()
{
  ProcessIncomingFrameRate(NowMs());
  return static_cast<int>(static_cast<unsigned>(_incomingFrameRate + 0.5f));
}

int VPMVideoDecimator::DecimatedFrameRate()
{
  ProcessIncomingFrameRate(NowMs());
  if (!_enableTemporalDecimation) {
    return static_cast<int>(static_cast<unsigned>(_incomingFrameRate + 0.5f));
  }
  const int incoming = static_cast<int>(_incomingFrameRate + 0.5f);
  return _targetFrameRate < incoming ? _targetFrameRate : incoming;
}

// Gives the last measured rate without measuring again, unlike InputFrameRate.
int VPMVideoDecimator::GetincomingFps()
{
  return static_cast<int>(static_cast<unsigned>(_lastCaptureFps + 0.5f));
}

int VPMVideoDecimator::DropFrame()
{
  // With a start count of 0 and an update before each call, the second and third frames are
  // dropped here; the count then moves to 4 and this branch is over.
  if (_initNum == 2 || _initNum == 3) {
    if (_initNum == 3) {
      _initNum = 4;
    }
    LVX_TRACE(kTraceInfo, -1, "initNum is small,return true!!_initNum %d", _initNum);
    return 1;
  }
  if (!_enableTemporalDecimation) {
    LVX_TRACE(kTraceWarning, -1, "_enableTemporalDecimation %d", 0);
    return 0;
  }
  if (_incomingFrameRate <= 0.0f) {
    LVX_TRACE(kTraceWarning, -1, "incomingframerate is error!_incomingFrameRate %d",
              static_cast<int>(_incomingFrameRate));
    return 0;
  }
  const int incoming = static_cast<int>(static_cast<unsigned>(_incomingFrameRate + 0.5f));
  const int target = _targetFrameRate;
  // Also guards the division by target below.
  if (target == 0) {
    return 1;
  }
  if (target >= incoming) {
    return 0;
  }
  int overshoot = _overshootBalance + (incoming - target);
  if (overshoot < 0) {
    overshoot = 0;
    _overshootBalance = 0;
  }
  if (overshoot > 0 && 2 * overshoot < incoming) {
    // A few frames too many: runs of keeps broken by single drops.
    if (_dropRunCount != 0) {
      _dropRunCount = 0;
      return 1;
    }
    // At 30 fps in and 20 wanted, the overshoot is 10 and the run 3. The counter restarts at 1
    // after a drop, so the pattern settles at two keeps and one drop.
    const int keepRun = incoming / overshoot;
    if (_keepRunCount < keepRun) {
      ++_keepRunCount;
      return 0;
    }
    _overshootBalance = (incoming - keepRun * overshoot) / -3;
    _keepRunCount = 1;
    return 1;
  }
  // Many frames too many: runs of drops broken by single keeps.
  _keepRunCount = 0;
  // At 30 in and 12 wanted, the overshoot is 18: one drop, one keep, 6 carried over. Next it is
  // 24: two drops, one keep, nothing carried, so 2 of 5 frames stay.
  const int dropRun = overshoot / target;
  if (_dropRunCount < dropRun) {
    ++_dropRunCount;
    return 1;
  }
  _overshootBalance = overshoot - dropRun * target;
  _dropRunCount = 0;
  return 0;
}

// With target 20 the interval is 50 ms. A due time over 100 ms ahead, or over 105 ms past, is set
// anew from the current arrival and the frame is kept; the first recorded frame takes the second
// way, as the due time starts at 0.
int VPMVideoDecimator::DropFrameNew()
{
  const int64_t now = _arrivalTimesMs[0];
  const int64_t last = _arrivalTimesMs[1];
  const int64_t target = _targetFrameRate;
  if (_shouldArriverTime - now > 2000 / target) {
    LVX_TRACE(kTraceInfo, 0, kIncomingAbnormal, static_cast<long long>(now),
              static_cast<long long>(last), static_cast<long long>(_shouldArriverTime),
              static_cast<long long>(now + 1000 / target));
    _shouldArriverTime = now + 1000 / target;
    return 0;
  }
  if (now - _shouldArriverTime > 2100 / target) {
    LVX_TRACE(kTraceInfo, 0, kIncomingSlowly, static_cast<long long>(now),
              static_cast<long long>(last), static_cast<long long>(_shouldArriverTime),
              static_cast<long long>(now + 400 / target));
    _shouldArriverTime = now + 400 / target;
    return 0;
  }
  if (now < _shouldArriverTime) {
    LVX_TRACE(kTraceInfo, 0,
              "incoming quickly, drop frame! now:%lld, last:%lld, _shouldArriverTime:%lld",
              static_cast<long long>(now), static_cast<long long>(last),
              static_cast<long long>(_shouldArriverTime));
    return 1;
  }
  // Stepping from the due time, not from the arrival, keeps small delays from adding up.
  _shouldArriverTime += 1000 / target;
  return 0;
}

}  // namespace lvx_engine
