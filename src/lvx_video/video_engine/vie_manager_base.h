// Read/write lock shared by the channel and input managers: interface calls
// read, deletions write and wait for the calls in progress.
#pragma once

namespace lvx_engine {

class RWLockWrapper;

class ViEManagerBase {
  friend class ViEManagerScopedBase;
  friend class ViEManagerWriteScoped;

 public:
  ViEManagerBase();
  ~ViEManagerBase();

 private:
  ViEManagerBase(const ViEManagerBase &) = delete;
  ViEManagerBase &operator=(const ViEManagerBase &) = delete;

  void ReadLockManager() const;
  void ReleaseLockManager() const;
  void WriteLockManager();
  void ReleaseWriteLockManager();

  RWLockWrapper *_instanceRWLock;
};

// Holds the manager's write lock for its lifetime.
class ViEManagerWriteScoped {
 public:
  explicit ViEManagerWriteScoped(ViEManagerBase &manager);
  ~ViEManagerWriteScoped();

 private:
  ViEManagerBase *_vieManager;
};

// Holds the manager's read lock for its lifetime and counts the items handed
// out under it.
class ViEManagerScopedBase {
  friend class ViEManagedItemScopedBase;

 public:
  explicit ViEManagerScopedBase(const ViEManagerBase &manager);
  ~ViEManagerScopedBase();

 protected:
  const ViEManagerBase *_vieManager;

 private:
  int _refCount;
};

// An item handed out under a held manager read lock.
class ViEManagedItemScopedBase {
 public:
  explicit ViEManagedItemScopedBase(ViEManagerScopedBase &vieScopedManager);
  ~ViEManagedItemScopedBase();

 protected:
  ViEManagerScopedBase &_vieScopedManager;
};

// The managers' id tables: entry n is 1 while id base + n is free. Takes the
// lowest free id; false when none is left.
bool TakeFreeId(int *table, int size, int base, int &id);
// Marks an id of the table free again; ids outside it are ignored.
void ReturnFreeId(int *table, int size, int base, int id);

}  // namespace lvx_engine
