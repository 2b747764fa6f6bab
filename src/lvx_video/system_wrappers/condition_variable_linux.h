/*
 * Implements the condition variable interface on a pthread condition; a waiter passes SleepCS the
 * critical section that guards the state it waits for.
 */
#pragma once

#include <pthread.h>

#include "condition_variable_wrapper.h"

namespace lvx_engine {

class ConditionVariableLinux : public ConditionVariableWrapper {
 public:
  ConditionVariableLinux();
  ~ConditionVariableLinux() override;

  void SleepCS(CriticalSectionWrapper &critSect) override;
  bool SleepCS(CriticalSectionWrapper &critSect, unsigned long maxTimeInMS) override;
  void Wake() override;
  void WakeAll() override;

 private:
  pthread_cond_t cond_;
};

}  // namespace lvx_engine
