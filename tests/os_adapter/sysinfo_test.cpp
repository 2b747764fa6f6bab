// /proc statistics compared with ps, /proc/self/status and getconf, and the
// signal wrappers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <atomic>
#include <chrono>
#include <thread>

#include "test_support.h"
#include "xpal_mem.h"
#include "xpal_signal.h"
#include "xpal_sysinfo.h"
#include "xpal_thread.h"

namespace {

// The value of a "Name:   value" line, without the leading blanks.
std::string FieldOf(const char *file, const std::string &field)
{
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The match is tied to position 0 with the colon included, so a field is found neither inside
    // another line nor as the prefix of a longer name. A line "MemTotal:   2048 kB" yields "2048
    // kB", unit included.
    if (line.rfind(field + ":", 0) == 0) {
      std::string value = line.substr(field.size() + 1);
      return value.substr(value.find_first_not_of(" \t"));
    }
  }
  return "";
}

std::string OwnName()
{
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(ProcStats, BusyRateOfAllCpus)
{
  // Starts below the valid range, so a call that reports success without writing the rate fails
  // the lower bound.
  int32_t rate = -1;
  EXPECT_EQ(XPAL_OS_GetCPUBusyRateAll(nullptr), XPAL_PROC_BAD_ARG);
  ASSERT_EQ(XPAL_OS_GetCPUBusyRateAll(&rate), XPAL_PROC_OK);
  EXPECT_GE(rate, 0);
  EXPECT_LE(rate, 10000);
}

TEST(ProcStats, BusyRatePerProcessFindsThisOne)
{
  uint32_t count = 0;
  XpalProcStat *stats = nullptr;
  EXPECT_EQ(XPAL_OS_GetCPUBusyRate(nullptr, &stats), XPAL_PROC_BAD_ARG);
  ASSERT_EQ(XPAL_OS_GetCPUBusyRate(&count, &stats), XPAL_PROC_OK);
  ASSERT_GT(count, 0u);
  bool found = false;
  for (uint32_t i = 0; i < count; i++) {
    EXPECT_LE(stats[i].uiValue, 10000u) << stats[i].szName;
    // A length of 17 covers the whole of a name that the kernel limits to 15 characters, so this
    // is an exact match and a shared prefix is not enough.
    found = found || OwnName().compare(0, 17, stats[i].szName) == 0;
  }
  EXPECT_TRUE(found);
  // The call hands the array over to the caller, who has to give it back through the matching
  // XPAL_Mem function.
  XPAL_MemTypeFreeD(stats, 0, __LINE__, __FILE__);
}

TEST(ProcStats, MemoryFiguresMatchPsAndGetconf)
{
  SKIP_UNDER_EMULATOR();
  REQUIRE_TOOL("ps");
  REQUIRE_TOOL("getconf");
  uint32_t total = 0;
  uint32_t freeKb = 0;
  uint32_t count = 0;
  XpalProcStat *stats = nullptr;
  XpalProcStat placeholder;
  XpalProcStat *held = &placeholder;
  // The array pointer must be null on entry. One that already holds something is refused and left
  // as it was, so a result still in use is not overwritten.
  EXPECT_EQ(XPAL_OS_GetMEMAllocRate(&total, &freeKb, &count, &held), XPAL_PROC_BAD_ARG);
  EXPECT_EQ(held, &placeholder);
  ASSERT_EQ(XPAL_OS_GetMEMAllocRate(&total, &freeKb, &count, &stats), XPAL_PROC_OK);
  EXPECT_EQ(std::to_string(total) + " kB", FieldOf("/proc/meminfo", "MemTotal"));
  EXPECT_LE(freeKb, total);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow mappings move the virtual size by more than the
  // comparison can allow between two readings.
  XPAL_MemTypeFreeD(stats, 0, __LINE__, __FILE__);
  GTEST_SKIP() << "virtual size is not stable under a sanitizer";
#endif
  long page = std::stol(corvane_test::Shell("getconf PAGESIZE"));
  // The empty column headings suppress the title line and leave two bare numbers, both in kB, for
  // sscanf.
  std::string ps = corvane_test::Shell("ps -o vsz=,rss= -p " + std::to_string(getpid()));
  // With 10000 kB virtual, 4000 kB resident and 4096-byte pages, the expected figure is 10,240,000
  // bytes plus 1000 pages, that is 10,241,000. A sum beyond 32 bits keeps its low part.
  long long vszKb = 0;
  long long rssKb = 0;
  ASSERT_EQ(sscanf(ps.c_str(), "%lld %lld", &vszKb, &rssKb), 2) << ps;
  // Virtual size in bytes plus resident pages, in 32 bits.
  uint32_t expected =
      static_cast<uint32_t>(vszKb * 1024) + static_cast<uint32_t>(rssKb * 1024 / page);
  std::string name = OwnName();
  // CTest runs other tests of this binary at the same time under the same name: one of
  // the entries of that name is this process.
  bool found = false;
  for (uint32_t i = 0; i < count && !found; i++) {
    // The sizes can change between the call and the ps run, hence the 64 MiB allowance.
    // Subtracting as double keeps a smaller reading from wrapping round as an unsigned difference
    // would.
    found = name.compare(0, 17, stats[i].szName) == 0 &&
            std::fabs(static_cast<double>(stats[i].uiValue) - static_cast<double>(expected)) <=
                64.0 * 1024 * 1024;
  }
  EXPECT_TRUE(found) << "no process named " << name << " near " << expected;
  XPAL_MemTypeFreeD(stats, 0, __LINE__, __FILE__);
}

TEST(ProcStats, ThreadsOfANamedProcess)
{
  SKIP_UNDER_EMULATOR();
  // Both helper threads run until this is set, so the thread count holds still while it is
  // compared with the kernel's. One keeps yielding and the other mostly sleeps, which gives the
  // state check different threads to look at.
  std::atomic<bool> stop{false};
  std::thread a([&] {
    while (!stop)
      std::this_thread::yield();
  });
  std::thread b([&] {
    while (!stop)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  uint32_t count = 0;
  XpalThreadState *threads = nullptr;
  // Other instances of this program may run beside this one: take a name of
  // our own, 15 characters long as the kernel keeps it, and query a longer
  // one whose first 15 characters match.
  std::string original = OwnName();
  char unique[32];
  // Seven letters and eight digits make exactly 15 characters: process 4321 becomes
  // "osaproc00004321". The remainder keeps a larger id from adding a ninth digit.
  snprintf(unique, sizeof(unique), "osaproc%08d", static_cast<int>(getpid() % 100000000));
  unique[15] = '\0';
  ASSERT_EQ(XPAL_PthreadSetName(unique), 0);
  std::string query = std::string(unique) + "_and_more";
  ASSERT_EQ(XPAL_OS_GetProcThread(query.c_str(), &count, &threads), XPAL_PROC_OK);
  EXPECT_EQ(std::to_string(count), FieldOf("/proc/self/status", "Threads"));
  bool self = false;
  for (uint32_t i = 0; i < count; i++) {
    // On Linux the main thread's id equals the process id, so this entry has to be in the list.
    self = self || threads[i].iId == getpid();
    EXPECT_LE(threads[i].ucState, XPAL_THREAD_PAGING);
  }
  EXPECT_TRUE(self);
  XPAL_MemTypeFreeD(threads, 0, __LINE__, __FILE__);
  // The old name goes back because other tests look this process up by it.
  XPAL_PthreadSetName(original.c_str());
  // Must come before the joins, since neither loop ends without it.
  stop = true;
  a.join();
  b.join();
}

TEST(ProcStats, UnknownProcessIsReported)
{
  uint32_t count = 0;
  XpalThreadState *threads = nullptr;
  // The failure is also reported on standard output, so the text is captured around this one call.
  testing::internal::CaptureStdout();
  EXPECT_EQ(XPAL_OS_GetProcThread("no_such_process_here", &count, &threads), XPAL_PROC_UNREADABLE);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Can not find this process: "),
            std::string::npos);
  EXPECT_EQ(XPAL_OS_GetProcThread(nullptr, &count, &threads), XPAL_PROC_BAD_ARG);
}

TEST(Signals, SetsAndChecks)
{
  sigset_t set;
  EXPECT_EQ(XPAL_SigEmptySet(nullptr), -1);
  EXPECT_EQ(XPAL_SigEmptySet(&set), 0);
  EXPECT_EQ(XPAL_SigAddSet(&set, SIGUSR1), 0);
  EXPECT_EQ(XPAL_SigIsMember(&set, SIGUSR1), 1);
  EXPECT_EQ(XPAL_SigDelSet(&set, SIGUSR1), 0);
  EXPECT_EQ(XPAL_SigIsMember(&set, SIGUSR1), 0);
  EXPECT_EQ(XPAL_SigFillSet(&set), 0);
  EXPECT_EQ(XPAL_SigIsMember(nullptr, SIGUSR1), -1);
  // The system call accepts a null set as a pure query, but the wrappers refuse it.
  EXPECT_EQ(XPAL_SigProcmask(SIG_BLOCK, nullptr, nullptr), -1);
  EXPECT_EQ(XPAL_PthreadSigmask(SIG_BLOCK, nullptr, nullptr), -1);
  EXPECT_EQ(XPAL_SigWait(nullptr, nullptr), -1);
  siginfo_t info;
  // The wrapper gives 0 here, where sigwaitinfo itself would return a signal number.
  EXPECT_EQ(XPAL_SigWaitInfo(&set, &info), 0);
  EXPECT_EQ(XPAL_SigWaitInfo(&set, nullptr), -1);
  EXPECT_EQ(XPAL_SigTimedWait(nullptr, &info, nullptr), -1);
  EXPECT_EQ(XPAL_SigPending(nullptr), -1);
}

// The handler writes this while the test is interrupted at an arbitrary point; volatile
// sig_atomic_t is the type the language allows for that.
volatile sig_atomic_t g_caught = 0;
void Catch(int sig)
{
  g_caught = sig;
}

TEST(Signals, HandlerAndQueuedSignal)
{
  // Returns a status, not the previous handler as signal() does.
  EXPECT_EQ(XPAL_Signal(SIGUSR2, Catch), 0);
  union sigval value;
  value.sival_int = 9;
  EXPECT_EQ(XPAL_SigQueue(getpid(), SIGUSR2, value), 0);
  // No wait is needed: a signal a process queues to itself is delivered before the call returns,
  // as long as the calling thread has it unblocked and no other thread can take it.
  EXPECT_EQ(g_caught, SIGUSR2);
  XPAL_Signal(SIGUSR2, SIG_DFL);
}

}  // namespace
