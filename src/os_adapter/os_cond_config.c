/* Condition variables with relative time-outs on the wall or monotonic clock. */
#include "xpal_thread.h"

#include <errno.h>
#include <time.h>

/* Wraps pthread condition variables, answering -1 for a null condition or mutex, and turns
   relative microseconds into the absolute deadline that pthread_cond_timedwait expects. The
   deadline must use the clock the condition was initialised with. XPAL_PthreadCondTimedWait fits
   the default wall clock, while XPAL_PthreadCondTimedWait_Clock needs an attribute prepared with
   XPAL_PthreadCondAttr_SetClockMonotonic. As with pthreads, the caller holds the mutex when it
   waits and tests its condition again after waking. */
#define US_PER_S 1000000u
#define NS_PER_US 1000u
#define NS_PER_S 1000000000L

int XPAL_PthreadCondInitAttr(pthread_condattr_t *pstAttr)
{
  return pstAttr == NULL ? -1 : pthread_condattr_init(pstAttr);
}

int XPAL_PthreadCondAttr_SetClockMonotic(pthread_condattr_t *pstAttr)
{
  return pstAttr == NULL ? -1 : pthread_condattr_setclock(pstAttr, CLOCK_MONOTONIC);
}

int XPAL_PthreadCondAttr_Destroy(pthread_condattr_t *pstAttr)
{
  return pstAttr == NULL ? -1 : pthread_condattr_destroy(pstAttr);
}

int XPAL_PthreadCondInit(pthread_cond_t *pstCond, const pthread_condattr_t *pstAttr)
{
  if (pstCond == NULL) {
    return -1;
  }
  if (pthread_cond_init(pstCond, pstAttr) != 0) {
    errno = 0;
    return -1;
  }
  return 0;
}

int XPAL_PthreadCondSignal(pthread_cond_t *pstCond)
{
  return pstCond == NULL ? -1 : pthread_cond_signal(pstCond);
}

int XPAL_PthreadCondBroadcast(pthread_cond_t *pstCond)
{
  return pstCond == NULL ? -1 : pthread_cond_broadcast(pstCond);
}

int XPAL_PthreadCondWait(pthread_cond_t *pstCond, pthread_mutex_t *pstMutex)
{
  if (pstCond == NULL || pstMutex == NULL) {
    return -1;
  }
  return pthread_cond_wait(pstCond, pstMutex);
}

/* Keeps ETIMEDOUT apart from real failures, which all become -1. */
static int TimedWaitResult(int iRet)
{
  if (iRet == 0 || iRet == ETIMEDOUT) {
    return iRet;
  }
  return -1;
}

int XPAL_PthreadCondTimedWait(pthread_cond_t *pstCond, pthread_mutex_t *pstMutex,
                              int32_t iTimeoutUs)
{
  if (pstCond == NULL || pstMutex == NULL || iTimeoutUs == 0) {
    return -1;
  }
  struct timespec stDeadline;
  (void)clock_gettime(CLOCK_REALTIME, &stDeadline);
  stDeadline.tv_sec += iTimeoutUs / (int32_t)US_PER_S;
  stDeadline.tv_nsec += (long)(iTimeoutUs % (int32_t)US_PER_S) * (long)NS_PER_US;
  /* tv_nsec must stay below one second or the wait fails with EINVAL. Waiting 1500000 us from 10.7
     s gives 11 s and 1200000000 ns, which is carried to 12 s and 200000000 ns. */
  if (stDeadline.tv_nsec >= NS_PER_S) {
    stDeadline.tv_sec += 1;
    stDeadline.tv_nsec -= NS_PER_S;
  }
  return TimedWaitResult(pthread_cond_timedwait(pstCond, pstMutex, &stDeadline));
}

int XPAL_PthreadCondTimedWait_Clock(pthread_cond_t *pstCond, pthread_mutex_t *pstMutex,
                                    uint32_t uiTimeoutUs)
{
  if (pstCond == NULL || pstMutex == NULL || uiTimeoutUs == 0) {
    return -1;
  }
  struct timespec stNow;
  (void)clock_gettime(CLOCK_MONOTONIC, &stNow);
  /* Both parts are below 1000000, so the sum carries one second at most. For 2500000 us from 10.7
     s it is 500000 + 700000 = 1200000, and the deadline becomes 10 + 2 + 1 = 13 s and 200000000
     ns. */
  uint64_t ullUs = uiTimeoutUs % US_PER_S + (uint64_t)stNow.tv_nsec / NS_PER_US;
  struct timespec stDeadline;
  stDeadline.tv_sec = stNow.tv_sec + uiTimeoutUs / US_PER_S + (time_t)(ullUs / US_PER_S);
  stDeadline.tv_nsec = (long)(ullUs % US_PER_S) * (long)NS_PER_US;
  return TimedWaitResult(pthread_cond_timedwait(pstCond, pstMutex, &stDeadline));
}

int XPAL_PthreadCondDestroy(pthread_cond_t *pstCond)
{
  if (pstCond == NULL) {
    return -1;
  }
  return pthread_cond_destroy(pstCond) == 0 ? 0 : 1;
}
