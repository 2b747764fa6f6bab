// A clock the test moves by hand, installed for the life of the object.
#pragma once

#include <atomic>

#include "clock.h"

namespace lvx_engine {

class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t startMs = 1000000) : _nowMs(startMs)
  {
    Clock::SetForTesting(this);
  }
  ~FakeClock() override
  {
    Clock::SetForTesting(nullptr);
  }
  void AdvanceMs(int64_t ms)
  {
    _nowMs += ms;
  }
  int64_t RealTimeMs() const override
  {
    return _nowMs;
  }
  uint32_t WallClockMs() const override
  {
    return static_cast<uint32_t>(_nowMs);
  }
  int64_t MonotonicNs() const override
  {
    return _nowMs * 1000000;
  }

 private:
  std::atomic<int64_t> _nowMs;
};

}  // namespace lvx_engine
