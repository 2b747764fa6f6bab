/*
 * Tests the process thread with FakeModule objects that record when they are asked for their next
 * run and how often they run. The fixture creates one thread object per test, and stops and
 * destroys it afterwards. Tests register modules, start the thread and then judge timing, order
 * and counts, or the trace lines caught by sink_. The modules live on the test's stack, so each is
 * deregistered before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "process_thread.h"
#include "sys_info_get_wrapper.h"
#include "thread_wrapper.h"
#include "trace_sink.h"

namespace {

using lvx_engine::Module;
using lvx_engine::ProcessThread;
using Clock = std::chrono::steady_clock;

// Called on the process thread and read from the test thread, hence the atomic counter and the
// mutex around asked_. The plain public fields have no such protection and must be set before the
// module is registered with a running thread.
class FakeModule : public Module {
 public:
  explicit FakeModule(int32_t untilNext) : untilNext_(untilNext) {}
  ~FakeModule() override {}

  int32_t TimeUntilNextProcess() override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.push_back(Clock::now());
    // The answer never counts down. A positive value therefore keeps the module from becoming due,
    // and each cycle asks for the same wait.
    return untilNext_;
  }
  int32_t Process() override
  {
    // Counted before the sleep below, so a test can see the count rise while Process is still
    // running.
    processed_++;
    // Setting order_ requires orderMutex_ as well, since it is dereferenced without a check.
    if (order_ != nullptr) {
      std::lock_guard<std::mutex> lock(*orderMutex_);
      order_->push_back(this);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(processMs_));
    return 0;
  }

  // Intervals in ms between the cycles' first questions.
  std::vector<long> CycleGaps()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<long> gaps;
    // Valid for a single module that is not due. Questions at 0, 0, 100, 100, 200, 200 ms give the
    // gaps 100 and 100.
    for (size_t i = 2; i < asked_.size(); i += 2) {  // two questions per cycle when not due
      gaps.push_back(static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(asked_[i] - asked_[i - 2])
              .count()));
    }
    return gaps;
  }

  std::atomic<int> processed_{0};
  int processMs_ = 0;
  std::vector<Module *> *order_ = nullptr;
  std::mutex *orderMutex_ = nullptr;

 private:
  std::mutex mutex_;
  int32_t untilNext_;
  std::vector<Clock::time_point> asked_;
};

class ProcessThreadTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    thread_ = ProcessThread::CreateProcessThread();
  }
  void TearDown() override
  {
    // Stop also returns 0 on a thread that was never started, so tests need not stop it
    // themselves.
    thread_->Stop();
    ProcessThread::DestroyProcessThread(thread_);
    std::unique_ptr<lvx_engine::SysInfoGetWrapper> info(
        lvx_engine::SysInfoGetWrapper::CreateSysInfoGet());
    // The state outlives the wrapper that set it, so it is put back to 0 for the tests that
    // follow.
    info->SetAppState(0);
    TracedTest::TearDown();
  }
  void SetAppState(unsigned char state)
  {
    std::unique_ptr<lvx_engine::SysInfoGetWrapper> info(
        lvx_engine::SysInfoGetWrapper::CreateSysInfoGet());
    info->SetAppState(state);
  }

  ProcessThread *thread_ = nullptr;
};

TEST_F(ProcessThreadTest, StartAndStopPairs)
{
  EXPECT_EQ(thread_->Stop(), 0);  // never started
  EXPECT_EQ(thread_->Start(), 0);
  EXPECT_EQ(thread_->Start(), -1);
  EXPECT_EQ(thread_->Stop(), 0);
  EXPECT_EQ(thread_->Start(), 0);  // may be started anew
  EXPECT_TRUE(sink_.WaitFor("name:ProcessThread started"));
}

TEST_F(ProcessThreadTest, RegistrationIsUnique)
{
  FakeModule a(1000);
  FakeModule b(1000);
  EXPECT_EQ(thread_->RegisterModule(&a), 0);
  EXPECT_EQ(thread_->RegisterModule(&a), -1);
  EXPECT_EQ(thread_->RegisterModule(&b), 0);
  EXPECT_EQ(thread_->DeRegisterModule(&a), 0);
  EXPECT_EQ(thread_->DeRegisterModule(&a), -1);
  Flush();
  // The refused second registration of a must leave no trace, so each size is reported once and 3
  // is never reached.
  EXPECT_EQ(sink_.Count("number of registered modules has increased to 1"), 1);
  EXPECT_EQ(sink_.Count("number of registered modules has increased to 2"), 1);
  EXPECT_EQ(sink_.Count("number of registered modules has increased to 3"), 0);
  EXPECT_EQ(sink_.Count("number of registered modules has decreased to 1"), 1);
  thread_->DeRegisterModule(&b);
}

// Both modules are registered before Start, so the first cycle already sees the two of them and
// order[0] and order[1] show the order within it.
TEST_F(ProcessThreadTest, DueModulesRunWithoutWaitNewestFirst)
{
  std::vector<Module *> order;
  std::mutex orderMutex;
  FakeModule older(0);
  FakeModule newer(-5);
  for (FakeModule *m : {&older, &newer}) {
    m->order_ = &order;
    m->orderMutex_ = &orderMutex;
    thread_->RegisterModule(m);
  }
  ASSERT_EQ(thread_->Start(), 0);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // The deadline turns a thread that stopped processing into a failed check instead of an endless
  // loop.
  while (older.processed_.load() < 20 && Clock::now() < deadline) {
    std::this_thread::yield();
  }
  thread_->DeRegisterModule(&older);
  thread_->DeRegisterModule(&newer);
  EXPECT_GE(older.processed_.load(), 20);  // far more than one per 100 ms
  std::lock_guard<std::mutex> lock(orderMutex);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], &newer);
  EXPECT_EQ(order[1], &older);
}

// State 0 caps an 800 ms wait at 100 ms and state 2 caps it at 500 ms; a wait of 300 ms stays
// below the cap of state 2 and is kept.
TEST_F(ProcessThreadTest, WaitIsCappedByTheApplicationState)
{
  struct Case {
    unsigned char appState;
    int32_t untilNext;
    long expectedWait;
  } cases[] = {{0, 800, 100}, {2, 300, 300}, {2, 800, 500}};
  for (const Case &c : cases) {
    SetAppState(c.appState);
    FakeModule module(c.untilNext);
    thread_->RegisterModule(&module);
    ASSERT_EQ(thread_->Start(), 0);
    // Room for three full waits and some slack: at 100 ms the cycles fall near 0, 100, 200 and 300
    // ms, which gives three gaps where two are required.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * c.expectedWait + 50));
    thread_->DeRegisterModule(&module);
    ASSERT_EQ(thread_->Stop(), 0);
    const std::vector<long> gaps = module.CycleGaps();
    ASSERT_GE(gaps.size(), 2u) << "state " << int(c.appState);
    // The first cycle may be cut short by the registration's wake-up.
    for (size_t i = 1; i < gaps.size(); ++i) {
      // Gaps are truncated to whole milliseconds, so a wait of 99.9 ms reads as 99. The 60 ms
      // above allow for a busy machine.
      EXPECT_GE(gaps[i], c.expectedWait - 1) << "state " << int(c.appState);
      EXPECT_LT(gaps[i], c.expectedWait + 60) << "state " << int(c.appState);
    }
    EXPECT_EQ(module.processed_.load(), 0);
  }
}

TEST_F(ProcessThreadTest, StopEndsAWaitingCycleAtOnce)
{
  FakeModule module(100000);
  SetAppState(2);
  thread_->RegisterModule(&module);
  ASSERT_EQ(thread_->Start(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // inside the 500 ms wait
  const auto start = Clock::now();
  EXPECT_EQ(thread_->Stop(), 0);
  // About 450 ms of the wait are left when Stop is called, so finishing within 400 ms shows that
  // the wait was interrupted.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
  thread_->DeRegisterModule(&module);
}

// The first Process call is still in its 30 ms sleep when the loop below ends. Deregistering must
// outlast it, because callers may destroy the module right after the call returns.
TEST_F(ProcessThreadTest, DeRegisterWaitsForTheRunningCycle)
{
  FakeModule module(0);
  module.processMs_ = 30;
  thread_->RegisterModule(&module);
  ASSERT_EQ(thread_->Start(), 0);
  while (module.processed_.load() == 0) {
    std::this_thread::yield();
  }
  EXPECT_EQ(thread_->DeRegisterModule(&module), 0);
  const int calls = module.processed_.load();
  // 80 ms would hold two more runs of 30 ms if the module were still in the list.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(module.processed_.load(), calls);
}

}  // namespace
