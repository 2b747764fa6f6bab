#include "rw_lock_linux.h"

namespace lvx_engine {

RWLockLinux::RWLockLinux() : lock_{} {}

// A held lock is left as it is: its holders still use it.
RWLockLinux::~RWLockLinux()
{
  (void)pthread_rwlock_destroy(&lock_);
}

int RWLockLinux::Init()
{
  return pthread_rwlock_init(&lock_, nullptr);
}

void RWLockLinux::AcquireLockExclusive()
{
  (void)pthread_rwlock_wrlock(&lock_);
}

void RWLockLinux::ReleaseLockExclusive()
{
  (void)pthread_rwlock_unlock(&lock_);
}

void RWLockLinux::AcquireLockShared()
{
  (void)pthread_rwlock_rdlock(&lock_);
}

void RWLockLinux::ReleaseLockShared()
{
  (void)pthread_rwlock_unlock(&lock_);
}

}  // namespace lvx_engine
