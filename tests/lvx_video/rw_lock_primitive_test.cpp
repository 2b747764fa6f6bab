// The engine's own reader/writer lock, its attributes and RWLockLinux over it.
#include <errno.h>
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "rw_lock_linux.h"
#include "rw_lock_primitive.h"

namespace {

namespace rw = lvx_engine;

// Result of op run on a thread of its own (another kernel thread id).
int OnOtherThread(int (*op)(rw::RwLock *), rw::RwLock *lock)
{
  // get() blocks until op returns, so op must not wait for a hold of the calling thread. The
  // callers pass only try locks and unlock.
  return std::async(std::launch::async, op, lock).get();
}

// Blocks until `count` threads wait in the given counter of the lock.
void AwaitWaiters(rw::RwLock &lock, int rw::RwLock::*waiting, int count)
{
  for (;;) {
    // The counter is changed by other threads, so it is read under the lock's own mutex. The loop
    // has no time limit: the awaited threads must really come to wait.
    pthread_mutex_lock(&lock.mutex);
    int now = lock.*waiting;
    pthread_mutex_unlock(&lock.mutex);
    if (now >= count) {
      return;
    }
    std::this_thread::yield();
  }
}

// Gives an absolute CLOCK_REALTIME time, the form a pthread timed wait takes by default. With 1500
// ms at 10.7 s, the fields become 11 s and 1200000000 ns, and the carry makes that 12.2 s. A
// negative ms has to be whole seconds, such as -1000, to keep tv_nsec from going below zero.
timespec DeadlineIn(long ms)
{
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += (ms % 1000) * 1000000L;
  deadline.tv_sec += deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  return deadline;
}

class RWLockPrimitive : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_EQ(rw::RwLockInit(&lock_, nullptr), 0);
  }
  void TearDown() override
  {
    // Destroy answers EBUSY while the lock is held, so this also checks that the test gave back
    // every hold.
    EXPECT_EQ(rw::RwLockDestroy(&lock_), 0);
  }
  rw::RwLock lock_;
};

TEST(RWLockPrimitiveArguments, NullLockAndAttributeGiveEinval)
{
  int (*const lockOps[])(rw::RwLock *) = {rw::RwLockDestroy, rw::RwLockRead,     rw::RwLockWrite,
                                          rw::RwLockTryRead, rw::RwLockTryWrite, rw::RwLockUnlock};
  for (auto op : lockOps) {
    EXPECT_EQ(op(nullptr), EINVAL);
  }
  // A valid deadline, so that EINVAL can only be due to the null lock.
  timespec deadline = DeadlineIn(0);
  EXPECT_EQ(rw::RwLockInit(nullptr, nullptr), EINVAL);
  EXPECT_EQ(rw::RwLockTimedRead(nullptr, &deadline), EINVAL);
  EXPECT_EQ(rw::RwLockTimedWrite(nullptr, &deadline), EINVAL);
  int shared = 0;
  EXPECT_EQ(rw::RwLockAttrInit(nullptr), EINVAL);
  EXPECT_EQ(rw::RwLockAttrDestroy(nullptr), EINVAL);
  EXPECT_EQ(rw::RwLockAttrSetShared(nullptr, 1), EINVAL);
  EXPECT_EQ(rw::RwLockAttrGetShared(nullptr, &shared), EINVAL);
  EXPECT_EQ(rw::CondAttrInit(nullptr), EINVAL);
  EXPECT_EQ(rw::CondAttrDestroy(nullptr), EINVAL);
  EXPECT_EQ(rw::CondAttrSetShared(nullptr, 1), EINVAL);
  EXPECT_EQ(rw::CondAttrGetShared(nullptr, &shared), EINVAL);
}

TEST(RWLockPrimitiveArguments, AttributesHoldTheSharingValue)
{
  // Neither attribute starts at 0, so the zeros checked below must come from the init calls.
  rw::RwLockAttr lockAttr = 7;
  rw::CondAttr condAttr = 7;
  ASSERT_EQ(rw::RwLockAttrInit(&lockAttr), 0);
  ASSERT_EQ(rw::CondAttrInit(&condAttr), 0);
  EXPECT_EQ(lockAttr, 0);
  EXPECT_EQ(condAttr, 0);
  // The values just outside the accepted 0 and 1.
  for (int value : {2, -1}) {
    EXPECT_EQ(rw::RwLockAttrSetShared(&lockAttr, value), EINVAL);
    EXPECT_EQ(rw::CondAttrSetShared(&condAttr, value), EINVAL);
  }
  int shared = -5;
  EXPECT_EQ(rw::RwLockAttrSetShared(&lockAttr, 1), 0);
  EXPECT_EQ(rw::RwLockAttrGetShared(&lockAttr, &shared), 0);
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(rw::CondAttrSetShared(&condAttr, 1), 0);
  EXPECT_EQ(rw::CondAttrGetShared(&condAttr, &shared), 0);
  EXPECT_EQ(shared, 1);

  // A process-shared lock works as a private one.
  rw::RwLock lock;
  ASSERT_EQ(rw::RwLockInit(&lock, &lockAttr), 0);
  EXPECT_EQ(rw::RwLockWrite(&lock), 0);
  // Asked from another thread, because the holding writer itself would be granted a read hold.
  EXPECT_EQ(OnOtherThread(rw::RwLockTryRead, &lock), EBUSY);
  EXPECT_EQ(rw::RwLockUnlock(&lock), 0);
  EXPECT_EQ(rw::RwLockDestroy(&lock), 0);

  EXPECT_EQ(rw::RwLockAttrDestroy(&lockAttr), 0);
  EXPECT_EQ(rw::CondAttrDestroy(&condAttr), 0);
  // Destroying leaves a value that is neither 0 nor 1, so a destroyed attribute differs from an
  // initialised one.
  EXPECT_EQ(lockAttr, -1);
  EXPECT_EQ(condAttr, 0xdeada11dL);
}

TEST_F(RWLockPrimitive, UnlockAndDestroyRefuseWhatIsNotTheirs)
{
  EXPECT_EQ(rw::RwLockUnlock(&lock_), EPERM);
  ASSERT_EQ(rw::RwLockWrite(&lock_), 0);
  // The refused destroy leaves the lock intact: the owner's unlock below still succeeds.
  EXPECT_EQ(rw::RwLockDestroy(&lock_), EBUSY);
  // A write hold belongs to the thread that took it, unlike a read hold.
  EXPECT_EQ(OnOtherThread(rw::RwLockUnlock, &lock_), EPERM);
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  EXPECT_EQ(rw::RwLockUnlock(&lock_), EPERM);
}

TEST_F(RWLockPrimitive, TryLocksSeeReadersAndWriters)
{
  ASSERT_EQ(rw::RwLockRead(&lock_), 0);
  EXPECT_EQ(OnOtherThread(rw::RwLockTryRead, &lock_), 0);  // two read holds now
  EXPECT_EQ(OnOtherThread(rw::RwLockTryWrite, &lock_), EBUSY);
  // Read holds are not tied to their thread.
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  // Succeeds only because both read holds are gone, including the one taken by a thread that has
  // ended.
  ASSERT_EQ(rw::RwLockTryWrite(&lock_), 0);
  EXPECT_EQ(OnOtherThread(rw::RwLockTryRead, &lock_), EBUSY);
  EXPECT_EQ(OnOtherThread(rw::RwLockTryWrite, &lock_), EBUSY);
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
}

TEST_F(RWLockPrimitive, NestedWriterHoldsMustAllBeReleased)
{
  ASSERT_EQ(rw::RwLockWrite(&lock_), 0);
  ASSERT_EQ(rw::RwLockWrite(&lock_), 0);
  ASSERT_EQ(rw::RwLockTryRead(&lock_), 0);  // the writer's own read hold
  // Two write holds and one read hold make three unlocks. Others are refused before each of them,
  // so the lock opens only with the last.
  for (int left = 3; left > 0; --left) {
    EXPECT_EQ(OnOtherThread(rw::RwLockTryRead, &lock_), EBUSY) << left;
    EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  }
  EXPECT_EQ(OnOtherThread(rw::RwLockTryRead, &lock_), 0);
  // Gives back the read hold that the other thread left behind.
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
}

TEST_F(RWLockPrimitive, WaitingWriterGoesBeforeNewReaders)
{
  ASSERT_EQ(rw::RwLockRead(&lock_), 0);
  // Each thread takes the next number while it holds the lock, so writerAt and readerAt record the
  // order of entry.
  std::atomic<int> step{0};
  std::atomic<int> writerAt{0};
  std::atomic<int> readerAt{0};
  std::thread writer([&] {
    EXPECT_EQ(rw::RwLockWrite(&lock_), 0);
    writerAt = ++step;
    EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  });
  // The writer must be queued before the try below, which would otherwise find only a reader and
  // succeed.
  AwaitWaiters(lock_, &rw::RwLock::writersWaiting, 1);
  // The holding writer would pass, a new reader queues.
  EXPECT_EQ(rw::RwLockTryRead(&lock_), EBUSY);
  std::thread reader([&] {
    EXPECT_EQ(rw::RwLockRead(&lock_), 0);
    readerAt = ++step;
    EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  });
  // Both threads are queued before the hold is released. A reader that arrived later would come
  // second in any case and prove nothing.
  AwaitWaiters(lock_, &rw::RwLock::readersWaiting, 1);
  EXPECT_EQ(step.load(), 0);
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  writer.join();
  reader.join();
  EXPECT_EQ(writerAt.load(), 1);
  EXPECT_EQ(readerAt.load(), 2);
}

TEST_F(RWLockPrimitive, HoldingWriterTakesReadHoldWhileAnotherWriterWaits)
{
  ASSERT_EQ(rw::RwLockWrite(&lock_), 0);
  std::thread writer([&] {
    EXPECT_EQ(rw::RwLockWrite(&lock_), 0);
    EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  });
  AwaitWaiters(lock_, &rw::RwLock::writersWaiting, 1);
  // Timed, so that a lock which queued the holder behind the waiting writer would fail after five
  // seconds instead of hanging for good.
  timespec deadline = DeadlineIn(5000);
  EXPECT_EQ(rw::RwLockTimedRead(&lock_, &deadline), 0);
  // One unlock for the read hold and one for the write hold; only then can the other writer get
  // in.
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  writer.join();
}

TEST_F(RWLockPrimitive, TimedOutWriterLetsTheReadersBehindItIn)
{
  ASSERT_EQ(rw::RwLockRead(&lock_), 0);
  std::thread writer([&] {
    timespec deadline = DeadlineIn(100);
    EXPECT_EQ(rw::RwLockTimedWrite(&lock_, &deadline), ETIMEDOUT);
  });
  // The reader starts once the writer is waiting, so it is the writer that holds it back and not
  // the first read hold.
  AwaitWaiters(lock_, &rw::RwLock::writersWaiting, 1);
  std::thread reader([&] {
    EXPECT_EQ(rw::RwLockRead(&lock_), 0);
    // In only once the writer stopped waiting (its thread may not have returned yet).
    pthread_mutex_lock(&lock_.mutex);
    // Read under the mutex, as other threads change the counter.
    EXPECT_EQ(lock_.writersWaiting, 0);
    pthread_mutex_unlock(&lock_.mutex);
    EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
  });
  // The first read hold stays until the reader behind the writer got in.
  reader.join();
  writer.join();
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);

  timespec past = DeadlineIn(-1000);
  ASSERT_EQ(rw::RwLockWrite(&lock_), 0);
  // Runs on another thread because this one holds the lock for writing and would be let in. A
  // deadline that has already passed must end the wait with ETIMEDOUT.
  EXPECT_EQ(std::async(std::launch::async, rw::RwLockTimedRead, &lock_, &past).get(), ETIMEDOUT);
  EXPECT_EQ(rw::RwLockUnlock(&lock_), 0);
}

// Writers update a plain counter under the exclusive hold, readers read it
// under the shared one: a lapse shows as a lost update (and a race under TSan).
TEST(RWLockLinuxTest, HoldsExcludeAsTheirModeSays)
{
  rw::RWLockLinux lock;
  ASSERT_EQ(lock.Init(), 0);
  constexpr int kRounds = 5000;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock.AcquireLockExclusive();
        ++counter;
        lock.ReleaseLockExclusive();
      }
    });
    threads.emplace_back([&] {
      int last = 0;
      for (int i = 0; i < kRounds; ++i) {
        lock.AcquireLockShared();
        // The counter only grows, so a reader never sees less than it saw before.
        EXPECT_GE(counter, last);
        last = counter;
        lock.ReleaseLockShared();
      }
    });
  }
  for (std::thread &thread : threads) {
    // The threads use counter and lock by reference, so they must end before the final read, which
    // takes no lock.
    thread.join();
  }
  EXPECT_EQ(counter, 3 * kRounds);
}

}  // namespace
