// Recursive lock: the engine's one lock type.
#pragma once

namespace lvx_engine {

class CriticalSectionWrapper {
 public:
  static CriticalSectionWrapper *CreateCriticalSection();

  virtual ~CriticalSectionWrapper() {}
  // The owning thread may enter again; it must leave as often as it entered.
  virtual void Enter() = 0;
  virtual void Leave() = 0;
};

}  // namespace lvx_engine
