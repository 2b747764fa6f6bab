// The engine's clocks agree with the C library's and give way to a test clock.
#include <gtest/gtest.h>

#include <sys/time.h>
#include <time.h>

#include "clock.h"

namespace lvx_engine {
namespace {

// The three values differ, so a clock answering through the wrong method would show.
class FixedClock : public Clock {
 public:
  int64_t RealTimeMs() const override
  {
    return 42;
  }
  uint32_t WallClockMs() const override
  {
    return 43;
  }
  int64_t MonotonicNs() const override
  {
    return 44;
  }
};

TEST(Clock, SystemClocksMatchTheCLibrary)
{
  const Clock &clock = Clock::Get();
  // time() counts whole seconds and may lag by almost 1000 ms, hence the wide tolerance.
  const int64_t libcMs = static_cast<int64_t>(time(nullptr)) * 1000;
  EXPECT_NEAR(static_cast<double>(clock.RealTimeMs()), static_cast<double>(libcMs), 2000.0);
  timeval tv;
  gettimeofday(&tv, nullptr);
  const uint32_t wall =
      static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
  // Unsigned subtraction stays right when the 32-bit count wraps: 4 minus 4294967290 is 10. A
  // clock behind the C library would give a huge difference and fail.
  EXPECT_LT(static_cast<uint32_t>(clock.WallClockMs() - wall), 2000u);
  timespec mono;
  clock_gettime(CLOCK_MONOTONIC, &mono);
  const int64_t before = static_cast<int64_t>(mono.tv_sec) * 1000000000 + mono.tv_nsec;
  EXPECT_GE(clock.MonotonicNs(), before);
}

TEST(Clock, ATestClockReplacesAllThreeUntilRemoved)
{
  FixedClock fixed;
  Clock::SetForTesting(&fixed);
  EXPECT_EQ(Clock::Get().RealTimeMs(), 42);
  EXPECT_EQ(Clock::Get().WallClockMs(), 43u);
  EXPECT_EQ(Clock::Get().MonotonicNs(), 44);
  // Removed before fixed leaves scope, or the engine would keep a dangling pointer.
  Clock::SetForTesting(nullptr);
  EXPECT_GT(Clock::Get().RealTimeMs(), 42);
}

}  // namespace
}  // namespace lvx_engine
