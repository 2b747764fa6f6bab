/* The work queue in front of the outside encryption and decryption functions: 64 items,
 * completed strictly in submission order per type. A function that finishes later writes
 * the item's status from its own thread; the transport reads it under its mutex. */
#include "rtp_list.h"
#include "transport_inst.h"

/* Buffers pass through a crypto function by way of work items that move between the free list and
   one list per type. A push pairs the input with an output buffer, queues both and calls the
   function; a pop looks at the oldest item alone and hands its output on. Types 1 and 2 index the
   lists and function tables, and other values are refused because list 0 holds the free items.
   Apart from TransportSetEncryption, which takes the transport's mutex itself, the functions rely
   on their caller for locking. */
static uint32_t transCryptoType(uint32_t uiType)
{
  return uiType == 1u || uiType == 2u;
}

/* Acquire order makes the output bytes visible if the crypto function wrote them before a release
   store of the status. */
static uint32_t transLoadStatus(const CryptoWorkItem *pstItem)
{
  return __atomic_load_n(&pstItem->uiStatus, __ATOMIC_ACQUIRE);
}

/* Returns the oldest item without unlinking it; a list head that points to itself is empty. */
CryptoWorkItem *transFristCryptoWork(TransInstance *pstTrans, uint32_t uiType)
{
  if (pstTrans == NULL || !transCryptoType(uiType)) {
    return NULL;
  }
  RtpList *pstList = &pstTrans->astWork[uiType];
  return pstList->pstNext == pstList ? NULL
                                     : TRANS_NODE_OWNER(pstList->pstNext, CryptoWorkItem, stNode);
}

CryptoWorkItem *transAllocCryptoWork(TransInstance *pstTrans, uint32_t uiType)
{
  if (pstTrans == NULL || !transCryptoType(uiType)) {
    return NULL;
  }
  RtpList *pstFree = &pstTrans->astWork[TRANS_WORK_FREE];
  if (pstFree->pstNext == pstFree) {
    return NULL;
  }
  CryptoWorkItem *pstItem = TRANS_NODE_OWNER(pstFree->pstNext, CryptoWorkItem, stNode);
  /* One node serves both lists, so the item must leave the free list before it joins the other. */
  RtpListRemove(&pstItem->stNode);
  RtpListAppend(&pstTrans->astWork[uiType], &pstItem->stNode);
  return pstItem;
}

/* Only forgets the buffer pointers; the caller must have released or handed on both buffers first. */
void transFreeCryptoWork(TransInstance *pstTrans, CryptoWorkItem *pstItem)
{
  if (pstTrans == NULL || pstItem == NULL) {
    return;
  }
  pstItem->pstIn = NULL;
  pstItem->pstOut = NULL;
  __atomic_store_n(&pstItem->uiStatus, 0u, __ATOMIC_RELAXED);
  RtpListRemove(&pstItem->stNode);
  RtpListAppend(&pstTrans->astWork[TRANS_WORK_FREE], &pstItem->stNode);
}

static void transCountCryptoFailure(TransInstance *pstTrans, uint32_t uiType)
{
  if (uiType == 1u) {
    pstTrans->stCnt.uiEncryptErr++;
  } else {
    pstTrans->stCnt.uiDecryptErr++;
  }
}

/* Encryption writes into a new buffer that keeps the drop mark; decryption works in place
 * on a second reference. */
static RtpBuffer *transCryptoOutput(RtpBuffer *pstIn, uint32_t uiType)
{
  if (uiType == 2u) {
    return RtpCopyBuffer(pstIn);
  }
  RtpBuffer *pstOut = RtpAllocBufferType(0);
  if (pstOut != NULL) {
    /* Bit 7 comes from the input and the rest from the new buffer: 0x05 with an input of 0x83
       gives 0x85. */
    pstOut->ucTrans = (uint8_t)((pstOut->ucTrans & 0x7Fu) | (pstIn->ucTrans & 0x80u));
  }
  return pstOut;
}

/* On 0 the queue owns pstBuf and releases it in the pop or the clear; on 1 it still belongs to the
   caller. */
uint32_t transPushEncryptData(TransInstance *pstTrans, uint32_t uiType, RtpBuffer *pstBuf)
{
  if (pstTrans == NULL || pstBuf == NULL || !transCryptoType(uiType) ||
      pstTrans->apfnCrypto[uiType] == NULL) {
    return 1;
  }
  RtpBuffer *pstOut = transCryptoOutput(pstBuf, uiType);
  if (pstOut == NULL) {
    return 1;
  }
  CryptoWorkItem *pstItem = transAllocCryptoWork(pstTrans, uiType);
  if (pstItem == NULL) {
    RtpFreeBuffer(pstOut);
    return 1;
  }
  pstItem->pstIn = pstBuf;
  pstItem->pstOut = pstOut;
  /* Must be set before the call, since the function may finish before it returns and a later store
     would wipe out its result. */
  __atomic_store_n(&pstItem->uiStatus, (uint32_t)TRANS_CRYPTO_SUBMITTED, __ATOMIC_RELAXED);
  pstTrans->apfnCrypto[uiType](TransHandle(pstTrans), pstTrans->apCryptoCtx[uiType], uiType, pstBuf,
                               pstOut, &pstItem->uiStatus);
  /* A function that accepts the work must change the status before it returns. One still marked as
     submitted counts as a refusal, and the item is taken back. */
  if (transLoadStatus(pstItem) != TRANS_CRYPTO_SUBMITTED) {
    return 0;
  }
  RtpFreeBuffer(pstOut);
  transCountCryptoFailure(pstTrans, uiType);
  transFreeCryptoWork(pstTrans, pstItem);
  return 1;
}

/* NULL means that nothing is queued, that the oldest item is still in work, or that it failed. A
   failed item is consumed, so the next call sees the one behind it. */
RtpBuffer *transPopEncryptionFinished(TransInstance *pstTrans, uint32_t uiType)
{
  CryptoWorkItem *pstItem = transFristCryptoWork(pstTrans, uiType);
  if (pstItem == NULL) {
    return NULL;
  }
  const uint32_t uiStatus = transLoadStatus(pstItem);
  /* An unfinished head also holds back finished items behind it, which keeps the output in
     submission order. */
  if (uiStatus == TRANS_CRYPTO_WORKING) {
    return NULL;
  }
  RtpBuffer *pstDone = pstItem->pstOut;
  if (uiStatus != TRANS_CRYPTO_DONE) {
    RtpFreeBuffer(pstDone);
    pstDone = NULL;
    transCountCryptoFailure(pstTrans, uiType);
  }
  /* For decryption this drops one of two references to the same buffer, so the returned one stays
     valid. */
  RtpFreeBuffer(pstItem->pstIn);
  transFreeCryptoWork(pstTrans, pstItem);
  return pstDone;
}

void transClearCryptoWork(TransInstance *pstTrans, uint32_t uiType)
{
  /* Each pass moves the head to the free list, so the loop ends; a bad type yields NULL at once. */
  for (CryptoWorkItem *pstItem = transFristCryptoWork(pstTrans, uiType); pstItem != NULL;
       pstItem = transFristCryptoWork(pstTrans, uiType)) {
    RtpFreeBuffer(pstItem->pstIn);
    RtpFreeBuffer(pstItem->pstOut);
    transFreeCryptoWork(pstTrans, pstItem);
  }
}

uint32_t TransportSetEncryption(RtpInstanceHandle transport, uint32_t uiType, void *pContext,
                                TransportCryptoFunc pfnFunc)
{
  TRANS_TRACE(RTP_DBG_FUNCTION, "%x %d %p %p", (unsigned)transport, (int)uiType, pContext,
              (void *)(uintptr_t)pfnFunc);
  if (!transCryptoType(uiType)) {
    TRANS_BAD_PARAMS();
    return 1;
  }
  TransInstance *pstTrans = TRANS_ACQUIRE(transport);
  if (pstTrans == NULL) {
    return 1;
  }
  pstTrans->apfnCrypto[uiType] = pfnFunc;
  pstTrans->apCryptoCtx[uiType] = pContext;
  /* With either pointer missing, the queued items are dropped together with their buffers instead
     of being popped later. */
  if (pContext == NULL || pfnFunc == NULL) {
    transClearCryptoWork(pstTrans, uiType);
  }
  TransRelease(pstTrans);
  return 0;
}
