// RWLockWrapper over the engine's own reader/writer lock; nothing in the
// engine creates one.
#pragma once

#include "rw_lock_primitive.h"
#include "rw_lock_wrapper.h"

namespace lvx_engine {

class RWLockLinux : public RWLockWrapper {
 public:
  RWLockLinux();
  ~RWLockLinux() override;

  void AcquireLockExclusive() override;
  void ReleaseLockExclusive() override;
  void AcquireLockShared() override;
  void ReleaseLockShared() override;
  // The error of the mutex or condition initialisation, or 0.
  int Init() override;

 private:
  RwLock lock_;
};

}  // namespace lvx_engine
