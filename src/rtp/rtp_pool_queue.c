/* Rings of descriptor numbers: the free lists and the caller queues. */
#include "rtp_list.h"
#include "rtp_pool.h"
#include "xpal_thread.h"

/* Passes buffers between threads as descriptor numbers in fixed rings, each guarded by its own
   mutex and condition. A write stores a number and signals; a read takes the oldest number and
   turns it back into its descriptor. The caller-facing functions check the queue number and build
   on these two. A queue accepts buffers only while active, and deactivating it frees what is left
   and wakes the waiters. */
static pthread_mutex_t *rtpQueueMutex(RtpPoolQueue *pstQueue)
{
  return &pstQueue->stMutex.uLock.stMutex;
}

/* On 0 the caller's reference has passed to the ring; on 1 (lock failure, inactive or full queue)
   the caller still owns it. */
uint32_t rtpWriteBufferQue(RtpPoolQueue *pstQueue, const RtpBuffer *pstBuf)
{
  if (XPAL_MutexLock(&pstQueue->stMutex) != 0) {
    return 1;
  }
  uint32_t uiResult = 1;
  if (pstQueue->uiActive != 0 && pstQueue->uiCount < RTP_QUEUE_RING) {
    pstQueue->auiRing[pstQueue->uiWrite] = pstBuf->uiIndex;
    pstQueue->uiWrite = (pstQueue->uiWrite + 1u) % RTP_QUEUE_RING;
    pstQueue->uiCount++;
    (void)XPAL_PthreadCondSignal(&pstQueue->stCond);
    uiResult = 0;
  }
  (void)XPAL_MutexUnLock(&pstQueue->stMutex);
  return uiResult;
}

/* Takes one number off the ring; the lock is held. */
static RtpBuffer *rtpQueueTake(RtpPoolQueue *pstQueue)
{
  uint32_t uiIndex = pstQueue->auiRing[pstQueue->uiRead];
  pstQueue->uiRead = (pstQueue->uiRead + 1u) % RTP_QUEUE_RING;
  pstQueue->uiCount--;
  return RtpGetBufferByIndex(uiIndex);
}

RtpBuffer *rtpReadBufferQue(RtpPoolQueue *pstQueue, uint32_t uiWait)
{
  if (XPAL_MutexLock(&pstQueue->stMutex) != 0) {
    return NULL;
  }
  /* Waits at most once: a wake-up that finds the ring still empty, as after deactivation, gives
     NULL. */
  if (pstQueue->uiCount == 0 && uiWait != 0 && pstQueue->uiActive != 0) {
    if (XPAL_PthreadCondWait(&pstQueue->stCond, rtpQueueMutex(pstQueue)) != 0) {
      (void)XPAL_MutexUnLock(&pstQueue->stMutex);
      return NULL;
    }
  }
  RtpBuffer *pstBuf = pstQueue->uiCount == 0 ? NULL : rtpQueueTake(pstQueue);
  (void)XPAL_MutexUnLock(&pstQueue->stMutex);
  return pstBuf;
}

static RtpPoolQueue *rtpCallerQueue(uint32_t uiQueue)
{
  RtpBufferPool *pstPool = RtpPoolGet();
  if (pstPool == NULL || uiQueue >= RTP_CALLER_QUEUES) {
    return NULL;
  }
  return &pstPool->astQueues[uiQueue];
}

uint32_t RtpApiWriteBufferQue(uint32_t uiQueue, RtpBuffer *pstBuf)
{
  RtpPoolQueue *pstQueue = rtpCallerQueue(uiQueue);
  /* Only a sole reference may be queued, because the reader resets the descriptor's list node and
     data pointer under any other holder. */
  if (pstQueue == NULL || pstBuf == NULL || pstBuf->ucRefCount != 1) {
    return 1;
  }
  return rtpWriteBufferQue(pstQueue, pstBuf);
}

RtpBuffer *RtpApiReadBufferQue(uint32_t uiQueue, uint32_t uiWait)
{
  RtpPoolQueue *pstQueue = rtpCallerQueue(uiQueue);
  if (pstQueue == NULL) {
    return NULL;
  }
  RtpBuffer *pstBuf = rtpReadBufferQue(pstQueue, uiWait);
  if (pstBuf != NULL) {
    RtpListInit(&pstBuf->stNode);
    pstBuf->pucData = RtpGetBufferDataMapAddr(pstBuf);
  }
  return pstBuf;
}

uint32_t RtpApiActivateBufferQue(uint32_t uiQueue, uint32_t uiFlag)
{
  RtpPoolQueue *pstQueue = rtpCallerQueue(uiQueue);
  if (pstQueue == NULL || XPAL_MutexLock(&pstQueue->stMutex) != 0) {
    return 1;
  }
  /* Set under the lock so that a reader deciding to wait sees it. */
  pstQueue->uiActive = uiFlag;
  (void)XPAL_MutexUnLock(&pstQueue->stMutex);
  if (uiFlag != 0) {
    return 0;
  }
  RtpBuffer *pstBuf = NULL;
  /* Writers are already refused, so this loop ends; each read takes the lock itself, so it must
     not be held here. */
  while ((pstBuf = rtpReadBufferQue(pstQueue, 0)) != NULL) {
    RtpFreeBuffer(pstBuf);
  }
  if (XPAL_MutexLock(&pstQueue->stMutex) == 0) {
    (void)XPAL_PthreadCondBroadcast(&pstQueue->stCond);
    (void)XPAL_MutexUnLock(&pstQueue->stMutex);
  }
  return 0;
}
