// Timer service driven by the test: no timer thread, the test hands the
// ticks to the hooks and sets the wall clock of the absolute timers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tmr_internal.h"
#include "xpal_timer.h"

namespace timer_test {

// Text written through the timer debug output.
class DebugSink {
 public:
  static void Write(const char *text)
  {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().push_back(text);
  }
  static std::string All()
  {
    std::lock_guard<std::mutex> guard(Lock());
    std::string all;
    for (const auto &line : Lines()) {
      all += line;
    }
    return all;
  }
  static void Clear()
  {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().clear();
  }

 private:
  static std::mutex &Lock()
  {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string> &Lines()
  {
    static std::vector<std::string> lines;
    return lines;
  }
};

class ManualTimers : public testing::Test {
 protected:
  static std::atomic<uint32_t> s_now;
  static uint32_t FakeClock()
  {
    return s_now.load();
  }

  void SetUp() override
  {
    (void)XPAL_StopTimerTask();
    ASSERT_EQ(petimer_startManual(), 0);
    DebugSink::Clear();
    XPAL_TimerRegDebugTrace(DebugSink::Write);
    abstmr_setClock(FakeClock);
    calls_ = 0;
  }
  void TearDown() override
  {
    petimer_stopManual();
    abstmr_setClock(nullptr);
    XPAL_TimerRegDebugTrace(nullptr);
  }
  // One tick at a time; calls_ counts the hook calls made so far.
  void Tick(int count = 1)
  {
    for (int i = 0; i < count; i++) {
      calls_++;
      petimer_runTicks(1);
    }
  }
  // One check pass of the absolute timers at the given second.
  void PassAt(uint32_t second)
  {
    s_now = second;
    petimer_runTicks(TMR_ABS_HOOK_PERIOD);
  }
  int calls_ = 0;
};

// Records the hook call in which a callback ran.
struct Recorder {
  const int *calls = nullptr;
  std::vector<int> fired;
  static void Fire(void *arg)
  {
    auto *self = static_cast<Recorder *>(arg);
    self->fired.push_back(self->calls != nullptr ? *self->calls : 0);
  }
};

}  // namespace timer_test
