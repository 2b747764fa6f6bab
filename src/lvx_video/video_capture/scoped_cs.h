// Holds a critical section for the life of a scope.
#pragma once

#include "critical_section_wrapper.h"

namespace lvx_engine {

class ScopedCs {
 public:
  explicit ScopedCs(CriticalSectionWrapper *cs) : _cs(cs)
  {
    _cs->Enter();
  }
  ~ScopedCs()
  {
    _cs->Leave();
  }
  ScopedCs(const ScopedCs &) = delete;
  ScopedCs &operator=(const ScopedCs &) = delete;

 private:
  CriticalSectionWrapper *_cs;
};

// The setting operations' order: the API lock, then the callback lock.
class ScopedBothCs {
 public:
  ScopedBothCs(CriticalSectionWrapper *api, CriticalSectionWrapper *callBack)
      : _api(api), _callBack(callBack)
  {
  }

 private:
  ScopedCs _api;
  ScopedCs _callBack;
};

}  // namespace lvx_engine
