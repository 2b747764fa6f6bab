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
int OnOtherThread(int (*op)(rw::pthread_rwlock_t *), rw::pthread_rwlock_t *lock)
{
  return std::async(std::launch::async, op, lock).get();
}

// Blocks until `count` threads wait in the given counter of the lock.
void AwaitWaiters(rw::pthread_rwlock_t &lock, int rw::pthread_rwlock_t::*waiting, int count)
{
  for (;;) {
    pthread_mutex_lock(&lock.mutex);
    int now = lock.*waiting;
    pthread_mutex_unlock(&lock.mutex);
    if (now >= count) {
      return;
    }
    std::this_thread::yield();
  }
}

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
    ASSERT_EQ(rw::pthread_rwlock_init(&lock_, nullptr), 0);
  }
  void TearDown() override
  {
    EXPECT_EQ(rw::pthread_rwlock_destroy(&lock_), 0);
  }
  rw::pthread_rwlock_t lock_;
};

TEST(RWLockPrimitiveArguments, NullLockAndAttributeGiveEinval)
{
  int (*const lockOps[])(rw::pthread_rwlock_t *) = {
      rw::pthread_rwlock_destroy,   rw::pthread_rwlock_rdlock,    rw::pthread_rwlock_wrlock,
      rw::pthread_rwlock_tryrdlock, rw::pthread_rwlock_trywrlock, rw::pthread_rwlock_unlock};
  for (auto op : lockOps) {
    EXPECT_EQ(op(nullptr), EINVAL);
  }
  timespec deadline = DeadlineIn(0);
  EXPECT_EQ(rw::pthread_rwlock_init(nullptr, nullptr), EINVAL);
  EXPECT_EQ(rw::pthread_rwlock_timedrdlock(nullptr, &deadline), EINVAL);
  EXPECT_EQ(rw::pthread_rwlock_timedwrlock(nullptr, &deadline), EINVAL);
  int shared = 0;
  EXPECT_EQ(rw::pthread_rwlockattr_init(nullptr), EINVAL);
  EXPECT_EQ(rw::pthread_rwlockattr_destroy(nullptr), EINVAL);
  EXPECT_EQ(rw::pthread_rwlockattr_setpshared(nullptr, 1), EINVAL);
  EXPECT_EQ(rw::pthread_rwlockattr_getpshared(nullptr, &shared), EINVAL);
  EXPECT_EQ(rw::pthread_condattr_init(nullptr), EINVAL);
  EXPECT_EQ(rw::pthread_condattr_destroy(nullptr), EINVAL);
  EXPECT_EQ(rw::pthread_condattr_setpshared(nullptr, 1), EINVAL);
  EXPECT_EQ(rw::pthread_condattr_getpshared(nullptr, &shared), EINVAL);
}

TEST(RWLockPrimitiveArguments, AttributesHoldTheSharingValue)
{
  rw::pthread_rwlockattr_t lockAttr = 7;
  rw::pthread_condattr_t condAttr = 7;
  ASSERT_EQ(rw::pthread_rwlockattr_init(&lockAttr), 0);
  ASSERT_EQ(rw::pthread_condattr_init(&condAttr), 0);
  EXPECT_EQ(lockAttr, 0);
  EXPECT_EQ(condAttr, 0);
  for (int value : {2, -1}) {
    EXPECT_EQ(rw::pthread_rwlockattr_setpshared(&lockAttr, value), EINVAL);
    EXPECT_EQ(rw::pthread_condattr_setpshared(&condAttr, value), EINVAL);
  }
  int shared = -5;
  EXPECT_EQ(rw::pthread_rwlockattr_setpshared(&lockAttr, 1), 0);
  EXPECT_EQ(rw::pthread_rwlockattr_getpshared(&lockAttr, &shared), 0);
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(rw::pthread_condattr_setpshared(&condAttr, 1), 0);
  EXPECT_EQ(rw::pthread_condattr_getpshared(&condAttr, &shared), 0);
  EXPECT_EQ(shared, 1);

  // A process-shared lock works as a private one.
  rw::pthread_rwlock_t lock;
  ASSERT_EQ(rw::pthread_rwlock_init(&lock, &lockAttr), 0);
  EXPECT_EQ(rw::pthread_rwlock_wrlock(&lock), 0);
  EXPECT_EQ(OnOtherThread(rw::pthread_rwlock_tryrdlock, &lock), EBUSY);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock), 0);
  EXPECT_EQ(rw::pthread_rwlock_destroy(&lock), 0);

  EXPECT_EQ(rw::pthread_rwlockattr_destroy(&lockAttr), 0);
  EXPECT_EQ(rw::pthread_condattr_destroy(&condAttr), 0);
  EXPECT_EQ(lockAttr, -1);
  EXPECT_EQ(condAttr, 0xdeada11dL);
}

TEST_F(RWLockPrimitive, UnlockAndDestroyRefuseWhatIsNotTheirs)
{
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), EPERM);
  ASSERT_EQ(rw::pthread_rwlock_wrlock(&lock_), 0);
  EXPECT_EQ(rw::pthread_rwlock_destroy(&lock_), EBUSY);
  EXPECT_EQ(OnOtherThread(rw::pthread_rwlock_unlock, &lock_), EPERM);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), EPERM);
}

TEST_F(RWLockPrimitive, TryLocksSeeReadersAndWriters)
{
  ASSERT_EQ(rw::pthread_rwlock_rdlock(&lock_), 0);
  EXPECT_EQ(OnOtherThread(rw::pthread_rwlock_tryrdlock, &lock_), 0);  // two read holds now
  EXPECT_EQ(OnOtherThread(rw::pthread_rwlock_trywrlock, &lock_), EBUSY);
  // Read holds are not tied to their thread.
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  ASSERT_EQ(rw::pthread_rwlock_trywrlock(&lock_), 0);
  EXPECT_EQ(OnOtherThread(rw::pthread_rwlock_tryrdlock, &lock_), EBUSY);
  EXPECT_EQ(OnOtherThread(rw::pthread_rwlock_trywrlock, &lock_), EBUSY);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
}

TEST_F(RWLockPrimitive, NestedWriterHoldsMustAllBeReleased)
{
  ASSERT_EQ(rw::pthread_rwlock_wrlock(&lock_), 0);
  ASSERT_EQ(rw::pthread_rwlock_wrlock(&lock_), 0);
  ASSERT_EQ(rw::pthread_rwlock_tryrdlock(&lock_), 0);  // the writer's own read hold
  for (int left = 3; left > 0; --left) {
    EXPECT_EQ(OnOtherThread(rw::pthread_rwlock_tryrdlock, &lock_), EBUSY) << left;
    EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  }
  EXPECT_EQ(OnOtherThread(rw::pthread_rwlock_tryrdlock, &lock_), 0);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
}

TEST_F(RWLockPrimitive, WaitingWriterGoesBeforeNewReaders)
{
  ASSERT_EQ(rw::pthread_rwlock_rdlock(&lock_), 0);
  std::atomic<int> step{0};
  std::atomic<int> writerAt{0};
  std::atomic<int> readerAt{0};
  std::thread writer([&] {
    EXPECT_EQ(rw::pthread_rwlock_wrlock(&lock_), 0);
    writerAt = ++step;
    EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  });
  AwaitWaiters(lock_, &rw::pthread_rwlock_t::writersWaiting, 1);
  // The holding writer would pass, a new reader queues.
  EXPECT_EQ(rw::pthread_rwlock_tryrdlock(&lock_), EBUSY);
  std::thread reader([&] {
    EXPECT_EQ(rw::pthread_rwlock_rdlock(&lock_), 0);
    readerAt = ++step;
    EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  });
  AwaitWaiters(lock_, &rw::pthread_rwlock_t::readersWaiting, 1);
  EXPECT_EQ(step.load(), 0);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  writer.join();
  reader.join();
  EXPECT_EQ(writerAt.load(), 1);
  EXPECT_EQ(readerAt.load(), 2);
}

TEST_F(RWLockPrimitive, HoldingWriterTakesReadHoldWhileAnotherWriterWaits)
{
  ASSERT_EQ(rw::pthread_rwlock_wrlock(&lock_), 0);
  std::thread writer([&] {
    EXPECT_EQ(rw::pthread_rwlock_wrlock(&lock_), 0);
    EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  });
  AwaitWaiters(lock_, &rw::pthread_rwlock_t::writersWaiting, 1);
  timespec deadline = DeadlineIn(5000);
  EXPECT_EQ(rw::pthread_rwlock_timedrdlock(&lock_, &deadline), 0);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  writer.join();
}

TEST_F(RWLockPrimitive, TimedOutWriterLetsTheReadersBehindItIn)
{
  ASSERT_EQ(rw::pthread_rwlock_rdlock(&lock_), 0);
  std::thread writer([&] {
    timespec deadline = DeadlineIn(100);
    EXPECT_EQ(rw::pthread_rwlock_timedwrlock(&lock_, &deadline), ETIMEDOUT);
  });
  AwaitWaiters(lock_, &rw::pthread_rwlock_t::writersWaiting, 1);
  std::thread reader([&] {
    EXPECT_EQ(rw::pthread_rwlock_rdlock(&lock_), 0);
    // In only once the writer stopped waiting (its thread may not have returned yet).
    pthread_mutex_lock(&lock_.mutex);
    EXPECT_EQ(lock_.writersWaiting, 0);
    pthread_mutex_unlock(&lock_.mutex);
    EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
  });
  // The first read hold stays until the reader behind the writer got in.
  reader.join();
  writer.join();
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);

  timespec past = DeadlineIn(-1000);
  ASSERT_EQ(rw::pthread_rwlock_wrlock(&lock_), 0);
  EXPECT_EQ(std::async(std::launch::async, rw::pthread_rwlock_timedrdlock, &lock_, &past).get(),
            ETIMEDOUT);
  EXPECT_EQ(rw::pthread_rwlock_unlock(&lock_), 0);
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
        EXPECT_GE(counter, last);
        last = counter;
        lock.ReleaseLockShared();
      }
    });
  }
  for (std::thread &thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counter, 3 * kRounds);
}

}  // namespace
