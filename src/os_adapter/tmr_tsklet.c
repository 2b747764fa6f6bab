/* Tasklet queues: locked lists of deferred calls that the timer thread runs
 * at the start of its next tick. */
#include "xpal_timer.h"

#include "xpal_mem.h"

#include <errno.h>
#include <stddef.h>

/* Keeps each queue as a circular doubly linked list around a head node that carries no call, so
   linking needs no null checks and the queue is empty when the head points to itself. Posting
   allocates an entry and links it at the tail or, for tsklet_invokefirst, at the front. Running
   takes entries from the front and frees each one after its call. The queue's lock covers these
   list changes, so tsklet_init must come before any other use. */
static void Unlink(TskletEntry *pstEntry)
{
  pstEntry->pstPrev->pstNext = pstEntry->pstNext;
  pstEntry->pstNext->pstPrev = pstEntry->pstPrev;
}

static void InsertAfter(TskletEntry *pstAt, TskletEntry *pstEntry)
{
  pstEntry->pstPrev = pstAt;
  pstEntry->pstNext = pstAt->pstNext;
  /* The old successor is reached through pstAt->pstNext, so this must happen before that link is
     overwritten. */
  pstAt->pstNext->pstPrev = pstEntry;
  pstAt->pstNext = pstEntry;
}

int tsklet_init(TskletQueue *pstQueue)
{
  pstQueue->stHead.pstNext = &pstQueue->stHead;
  pstQueue->stHead.pstPrev = &pstQueue->stHead;
  return XPAL_MutexInit(&pstQueue->stLock, NULL);
}

int tsklet_delinit(TskletQueue *pstQueue)
{
  (void)XPAL_MutexLock(&pstQueue->stLock);
  /* Entries still queued are freed without being run. */
  while (pstQueue->stHead.pstNext != &pstQueue->stHead) {
    TskletEntry *pstEntry = pstQueue->stHead.pstNext;
    Unlink(pstEntry);
    (void)XPAL_MemTypeFreeD(pstEntry, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
  (void)XPAL_MutexUnLock(&pstQueue->stLock);
  (void)XPAL_MutexDestroy(&pstQueue->stLock);
  return 0;
}

static int Post(TskletQueue *pstQueue, XpalTimerFunc pfnFunc, void *pArg, int bFirst)
{
  TskletEntry *pstEntry = (TskletEntry *)XPAL_MemTypeMallocD(sizeof(TskletEntry), XPAL_MEM_TYPE_DYN,
                                                             __LINE__, __FILE__);
  if (pstEntry == NULL) {
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  pstEntry->pfnFunc = pfnFunc;
  pstEntry->pArg = pArg;
  (void)XPAL_MutexLock(&pstQueue->stLock);
  /* The head's pstPrev is the last entry, or the head itself in an empty queue, so inserting after
     it appends in both cases. */
  InsertAfter(bFirst ? &pstQueue->stHead : pstQueue->stHead.pstPrev, pstEntry);
  (void)XPAL_MutexUnLock(&pstQueue->stLock);
  return 0;
}

int tsklet_invokelater(TskletQueue *pstQueue, XpalTimerFunc pfnFunc, void *pArg)
{
  return Post(pstQueue, pfnFunc, pArg, 0);
}

int tsklet_invokefirst(TskletQueue *pstQueue, XpalTimerFunc pfnFunc, void *pArg)
{
  return Post(pstQueue, pfnFunc, pArg, 1);
}

void tsklet_invokeall(TskletQueue *pstQueue)
{
  (void)XPAL_MutexLock(&pstQueue->stLock);
  while (pstQueue->stHead.pstNext != &pstQueue->stHead) {
    TskletEntry *pstEntry = pstQueue->stHead.pstNext;
    /* The call runs with the queue lock held and its entry still linked; the entry is unlinked and
       freed only afterwards. */
    pstEntry->pfnFunc(pstEntry->pArg);
    Unlink(pstEntry);
    (void)XPAL_MemTypeFreeD(pstEntry, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
  (void)XPAL_MutexUnLock(&pstQueue->stLock);
}
