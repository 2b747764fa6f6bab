// Semaphores: time-outs, kinds, named semaphores and the refused shared
// memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "xpal_sem.h"
#include "xpal_time.h"

namespace {

// Checks the semaphore wrappers on unnamed and named semaphores, then the shared-memory calls,
// which all refuse, and the mapping calls, which work. A semaphore record carries its kind, and
// the kind decides how it may be released: unnamed ones are destroyed, named ones are closed and
// their name unlinked. Failures show as -1 or a null pointer, with errno giving the reason where a
// wait or try fails.
TEST(XpalSem, TimeoutRunsOutWithEtimedout)
{
  XpalSem sem;
  ASSERT_EQ(XPAL_SemInit(&sem, 0, 0), 0);
  EXPECT_EQ(sem.uiKind, XPAL_SEM_KIND_UNNAMED);
  // 1,999 ms crosses a change of the wall-clock second in any case.
  for (uint32_t timeoutMs : {250u, 1999u}) {
    uint32_t start = XPAL_GetSysRunTime();
    // Clearing errno in each pass keeps the ETIMEDOUT of the first pass from satisfying the check
    // in the second.
    errno = 0;
    EXPECT_EQ(XPAL_SemWaitTimeOut(&sem, timeoutMs), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_GE(XPAL_GetSysRunTime() - start + 1, timeoutMs);
  }
  EXPECT_EQ(XPAL_SemDestroy(&sem), 0);
}

TEST(XpalSem, PostBeforeWaitAndZeroTimeout)
{
  XpalSem sem;
  ASSERT_EQ(XPAL_SemInit(&sem, 0, 0), 0);
  errno = 0;
  EXPECT_EQ(XPAL_SemWaitTimeOut(&sem, 0), -1);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(XPAL_SemPost(&sem), 0);
  // The earlier post left a count of 1, so even a zero time-out succeeds. The count is then 0
  // again, and the try-wait reports EAGAIN where the timed wait reported ETIMEDOUT.
  EXPECT_EQ(XPAL_SemWaitTimeOut(&sem, 0), 0);
  EXPECT_EQ(XPAL_SemTryWait(&sem), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(XPAL_SemPostWin(&sem), 0);
  EXPECT_EQ(XPAL_SemTryWait(&sem), 0);
  EXPECT_EQ(XPAL_SemDestroy(&sem), 0);
}

TEST(XpalSem, PostFromAnotherThreadWakesTheWaiter)
{
  XpalSem sem;
  ASSERT_EQ(XPAL_SemInitWin(&sem, 0, 0), 0);
  std::thread poster([&] { EXPECT_EQ(XPAL_SemPost(&sem), 0); });
  // The semaphore keeps the count, so the post may come before or after this wait starts. The
  // 5,000 ms only limit how long a failure takes.
  EXPECT_EQ(XPAL_SemWaitTimeOut(&sem, 5000), 0);
  poster.join();
  EXPECT_EQ(XPAL_SemDestroy(&sem), 0);
}

TEST(XpalSem, DestroyedRecordCanBeInitialisedAgain)
{
  XpalSem sem;
  ASSERT_EQ(XPAL_SemInit(&sem, 0, 1), 0);
  ASSERT_EQ(XPAL_SemDestroy(&sem), 0);
  EXPECT_EQ(sem.uiKind, XPAL_SEM_KIND_DESTROYED);
  EXPECT_EQ(XPAL_SemClose(&sem), -1);  // not a named record
  ASSERT_EQ(XPAL_SemInit(&sem, 0, 1), 0);
  // Nobody posts here, so the wait returns only because the second init set the count to 1.
  EXPECT_EQ(XPAL_SemWait(&sem), 0);
  EXPECT_EQ(XPAL_SemDestroy(&sem), 0);
}

TEST(XpalSem, NullRecordsAndEmptyNamesAreRefused)
{
  timespec deadline = {0, 0};
  XpalSem sem;
  EXPECT_EQ(XPAL_SemInit(nullptr, 0, 0), -1);
  EXPECT_EQ(XPAL_SemDestroy(nullptr), -1);
  EXPECT_EQ(XPAL_SemWait(nullptr), -1);
  EXPECT_EQ(XPAL_SemTryWait(nullptr), -1);
  EXPECT_EQ(XPAL_SemPost(nullptr), -1);
  EXPECT_EQ(XPAL_SemTimedWait(nullptr, &deadline), -1);
  // No init has run on sem; the null deadline is reason enough for the refusal.
  EXPECT_EQ(XPAL_SemTimedWait(&sem, nullptr), -1);
  EXPECT_EQ(XPAL_SemWaitTimeOut(nullptr, 1), -1);
  EXPECT_EQ(XPAL_SemClose(nullptr), -1);
  EXPECT_EQ(XPAL_SemOpen("", O_CREAT, 0600, 0), nullptr);
  EXPECT_EQ(XPAL_SemOpen(nullptr, O_CREAT, 0600, 0), nullptr);
  EXPECT_EQ(XPAL_SemUnLink(""), -1);
}

TEST(XpalSem, NamedSemaphoreRoundTrip)
{
  // The process id keeps test runs at the same time from sharing a name in the system-wide name
  // space.
  std::string name = "/osa_sem_" + std::to_string(getpid());
  // O_EXCL makes the open fail if the name exists already, since attaching to an old semaphore
  // would ignore the start count of 1.
  XpalSem *sem = XPAL_SemOpen(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
  ASSERT_NE(sem, nullptr);
  EXPECT_EQ(sem->uiKind, XPAL_SEM_KIND_NAMED);
  EXPECT_EQ(XPAL_SemDestroy(sem), -1);  // a named semaphore is closed, not destroyed
  EXPECT_EQ(XPAL_SemWaitTimeOut(sem, 100), 0);
  EXPECT_EQ(XPAL_SemTryWait(sem), -1);
  EXPECT_EQ(XPAL_SemPost(sem), 0);
  EXPECT_EQ(XPAL_SemWait(sem), 0);
  EXPECT_EQ(XPAL_SemClose(sem), 0);
  EXPECT_EQ(XPAL_SemUnLink(name.c_str()), 0);
  // Without O_CREAT only an existing name can be opened, so null shows that the unlink took
  // effect.
  EXPECT_EQ(XPAL_SemOpenWin(name.c_str(), 0, 0, 0), nullptr);  // gone
}

TEST(XpalShm, SystemVSharedMemoryIsRefused)
{
  int block = 0;
  // The refusal is a null pointer, not the (void *)-1 with which shmat itself reports failure.
  EXPECT_EQ(XPAL_ShmAt(1, &block, 0), nullptr);
  EXPECT_EQ(XPAL_Ftok("/tmp", 1), -1);
  EXPECT_EQ(XPAL_ShmGet(1, 4096, 0), -1);
  EXPECT_EQ(XPAL_ShmDt(&block), -1);
  EXPECT_EQ(XPAL_ShmCtl(1, 0, nullptr), -1);
  EXPECT_EQ(XPAL_ShmOpen("/x", 0, 0), -1);
  EXPECT_EQ(XPAL_ShmUnLink("/x"), -1);
}

TEST(XpalMap, MappingsPassThrough)
{
  void *area = XPAL_MMap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  static_cast<char *>(area)[4095] = 1;
  // On Linux munmap accepts a range that holds no mapping, so this -1 comes from the wrapper's own
  // null check.
  EXPECT_EQ(XPAL_MUnMap(nullptr, 4096), -1);
  EXPECT_EQ(XPAL_MUnMapWin(area, 4096), 0);
}

}  // namespace
