// Recursive pthread mutex behind CriticalSectionWrapper.
#pragma once

#include <pthread.h>

#include "critical_section_wrapper.h"

namespace lvx_engine {

class CriticalSectionLinux : public CriticalSectionWrapper {
 public:
  CriticalSectionLinux();
  ~CriticalSectionLinux() override;
  void Enter() override;
  void Leave() override;

 private:
  friend class ConditionVariableLinux;  // sleeps on the mutex itself
  pthread_mutex_t mutex_;
};

}  // namespace lvx_engine
