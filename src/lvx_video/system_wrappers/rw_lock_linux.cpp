#include "rw_lock_linux.h"

namespace lvx_engine {

RWLockLinux::RWLockLinux() : lock_{} {}

// A held lock is left as it is: its holders still use it.
RWLockLinux::~RWLockLinux()
{
  (void)RwLockDestroy(&lock_);
}

int RWLockLinux::Init()
{
  return RwLockInit(&lock_, nullptr);
}

void RWLockLinux::AcquireLockExclusive()
{
  (void)RwLockWrite(&lock_);
}

void RWLockLinux::ReleaseLockExclusive()
{
  (void)RwLockUnlock(&lock_);
}

void RWLockLinux::AcquireLockShared()
{
  (void)RwLockRead(&lock_);
}

void RWLockLinux::ReleaseLockShared()
{
  (void)RwLockUnlock(&lock_);
}

}  // namespace lvx_engine
