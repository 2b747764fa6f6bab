/* Counting semaphores: one record for unnamed and named semaphores. */
#include "xpal_sem.h"

#include "xpal_mem.h"
#include "xpal_string.h"

#include <fcntl.h>
#include <stddef.h>

/* Puts POSIX semaphores into a record that holds either the semaphore itself or a pointer to a
   named one, with uiKind telling which. Waiting and posting go through SemOf, so the same calls
   serve both kinds. An unnamed record is storage of the caller between XPAL_SemInit and
   XPAL_SemDestroy; a named one is allocated by XPAL_SemOpen and freed by XPAL_SemClose. */
_Static_assert(sizeof(sem_t) <= 32, "platform semaphore fits the area");

static sem_t *SemOf(XpalSem *pstSem)
{
  if (pstSem->uiKind == XPAL_SEM_KIND_NAMED) {
    return pstSem->uSem.pstNamed;
  }
  return &pstSem->uSem.stSem;
}

int XPAL_SemInit(XpalSem *pstSem, int iShared, uint32_t uiValue)
{
  if (pstSem == NULL) {
    return -1;
  }
  int iRet = sem_init(&pstSem->uSem.stSem, iShared, uiValue);
  pstSem->uiKind = XPAL_SEM_KIND_UNNAMED;
  return iRet;
}

int XPAL_SemInitWin(XpalSem *pstSem, int iShared, uint32_t uiValue)
{
  return XPAL_SemInit(pstSem, iShared, uiValue);
}

/* The kind tells the two records apart: an unnamed semaphore is destroyed,
 * a named one closed; the other call would treat a pointer as a semaphore
 * or a semaphore as a pointer. */
int XPAL_SemDestroy(XpalSem *pstSem)
{
  if (pstSem == NULL || pstSem->uiKind == XPAL_SEM_KIND_NAMED ||
      sem_destroy(&pstSem->uSem.stSem) != 0) {
    return -1;
  }
  pstSem->uiKind = XPAL_SEM_KIND_DESTROYED;
  return 0;
}

XpalSem *XPAL_SemOpen(const char *pszName, int iFlags, mode_t mode, uint32_t uiValue)
{
  if (XPAL_StrLen(pszName) == 0) {
    return NULL;
  }
  /* Allocated before the semaphore is opened, so a failure here leaves nothing to close. */
  XpalSem *pstSem =
      (XpalSem *)XPAL_MemTypeMallocS(sizeof(XpalSem), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstSem == NULL) {
    return NULL;
  }
  sem_t *pstNamed = sem_open(pszName, iFlags, mode, uiValue);
  if (pstNamed == SEM_FAILED) {
    (void)XPAL_MemTypeFreeD(pstSem, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return NULL;
  }
  pstSem->uiKind = XPAL_SEM_KIND_NAMED;
  pstSem->uSem.pstNamed = pstNamed;
  return pstSem;
}

XpalSem *XPAL_SemOpenWin(const char *pszName, int iFlags, mode_t mode, uint32_t uiValue)
{
  return XPAL_SemOpen(pszName, iFlags, mode, uiValue);
}

int XPAL_SemClose(XpalSem *pstSem)
{
  /* Only a record from XPAL_SemOpen may be freed here. After success the pointer is no longer
     valid; if sem_close fails the record stays allocated. */
  if (pstSem == NULL || pstSem->uiKind != XPAL_SEM_KIND_NAMED || pstSem->uSem.pstNamed == NULL ||
      sem_close(pstSem->uSem.pstNamed) != 0) {
    return -1;
  }
  (void)XPAL_MemTypeFreeD(pstSem, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return 0;
}

int XPAL_SemUnLink(const char *pszName)
{
  if (XPAL_StrLen(pszName) == 0) {
    return -1;
  }
  /* Removes the name only; processes that have the semaphore open can use it until they close it. */
  return sem_unlink(pszName);
}

int XPAL_SemWait(XpalSem *pstSem)
{
  return pstSem == NULL ? -1 : sem_wait(SemOf(pstSem));
}

int XPAL_SemTryWait(XpalSem *pstSem)
{
  return pstSem == NULL ? -1 : sem_trywait(SemOf(pstSem));
}

int XPAL_SemPost(XpalSem *pstSem)
{
  return pstSem == NULL ? -1 : sem_post(SemOf(pstSem));
}

int XPAL_SemPostWin(XpalSem *pstSem)
{
  return XPAL_SemPost(pstSem);
}

int XPAL_SemTimedWait(XpalSem *pstSem, const struct timespec *pstDeadline)
{
  if (pstSem == NULL || pstDeadline == NULL) {
    return -1;
  }
  /* The deadline is an absolute CLOCK_REALTIME time, not a span. */
  return sem_timedwait(SemOf(pstSem), pstDeadline);
}

int XPAL_SemWaitTimeOut(XpalSem *pstSem, uint32_t uiTimeoutMs)
{
  if (pstSem == NULL) {
    return -1;
  }
  struct timespec stDeadline;
  (void)clock_gettime(CLOCK_REALTIME, &stDeadline);
  stDeadline.tv_sec += (time_t)(uiTimeoutMs / 1000u);
  stDeadline.tv_nsec += (long)(uiTimeoutMs % 1000u) * 1000000L;
  /* sem_timedwait rejects nanoseconds of a full second or more, so the excess is carried before
     the remainder discards it: 10 s 800000000 ns plus 1500 ms gives 11 s 1300000000 ns, then 12 s
     300000000 ns. */
  stDeadline.tv_sec += stDeadline.tv_nsec / 1000000000L;
  stDeadline.tv_nsec %= 1000000000L;
  return sem_timedwait(SemOf(pstSem), &stDeadline);
}
