// A monotonic clock the adapter tests move by hand, counting its reads.
#pragma once

#include <atomic>

#include "clock.h"

namespace adapter_test {

class HandClock : public lvx_engine::Clock {
 public:
  HandClock()
  {
    lvx_engine::Clock::SetForTesting(this);
  }
  ~HandClock() override
  {
    lvx_engine::Clock::SetForTesting(nullptr);
  }
  int64_t RealTimeMs() const override
  {
    return 1700000000000;
  }
  uint32_t WallClockMs() const override
  {
    return 0;
  }
  int64_t MonotonicNs() const override
  {
    ++reads;
    return nowMs * 1000000;
  }
  void Advance(int64_t ms)
  {
    nowMs += ms;
  }

  std::atomic<int64_t> nowMs{5000};
  mutable std::atomic<int> reads{0};
};

}  // namespace adapter_test
