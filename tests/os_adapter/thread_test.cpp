// Threads: start, names, attributes, cancellation refusal and condition
// variables with time-outs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "xpal_thread.h"
#include "xpal_time.h"

namespace {

// Checks the thread wrappers against the pthread calls and the kernel's own view under /proc.
// Threads started here prove themselves through a handshake on a mutex and condition variable, and
// through the exit value that the join returns. Bad arguments are expected to yield -1 without
// starting or waiting for anything. The condition variable tests share a fixture that builds one
// variable on the default clock and one on the monotonic clock, and destroys both after the test.
std::set<std::string> TaskNames()
{
  std::set<std::string> names;
  DIR *dir = opendir("/proc/self/task");
  for (dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
    // Skips the "." and ".." entries, which are not threads.
    if (e->d_name[0] == '.') {
      continue;
    }
    // A thread may end between the directory read and this open; it then adds an empty name, which
    // no lookup here asks for.
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  closedir(dir);
  return names;
}

// State shared by the test and its worker. Both flags are guarded by the lock, and the one
// condition variable serves both directions, so either side has to recheck its own flag after
// waking.
struct NamedThread {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  bool named = false;
  bool release = false;
};

void *NameAndWait(void *arg)
{
  auto *state = static_cast<NamedThread *>(arg);
  // The name has 21 characters, more than the kernel accepts, so the wrapper has to shorten it. It
  // is set before the flag is raised, so the test cannot look too early.
  XPAL_PthreadSetName("osa_named_worker_long");
  pthread_mutex_lock(&state->lock);
  state->named = true;
  pthread_cond_broadcast(&state->cond);
  // The loop covers wake-ups without cause and a release that came before the wait began.
  while (!state->release) {
    pthread_cond_wait(&state->cond, &state->lock);
  }
  pthread_mutex_unlock(&state->lock);
  return arg;
}

TEST(XpalThread, StartedThreadCarriesItsNameAndArgument)
{
  NamedThread state;
  pthread_t thread;
  ASSERT_EQ(XPAL_PthreadCreate(&thread, nullptr, NameAndWait, &state), 0);
  pthread_mutex_lock(&state.lock);
  while (!state.named) {
    pthread_cond_wait(&state.cond, &state.lock);
  }
  pthread_mutex_unlock(&state.lock);
  // The kernel keeps 15 characters of a thread name.
  EXPECT_EQ(TaskNames().count("osa_named_worke"), 1u);
  pthread_mutex_lock(&state.lock);
  state.release = true;
  pthread_cond_broadcast(&state.cond);
  pthread_mutex_unlock(&state.lock);
  void *exitValue = nullptr;
  // The state lives on this stack frame, so the worker must be finished before the test returns.
  ASSERT_EQ(XPAL_PthreadJoin(thread, &exitValue), 0);
  EXPECT_EQ(exitValue, &state);
}

void *ReturnArg(void *arg)
{
  return arg;
}

TEST(XpalThread, BadArgumentsStartNothing)
{
  pthread_t thread;
  int arg = 0;
  EXPECT_EQ(XPAL_PthreadCreate(&thread, nullptr, nullptr, &arg), -1);
  EXPECT_EQ(XPAL_PthreadCreate(nullptr, nullptr, ReturnArg, &arg), -1);
  // Unlike the two calls above, this one is valid and does start a thread, which is why it is
  // joined.
  EXPECT_EQ(XPAL_PthreadCreateID(&thread, 77, nullptr, ReturnArg, &arg), 0);
  void *exitValue = nullptr;
  EXPECT_EQ(XPAL_PthreadJoin(thread, &exitValue), 0);
  EXPECT_EQ(exitValue, &arg);
}

TEST(XpalThread, SelfAndIdentity)
{
  uint64_t copy = 0;
  EXPECT_EQ(XPAL_PthreadSelf(), static_cast<uint64_t>(pthread_self()));
  EXPECT_EQ(keb_PthreadSelf(), XPAL_PthreadSelf());
  EXPECT_EQ(KEB_GetPthreadSelf(&copy), XPAL_PthreadSelf());
  EXPECT_EQ(copy, XPAL_PthreadSelf());
  // The output pointer is optional: with null the id still comes back as the return value.
  EXPECT_EQ(KEB_GetPthreadSelf(nullptr), XPAL_PthreadSelf());
}

TEST(XpalThread, PrioritiesPassThrough)
{
  int nice = getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(XPAL_GetPriority(PRIO_PROCESS, 0), nice);
  EXPECT_EQ(KEB_GetPriority(PRIO_PROCESS, 0), nice);
  // Setting the value just read needs no privilege and leaves the priority of the test process as
  // it was.
  EXPECT_EQ(XPAL_SetPriority(PRIO_PROCESS, 0, nice), 0);
  EXPECT_EQ(KEB_SetPriority(PRIO_PROCESS, 0, nice), 0);
}

TEST(XpalThread, CancellationIsRefused)
{
  int old = 0;
  testing::internal::CaptureStdout();
  // With a null pointer for the old value the refusal is silent; the call below passes a real
  // pointer and prints a notice as well.
  EXPECT_EQ(XPAL_PthreadSetCancelState(PTHREAD_CANCEL_DISABLE, nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(XPAL_PthreadSetCancelType(PTHREAD_CANCEL_DEFERRED, &old), -1);
  std::string out = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 tests the prefix only. What stands between the second pair
  // of brackets is left open.
  EXPECT_EQ(out.rfind("[os_thr_config][", 0), 0u) << out;
  EXPECT_NE(out.find("]Waiting for solution...\n"), std::string::npos);
}

TEST(XpalThread, AttributeWrappers)
{
  pthread_attr_t attr;
  uint64_t size = 0;
  int value = 0;
  void *addr = nullptr;
  EXPECT_EQ(XPAL_PthreadAttrInit(nullptr), -1);
  EXPECT_EQ(XPAL_PthreadAttrSetStacksize(nullptr, 1 << 20), -1);
  EXPECT_EQ(XPAL_PthreadAttrGetStacksize(nullptr, &size), -1);
  ASSERT_EQ(XPAL_PthreadAttrInit(&attr), 0);
  EXPECT_EQ(XPAL_PthreadAttrGetStacksize(&attr, nullptr), -1);
  // One MiB, 1,048,576 bytes, is above the platform's minimum stack size and a whole number of
  // pages, so it is read back unchanged.
  EXPECT_EQ(XPAL_PthreadAttrSetStacksize(&attr, 1 << 20), 0);
  EXPECT_EQ(XPAL_PthreadAttrGetStacksize(&attr, &size), 0);
  EXPECT_EQ(size, 1u << 20);
  EXPECT_EQ(XPAL_PthreadAttrSetdetachstate(&attr, PTHREAD_CREATE_JOINABLE), 0);
  EXPECT_EQ(XPAL_PthreadAttrSetSchedpolicy(&attr, SCHED_OTHER), 0);
  EXPECT_EQ(XPAL_PthreadAttrGetSchedpolicy(&attr, &value), 0);
  EXPECT_EQ(value, SCHED_OTHER);
  EXPECT_EQ(XPAL_PthreadAttrGetInheritsched(&attr, &value), 0);
  EXPECT_EQ(XPAL_PthreadAttrGetInheritsched(&attr, nullptr), -1);
  EXPECT_EQ(XPAL_PthreadAttrSetInheritsched(&attr, 0), 0);
  EXPECT_EQ(XPAL_PthreadAttrSetInheritsched(nullptr, 0), -1);
  // Refused although both pointers are valid, so callers cannot obtain a stack address this way.
  EXPECT_EQ(XPAL_PthreadAttrGetStackAddr(&attr, &addr), -1);
  EXPECT_EQ(XPAL_PthreadAttrSetStackAddr(&attr, addr), -1);
  EXPECT_EQ(XPAL_SchedGetPriorityMax(SCHED_RR), sched_get_priority_max(SCHED_RR));
  EXPECT_EQ(XPAL_PthreadAttrDestroy(&attr), 0);
}

// The test framework builds a new fixture for each test, so the lock and both condition variables
// start fresh every time.
struct CondFixture : testing::Test {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wallCond;
  pthread_cond_t monoCond;
  void SetUp() override
  {
    pthread_condattr_t attr;
    ASSERT_EQ(XPAL_PthreadCondInit(&wallCond, nullptr), 0);
    ASSERT_EQ(XPAL_PthreadCondInitAttr(&attr), 0);
    ASSERT_EQ(XPAL_PthreadCondAttr_SetClockMonotic(&attr), 0);
    ASSERT_EQ(XPAL_PthreadCondInit(&monoCond, &attr), 0);
    // The attributes are needed only while the variable is initialised; destroying them afterwards
    // does not affect it.
    ASSERT_EQ(XPAL_PthreadCondAttr_Destroy(&attr), 0);
  }
  void TearDown() override
  {
    EXPECT_EQ(XPAL_PthreadCondDestroy(&wallCond), 0);
    EXPECT_EQ(XPAL_PthreadCondDestroy(&monoCond), 0);
  }
};

TEST_F(CondFixture, ZeroTimeoutAndNullArgumentsAreRefused)
{
  // Waiting requires the mutex to be held. The refused calls return with it still held, so the
  // unlock below stays correct.
  pthread_mutex_lock(&lock);
  EXPECT_EQ(XPAL_PthreadCondTimedWait(&wallCond, &lock, 0), -1);
  EXPECT_EQ(XPAL_PthreadCondTimedWait_Clock(&monoCond, &lock, 0), -1);
  EXPECT_EQ(XPAL_PthreadCondTimedWait(nullptr, &lock, 10), -1);
  EXPECT_EQ(XPAL_PthreadCondWait(&wallCond, nullptr), -1);
  pthread_mutex_unlock(&lock);
  EXPECT_EQ(XPAL_PthreadCondInit(nullptr, nullptr), -1);
  EXPECT_EQ(XPAL_PthreadCondSignal(nullptr), -1);
  EXPECT_EQ(XPAL_PthreadCondBroadcast(nullptr), -1);
  EXPECT_EQ(XPAL_PthreadCondDestroy(nullptr), -1);
}

TEST_F(CondFixture, TimedWaitsTimeOutAfterTheirSpan)
{
  // 1,250,000 microseconds carries a second out of the microsecond part.
  struct Case {
    bool monotonic;
    uint32_t us;
  } cases[] = {{false, 150000}, {true, 150000}, {true, 1250000}};
  for (const Case &c : cases) {
    pthread_mutex_lock(&lock);
    uint32_t start = XPAL_GetSysRunTime();
    int ret = c.monotonic ? XPAL_PthreadCondTimedWait_Clock(&monoCond, &lock, c.us)
                          : XPAL_PthreadCondTimedWait(&wallCond, &lock, (int32_t)c.us);
    // Unsigned subtraction gives the right span even if the 32-bit millisecond counter wraps
    // during the wait.
    uint32_t waited = XPAL_GetSysRunTime() - start;
    pthread_mutex_unlock(&lock);
    // Nothing signals these variables, so the wait ends by time-out, which the wrappers report as
    // 110.
    EXPECT_EQ(ret, 110);
    // The counter drops fractions of a millisecond, so a full 150 ms wait may read as 149; the
    // added 1 allows for that. There is no upper limit, since a busy machine may wake the thread
    // late.
    EXPECT_GE(waited + 1, c.us / 1000);
  }
}

TEST_F(CondFixture, SignalEndsTheWait)
{
  bool flag = false;
  std::thread signaller([&] {
    pthread_mutex_lock(&lock);
    flag = true;
    // Signalling with the lock held, after setting the flag, means the waiter either sees the flag
    // before it sleeps or is already waiting when the signal comes.
    XPAL_PthreadCondSignal(&monoCond);
    pthread_mutex_unlock(&lock);
  });
  pthread_mutex_lock(&lock);
  int ret = 0;
  // If the other thread ran first, the flag is already set and no wait takes place. A lost signal
  // ends the loop after 5 seconds with a nonzero result instead of hanging the test.
  while (!flag && ret == 0) {
    ret = XPAL_PthreadCondTimedWait_Clock(&monoCond, &lock, 5000000);
  }
  pthread_mutex_unlock(&lock);
  signaller.join();
  EXPECT_EQ(ret, 0);
  EXPECT_TRUE(flag);
}

}  // namespace
