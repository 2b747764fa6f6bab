// The engine's own reader/writer lock: writers first, a writer may lock again
// and take read holds, and only the holding writer may release a write hold.
// The names shadow the C library's inside the namespace on purpose.
#pragma once

#include <pthread.h>
#include <sys/types.h>
#include <time.h>

namespace lvx_engine {

struct pthread_rwlock_t {
  ::pthread_mutex_t mutex;
  ::pthread_cond_t cond;
  int holds;     // readers holding it, or the writer's nested holds
  pid_t writer;  // kernel thread id of the writer holding it, 0 when none
  int readersWaiting;
  int writersWaiting;
};

// 0 process-private, 1 process-shared; -1 once destroyed.
typedef int pthread_rwlockattr_t;
// 0 after init, 1 process-shared; kConditionAttrDestroyed once destroyed.
typedef long pthread_condattr_t;
constexpr long kConditionAttrDestroyed = 0xdeada11dL;

// Each returns 0 or an errno value; 22 (EINVAL) for a null lock or attribute.
// A null deadline (absolute, wall clock) waits without a time-out.
int pthread_rwlock_init(pthread_rwlock_t *lock, const pthread_rwlockattr_t *attr);
// EBUSY while held.
int pthread_rwlock_destroy(pthread_rwlock_t *lock);
int pthread_rwlock_rdlock(pthread_rwlock_t *lock);
int pthread_rwlock_timedrdlock(pthread_rwlock_t *lock, const timespec *deadline);
int pthread_rwlock_wrlock(pthread_rwlock_t *lock);
int pthread_rwlock_timedwrlock(pthread_rwlock_t *lock, const timespec *deadline);
// EBUSY where the blocking form would wait.
int pthread_rwlock_tryrdlock(pthread_rwlock_t *lock);
int pthread_rwlock_trywrlock(pthread_rwlock_t *lock);
// EPERM when not held, or write-held by another thread.
int pthread_rwlock_unlock(pthread_rwlock_t *lock);

int pthread_rwlockattr_init(pthread_rwlockattr_t *attr);
int pthread_rwlockattr_destroy(pthread_rwlockattr_t *attr);
int pthread_rwlockattr_setpshared(pthread_rwlockattr_t *attr, int pshared);
int pthread_rwlockattr_getpshared(const pthread_rwlockattr_t *attr, int *pshared);
int pthread_condattr_init(pthread_condattr_t *attr);
int pthread_condattr_destroy(pthread_condattr_t *attr);
int pthread_condattr_setpshared(pthread_condattr_t *attr, int pshared);
int pthread_condattr_getpshared(const pthread_condattr_t *attr, int *pshared);

}  // namespace lvx_engine
