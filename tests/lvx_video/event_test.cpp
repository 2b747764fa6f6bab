#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "event_wrapper.h"

namespace {

using lvx_engine::EventWrapper;
using lvx_engine::kEventInfinite;
using lvx_engine::kEventSignaled;
using lvx_engine::kEventTimeout;
using Clock = std::chrono::steady_clock;

std::unique_ptr<EventWrapper> MakeEvent()
{
  std::unique_ptr<EventWrapper> event(EventWrapper::Create());
  EXPECT_NE(event, nullptr);
  return event;
}

long ElapsedMs(Clock::time_point since)
{
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(EventTest, ZeroTimeoutReportsTheStateAndResetsIt)
{
  auto event = MakeEvent();
  EXPECT_EQ(event->Wait(0), kEventTimeout);
  ASSERT_TRUE(event->Set());
  EXPECT_EQ(event->Wait(0), kEventSignaled);
  EXPECT_EQ(event->Wait(0), kEventTimeout);  // auto-reset
}

TEST(EventTest, SetWithoutWaiterIsKeptForOneWait)
{
  auto event = MakeEvent();
  event->Set();
  EXPECT_EQ(event->Wait(1000), kEventSignaled);
  const auto start = Clock::now();
  EXPECT_EQ(event->Wait(30), kEventTimeout);
  EXPECT_GE(ElapsedMs(start), 30);
}

TEST(EventTest, ResetAfterSetMakesTheNextWaitTimeOut)
{
  auto event = MakeEvent();
  event->Set();
  ASSERT_TRUE(event->Reset());
  EXPECT_EQ(event->Wait(20), kEventTimeout);
}

TEST(EventTest, OneSetReleasesEveryWaiter)
{
  auto event = MakeEvent();
  std::atomic<int> waiting{0};
  std::vector<int> results(2, 0);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&, i] {
      ++waiting;
      results[i] = event->Wait(kEventInfinite);
    });
  }
  while (waiting.load() < 2) {
    std::this_thread::yield();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both inside Wait
  event->Set();
  for (auto &t : waiters) {
    t.join();
  }
  EXPECT_EQ(results[0], kEventSignaled);
  EXPECT_EQ(results[1], kEventSignaled);
}

TEST(EventTest, InfiniteWaitEndsOnlyWithSet)
{
  auto event = MakeEvent();
  std::atomic<int> result{0};
  std::thread waiter([&] { result = event->Wait(kEventInfinite); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(result.load(), 0);
  event->Set();
  waiter.join();
  EXPECT_EQ(result.load(), kEventSignaled);
}

void IgnoreSignal(int) {}

// Signals interrupt the waiting thread's futex again and again; none of those
// wake-ups may count as a Set, and the wait must last its full time-out.
TEST(EventTest, InterruptedWaitIsNotSignalled)
{
  struct sigaction action = {};
  action.sa_handler = IgnoreSignal;
  struct sigaction previous;
  sigaction(SIGUSR1, &action, &previous);
  auto event = MakeEvent();
  std::atomic<bool> done{false};
  std::atomic<int> result{0};
  long elapsed = 0;
  std::thread waiter([&] {
    const auto start = Clock::now();
    result = event->Wait(200);
    elapsed = ElapsedMs(start);
    done = true;
  });
  const pthread_t handle = waiter.native_handle();
  while (!done.load()) {
    pthread_kill(handle, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(result.load(), kEventTimeout);
  EXPECT_GE(elapsed, 200);
}

// Firing times of a timer, in ms since it was started.
std::vector<long> Firings(EventWrapper &event, Clock::time_point start, int count, int busyMs)
{
  std::vector<long> at;
  for (int i = 0; i < count; ++i) {
    if (event.Wait(1000) != kEventSignaled) {
      break;
    }
    at.push_back(ElapsedMs(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));  // the owner's own work
  }
  return at;
}

// The owner works 20 ms after every firing; a timer that counted its period
// from the owner's wait would fall behind by that much per tick.
TEST(EventTimerTest, PeriodicTimerKeepsAbsoluteDeadlines)
{
  auto event = MakeEvent();
  const auto start = Clock::now();
  ASSERT_TRUE(event->StartTimer(1, 30));
  const std::vector<long> at = Firings(*event, start, 6, 20);
  ASSERT_EQ(at.size(), 6u);
  for (size_t k = 0; k < at.size(); ++k) {
    EXPECT_GE(at[k], 30 * static_cast<long>(k + 1)) << "tick " << k;  // never early
  }
  EXPECT_LT(at[5] - at[0], 5 * 30 + 50);   // no drift: 5 periods, not 5 periods + 5 x 20 ms
  EXPECT_FALSE(event->StartTimer(1, 30));  // a periodic timer cannot be restarted
  EXPECT_TRUE(event->StopTimer());
}

TEST(EventTimerTest, OneShotTimerFiresOnceAndCanBeRestarted)
{
  auto event = MakeEvent();
  auto start = Clock::now();
  ASSERT_TRUE(event->StartTimer(0, 30));
  ASSERT_EQ(event->Wait(1000), kEventSignaled);
  EXPECT_GE(ElapsedMs(start), 30);
  EXPECT_EQ(event->Wait(100), kEventTimeout);  // no second firing

  start = Clock::now();
  EXPECT_TRUE(event->StartTimer(1, 50));  // restart; the periodic flag is not used
  ASSERT_EQ(event->Wait(1000), kEventSignaled);
  EXPECT_GE(ElapsedMs(start), 50);
  EXPECT_EQ(event->Wait(120), kEventTimeout);
  EXPECT_TRUE(event->StopTimer());
}

TEST(EventTimerTest, StopWithoutTimerAndDeleteWithRunningTimer)
{
  auto event = MakeEvent();
  EXPECT_TRUE(event->StopTimer());
  ASSERT_TRUE(event->StartTimer(1, 10));
  ASSERT_EQ(event->Wait(1000), kEventSignaled);
  event.reset();  // the destructor stops the timer thread
}

}  // namespace
