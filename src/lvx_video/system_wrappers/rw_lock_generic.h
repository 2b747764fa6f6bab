// RWLockWrapper from one critical section and two condition variables.
#pragma once

#include "condition_variable_wrapper.h"
#include "critical_section_wrapper.h"
#include "rw_lock_wrapper.h"

namespace lvx_engine {

// The counters and the flag are read and changed only inside critical_section_. An active writer
// excludes active readers, and the reverse.
class RWLockWrapperGeneric : public RWLockWrapper {
 public:
  RWLockWrapperGeneric();
  ~RWLockWrapperGeneric() override;

  void AcquireLockExclusive() override;
  void ReleaseLockExclusive() override;
  void AcquireLockShared() override;
  void ReleaseLockShared() override;

 protected:
  // Lets CreateRWLock call the protected Init.
  friend class RWLockWrapper;
  int Init() override;

 private:
  CriticalSectionWrapper *critical_section_;
  ConditionVariableWrapper *read_condition_;
  ConditionVariableWrapper *write_condition_;
  int readers_active_;
  bool writer_active_;
  // Threads now asleep on a condition; the release calls use these counts to choose whom to wake.
  int readers_waiting_;
  int writers_waiting_;
};

}  // namespace lvx_engine
