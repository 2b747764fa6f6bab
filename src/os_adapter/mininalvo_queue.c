/* Named queues: bounded in-process message queues identified by a number.
 * The list lock lives for the whole process and every user of a queue holds
 * a reference, so a delete never frees a queue another thread still uses. */
#include "keb_queue.h"

#include "xpal_mem.h"
#include "xpal_mutex.h"
#include "xpal_process.h"
#include "xpal_sem.h"
#include "xpal_time.h"

#include "checked_string.h"

#include <stdio.h>

/* Passes copies of messages between threads, oldest first, through queues kept in one linked list.
   Each call on an existing queue finds it by number with Acquire, works under that queue's own
   lock and ends with Release, which frees the queue once the last reference is gone. Readers sleep
   on stData and writers that found the queue full sleep on stSpace. A delete unlinks the queue,
   sets bDeleted and posts both semaphores, and the waiters then wake one another in a chain. The
   list lock and a queue lock are never held together, so they need no locking order. */
#define QUEUE_NAME_SIZE 32u
#define RETRY_SLEEP_MS 1u

typedef struct KebQueueMsg {
  struct KebQueueMsg *pstNext;
  uint32_t uiLen;
  uint8_t *pucData;
} KebQueueMsg;

typedef struct KebQueue {
  struct KebQueue *pstNext;
  uint32_t uiId;
  char acName[QUEUE_NAME_SIZE];
  uint32_t uiDepth;
  uint32_t uiCount;
  uint32_t uiMaxMsgSize;
  uint32_t uiMode;
  KebQueueMsg *pstFirst;
  KebQueueMsg *pstLast;
  XpalMutex stLock;
  XpalSem stData;  /* posted once per message written */
  XpalSem stSpace; /* posted by each read while writers wait for room */
  uint32_t uiSpaceWaiters;
  uint32_t uiUsers; /* under the list lock */
  uint32_t bDeleted;
} KebQueue;

static XpalMutex s_stListLock = XPAL_MUTEX_INITIALIZER;
static KebQueue *s_pstQueues;
static uint32_t s_uiLastId;

/* Takes no lock, so it may run only when no other thread can reach the queue: before it is put in
   the list, or after its last reference is gone. Messages nobody read are dropped with it. */
static void FreeQueue(KebQueue *pstQueue)
{
  while (pstQueue->pstFirst != NULL) {
    KebQueueMsg *pstMsg = pstQueue->pstFirst;
    pstQueue->pstFirst = pstMsg->pstNext;
    (void)XPAL_MemTypeFreeD(pstMsg->pucData, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    (void)XPAL_MemTypeFreeD(pstMsg, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
  (void)XPAL_SemDestroy(&pstQueue->stData);
  (void)XPAL_SemDestroy(&pstQueue->stSpace);
  (void)XPAL_MutexDestroy(&pstQueue->stLock);
  (void)XPAL_MemTypeFreeD(pstQueue, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

/* Finds a queue and takes a reference to it. */
static KebQueue *Acquire(uint32_t uiId)
{
  (void)XPAL_MutexLock(&s_stListLock);
  KebQueue *pstQueue = s_pstQueues;
  while (pstQueue != NULL && pstQueue->uiId != uiId) {
    pstQueue = pstQueue->pstNext;
  }
  if (pstQueue != NULL) {
    /* The reference must be counted before the list lock is let go. Otherwise a delete could drop
       the list's reference in between and free the queue while this caller still returns it. */
    pstQueue->uiUsers++;
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
  return pstQueue;
}

static void Release(KebQueue *pstQueue)
{
  (void)XPAL_MutexLock(&s_stListLock);
  /* The new count is kept in a local because, once the lock is free, another holder may release
     the queue and free it. The count can reach 0 only after a delete has taken away the list's
     reference, so no new Acquire can find the queue by then. */
  uint32_t uiUsers = --pstQueue->uiUsers;
  (void)XPAL_MutexUnLock(&s_stListLock);
  if (uiUsers == 0) {
    FreeQueue(pstQueue);
  }
}

/* A waiter woken by a delete passes the wake-up on and leaves. Call under
 * the queue lock. */
static int WokenByDelete(KebQueue *pstQueue, XpalSem *pstSem)
{
  /* A delete posts each semaphore once, however many threads wait on it. With three readers
     asleep, the first wakes and posts for the second, and the second for the third; the last post
     stays unused until the semaphore is destroyed. */
  if (!pstQueue->bDeleted) {
    return 0;
  }
  (void)XPAL_SemPost(pstSem);
  return 1;
}

/* On failure it undoes the parts already set up, so the caller has only the memory to free.
   FreeQueue must not be used then, as it would destroy the lock and semaphores a second time. */
static int InitSync(KebQueue *pstQueue)
{
  if (XPAL_MutexInit(&pstQueue->stLock, NULL) != 0) {
    return -1;
  }
  if (XPAL_SemInit(&pstQueue->stData, 0, 0) != 0) {
    (void)XPAL_MutexDestroy(&pstQueue->stLock);
    return -1;
  }
  if (XPAL_SemInit(&pstQueue->stSpace, 0, 0) != 0) {
    (void)XPAL_SemDestroy(&pstQueue->stData);
    (void)XPAL_MutexDestroy(&pstQueue->stLock);
    return -1;
  }
  return 0;
}

/* Stores the name but never compares it, so two queues may share a name and only the number tells
   them apart. The new number is written to puiId on success only. */
uint32_t KEB_QueueCreate(const char *pszName, uint32_t uiDepth, uint32_t *puiId, uint32_t uiMode,
                         uint32_t uiMaxMsgSize)
{
  if (uiMode > 1u) {
    return KEB_QUEUE_ERR_MODE;
  }
  if (uiMaxMsgSize == 0) {
    return KEB_QUEUE_ERR_MSGSIZE;
  }
  if (pszName == NULL) {
    return KEB_QUEUE_ERR_NAME;
  }
  if (puiId == NULL) {
    return KEB_QUEUE_ERR_ID;
  }
  KebQueue *pstQueue =
      (KebQueue *)XPAL_MemTypeMallocS(sizeof(KebQueue), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstQueue == NULL) {
    return KEB_QUEUE_ERR_NOMEM;
  }
  /* The block comes filled with zeros, so the message list, the counters and bDeleted start out
     right without being set, and a short name is padded with zeros. */
  pstQueue->uiDepth = uiDepth;
  pstQueue->uiMaxMsgSize = uiMaxMsgSize;
  pstQueue->uiMode = uiMode;
  /* The name field holds at most 32 characters and no terminator. */
  for (uint32_t i = 0; i < QUEUE_NAME_SIZE && pszName[i] != '\0'; i++) {
    pstQueue->acName[i] = pszName[i];
  }
  if (InitSync(pstQueue) != 0) {
    (void)XPAL_MemTypeFreeD(pstQueue, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return KEB_QUEUE_ERR_SYNC;
  }
  pstQueue->uiUsers = 1; /* the list's own reference */
  (void)XPAL_MutexLock(&s_stListLock);
  /* Numbers start at 1 and are not reused after a delete, so an old number cannot reach a newer
     queue. After 4294967295 the sum wraps to 0; s_uiLastId then stays as it is and each later
     create fails here too. */
  uint32_t uiId = s_uiLastId + 1u;
  if (uiId == 0) {
    (void)XPAL_MutexUnLock(&s_stListLock);
    FreeQueue(pstQueue);
    return KEB_QUEUE_ERR_ID;
  }
  s_uiLastId = uiId;
  pstQueue->uiId = uiId;
  pstQueue->pstNext = s_pstQueues;
  s_pstQueues = pstQueue;
  (void)XPAL_MutexUnLock(&s_stListLock);
  *puiId = uiId;
  return 0;
}

/* Holds a reference of its own from Acquire, so the queue outlives its removal from the list until
   the final Release. Messages still queued are not delivered: waiting readers leave with an error. */
uint32_t KEB_QueueDelete(uint32_t uiId)
{
  KebQueue *pstQueue = Acquire(uiId);
  if (pstQueue == NULL) {
    return KEB_QUEUE_ERR_DELETE_NOQUEUE;
  }
  (void)XPAL_MutexLock(&s_stListLock);
  /* Walking the links instead of the nodes lets the head and a later queue be unlinked by the same
     assignment. */
  KebQueue **ppstAt = &s_pstQueues;
  while (*ppstAt != NULL && *ppstAt != pstQueue) {
    ppstAt = &(*ppstAt)->pstNext;
  }
  /* Another delete may have unlinked the queue between Acquire and this lock. Only the thread that
     finds it still listed drops the list's reference and wakes the waiters; the other reports it
     as gone. */
  int bFound = *ppstAt != NULL;
  if (bFound) {
    *ppstAt = pstQueue->pstNext;
    pstQueue->uiUsers--; /* the list's reference */
  }
  (void)XPAL_MutexUnLock(&s_stListLock);
  if (bFound) {
    (void)XPAL_MutexLock(&pstQueue->stLock);
    /* The flag must be set before the posts. A writer woken earlier would find neither the flag
       nor room, use up the post and go back to sleep. */
    pstQueue->bDeleted = 1;
    (void)XPAL_MutexUnLock(&pstQueue->stLock);
    (void)XPAL_SemPost(&pstQueue->stData);
    (void)XPAL_SemPost(&pstQueue->stSpace);
  }
  Release(pstQueue);
  return bFound ? 0 : KEB_QUEUE_ERR_DELETE_GONE;
}

/* Appends a copy of the message. Call under the queue lock with room left. */
static uint32_t Append(KebQueue *pstQueue, const void *pMsg, uint32_t uiLen)
{
  /* This block is zero-filled, which gives the new tail its NULL pstNext. */
  KebQueueMsg *pstMsg = (KebQueueMsg *)XPAL_MemTypeMallocS(sizeof(KebQueueMsg), 0,
                                                           XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  /* KEB_QueueWrite has already refused a length of 0, for which the allocator would return NULL
     and the write would look like a lack of memory. */
  uint8_t *pucData = (uint8_t *)XPAL_MemTypeMallocD(uiLen, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstMsg == NULL || pucData == NULL) {
    (void)XPAL_MemTypeFreeD(pstMsg, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    (void)XPAL_MemTypeFreeD(pucData, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return KEB_QUEUE_ERR_NOMEM;
  }
  if (memcpy_s(pucData, uiLen, pMsg, uiLen) != 0) {
    (void)printf("memcpy_s is fail\n");
  }
  pstMsg->uiLen = uiLen;
  pstMsg->pucData = pucData;
  if (pstQueue->pstLast != NULL) {
    pstQueue->pstLast->pstNext = pstMsg;
  } else {
    pstQueue->pstFirst = pstMsg;
  }
  pstQueue->pstLast = pstMsg;
  pstQueue->uiCount++;
  (void)XPAL_SemPost(&pstQueue->stData);
  return 0;
}

/* Takes the oldest message out. Call under the queue lock with one queued. */
static uint32_t TakeFirst(KebQueue *pstQueue, void *pBuf, uint32_t uiBufSize)
{
  KebQueueMsg *pstMsg = pstQueue->pstFirst;
  pstQueue->pstFirst = pstMsg->pstNext;
  /* Without this reset the next Append would link its message to the tail that is about to be
     freed. */
  if (pstQueue->pstFirst == NULL) {
    pstQueue->pstLast = NULL;
  }
  /* A message longer than the buffer is cut: of 100 bytes read into a 64-byte buffer, 64 are
     copied and returned, and the other 36 go away with the message. */
  uint32_t uiCopied = pstMsg->uiLen < uiBufSize ? pstMsg->uiLen : uiBufSize;
  if (memcpy_s(pBuf, uiBufSize, pstMsg->pucData, uiCopied) != 0) {
    (void)printf("memcpy_s is fail\n");
  }
  pstQueue->uiCount--;
  /* One wake-up per freed slot: posting only when the queue was full would
   * leave all but one of several waiting writers asleep beside free room. */
  if (pstQueue->uiSpaceWaiters > 0) {
    (void)XPAL_SemPost(&pstQueue->stSpace);
  }
  (void)XPAL_MemTypeFreeD(pstMsg->pucData, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  (void)XPAL_MemTypeFreeD(pstMsg, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return uiCopied;
}

/* Time left of a timed wait after a retry; 0 when it is used up. */
static uint32_t Remaining(uint32_t *puiStart, uint32_t uiRemaining)
{
  /* Each call charges only the time since the last one, as it moves the start forward. With a
     start of 1000, 50 ms left and a clock at 1020, it returns 30 and the start becomes 1020. A
     clock that reads lower than the start counts as time used up. */
  uint32_t uiNow = XPAL_GetSysRunTime();
  if (uiNow < *puiStart) {
    return 0;
  }
  uint32_t uiElapsed = uiNow - *puiStart;
  if (uiRemaining <= uiElapsed) {
    return 0;
  }
  *puiStart = uiNow;
  return uiRemaining - uiElapsed;
}

/* A time-out of 0 selects the wait without a limit, so a timed caller must stop by itself when its
   remaining time reaches 0. */
static int WaitOn(XpalSem *pstSem, uint32_t uiTimeoutMs)
{
  return uiTimeoutMs == 0 ? XPAL_SemWait(pstSem) : XPAL_SemWaitTimeOut(pstSem, uiTimeoutMs);
}

/* Waits for room as one of the counted writers; the caller counted it in
 * under the queue lock when it found the queue full. */
static uint32_t WriteWhenRoom(KebQueue *pstQueue, const void *pMsg, uint32_t uiLen,
                              uint32_t uiTimeoutMs)
{
  uint32_t uiStart = XPAL_GetSysRunTime();
  uint32_t uiRemaining = uiTimeoutMs;
  uint32_t uiRet = KEB_QUEUE_ERR_WRITE_TIMEOUT;
  for (;;) {
    if (WaitOn(&pstQueue->stSpace, uiRemaining) != 0) {
      break;
    }
    (void)XPAL_MutexLock(&pstQueue->stLock);
    if (WokenByDelete(pstQueue, &pstQueue->stSpace)) {
      pstQueue->uiSpaceWaiters--;
      (void)XPAL_MutexUnLock(&pstQueue->stLock);
      return KEB_QUEUE_ERR_WRITE_NOQUEUE;
    }
    /* A post is only a hint that a slot was freed. Another writer may have filled it before this
       lock was taken, so the room is checked again and the loop goes on waiting if there is none. */
    if (pstQueue->uiCount < pstQueue->uiDepth) {
      pstQueue->uiSpaceWaiters--;
      uiRet = Append(pstQueue, pMsg, uiLen);
      (void)XPAL_MutexUnLock(&pstQueue->stLock);
      return uiRet;
    }
    (void)XPAL_MutexUnLock(&pstQueue->stLock);
    if (uiTimeoutMs != 0) {
      uiRemaining = Remaining(&uiStart, uiRemaining);
      /* Passing 0 on to WaitOn would turn the expired wait into an endless one. */
      if (uiRemaining == 0) {
        break;
      }
    }
  }
  (void)XPAL_MutexLock(&pstQueue->stLock);
  /* Both breaks arrive here with the writer still counted in. Left in the count, it would make
     later reads post stSpace for a writer that has gone. */
  pstQueue->uiSpaceWaiters--;
  (void)XPAL_MutexUnLock(&pstQueue->stLock);
  return uiRet;
}

uint32_t KEB_QueueWrite(uint32_t uiId, const void *pMsg, uint32_t uiLen, uint32_t uiTimeoutMs)
{
  if (pMsg == NULL) {
    return KEB_QUEUE_ERR_WRITE_MSG;
  }
  KebQueue *pstQueue = Acquire(uiId);
  if (pstQueue == NULL) {
    return KEB_QUEUE_ERR_WRITE_NOQUEUE;
  }
  uint32_t uiRet = KEB_QUEUE_ERR_WRITE_LEN;
  /* The maximum size can be read without the queue lock because it is not changed after the
     create. */
  if (uiLen >= 1u && uiLen <= pstQueue->uiMaxMsgSize) {
    (void)XPAL_MutexLock(&pstQueue->stLock);
    int bRoom = pstQueue->uiCount < pstQueue->uiDepth;
    if (bRoom) {
      uiRet = Append(pstQueue, pMsg, uiLen);
    } else {
      /* Counting in under the same lock that showed the queue full closes a gap: a read that frees
         a slot right afterwards sees the waiter and posts. Counted later, the read would skip its
         post and the writer could sleep beside free room. */
      pstQueue->uiSpaceWaiters++;
    }
    (void)XPAL_MutexUnLock(&pstQueue->stLock);
    if (!bRoom) {
      uiRet = WriteWhenRoom(pstQueue, pMsg, uiLen, uiTimeoutMs);
    }
  }
  Release(pstQueue);
  return uiRet;
}

/* Returns the number of bytes copied or an error code through the same value. A time-out of 0
   waits until a message comes or the queue is deleted. */
uint32_t KEB_QueueRead(uint32_t uiId, uint32_t uiTimeoutMs, void *pBuf, uint32_t uiBufSize)
{
  if (uiBufSize == 0) {
    return KEB_QUEUE_ERR_READ_SIZE;
  }
  if (pBuf == NULL) {
    return KEB_QUEUE_ERR_READ_BUF;
  }
  KebQueue *pstQueue = Acquire(uiId);
  if (pstQueue == NULL) {
    return KEB_QUEUE_ERR_READ_NOQUEUE;
  }
  uint32_t uiStart = XPAL_GetSysRunTime();
  uint32_t uiRemaining = uiTimeoutMs;
  uint32_t uiRet;
  for (;;) {
    if (WaitOn(&pstQueue->stData, uiRemaining) != 0) {
      uiRet = KEB_QUEUE_ERR_READ_TIMEOUT;
      break;
    }
    (void)XPAL_MutexLock(&pstQueue->stLock);
    if (WokenByDelete(pstQueue, &pstQueue->stData)) {
      (void)XPAL_MutexUnLock(&pstQueue->stLock);
      uiRet = KEB_QUEUE_ERR_READ_NOQUEUE;
      break;
    }
    /* Taking one post normally entitles the reader to one message. If none is there, the post is
       put back and the thread sleeps for 1 ms, since the next wait could otherwise return at once
       and spin. */
    if (pstQueue->uiCount != 0) {
      uiRet = TakeFirst(pstQueue, pBuf, uiBufSize);
      (void)XPAL_MutexUnLock(&pstQueue->stLock);
      break;
    }
    (void)XPAL_MutexUnLock(&pstQueue->stLock);
    (void)XPAL_SemPost(&pstQueue->stData);
    (void)XPAL_SleepMs(RETRY_SLEEP_MS);
    if (uiTimeoutMs != 0) {
      uiRemaining = Remaining(&uiStart, uiRemaining);
      if (uiRemaining == 0) {
        uiRet = KEB_QUEUE_ERR_READ_EXPIRED;
        break;
      }
    }
  }
  Release(pstQueue);
  return uiRet;
}

/* The count is a snapshot that other threads may change before the caller uses it. An unknown
   number gives an error code through the same return value. */
uint32_t KEB_QueueGetMsgNum(uint32_t uiId)
{
  KebQueue *pstQueue = Acquire(uiId);
  if (pstQueue == NULL) {
    return KEB_QUEUE_ERR_COUNT_NOQUEUE;
  }
  (void)XPAL_MutexLock(&pstQueue->stLock);
  uint32_t uiCount = pstQueue->uiCount;
  (void)XPAL_MutexUnLock(&pstQueue->stLock);
  Release(pstQueue);
  return uiCount;
}
