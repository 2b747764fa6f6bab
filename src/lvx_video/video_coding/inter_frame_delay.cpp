// A frame's extra delay compared with the previous frame.
#include "inter_frame_delay.h"

#include "clock.h"

namespace lvx_engine {

namespace {
constexpr int64_t kTimestampSpan = int64_t{1} << 32;
constexpr double kTicksPerMs = 90.0;
}  // namespace

VCMInterFrameDelay::VCMInterFrameDelay()
{
  Reset();
}

void VCMInterFrameDelay::Reset()
{
  _baseTimeMs = Clock::Get().RealTimeMs();
  _wrapCount = 0;
  _lastTimestamp = 0;
  _lastArrivalMs = 0;
  _timestampDiffMs = 0;
}

// Compares the plain order with the sign of the 32-bit difference; where they disagree, a wrap
// lies between. From 0xFFFFFF00 to 0x100 the value is smaller but the difference is +512, so the
// result is 1; the reverse step gives -1.
int32_t VCMInterFrameDelay::WrapChange(uint32_t timestamp) const
{
  const int32_t forward = static_cast<int32_t>(timestamp - _lastTimestamp);
  const int32_t backward = static_cast<int32_t>(_lastTimestamp - timestamp);
  if (timestamp < _lastTimestamp && forward > 0) {
    return 1;
  }
  if (timestamp >= _lastTimestamp && backward > 0) {
    return -1;
  }
  return 0;
}

bool VCMInterFrameDelay::CalculateDelay(uint32_t timestamp, int64_t *delay,
                                        int64_t currentWallClockMs)
{
  if (currentWallClockMs < 0) {
    currentWallClockMs = Clock::Get().RealTimeMs();
  }
  if (_lastArrivalMs == 0) {
    _lastTimestamp = timestamp;
    _lastArrivalMs = currentWallClockMs;
    *delay = 0;
    return true;
  }
  const int32_t wrapChange = WrapChange(timestamp);
  _wrapCount += wrapChange;
  // An older frame leaves the previous time stamp and arrival time alone, so the next frame is
  // still measured against the last accepted one. An equal time stamp is accepted.
  if ((wrapChange == 0 && timestamp < _lastTimestamp) || wrapChange < 0) {
    *delay = 0;
    return false;
  }
  // A step of 3000 ticks is 33.3 ms, stored as 33; if the frame arrived 40 ms after the previous
  // one, its delay is 7.
  const int64_t ticks = static_cast<int64_t>(timestamp) - static_cast<int64_t>(_lastTimestamp) +
                        wrapChange * kTimestampSpan;
  _timestampDiffMs = static_cast<int64_t>(ticks / kTicksPerMs + 0.5);
  *delay = currentWallClockMs - _lastArrivalMs - _timestampDiffMs;
  _lastTimestamp = timestamp;
  _lastArrivalMs = currentWallClockMs;
  return true;
}

int64_t VCMInterFrameDelay::CurrentTimeStampDiffMs() const
{
  return _timestampDiffMs > 0 ? _timestampDiffMs : 0;
}

}  // namespace lvx_engine
