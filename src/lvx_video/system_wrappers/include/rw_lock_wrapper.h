// Reader/writer lock with writer preference; not recursive.
#pragma once

namespace lvx_engine {

class RWLockWrapper {
 public:
  static RWLockWrapper *CreateRWLock();

  virtual ~RWLockWrapper() {}
  virtual void AcquireLockExclusive() = 0;
  virtual void ReleaseLockExclusive() = 0;
  virtual void AcquireLockShared() = 0;
  virtual void ReleaseLockShared() = 0;

 protected:
  virtual int Init() = 0;
};

}  // namespace lvx_engine
