// Mutexes: first use of static mutexes, recursion, argument checks, and the
// read/write lock pass-throughs.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "xpal_mutex.h"

namespace {

// Checks the mutex wrappers across threads, and the read/write lock calls after them. A mutex
// starts either from the static initialiser, in which case the first lock or try-lock sets it up
// and marks it ready, or from an explicit init call. Most checks need a second thread, because
// what a lock refuses depends on who holds it. Platform error numbers come back as return values,
// while a null mutex gives -1.
TEST(XpalMutex, FirstLockInitialisesStaticMutexAndExcludesOthers)
{
  static XpalMutex s_mutex = XPAL_MUTEX_INITIALIZER;
  ASSERT_EQ(XPAL_MutexLock(&s_mutex), 0);
  EXPECT_EQ(s_mutex.uiMarker1, XPAL_MUTEX_MARKER_READY);
  EXPECT_EQ(s_mutex.uiMarker2, XPAL_MUTEX_MARKER_READY);

  std::atomic<bool> acquired{false};
  std::atomic<bool> trying{false};
  std::thread other([&] {
    // EBUSY is certain here: the main thread keeps the mutex until it has seen trying become true,
    // which happens only after this call.
    EXPECT_EQ(XPAL_MutexTryLock(&s_mutex), EBUSY);
    trying = true;
    EXPECT_EQ(XPAL_MutexLock(&s_mutex), 0);
    acquired = true;
    EXPECT_EQ(XPAL_MutexUnLock(&s_mutex), 0);
  });
  while (!trying.load()) {
    std::this_thread::yield();
  }
  // The main thread still holds the mutex, so the other thread cannot have passed its blocking
  // lock, however the two are scheduled.
  EXPECT_FALSE(acquired.load());
  EXPECT_EQ(XPAL_MutexUnLock(&s_mutex), 0);
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(XpalMutex, TryLockInitialisesStaticMutex)
{
  static XpalMutex s_mutex = XPAL_MUTEX_INITIALIZER;
  EXPECT_EQ(XPAL_MutexTryLock(&s_mutex), 0);
  EXPECT_EQ(s_mutex.uiMarker1, XPAL_MUTEX_MARKER_READY);
  EXPECT_EQ(XPAL_MutexUnLock(&s_mutex), 0);
}

// Threads that meet at the very first lock must still exclude each other.
TEST(XpalMutex, CoincidingFirstLocksKeepMutualExclusion)
{
  for (int round = 0; round < 20; round++) {
    // A new mutex in each round gives 20 separate first locks to collide on; a static one would
    // offer only one.
    XpalMutex mutex = XPAL_MUTEX_INITIALIZER;
    std::atomic<int> ready{0};
    // A plain long on purpose of the check: if two threads were ever inside together, an increment
    // could be lost and the sum would miss 8 * 1000 = 8000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
      threads.emplace_back([&] {
        ready++;
        // Spinning until all eight threads have arrived lets them reach the first lock at nearly
        // the same moment.
        while (ready.load() < 8) {
        }
        for (int i = 0; i < 1000; i++) {
          ASSERT_EQ(XPAL_MutexLock(&mutex), 0);
          counter++;
          ASSERT_EQ(XPAL_MutexUnLock(&mutex), 0);
        }
      });
    }
    for (auto &t : threads) {
      t.join();
    }
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(XPAL_MutexDestroy(&mutex), 0);
  }
}

TEST(XpalMutex, NullMutexIsRefused)
{
  EXPECT_EQ(XPAL_MutexInit(nullptr, nullptr), -1);
  EXPECT_EQ(XPAL_MutexInitRecursive(nullptr), -1);
  EXPECT_EQ(XPAL_MutexLock(nullptr), -1);
  EXPECT_EQ(XPAL_MutexTryLock(nullptr), -1);
  EXPECT_EQ(XPAL_MutexUnLock(nullptr), -1);
  EXPECT_EQ(XPAL_MutexDestroy(nullptr), -1);
}

TEST(XpalMutex, RecursiveMutexNeedsAsManyUnlocks)
{
  XpalMutex mutex = {};
  ASSERT_EQ(XPAL_MutexInitRecursive(&mutex), 0);
  ASSERT_EQ(XPAL_MutexLock(&mutex), 0);
  ASSERT_EQ(XPAL_MutexLock(&mutex), 0);
  ASSERT_EQ(XPAL_MutexUnLock(&mutex), 0);
  // After two locks and one unlock the mutex is still owned. The probe runs on another thread
  // because the owner's own try-lock would succeed on a recursive mutex.
  std::thread([&] { EXPECT_EQ(XPAL_MutexTryLock(&mutex), EBUSY); }).join();
  ASSERT_EQ(XPAL_MutexUnLock(&mutex), 0);
  std::thread([&] {
    EXPECT_EQ(XPAL_MutexTryLock(&mutex), 0);
    EXPECT_EQ(XPAL_MutexUnLock(&mutex), 0);
  }).join();
  EXPECT_EQ(XPAL_MutexDestroy(&mutex), 0);
}

TEST(XpalMutex, PlainMutexReportsPlatformErrors)
{
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread checker reports the misuse this test makes on purpose";
#endif
  XpalMutex mutex = {};
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The error-checking type makes the misuse below return a code; with a default mutex, locking
  // twice could hang and an unlock by a non-owner would be undefined.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  ASSERT_EQ(XPAL_MutexInit(&mutex, &attr), 0);
  // The attributes are only read during init, so destroying them does not affect the mutex.
  pthread_mutexattr_destroy(&attr);
  ASSERT_EQ(XPAL_MutexLock(&mutex), 0);
  EXPECT_EQ(XPAL_MutexLock(&mutex), EDEADLK);
  EXPECT_EQ(XPAL_MutexUnLock(&mutex), 0);
  EXPECT_EQ(XPAL_MutexUnLock(&mutex), EPERM);
  EXPECT_EQ(XPAL_MutexDestroy(&mutex), 0);
}

TEST(KebRWLock, ReadersShareWritersExclude)
{
  pthread_rwlock_t lock;
  ASSERT_EQ(KEB_Pthread_RWLock_Init(&lock, nullptr), 0);
  ASSERT_EQ(KEB_Pthread_RWLock_RDLock(&lock), 0);
  std::thread([&] {
    EXPECT_EQ(KEB_Pthread_RWLock_TryRDLock(&lock), 0);
    EXPECT_EQ(KEB_Pthread_RWLock_UnLock(&lock), 0);
    // This thread has given its own read lock back, so the EBUSY comes from the one the main
    // thread still holds.
    EXPECT_EQ(KEB_Pthread_RWLock_TryWRLock(&lock), EBUSY);
  }).join();
  ASSERT_EQ(KEB_Pthread_RWLock_UnLock(&lock), 0);
  ASSERT_EQ(KEB_Pthread_RWLock_WRLock(&lock), 0);
  std::thread([&] { EXPECT_EQ(KEB_Pthread_RWLock_TryRDLock(&lock), EBUSY); }).join();
  ASSERT_EQ(KEB_Pthread_RWLock_UnLock(&lock), 0);
  EXPECT_EQ(KEB_Pthread_RWLock_Destroy(&lock), 0);
}

}  // namespace
