// The engine's own reader/writer lock: writers first, a writer may lock again
// and take read holds, and only the holding writer may release a write hold.
// Its names are its own: an engine function named like the C library's would
// hide that one from readers and tools.
#pragma once

#include <pthread.h>
#include <sys/types.h>
#include <time.h>

namespace lvx_engine {

struct RwLock {
  ::pthread_mutex_t mutex;
  ::pthread_cond_t cond;
  int holds;     // readers holding it, or the writer's nested holds
  pid_t writer;  // kernel thread id of the writer holding it, 0 when none
  int readersWaiting;
  int writersWaiting;
};

// 0 process-private, 1 process-shared; -1 once destroyed.
typedef int RwLockAttr;
// 0 after init, 1 process-shared; kConditionAttrDestroyed once destroyed.
typedef long CondAttr;
constexpr long kConditionAttrDestroyed = 0xdeada11dL;

// Each returns 0 or an errno value; 22 (EINVAL) for a null lock or attribute.
// A null deadline (absolute, wall clock) waits without a time-out.
int RwLockInit(RwLock *lock, const RwLockAttr *attr);
// EBUSY while held.
int RwLockDestroy(RwLock *lock);
int RwLockRead(RwLock *lock);
int RwLockTimedRead(RwLock *lock, const timespec *deadline);
int RwLockWrite(RwLock *lock);
int RwLockTimedWrite(RwLock *lock, const timespec *deadline);
// EBUSY where the blocking form would wait.
int RwLockTryRead(RwLock *lock);
int RwLockTryWrite(RwLock *lock);
// EPERM when not held, or write-held by another thread.
int RwLockUnlock(RwLock *lock);

int RwLockAttrInit(RwLockAttr *attr);
int RwLockAttrDestroy(RwLockAttr *attr);
int RwLockAttrSetShared(RwLockAttr *attr, int pshared);
int RwLockAttrGetShared(const RwLockAttr *attr, int *pshared);
int CondAttrInit(CondAttr *attr);
int CondAttrDestroy(CondAttr *attr);
int CondAttrSetShared(CondAttr *attr, int pshared);
int CondAttrGetShared(const CondAttr *attr, int *pshared);

}  // namespace lvx_engine
