/* The pool: built once, never grows; buffers are taken from and returned to the free
 * list of their type. */
#include "checked_string.h"
#include "rtp_list.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "xpal_thread.h"

/* Carves one allocated block into numbered descriptors with guarded data areas and keeps a free
   list per buffer type. Init has to run first; until then, and after deinit, allocation and lookup
   give null. Allocation takes a descriptor from the free list of its type with one reference, and
   the last free puts it back there. The counts in this table, 12000 + 128 + 6 = 12134, must stay
   in step with RTP_POOL_BUFFERS. */
const RtpBuffTypeInfo g_BuffTypeInfo[RTP_BUFFER_TYPES] = {
    {12000u, 2560u},
    {128u, 24576u},
    {6u, 3145728u},
};

static RtpBufferPool *g_pstRtpPool;

RtpBufferPool *RtpPoolGet(void)
{
  return g_pstRtpPool;
}

RtpPoolQueue *RtpPoolFreeList(RtpBufferPool *pstPool, uint32_t uiType)
{
  /* The free lists follow the 12 caller queues, so type 2 is queue 14; the type is not checked
     here. */
  return &pstPool->astQueues[RTP_CALLER_QUEUES + uiType];
}

uint32_t RtpPoolFreeCount(uint32_t uiType)
{
  RtpBufferPool *pstPool = g_pstRtpPool;
  if (pstPool == NULL || uiType >= RTP_BUFFER_TYPES) {
    return 0;
  }
  RtpPoolQueue *pstList = RtpPoolFreeList(pstPool, uiType);
  if (XPAL_MutexLock(&pstList->stMutex) != 0) {
    return 0;
  }
  const uint32_t uiCount = pstList->uiCount;
  (void)XPAL_MutexUnLock(&pstList->stMutex);
  return uiCount;
}

static uint32_t rtpPoolSize(void)
{
  uint32_t uiSize = (uint32_t)sizeof(RtpBufferPool);
  for (uint32_t t = 0; t < RTP_BUFFER_TYPES; t++) {
    /* The 4 extra bytes are the guard ahead of an area: 12000 * 2564 + 128 * 24580 + 6 * 3145732
       makes 52788632 bytes on top of the pool record. */
    uiSize += g_BuffTypeInfo[t].uiCount * (g_BuffTypeInfo[t].uiSize + 4u);
  }
  return uiSize;
}

/* Number and position run on from one type to the next. For type 0, a guard at p puts the area at
   p + 4 and the next guard at p + 2564. */
static void rtpPoolFillType(RtpBufferPool *pstPool, uint32_t uiType, uint32_t *puiNumber,
                            uint32_t *puiPos)
{
  uint8_t *pucBlock = (uint8_t *)pstPool;
  for (uint32_t i = 0; i < g_BuffTypeInfo[uiType].uiCount; i++) {
    const uint32_t uiGuard = RTP_BUFFER_GUARD;
    (void)memcpy_s(pucBlock + *puiPos, 4u, &uiGuard, 4u);
    RtpBuffer *pstBuf = &pstPool->astBuffers[*puiNumber - 1u];
    pstBuf->uiIndex = *puiNumber;
    pstBuf->uiType = uiType;
    pstBuf->uiAreaPos = *puiPos + 4u;
    pstBuf->ucTrans = 0;
    RtpListInit(&pstBuf->stNode);
    (void)rtpWriteBufferQue(RtpPoolFreeList(pstPool, uiType), pstBuf);
    *puiPos += g_BuffTypeInfo[uiType].uiSize + 4u;
    (*puiNumber)++;
  }
}

uint32_t RtpApiInitBufferQueue(void)
{
  if (g_pstRtpPool != NULL) {
    return 0;
  }
  const uint32_t uiSize = rtpPoolSize();
  RtpBufferPool *pstPool = RtpUtilMemMalloc(uiSize, __FILE__, __func__, __LINE__);
  if (pstPool == NULL) {
    return 1;
  }
  (void)memset_s(pstPool, uiSize, 0, uiSize);
  for (uint32_t q = 0; q < RTP_POOL_QUEUES; q++) {
    (void)XPAL_MutexInit(&pstPool->astQueues[q].stMutex, NULL);
    (void)XPAL_PthreadCondInit(&pstPool->astQueues[q].stCond, NULL);
    pstPool->astQueues[q].uiActive = q >= RTP_CALLER_QUEUES ? 1u : 0u;
  }
  uint32_t uiNumber = 1;
  uint32_t uiPos = (uint32_t)sizeof(RtpBufferPool);
  for (uint32_t t = 0; t < RTP_BUFFER_TYPES; t++) {
    rtpPoolFillType(pstPool, t, &uiNumber, &uiPos);
  }
  /* Set last, so a failed allocation or an unfinished fill leaves the pointer null. */
  g_pstRtpPool = pstPool;
  return 0;
}

/* Descriptors and data areas go with the block, so no buffer pointer may be used afterwards. */
void RtpApiDeInitBufferQueue(void)
{
  RtpBufferPool *pstPool = g_pstRtpPool;
  g_pstRtpPool = NULL;
  RtpUtilMemFree(pstPool);
}

RtpBuffer *RtpGetBufferByIndex(uint32_t uiIndex)
{
  if (g_pstRtpPool == NULL || uiIndex == 0 || uiIndex > RTP_POOL_BUFFERS) {
    return NULL;
  }
  /* Numbers start at 1, which leaves 0 free to mean an empty entry in the lookup tables. */
  return &g_pstRtpPool->astBuffers[uiIndex - 1u];
}

uint8_t *RtpGetBufferDataMapAddr(const RtpBuffer *pstBuf)
{
  if (g_pstRtpPool == NULL || pstBuf == NULL) {
    return NULL;
  }
  return (uint8_t *)g_pstRtpPool + pstBuf->uiAreaPos + pstBuf->uiHeadOffset;
}

static void rtpPoolCountFailure(RtpBufferPool *pstPool, uint32_t uiType)
{
  pstPool->auiAllocFail[uiType]++;
}

/* Checked like the outside form: the stack's callers are outside callers too. */
RtpBuffer *RtpAllocBufferType(uint32_t uiType)
{
  RtpBufferPool *pstPool = g_pstRtpPool;
  if (pstPool == NULL || uiType >= RTP_BUFFER_TYPES) {
    return NULL;
  }
  RtpBuffer *pstBuf = rtpReadBufferQue(RtpPoolFreeList(pstPool, uiType), 0);
  if (pstBuf == NULL) {
    rtpPoolCountFailure(pstPool, uiType);
    return NULL;
  }
  pstBuf->uiHeadOffset = 0;
  pstBuf->ucRefCount = 1;
  pstBuf->ucTrans = 0;
  pstBuf->ucExtraLen = 0;
  pstBuf->pucData = (uint8_t *)pstPool + pstBuf->uiAreaPos;
  pstBuf->uiLen = g_BuffTypeInfo[uiType].uiSize;
  pstBuf->uiTime = RtpUtilMsTime();
  RtpListInit(&pstBuf->stNode);
  /* The head room is capped at the buffer's length so that uiLen cannot wrap. Data pointer, length
     and offset then move by the same amount, which keeps RtpGetBufferDataMapAddr in agreement with
     pucData. */
  const uint32_t uiRoom =
      pstBuf->uiLen < RTP_BUFFER_HEAD_ROOM ? pstBuf->uiLen : RTP_BUFFER_HEAD_ROOM;
  pstBuf->pucData += uiRoom;
  pstBuf->uiLen -= uiRoom;
  pstBuf->uiHeadOffset = uiRoom;
  return pstBuf;
}

RtpBuffer *RtpApiAllocBuffer(uint32_t uiType)
{
  return RtpAllocBufferType(uiType);
}

/* With several references a free only lowers the count; the last one returns the buffer to the
   queue of its type. A count of 0 is ignored, so a buffer waiting in the free list is not queued
   twice. */
void RtpFreeBuffer(RtpBuffer *pstBuf)
{
  RtpBufferPool *pstPool = g_pstRtpPool;
  if (pstPool == NULL || pstBuf == NULL || pstBuf->ucRefCount == 0) {
    return;
  }
  if (pstBuf->ucRefCount > 1) {
    pstBuf->ucRefCount--;
    return;
  }
  pstBuf->ucRefCount = 0;
  (void)rtpWriteBufferQue(RtpPoolFreeList(pstPool, pstBuf->uiType), pstBuf);
}

void RtpApiFreeBuffer(RtpBuffer *pstBuf)
{
  RtpFreeBuffer(pstBuf);
}

uint32_t rtpTestVaildBuffer(uint32_t uiType)
{
  RtpBufferPool *pstPool = g_pstRtpPool;
  if (pstPool == NULL || uiType >= RTP_BUFFER_TYPES) {
    return 0;
  }
  uint32_t uiIntact = 0;
  for (uint32_t i = 0; i < RTP_POOL_BUFFERS; i++) {
    const RtpBuffer *pstBuf = &pstPool->astBuffers[i];
    uint32_t uiGuard = 0;
    if (pstBuf->uiType != uiType) {
      continue;
    }
    (void)memcpy_s(&uiGuard, 4u, (uint8_t *)pstPool + pstBuf->uiAreaPos - 4u, 4u);
    /* The guard sits just ahead of the area, where an overrun of the preceding one would damage
       it; an undamaged pool gives 12000 for type 0. */
    uiIntact += uiGuard == RTP_BUFFER_GUARD ? 1u : 0u;
  }
  return uiIntact;
}
