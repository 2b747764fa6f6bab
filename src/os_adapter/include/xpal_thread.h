/* Threads, their attributes and priorities, and condition variables. */
#ifndef XPAL_THREAD_H
#define XPAL_THREAD_H

#include "xpal_api.h"

#include <pthread.h>
#include <sched.h>
#include <stdint.h>

/* Wraps pthreads under uniform names: attributes are prepared first, passed to thread creation,
   and the thread is then joined or detached. Condition variables follow the same pattern, with an
   attribute object read at initialisation. The native pthread types are used throughout, so
   objects from this header mix freely with direct pthread calls, but the mutex expected by the
   waits is the platform's and not XpalMutex. */
XPAL_BEGIN_DECLS

typedef void *(*XpalThreadStart)(void *pArg);

XPAL_API int XPAL_PthreadCreate(pthread_t *pThread, const pthread_attr_t *pstAttr,
                                XpalThreadStart pfnEntry, void *pArg);
/* ullUnused sits between the handle and the attributes, so the arguments do not line up with those
   of XPAL_PthreadCreate. */
XPAL_API int XPAL_PthreadCreateID(pthread_t *pThread, uint64_t ullUnused,
                                  const pthread_attr_t *pstAttr, XpalThreadStart pfnEntry,
                                  void *pArg);
/* Gives the thread as a uint64_t and not as pthread_t, which makes it easy to store or print. */
XPAL_API uint64_t XPAL_PthreadSelf(void);
XPAL_API uint64_t keb_PthreadSelf(void);
XPAL_API uint64_t KEB_GetPthreadSelf(uint64_t *pullThread);
/* A thread is either joined once or detached; joining a detached thread is undefined in POSIX. */
XPAL_API int XPAL_PthreadJoin(pthread_t thread, void **ppExit);
XPAL_API int XPAL_PthreadDetach(pthread_t thread);
/* There is no thread parameter, so a thread cannot name another one through this call. Linux keeps
   at most 15 characters plus the terminator. */
XPAL_API int XPAL_PthreadSetName(const char *pszName);
XPAL_API int XPAL_PthreadSetCancelState(int iState, int *piOldState);
XPAL_API int XPAL_PthreadSetCancelType(int iType, int *piOldType);
/* Nice values run from -20 to 19 on Linux, so -1 can be a genuine priority and does not prove a
   failure. */
XPAL_API int XPAL_GetPriority(int iWhich, int iWho);
XPAL_API int KEB_GetPriority(int iWhich, int iWho);
XPAL_API int XPAL_SetPriority(int iWhich, int iWho, int iNice);
XPAL_API int KEB_SetPriority(int iWhich, int iWho, int iNice);

XPAL_API int XPAL_PthreadAttrInit(pthread_attr_t *pstAttr);
XPAL_API int XPAL_PthreadAttrDestroy(pthread_attr_t *pstAttr);
XPAL_API int XPAL_PthreadAttrSetdetachstate(pthread_attr_t *pstAttr, int iState);
XPAL_API int XPAL_PthreadAttrSetSchedpolicy(pthread_attr_t *pstAttr, int iPolicy);
XPAL_API int XPAL_PthreadAttrSetSchedparam(pthread_attr_t *pstAttr,
                                           const struct sched_param *pstParam);
XPAL_API int XPAL_PthreadAttrSetscope(pthread_attr_t *pstAttr, int iScope);
/* POSIX rejects sizes below PTHREAD_STACK_MIN. */
XPAL_API int XPAL_PthreadAttrSetStacksize(pthread_attr_t *pstAttr, uint64_t ullSize);
XPAL_API int XPAL_PthreadAttrGetSchedpolicy(const pthread_attr_t *pstAttr, int *piPolicy);
XPAL_API int XPAL_PthreadAttrGetSchedparam(const pthread_attr_t *pstAttr,
                                           struct sched_param *pstParam);
XPAL_API int XPAL_PthreadAttrGetscope(const pthread_attr_t *pstAttr, int *piScope);
XPAL_API int XPAL_PthreadAttrGetStacksize(const pthread_attr_t *pstAttr, uint64_t *pullSize);
XPAL_API int XPAL_PthreadAttrGetInheritsched(const pthread_attr_t *pstAttr, int *piInherit);
/* Policy and priority stored in the attributes count only with PTHREAD_EXPLICIT_SCHED; with
   PTHREAD_INHERIT_SCHED the new thread takes those of its creator. */
XPAL_API int XPAL_PthreadAttrSetInheritsched(pthread_attr_t *pstAttr, int iInherit);
XPAL_API int XPAL_PthreadAttrGetStackAddr(const pthread_attr_t *pstAttr, void **ppAddr);
XPAL_API int XPAL_PthreadAttrSetStackAddr(pthread_attr_t *pstAttr, void *pAddr);
XPAL_API int XPAL_SchedGetPriorityMax(int iPolicy);
XPAL_API int XPAL_SchedGetPriorityMin(int iPolicy);

XPAL_API int XPAL_PthreadCondInitAttr(pthread_condattr_t *pstAttr);
/* Must come before XPAL_PthreadCondInit, because a condition variable takes its clock from the
   attributes when it is initialised and later changes have no effect on it. */
XPAL_API int XPAL_PthreadCondAttr_SetClockMonotic(pthread_condattr_t *pstAttr);
XPAL_API int XPAL_PthreadCondAttr_Destroy(pthread_condattr_t *pstAttr);
XPAL_API int XPAL_PthreadCondInit(pthread_cond_t *pstCond, const pthread_condattr_t *pstAttr);
XPAL_API int XPAL_PthreadCondSignal(pthread_cond_t *pstCond);
XPAL_API int XPAL_PthreadCondBroadcast(pthread_cond_t *pstCond);
/* The caller must hold pstMutex. For an XpalMutex pass the address of uLock.stMutex, after
   XPAL_MutexLock has initialised and locked it. Wakeups may be spurious, so test the condition in
   a loop. */
XPAL_API int XPAL_PthreadCondWait(pthread_cond_t *pstCond, pthread_mutex_t *pstMutex);
/* The signed microsecond span ends at 2147483647, just under 36 minutes. */
XPAL_API int XPAL_PthreadCondTimedWait(pthread_cond_t *pstCond, pthread_mutex_t *pstMutex,
                                       int32_t iTimeoutUs);
/* Being unsigned, this span reaches 4294967295 microseconds, about 71 minutes, twice that of
   XPAL_PthreadCondTimedWait. */
XPAL_API int XPAL_PthreadCondTimedWait_Clock(pthread_cond_t *pstCond, pthread_mutex_t *pstMutex,
                                             uint32_t uiTimeoutUs);
XPAL_API int XPAL_PthreadCondDestroy(pthread_cond_t *pstCond);

XPAL_END_DECLS

#endif
