/* The adapter's mutex and the read/write lock pass-throughs. */
#ifndef XPAL_MUTEX_H
#define XPAL_MUTEX_H

#include "xpal_api.h"

#include <assert.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

XPAL_BEGIN_DECLS

#define XPAL_MUTEX_MARKER1 0xABBABEEFu
#define XPAL_MUTEX_MARKER2 0xCDDCCDCFu
#define XPAL_MUTEX_MARKER_READY 0xFFFFFFFFu

/* 72 bytes: the platform mutex at the start of 64 bytes of storage, then two
 * markers that tell a statically initialised, not yet used mutex. */
typedef struct {
  union {
    unsigned char aucStorage[64];
    pthread_mutex_t stMutex;
  } uLock;
  uint32_t uiMarker1;
  uint32_t uiMarker2;
} XpalMutex;
static_assert(sizeof(XpalMutex) == 72 && offsetof(XpalMutex, uiMarker1) == 64,
              "XpalMutex is 72 bytes");

/* Static initial value: the first lock or trylock initialises the mutex. */
#define XPAL_MUTEX_INITIALIZER                    \
  {                                               \
    {{0}}, XPAL_MUTEX_MARKER1, XPAL_MUTEX_MARKER2 \
  }

XPAL_API int XPAL_MutexInit(XpalMutex *pstMutex, const pthread_mutexattr_t *pstAttr);
XPAL_API int XPAL_MutexInitRecursive(XpalMutex *pstMutex);
XPAL_API int XPAL_MutexDestroy(XpalMutex *pstMutex);
XPAL_API int XPAL_MutexLock(XpalMutex *pstMutex);
XPAL_API int XPAL_MutexTryLock(XpalMutex *pstMutex);
XPAL_API int XPAL_MutexUnLock(XpalMutex *pstMutex);

XPAL_API int KEB_Pthread_RWLock_Init(pthread_rwlock_t *pstLock,
                                     const pthread_rwlockattr_t *pstAttr);
XPAL_API int KEB_Pthread_RWLock_Destroy(pthread_rwlock_t *pstLock);
XPAL_API int KEB_Pthread_RWLock_RDLock(pthread_rwlock_t *pstLock);
XPAL_API int KEB_Pthread_RWLock_TryRDLock(pthread_rwlock_t *pstLock);
XPAL_API int KEB_Pthread_RWLock_WRLock(pthread_rwlock_t *pstLock);
XPAL_API int KEB_Pthread_RWLock_TryWRLock(pthread_rwlock_t *pstLock);
XPAL_API int KEB_Pthread_RWLock_UnLock(pthread_rwlock_t *pstLock);

XPAL_END_DECLS

#endif
