/*
 * Wraps one read/write lock in scope objects: constructing a scope acquires the lock and
 * destroying it releases it, so a manager has to outlive its scopes. Item scopes take no lock of
 * their own; they only raise and lower the count in the scope they were built on. The two id table
 * helpers do not lock either, so callers must serialise access to a table.
 */
#include "vie_manager_base.h"

#include "rw_lock_wrapper.h"

namespace lvx_engine {

ViEManagerBase::ViEManagerBase() : _instanceRWLock(RWLockWrapper::CreateRWLock()) {}

ViEManagerBase::~ViEManagerBase()
{
  delete _instanceRWLock;
}

void ViEManagerBase::ReadLockManager() const
{
  _instanceRWLock->AcquireLockShared();
}

void ViEManagerBase::ReleaseLockManager() const
{
  _instanceRWLock->ReleaseLockShared();
}

void ViEManagerBase::WriteLockManager()
{
  _instanceRWLock->AcquireLockExclusive();
}

void ViEManagerBase::ReleaseWriteLockManager()
{
  _instanceRWLock->ReleaseLockExclusive();
}

ViEManagerWriteScoped::ViEManagerWriteScoped(ViEManagerBase &manager) : _vieManager(&manager)
{
  _vieManager->WriteLockManager();
}

ViEManagerWriteScoped::~ViEManagerWriteScoped()
{
  _vieManager->ReleaseWriteLockManager();
}

ViEManagerScopedBase::ViEManagerScopedBase(const ViEManagerBase &manager)
    : _vieManager(&manager), _refCount(0)
{
  _vieManager->ReadLockManager();
}

ViEManagerScopedBase::~ViEManagerScopedBase()
{
  _vieManager->ReleaseLockManager();
}

ViEManagedItemScopedBase::ViEManagedItemScopedBase(ViEManagerScopedBase &vieScopedManager)
    : _vieScopedManager(vieScopedManager)
{
  ++_vieScopedManager._refCount;
}

ViEManagedItemScopedBase::~ViEManagedItemScopedBase()
{
  --_vieScopedManager._refCount;
}

// With base 4097 and a table starting 0, 1, 1, the scan stops at n = 1, clears that entry and
// gives 4098. On false, id is left unchanged.
bool TakeFreeId(int *table, int size, int base, int &id)
{
  for (int n = 0; n < size; ++n) {
    if (table[n] == 1) {
      table[n] = 0;
      id = base + n;
      return true;
    }
  }
  return false;
}

void ReturnFreeId(int *table, int size, int base, int id)
{
  if (id >= base && id < base + size) {
    table[id - base] = 1;
  }
}

}  // namespace lvx_engine
