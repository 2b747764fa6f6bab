// Condition variable that sleeps on a critical section the caller holds once.
#pragma once

#include "critical_section_wrapper.h"

namespace lvx_engine {

class ConditionVariableWrapper {
 public:
  static ConditionVariableWrapper *CreateConditionVariable();

  virtual ~ConditionVariableWrapper() {}
  // cs must come from CreateCriticalSection. Wake-ups are not tied to a
  // predicate: callers re-check their condition in a loop.
  virtual void SleepCS(CriticalSectionWrapper &critSect) = 0;
  // False only when the wait timed out; 0xFFFFFFFF waits without a time-out.
  virtual bool SleepCS(CriticalSectionWrapper &critSect, unsigned long maxTimeInMS) = 0;
  virtual void Wake() = 0;
  virtual void WakeAll() = 0;
};

}  // namespace lvx_engine
