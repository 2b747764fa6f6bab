// Holds a critical section for the life of a scope.
#pragma once

#include "critical_section_wrapper.h"

namespace lvx_engine {

class CriticalSectionScoped {
 public:
  explicit CriticalSectionScoped(CriticalSectionWrapper *cs) : _cs(cs)
  {
    _cs->Enter();
  }
  ~CriticalSectionScoped()
  {
    _cs->Leave();
  }
  CriticalSectionScoped(const CriticalSectionScoped &) = delete;
  CriticalSectionScoped &operator=(const CriticalSectionScoped &) = delete;

 private:
  CriticalSectionWrapper *_cs;
};

}  // namespace lvx_engine
