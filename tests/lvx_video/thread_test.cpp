#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "critical_section_wrapper.h"
#include "event_wrapper.h"
#include "thread_wrapper.h"
#include "trace_sink.h"

namespace {

using lvx_engine::CriticalSectionWrapper;
using lvx_engine::EventWrapper;
using lvx_engine::LockReentry;
using lvx_engine::ThreadPriority;
using lvx_engine::ThreadWrapper;

// The object behind the run function. The wrapper's thread writes calls and tid while the test
// reads them, hence the atomics. It must outlive the thread, so the tests declare it first.
struct Worker {
  std::atomic<int> calls{0};
  std::atomic<int> tid{0};
  int stopAfter = -1;  // calls before the run function asks to end; -1 never
  std::unique_ptr<EventWrapper> wake{EventWrapper::Create()};

  // Returning 1 asks for another call and 0 ends the thread. The wait of up to 10 ms keeps the
  // loop from spinning, and setting wake cuts it short.
  static int Run(void *obj)
  {
    Worker *self = static_cast<Worker *>(obj);
    self->tid = static_cast<int>(syscall(SYS_gettid));
    const int n = ++self->calls;
    if (self->stopAfter >= 0 && n >= self->stopAfter) {
      return 0;
    }
    self->wake->Wait(10);
    return 1;
  }
};

// Reads the thread's name from /proc. If the thread is already gone the file cannot be opened and
// the result is empty, so call it while the thread runs.
std::string KernelName(int tid)
{
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

class ThreadTest : public lvx_test::TracedTest {};

TEST_F(ThreadTest, NeverStartedThreadStopsAtOnce)
{
  Worker worker;
  std::unique_ptr<ThreadWrapper> thread(
      ThreadWrapper::CreateThread(Worker::Run, &worker, lvx_engine::kNormalPriority, "idle"));
  ASSERT_NE(thread, nullptr);
  // Stop has nothing to wait for here and succeeds, while SetAffinity and Shutdown report failure.
  EXPECT_TRUE(thread->Stop());
  EXPECT_FALSE(thread->SetAffinity(nullptr, 0));
  EXPECT_FALSE(thread->Shutdown());
}

TEST_F(ThreadTest, StartWithoutRunFunctionFails)
{
  std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(nullptr, nullptr));
  // Creation accepts a null run function; only Start refuses it.
  ASSERT_NE(thread, nullptr);
  unsigned int id = 0;
  EXPECT_FALSE(thread->Start(id));
}

TEST_F(ThreadTest, LoopRunsUntilStopped)
{
  Worker worker;
  std::unique_ptr<ThreadWrapper> thread(
      ThreadWrapper::CreateThread(Worker::Run, &worker, lvx_engine::kNormalPriority, "looper"));
  unsigned int id = 0;
  ASSERT_TRUE(thread->Start(id));
  EXPECT_NE(id, 0u);
  while (worker.calls.load() < 3) {
    std::this_thread::yield();
  }
  // Cleared before the wake, so that the loop finds the flag down when the run function returns
  // and does not call it again.
  thread->SetNotAlive();
  worker.wake->Set();
  EXPECT_TRUE(thread->Stop());
  const int calls = worker.calls.load();
  // Three times the worker's wait of 10 ms, so a loop still running would add to the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(worker.calls.load(), calls);  // no call after Stop
  EXPECT_TRUE(sink_.WaitFor("THREAD:Thread with name:looper stopped"));
}

TEST_F(ThreadTest, RunFunctionEndingAtOnceLogsStartAndStop)
{
  Worker worker;
  // The first call makes n equal to 1, which reaches the limit and returns 0.
  worker.stopAfter = 1;
  std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(Worker::Run, &worker));
  unsigned int id = 0;
  ASSERT_TRUE(thread->Start(id));
  EXPECT_TRUE(sink_.WaitFor("THREAD:Thread without name stopped"));
  EXPECT_TRUE(thread->Stop());
  EXPECT_EQ(worker.calls.load(), 1);
  Flush();
  EXPECT_EQ(sink_.Count("without name started"), 1);
  EXPECT_EQ(sink_.Count("THREAD:Thread without name stopped"), 1);
}

TEST_F(ThreadTest, NamesAreCopiedUpTo63Characters)
{
  // The 63 characters are the longest name taken; one more makes the copy fail, and the thread
  // still starts, with an empty name.
  const std::string name63(63, 'n');
  const std::string name64(64, 'x');
  struct Case {
    std::string given;
    std::string kernel;  // what /proc shows; the kernel keeps 15 characters
    bool copyFails;
  } cases[] = {
      {"ProcessThread", "ProcessThread", false},
      {name63, name63.substr(0, 15), false},
      {name64, "", true},
  };
  for (const Case &c : cases) {
    // Drops the lines of the previous case, which could otherwise satisfy the waits below.
    sink_.Clear();
    Worker worker;
    std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(
        Worker::Run, &worker, lvx_engine::kNormalPriority, c.given.c_str()));
    ASSERT_NE(thread, nullptr);
    unsigned int id = 0;
    ASSERT_TRUE(thread->Start(id));
    // Run stores its thread id, so a value other than 0 means that the thread is up. The name is
    // checked right after, so it must be set before the first call.
    while (worker.tid.load() == 0) {
      std::this_thread::yield();
    }
    if (!c.copyFails) {
      EXPECT_EQ(KernelName(worker.tid.load()), c.kernel);
      EXPECT_TRUE(sink_.WaitFor("name:" + c.given + " started"));
    } else {
      // An empty name: the thread keeps the name it inherited from this process.
      EXPECT_TRUE(sink_.WaitFor("strncpy_s failed, err = ", 0));
      EXPECT_TRUE(sink_.WaitFor(" name: started"));
    }
    thread->SetNotAlive();
    EXPECT_TRUE(thread->Stop());
  }
}

TEST_F(ThreadTest, PriorityGivesTheNiceValueAndLeavesThePolicy)
{
  // Priority 1 gives nice -2 and priority 5 gives -10. Lowering nice needs privileges, so without
  // root the thread stays at the process's value.
  for (int prio = 1; prio <= 5; ++prio) {
    Worker worker;
    std::unique_ptr<ThreadWrapper> thread(ThreadWrapper::CreateThread(
        Worker::Run, &worker, static_cast<ThreadPriority>(prio), "niced"));
    unsigned int id = 0;
    ASSERT_TRUE(thread->Start(id));
    while (worker.tid.load() == 0) {
      std::this_thread::yield();
    }
    const int tid = worker.tid.load();
    errno = 0;
    // On Linux a thread id is accepted here and gives the nice value of that thread alone.
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (geteuid() == 0) {
      EXPECT_EQ(nice, -2 * prio) << "priority " << prio;
    } else {
      EXPECT_EQ(nice, getpriority(PRIO_PROCESS, 0));  // no right to raise it
    }
    EXPECT_EQ(sched_getscheduler(tid), SCHED_OTHER);
    thread->SetNotAlive();
    EXPECT_TRUE(thread->Stop());
  }
}

TEST_F(ThreadTest, PriorityOutOfRangeIsLoggedAndStartStillSucceeds)
{
  Worker worker;
  // 7 lies beyond the 1 to 5 used above. The failure is only logged, and the thread runs all the
  // same.
  std::unique_ptr<ThreadWrapper> thread(
      ThreadWrapper::CreateThread(Worker::Run, &worker, static_cast<ThreadPriority>(7), "odd"));
  unsigned int id = 0;
  EXPECT_TRUE(thread->Start(id));
  EXPECT_TRUE(sink_.WaitFor("setThreadPriority policy failed!", 0));
  thread->SetNotAlive();
  EXPECT_TRUE(thread->Stop());
}

TEST(CriticalSectionTest, OwnerReentersOthersWait)
{
  std::unique_ptr<CriticalSectionWrapper> cs(CriticalSectionWrapper::CreateCriticalSection());
  cs->Enter();
  cs->Enter();
  // Two enters need two leaves, so after this one the section is still held.
  cs->Leave();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    cs->Enter();
    entered = true;
    cs->Leave();
  });
  // Gives the other thread time to reach Enter; if the section were open, entered would be true by
  // now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());  // still held once
  cs->Leave();
  other.join();
  EXPECT_TRUE(entered.load());
}

// Each form keeps other threads out: every increment made under it survives.
TEST(CriticalSectionTest, BothFormsExcludeOtherThreads)
{
  for (LockReentry form : {LockReentry::kNone, LockReentry::kRecursive}) {
    std::unique_ptr<CriticalSectionWrapper> cs(CriticalSectionWrapper::CreateCriticalSection(form));
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    // A plain int on purpose: only the section protects it, and overlapping updates would leave
    // less than 4 * 20000 = 80000.
    int count = 0;
    std::thread threads[kThreads];
    for (std::thread &thread : threads) {
      thread = std::thread([&] {
        for (int i = 0; i < kRounds; ++i) {
          cs->Enter();
          count = count + 1;
          cs->Leave();
        }
      });
    }
    for (std::thread &thread : threads) {
      // All threads must be done before count is read without the section and before cs is
      // destroyed.
      thread.join();
    }
    EXPECT_EQ(count, kThreads * kRounds) << static_cast<int>(form);
  }
}

// TryEnter never waits: another thread's fails while the lock is held, and one
// that succeeds holds the lock until left as often as it was entered.
TEST(CriticalSectionTest, TryEnterTakesOnlyAFreeLock)
{
  for (LockReentry form : {LockReentry::kNone, LockReentry::kRecursive}) {
    std::unique_ptr<CriticalSectionWrapper> cs(CriticalSectionWrapper::CreateCriticalSection(form));
    auto freeElsewhere = [&] {
      bool entered = false;
      std::thread other([&] {
        entered = cs->TryEnter();
        if (entered) {
          cs->Leave();
        }
      });
      other.join();
      return entered;
    };
    ASSERT_TRUE(cs->TryEnter()) << static_cast<int>(form);
    EXPECT_FALSE(freeElsewhere()) << static_cast<int>(form);
    if (form == LockReentry::kRecursive) {
      ASSERT_TRUE(cs->TryEnter());
      cs->Leave();
      EXPECT_FALSE(freeElsewhere());
    }
    cs->Leave();
    EXPECT_TRUE(freeElsewhere()) << static_cast<int>(form);
  }
}

}  // namespace
