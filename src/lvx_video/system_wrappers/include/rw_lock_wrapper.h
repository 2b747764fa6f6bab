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

// Holds the lock shared for the life of a scope.
class ReadLockScoped {
 public:
  explicit ReadLockScoped(RWLockWrapper &lock) : _lock(lock)
  {
    _lock.AcquireLockShared();
  }
  ~ReadLockScoped()
  {
    _lock.ReleaseLockShared();
  }
  ReadLockScoped(const ReadLockScoped &) = delete;
  ReadLockScoped &operator=(const ReadLockScoped &) = delete;

 private:
  RWLockWrapper &_lock;
};

// Holds the lock exclusive for the life of a scope.
class WriteLockScoped {
 public:
  explicit WriteLockScoped(RWLockWrapper &lock) : _lock(lock)
  {
    _lock.AcquireLockExclusive();
  }
  ~WriteLockScoped()
  {
    _lock.ReleaseLockExclusive();
  }
  WriteLockScoped(const WriteLockScoped &) = delete;
  WriteLockScoped &operator=(const WriteLockScoped &) = delete;

 private:
  RWLockWrapper &_lock;
};

}  // namespace lvx_engine
