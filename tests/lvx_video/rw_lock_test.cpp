/*
 * Checks the lock and condition variable wrappers with real threads. The lock test queues a writer
 * and then a reader behind two read holds and numbers them as they get in. The condition variable
 * test lets sleeps time out, then has a second thread wake it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "condition_variable_wrapper.h"
#include "critical_section_wrapper.h"
#include "rw_lock_wrapper.h"

namespace {

using lvx_engine::ConditionVariableWrapper;
using lvx_engine::CriticalSectionWrapper;
using lvx_engine::RWLockWrapper;

void Settle()
{
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

TEST(RWLockTest, WaitingWriterGoesBeforeNewReaders)
{
  std::unique_ptr<RWLockWrapper> lock(RWLockWrapper::CreateRWLock());
  lock->AcquireLockShared();
  lock->AcquireLockShared();  // two readers
  std::atomic<int> step{0};
  std::atomic<int> writerAt{0};
  std::atomic<int> readerAt{0};
  std::thread writer([&] {
    lock->AcquireLockExclusive();
    writerAt = ++step;
    // Keeps the write hold for a while, so a reader wrongly let in would have time to show.
    Settle();
    lock->ReleaseLockExclusive();
  });
  Settle();
  std::thread reader([&] {
    lock->AcquireLockShared();
    readerAt = ++step;
    lock->ReleaseLockShared();
  });
  Settle();
  EXPECT_EQ(step.load(), 0);  // the writer waits for the readers, the reader for the writer
  lock->ReleaseLockShared();
  lock->ReleaseLockShared();
  writer.join();
  reader.join();
  EXPECT_EQ(writerAt.load(), 1);
  EXPECT_EQ(readerAt.load(), 2);
}

TEST(ConditionVariableTest, TimedSleepAndWake)
{
  std::unique_ptr<CriticalSectionWrapper> cs(CriticalSectionWrapper::CreateCriticalSection());
  std::unique_ptr<ConditionVariableWrapper> cv(ConditionVariableWrapper::CreateConditionVariable());
  cs->Enter();
  // With nobody to wake it, the sleep runs out and returns false.
  EXPECT_FALSE(cv->SleepCS(*cs, 0));
  EXPECT_FALSE(cv->SleepCS(*cs, 20));
  bool flag = false;
  std::thread waker([&] {
    cs->Enter();
    flag = true;
    cv->WakeAll();
    cs->Leave();
  });
  // cs is held here except during the sleep, so the waker cannot set flag and signal before this
  // thread waits.
  while (!flag) {
    EXPECT_TRUE(cv->SleepCS(*cs, 5000));
  }
  cs->Leave();
  waker.join();
}

}  // namespace
