/* The adapter's mutex, with first-use initialisation of statically
 * initialised mutexes, and the read/write lock pass-throughs. */
#include "xpal_mutex.h"

#include <sched.h>
#include <stddef.h>

_Static_assert(sizeof(pthread_mutex_t) <= 64, "platform mutex fits the storage");

/* Marker 1 while one thread initialises a static mutex; others wait for it. */
#define MUTEX_MARKER_BUSY 0x5A5A5A5Au

static int IsStaticPattern(const XpalMutex *pstMutex, uint32_t uiMarker1)
{
  return uiMarker1 == XPAL_MUTEX_MARKER1 &&
         __atomic_load_n(&pstMutex->uiMarker2, __ATOMIC_ACQUIRE) == XPAL_MUTEX_MARKER2;
}

/* Initialises a static mutex exactly once, also when several threads lock it
 * for the first time together: one wins the marker, the others wait. */
static int InitOnFirstUse(XpalMutex *pstMutex)
{
  for (;;) {
    uint32_t uiMarker = __atomic_load_n(&pstMutex->uiMarker1, __ATOMIC_ACQUIRE);
    if (uiMarker == MUTEX_MARKER_BUSY &&
        __atomic_load_n(&pstMutex->uiMarker2, __ATOMIC_ACQUIRE) == XPAL_MUTEX_MARKER2) {
      sched_yield();
      continue;
    }
    if (!IsStaticPattern(pstMutex, uiMarker)) {
      return 0;
    }
    if (!__atomic_compare_exchange_n(&pstMutex->uiMarker1, &uiMarker, MUTEX_MARKER_BUSY, 0,
                                     __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
      continue;
    }
    if (pthread_mutex_init(&pstMutex->uLock.stMutex, NULL) != 0) {
      __atomic_store_n(&pstMutex->uiMarker1, XPAL_MUTEX_MARKER1, __ATOMIC_RELEASE);
      return -1;
    }
    /* Marker 1 first: a waiter leaves once it reads it, and marker 2 keeps
     * its static value for as long as marker 1 says busy. */
    __atomic_store_n(&pstMutex->uiMarker1, XPAL_MUTEX_MARKER_READY, __ATOMIC_RELEASE);
    __atomic_store_n(&pstMutex->uiMarker2, XPAL_MUTEX_MARKER_READY, __ATOMIC_RELEASE);
    return 0;
  }
}

int XPAL_MutexInit(XpalMutex *pstMutex, const pthread_mutexattr_t *pstAttr)
{
  if (pstMutex == NULL) {
    return -1;
  }
  return pthread_mutex_init(&pstMutex->uLock.stMutex, pstAttr);
}

int XPAL_MutexInitRecursive(XpalMutex *pstMutex)
{
  pthread_mutexattr_t stAttr;
  if (pthread_mutexattr_init(&stAttr) != 0) {
    return -1;
  }
  int iRet = -1;
  if (pthread_mutexattr_settype(&stAttr, PTHREAD_MUTEX_RECURSIVE) == 0 && pstMutex != NULL) {
    iRet = pthread_mutex_init(&pstMutex->uLock.stMutex, &stAttr);
  }
  (void)pthread_mutexattr_destroy(&stAttr);
  return iRet;
}

int XPAL_MutexDestroy(XpalMutex *pstMutex)
{
  if (pstMutex == NULL || pthread_mutex_destroy(&pstMutex->uLock.stMutex) != 0) {
    return -1;
  }
  return 0;
}

int XPAL_MutexLock(XpalMutex *pstMutex)
{
  if (pstMutex == NULL || InitOnFirstUse(pstMutex) != 0) {
    return -1;
  }
  return pthread_mutex_lock(&pstMutex->uLock.stMutex);
}

int XPAL_MutexTryLock(XpalMutex *pstMutex)
{
  if (pstMutex == NULL || InitOnFirstUse(pstMutex) != 0) {
    return -1;
  }
  return pthread_mutex_trylock(&pstMutex->uLock.stMutex);
}

int XPAL_MutexUnLock(XpalMutex *pstMutex)
{
  if (pstMutex == NULL) {
    return -1;
  }
  return pthread_mutex_unlock(&pstMutex->uLock.stMutex);
}

int KEB_Pthread_RWLock_Init(pthread_rwlock_t *pstLock, const pthread_rwlockattr_t *pstAttr)
{
  return pthread_rwlock_init(pstLock, pstAttr);
}

int KEB_Pthread_RWLock_Destroy(pthread_rwlock_t *pstLock)
{
  return pthread_rwlock_destroy(pstLock);
}

int KEB_Pthread_RWLock_RDLock(pthread_rwlock_t *pstLock)
{
  return pthread_rwlock_rdlock(pstLock);
}

int KEB_Pthread_RWLock_TryRDLock(pthread_rwlock_t *pstLock)
{
  return pthread_rwlock_tryrdlock(pstLock);
}

int KEB_Pthread_RWLock_WRLock(pthread_rwlock_t *pstLock)
{
  return pthread_rwlock_wrlock(pstLock);
}

int KEB_Pthread_RWLock_TryWRLock(pthread_rwlock_t *pstLock)
{
  return pthread_rwlock_trywrlock(pstLock);
}

int KEB_Pthread_RWLock_UnLock(pthread_rwlock_t *pstLock)
{
  return pthread_rwlock_unlock(pstLock);
}
