// Holds the capture module's two critical sections for the life of a scope.
#pragma once

#include "critical_section_scoped.h"

namespace lvx_engine {

// The setting operations' order: the API lock, then the callback lock.
class ScopedBothCs {
 public:
  ScopedBothCs(CriticalSectionWrapper *api, CriticalSectionWrapper *callBack)
      : _api(api), _callBack(callBack)
  {
  }

 private:
  CriticalSectionScoped _api;
  CriticalSectionScoped _callBack;
};

}  // namespace lvx_engine
