/*
 * Builds a reader/writer lock from counters guarded by one critical section, which is held only
 * while the counters change, not while the caller owns the lock. Threads that cannot enter sleep
 * on the condition for their kind, and each release decides whom to wake.
 */
#include "rw_lock_generic.h"

namespace lvx_engine {

RWLockWrapper *RWLockWrapper::CreateRWLock()
{
  RWLockWrapperGeneric *lock = new RWLockWrapperGeneric();
  // The constructor leaves the three pointers null, so Init must run before any lock call. The
  // caller owns the result.
  lock->Init();
  return lock;
}

RWLockWrapperGeneric::RWLockWrapperGeneric()
    : critical_section_(nullptr),
      read_condition_(nullptr),
      write_condition_(nullptr),
      readers_active_(0),
      writer_active_(false),
      readers_waiting_(0),
      writers_waiting_(0)
{
}

RWLockWrapperGeneric::~RWLockWrapperGeneric()
{
  delete write_condition_;
  delete read_condition_;
  delete critical_section_;
}

int RWLockWrapperGeneric::Init()
{
  critical_section_ = CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone);
  read_condition_ = ConditionVariableWrapper::CreateConditionVariable();
  write_condition_ = ConditionVariableWrapper::CreateConditionVariable();
  return 0;
}

void RWLockWrapperGeneric::AcquireLockExclusive()
{
  critical_section_->Enter();
  // Checked again after each wake, since another thread may have entered first.
  while (writer_active_ || readers_active_ > 0) {
    ++writers_waiting_;
    write_condition_->SleepCS(*critical_section_);
    --writers_waiting_;
  }
  writer_active_ = true;
  critical_section_->Leave();
}

void RWLockWrapperGeneric::ReleaseLockExclusive()
{
  critical_section_->Enter();
  writer_active_ = false;
  // One writer is enough, as only one can enter; waiting readers would be held back by the other
  // writers anyway.
  if (writers_waiting_ > 0) {
    write_condition_->Wake();
  } else if (readers_waiting_ > 0) {
    read_condition_->WakeAll();
  }
  critical_section_->Leave();
}

void RWLockWrapperGeneric::AcquireLockShared()
{
  critical_section_->Enter();
  // A waiting writer keeps new readers out.
  while (writer_active_ || writers_waiting_ > 0) {
    ++readers_waiting_;
    read_condition_->SleepCS(*critical_section_);
    --readers_waiting_;
  }
  ++readers_active_;
  critical_section_->Leave();
}

void RWLockWrapperGeneric::ReleaseLockShared()
{
  critical_section_->Enter();
  --readers_active_;
  // With three readers, only the third release wakes a writer.
  if (readers_active_ == 0 && writers_waiting_ > 0) {
    write_condition_->Wake();
  }
  critical_section_->Leave();
}

}  // namespace lvx_engine
