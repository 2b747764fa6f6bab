// The system clocks and the one switch that lets a test replace them.
#include "clock.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>

namespace lvx_engine {

namespace {

int64_t ReadNs(clockid_t id)
{
  timespec ts;
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class SystemClock : public Clock {
 public:
  int64_t RealTimeMs() const override
  {
    return ReadNs(CLOCK_REALTIME) / 1000000;
  }
  uint32_t WallClockMs() const override
  {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Computed in 64 bits and then cut to 32, so the result wraps about every 49.7 days; compare
    // two readings by their unsigned difference.
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
  }
  int64_t MonotonicNs() const override
  {
    return ReadNs(CLOCK_MONOTONIC);
  }
};

const SystemClock g_systemClock;
std::atomic<const Clock *> g_clock{&g_systemClock};

}  // namespace

const Clock &Clock::Get()
{
  return *g_clock.load(std::memory_order_acquire);
}

// Null restores the system clock. The pointer is stored without taking ownership, so a test clock
// must live until it has been replaced and no caller still uses it.
void Clock::SetForTesting(const Clock *clock)
{
  g_clock.store(clock != nullptr ? clock : &g_systemClock, std::memory_order_release);
}

}  // namespace lvx_engine
