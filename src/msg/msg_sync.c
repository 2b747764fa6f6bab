/* Asynchronous and synchronous sends, responses, acknowledgements and the
 * cloning of received contexts. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_mem.h"
#include "xpal_thread.h"
#include "xpal_time.h"

/* Carries messages between modules through their queues and pairs each synchronous request with
   its result. A synchronous send either dispatches the request on the calling thread or queues it
   and blocks for an acknowledgement; both paths then collect the response from the sender's own
   queue without waiting. Responses and acknowledgements are matched by a type derived from the
   sending thread and by message id, so leftovers of earlier sends are dropped. A receiver that
   wants to answer later clones the context, answers through the clone and must release it, which
   also acknowledges a synchronous request left unanswered. */
#define MSG_BLOCK_OF(pstCtxt) ((unsigned char *)(pstCtxt)-24)
/* A context points 24 bytes into its block and the id sits at byte 8, just past the 8-byte type,
   hence 24 - 16 = 8. */
#define MSG_ID_OF(pstCtxt) ((uint32_t *)((unsigned char *)(pstCtxt)-16))
#define MSG_RESULT_OF(pstCtxt) ((uint32_t *)XPAL_MSG_CTXT_PAYLOAD(pstCtxt))
/* Each thread index gets its own pair of types: index 0 uses 6 and 7, index 1 uses 10 and 11. Both
   stay clear of the types 0 to 4 used by requests, so a receive by type takes only what is meant
   for its thread. */
#define MSG_TYPE_RESP(t) ((t)*4u + 6u)
#define MSG_TYPE_ACK(t) ((t)*4u + 7u)
#define MSG_CLONE_LEN 68u
#define MSG_THREAD_MSG_MAX 64u

/* Types 1 and above 4 are the synchronous request and the replies and
 * acknowledgements of synchronous sends; an asynchronous send never takes them. */
static int MSG_AsynPriorityValid(uint32_t uiPriority)
{
  return uiPriority <= 4 && uiPriority != 1;
}

uint32_t XPAL_MSG_AsynSend(const void *pData, uint32_t uiLen, const char *pszSender,
                           uint32_t uiSenderMid, const char *pszReceiver, uint32_t uiReceiverMid,
                           uint32_t uiPriority)
{
  XpalMsgModuleHead *pstMod = NULL;
  uint32_t uiRet = (pszSender == NULL) ? XPAL_MSG_ERR_NULL : msg_FindSender(pszSender, &pstMod);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  if (!MSG_AsynPriorityValid(uiPriority)) {
    return XPAL_MSG_ERR_PARAM;
  }
  return MSG_send(pData, uiLen, pszSender, uiSenderMid, pszReceiver, uiReceiverMid, uiPriority, 0,
                  NULL);
}

uint32_t XPAL_MSG_AsynSendEx(const void *pData, uint32_t uiLen, const char *pszSender,
                             uint32_t uiSenderMid, const char *pszReceiver, uint32_t uiReceiverMid,
                             uint32_t uiPriority)
{
  return XPAL_MSG_AsynSend(pData, uiLen, pszSender, uiSenderMid, pszReceiver, uiReceiverMid,
                           uiPriority);
}

uint32_t XPAL_MSG_AsynSendThreadMessage(const void *pData, uint32_t uiLen, const char *pszSender,
                                        uint32_t uiSenderMid, const char *pszReceiver,
                                        uint32_t uiReceiverMid, uint32_t uiPriority,
                                        uint32_t uiMode, int32_t iQueueId)
{
  /* Any mode other than 0 is an ordinary named send and ignores iQueueId. Mode 0 posts straight to
     that queue and ignores both names and the sender mid. */
  if (uiMode != 0) {
    return XPAL_MSG_AsynSend(pData, uiLen, pszSender, uiSenderMid, pszReceiver, uiReceiverMid,
                             uiPriority);
  }
  if (uiLen > MSG_THREAD_MSG_MAX || (pData == NULL && uiLen != 0) ||
      !MSG_AsynPriorityValid(uiPriority)) {
    return XPAL_MSG_ERR_PARAM;
  }
  /* An unfragmented message as the dispatcher reads it: no names, so the
   * module whose queue it is takes it. */
  struct {
    XpalMsgHeader stHdr;
    unsigned char aucPayload[MSG_THREAD_MSG_MAX];
  } stRec;
  (void)memset_s(&stRec, sizeof(stRec), 0, sizeof(stRec));
  stRec.stHdr.ullType = uiPriority;
  stRec.stHdr.uiMid = uiReceiverMid;
  stRec.stHdr.uiTotalLen = uiLen;
  if (uiLen != 0) {
    (void)memcpy_s(stRec.aucPayload, sizeof(stRec.aucPayload), pData, uiLen);
  }
  /* The length leaves out the leading type field, as with System V queues. The send does not wait,
     so a full queue fails at once. */
  return (XPAL_MsgSnd(iQueueId, &stRec, MSG_HEADER_TEXT_LEN + uiLen, XPAL_IPC_NOWAIT) == 0)
             ? XPAL_MSG_OK
             : XPAL_MSG_ERR_QUE_SEND;
}

static int32_t MSG_QueueOf(const XpalMsgModuleHead *pstMod)
{
  msg_BlocksLock();
  int32_t iQueueId = pstMod->pstProcData->iQueueId;
  msg_BlocksUnLock();
  return iQueueId;
}

/* Resolves the module to its group name first, then looks that name up among the listeners. Zero
   stands for no thread: a null or unknown name, a module without a group, or a group without a
   listener. */
uint64_t msg_getGroupThreadID(const char *pszName)
{
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  char szGroup[XPAL_MSG_NAME_LEN] = {0};
  if (pstHead == NULL || pszName == NULL || !msg_LookupBlock(pstHead, pszName, NULL, szGroup) ||
      szGroup[0] == '\0') {
    return 0;
  }
  uint64_t ullThread = 0;
  (void)XPAL_MutexLock(msg_ListenLock(pstHead));
  int32_t iIndex = msg_FindListen(pstHead, szGroup);
  if (iIndex >= 0) {
    ullThread = msg_Listen(pstHead, (uint32_t)iIndex)->ullThread;
  }
  (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
  return ullThread;
}

int32_t msg_IsSameThread(const char *pszName)
{
  uint64_t ullThread = msg_getGroupThreadID(pszName);
  return ullThread != 0 && ullThread == KEB_GetPthreadSelf(NULL);
}

uint32_t msg_IsSameGroup(const char *pszName1, const char *pszName2)
{
  if (pszName1 == NULL || pszName2 == NULL) {
    return XPAL_MSG_ERR_NOT_ATTACHED;
  }
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  char szGroup1[XPAL_MSG_NAME_LEN] = {0};
  char szGroup2[XPAL_MSG_NAME_LEN] = {0};
  if (pstHead == NULL || !msg_LookupBlock(pstHead, pszName1, NULL, szGroup1) ||
      !msg_LookupBlock(pstHead, pszName2, NULL, szGroup2)) {
    return 0;
  }
  /* Two modules without a group do not count as sharing one, though their empty names would
     compare equal. */
  return szGroup1[0] != '\0' && msg_NameIs(szGroup1, szGroup2);
}

/* Whether a synchronous send is made as a direct call on this thread: to the
 * module's own dispatching thread (a queued request would wait for itself),
 * or to a listen group this thread dispatches. */
static int MSG_IsDirectCall(const XpalMsgModuleHead *pstMod, const char *pszSender,
                            const char *pszReceiver)
{
  uint64_t ullSelf = KEB_GetPthreadSelf(NULL);
  if (ullSelf == 0) {
    return 1;
  }
  if (msg_NameIs(pszReceiver, pszSender) &&
      __atomic_load_n(&pstMod->ullDispatchThread, __ATOMIC_ACQUIRE) == ullSelf) {
    return 1;
  }
  return msg_IsSameThread(pszReceiver);
}

/* Builds a request block in memory and runs the dispatcher on it in the calling thread, so the
   handler has finished when this returns. The id goes out through puiMsgId because the caller
   needs it to find the response in its queue. */
static uint32_t MSG_DirectCall(XpalMsgModuleHead *pstMod, const void *pData, uint32_t uiLen,
                               const char *pszSender, const char *pszReceiver, uint32_t uiMid,
                               uint32_t *puiMsgId)
{
  uint32_t uiBlockLen = uiLen + XPAL_MSG_HEADER_LEN;
  unsigned char *pucBlock =
      (unsigned char *)XPAL_MemTypeMallocS(uiBlockLen, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pucBlock == NULL) {
    return XPAL_MSG_ERR_NOMEM;
  }
  XpalMsgHeader *pstHdr = (XpalMsgHeader *)pucBlock;
  pstHdr->uiFlags = XPAL_MSG_FLAG_SYNC;
  pstHdr->uiMsgId = msg_getMsgID(pstMod->pstShareHead);
  *puiMsgId = pstHdr->uiMsgId;
  msg_CopyName(pstHdr->szSender, pszSender);
  msg_CopyName(pstHdr->szReceiver, pszReceiver);
  pstHdr->uiSenderThread = msg_ThreadIndex();
  pstHdr->uiMid = uiMid;
  pstHdr->uiTotalLen = uiLen;
  uint32_t uiRet = XPAL_MSG_OK;
  if (memcpy_s(pucBlock + XPAL_MSG_HEADER_LEN, uiLen, pData, uiLen) != 0) {
    uiRet = XPAL_MSG_ERR_NOMEM;
  } else {
    uiRet = msg_DispatchByQue((XpalMsgCtxt *)(pucBlock + 24));
  }
  /* The block is freed whatever the dispatch returned, so a handler that needs its context
     afterwards has to clone it. */
  msg_FreeBlock(pucBlock, uiBlockLen);
  return uiRet;
}

/* Waits for the acknowledgement of the message id, keeping to the time-out
 * across stale acknowledgements that are dropped. */
static uint32_t MSG_WaitAck(int32_t iQueueId, uint32_t uiThread, uint32_t uiMsgId,
                            uint32_t uiTimeoutMs)
{
  unsigned char aucAck[8 + MSG_ACK_TEXT_LEN];
  /* The top bit is masked off, so 0 and 0x80000000 both mean waiting without limit. */
  int bTimed = (uiTimeoutMs & 0x7FFFFFFFu) != 0;
  uint32_t uiStart = XPAL_GetSysRunTime();
  for (;;) {
    uint32_t uiWait = 0;
    if (bTimed) {
      /* Unsigned subtraction stays right when the clock wraps: a start of 0xFFFFFFF0 and a reading
         of 0x10 give 0x20, or 32. */
      uint32_t uiSpent = XPAL_GetSysRunTime() - uiStart;
      uiWait = (uiSpent < uiTimeoutMs) ? uiTimeoutMs - uiSpent : 0;
    }
    /* A wait of 0 makes the receive block without limit, so a used-up time-out fails here without
       calling it. With 500 ms allowed and a stale acknowledgement after 200, the next receive gets
       300. */
    int32_t iLen = (bTimed && uiWait == 0)
                       ? -1
                       : XPAL_MsgRcv(iQueueId, aucAck, MSG_ACK_TEXT_LEN,
                                     (int32_t)MSG_TYPE_ACK(uiThread), uiWait, 0);
    if (iLen < 0) {
      if (bTimed) {
        MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_QUE_RECV,
                "XPAL_MSG_SynSend: ulRestTime 0, blocked recv timeout");
        return XPAL_MSG_ERR_TIMEOUT;
      }
      MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_QUE_RECV,
              "XPAL_MSG_SynSend: ulRestTime 0, blocked recv fail");
      return XPAL_MSG_ERR_QUE_RECV;
    }
    if (iLen != (int32_t)MSG_ACK_TEXT_LEN) {
      MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_FRAG_ORDER, "acknowledgement of a wrong length dropped");
      continue;
    }
    const XpalMsgHeader *pstHdr = (const XpalMsgHeader *)aucAck;
    /* Another id can be left over from an earlier send of this thread that stopped waiting. */
    if (pstHdr->uiMsgId != uiMsgId) {
      continue;
    }
    uint32_t uiResult = 0;
    (void)memcpy_s(&uiResult, sizeof(uiResult), aucAck + XPAL_MSG_HEADER_LEN, sizeof(uiResult));
    return (uiResult != 0) ? (uiResult | XPAL_MSG_ERR_BASE) : XPAL_MSG_OK;
  }
}

/* Next queued response fragment of the id, or -1. */
static int32_t MSG_NextRespFragment(int32_t iQueueId, uint32_t uiThread, uint32_t uiMsgId,
                                    unsigned char *pucBuf)
{
  for (;;) {
    /* The receive never blocks, so it relies on the response having been queued before the
       acknowledgement arrived or the direct call returned. Fragments with other ids are removed
       and discarded on the way. */
    int32_t iLen = XPAL_MsgRcv(iQueueId, pucBuf, MSG_FRAG_TEXT_LEN,
                               (int32_t)MSG_TYPE_RESP(uiThread), 0, XPAL_IPC_NOWAIT);
    if (iLen < 0 || ((const XpalMsgHeader *)pucBuf)->uiMsgId == uiMsgId) {
      return iLen;
    }
  }
}

/* Rebuilds a response from its first fragment on; null when a fragment is
 * missing or does not fit its place. */
static unsigned char *MSG_RebuildResp(int32_t iQueueId, uint32_t uiThread, uint32_t uiMsgId,
                                      unsigned char *pucBuf, int32_t iLen)
{
  const XpalMsgHeader *pstHdr = (const XpalMsgHeader *)pucBuf;
  /* Saved now because pstHdr points into pucBuf, which each later fragment overwrites. */
  uint32_t uiTotal = pstHdr->uiTotalLen;
  uint32_t uiChunk = 0;
  unsigned char *pucBlock = NULL;
  if (msg_FragPayload(pstHdr, (uint32_t)iLen, uiTotal, uiTotal, &uiChunk) != XPAL_MSG_OK ||
      msg_NewMsgBlock(uiTotal, &pucBlock) != XPAL_MSG_OK) {
    return NULL;
  }
  (void)memcpy_s(pucBlock + 8, uiTotal + MSG_HEADER_TEXT_LEN, pucBuf + 8, MSG_HEADER_TEXT_LEN);
  /* Complete when every byte has arrived: a length that is a multiple of
   * 4096 ends with a fragment whose remaining blocks is 1. */
  uint32_t uiMissing = uiTotal;
  for (;;) {
    /* A total of 10000 bytes in 4096-byte fragments lands at offsets 0, 4096 and 8192, with
       uiMissing going to 5904, 1808 and 0. */
    uint32_t uiOff = uiTotal - uiMissing;
    (void)memcpy_s(pucBlock + XPAL_MSG_HEADER_LEN + uiOff, uiMissing, pucBuf + XPAL_MSG_HEADER_LEN,
                   uiChunk);
    uiMissing -= uiChunk;
    if (uiMissing == 0) {
      return pucBlock;
    }
    iLen = MSG_NextRespFragment(iQueueId, uiThread, uiMsgId, pucBuf);
    if (iLen < 0 ||
        msg_FragPayload(pstHdr, (uint32_t)iLen, uiTotal, uiMissing, &uiChunk) != XPAL_MSG_OK) {
      break;
    }
  }
  msg_FreeBlock(pucBlock, uiTotal - uiMissing + XPAL_MSG_HEADER_LEN);
  return NULL;
}

/* Returns XPAL_MSG_OK with a null response when none was queued or it could not be rebuilt; only a
   failed allocation of the receive buffer is an error. A response handed out belongs to the
   caller, who frees it with XPAL_MSG_SynRespFree. */
static uint32_t MSG_CollectResp(int32_t iQueueId, uint32_t uiThread, uint32_t uiMsgId,
                                XpalMsgCtxt **ppstResp)
{
  if (ppstResp != NULL) {
    *ppstResp = NULL;
  }
  unsigned char *pucBuf = (unsigned char *)XPAL_MemTypeMallocS(
      MSG_FRAG_BUF_LEN, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pucBuf == NULL) {
    return XPAL_MSG_ERR_NOMEM;
  }
  int32_t iLen = MSG_NextRespFragment(iQueueId, uiThread, uiMsgId, pucBuf);
  uint32_t uiChunk = 0;
  const XpalMsgHeader *pstHdr = (const XpalMsgHeader *)pucBuf;
  unsigned char *pucResp = NULL;
  if (iLen >= 0 && pstHdr->uiTotalLen > XPAL_MSG_FRAG_PAYLOAD) {
    pucResp = MSG_RebuildResp(iQueueId, uiThread, uiMsgId, pucBuf, iLen);
  } else if (iLen >= 0 && msg_FragPayload(pstHdr, (uint32_t)iLen, pstHdr->uiTotalLen,
                                          pstHdr->uiTotalLen, &uiChunk) == XPAL_MSG_OK) {
    /* A response that fits one fragment stays in the receive buffer, which becomes the result and
       so must escape the free below. */
    pucResp = pucBuf;
  }
  if (pucResp != pucBuf) {
    msg_FreeBlock(pucBuf, MSG_FRAG_BUF_LEN);
  }
  if (pucResp == NULL) {
    return XPAL_MSG_OK;
  }
  if (ppstResp != NULL) {
    *ppstResp = (XpalMsgCtxt *)(pucResp + 24);
  } else {
    (void)XPAL_MSG_SynRespFree((XpalMsgCtxt *)(pucResp + 24));
  }
  return XPAL_MSG_OK;
}

/* Finds the sender, checks the arguments, sends, waits and collects, in that order. The pointer
   behind ppstResp is written only while collecting, so after an earlier failure it still holds
   whatever the caller put there. */
uint32_t XPAL_MSG_SynSend(const void *pData, uint32_t uiLen, const char *pszSender,
                          uint32_t uiSenderMid, const char *pszReceiver, uint32_t uiReceiverMid,
                          uint32_t uiTimeoutMs, XpalMsgCtxt **ppstResp)
{
  uint32_t uiThread = msg_ThreadIndex();
  XpalMsgModuleHead *pstMod = NULL;
  uint32_t uiRet = msg_FindAttached(pszSender, &pstMod);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  int32_t iQueueId = MSG_QueueOf(pstMod);
  uint32_t uiMsgId = 0;
  if (pData == NULL || pszReceiver == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (uiLen == 0 || !msg_NameValid(pszReceiver) || uiReceiverMid > XPAL_MSG_MAX_MID) {
    return XPAL_MSG_ERR_PARAM;
  }
  if (MSG_IsDirectCall(pstMod, pszSender, pszReceiver)) {
    uiRet = MSG_DirectCall(pstMod, pData, uiLen, pszSender, pszReceiver, uiReceiverMid, &uiMsgId);
    if (uiRet != XPAL_MSG_OK) {
      return uiRet;
    }
    return MSG_CollectResp(iQueueId, uiThread, uiMsgId, ppstResp);
  }
  uiRet = MSG_send(pData, uiLen, pszSender, uiSenderMid, pszReceiver, uiReceiverMid, 1,
                   XPAL_MSG_FLAG_SYNC, &uiMsgId);
  if (uiRet != XPAL_MSG_OK) {
    MSG_LOG(MSG_LOG_ERROR, uiRet, "XPAL_MSG_SynSend: MSG_send fail");
    return uiRet;
  }
  uiRet = MSG_WaitAck(iQueueId, uiThread, uiMsgId, uiTimeoutMs);
  /* After a time-out a late acknowledgement or response may still reach the queue. A later
     synchronous send of this thread skips it by its id. */
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  return MSG_CollectResp(iQueueId, uiThread, uiMsgId, ppstResp);
}

uint32_t XPAL_MSG_SynRespFree(XpalMsgCtxt *pstResp)
{
  if (pstResp == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  msg_FreeBlock(MSG_BLOCK_OF(pstResp), pstResp->uiTotalLen + XPAL_MSG_HEADER_LEN);
  return XPAL_MSG_OK;
}

/* Turns the request block itself into the acknowledgement: the result overwrites the first four
   payload bytes and the type is replaced, so the payload must no longer be needed. The block stays
   with the caller, who still has to free it. */
static uint32_t Msg_SynAck(XpalMsgCtxt *pstCtxt, uint32_t uiResult)
{
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  int32_t iQueueId = -1;
  if (pstCtxt == NULL || pstHead == NULL ||
      !msg_LookupBlock(pstHead, pstCtxt->szSender, &iQueueId, NULL)) {
    return XPAL_MSG_ERR_NO_DEST;
  }
  XpalMsgHeader *pstHdr = (XpalMsgHeader *)MSG_BLOCK_OF(pstCtxt);
  (void)memcpy_s(MSG_RESULT_OF(pstCtxt), sizeof(uint32_t), &uiResult, sizeof(uiResult));
  pstHdr->ullType = MSG_TYPE_ACK(pstCtxt->uiSenderThread);
  pstHdr->uiFlags |= XPAL_MSG_FLAG_ACK;
  if (XPAL_MsgSnd(iQueueId, pstHdr, MSG_ACK_TEXT_LEN, XPAL_IPC_NOWAIT) != 0) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_COPY, "send ack msg error.");
    return XPAL_MSG_ERR_COPY;
  }
  return XPAL_MSG_OK;
}

/* Removes the fragments of a response that could not be queued whole. */
static void MSG_CancelResp(const XpalMsgCtxt *pstCtxt, uint32_t uiType)
{
  XpalMsgShareHead *pstHead = MSG_GetShmHead();
  int32_t iQueueId = -1;
  if (pstHead == NULL || !msg_LookupBlock(pstHead, pstCtxt->szSender, &iQueueId, NULL)) {
    return;
  }
  /* Twelve bytes of text are enough, because XPAL_MSG_NOERROR cuts longer messages short and the
     content is thrown away. The loop ends when no message of this type can be received. */
  unsigned char aucBuf[8 + 12];
  while (XPAL_MsgRcv(iQueueId, aucBuf, 12, (int32_t)uiType, 0,
                     XPAL_IPC_NOWAIT | XPAL_MSG_NOERROR) >= 0) {
  }
}

uint32_t XPAL_MSG_SendResp(XpalMsgCtxt *pstCtxt, const void *pData, uint32_t uiLen, uint32_t uiType)
{
  if (pstCtxt == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  uint32_t uiFlags = pstCtxt->uiFlags;
  /* Once a context is cloned, only the clone may answer. A synchronous request takes a single
     response, while an asynchronous one may be answered repeatedly. */
  if ((uiFlags & XPAL_MSG_FLAG_CLONED) != 0 ||
      (uiFlags & (XPAL_MSG_FLAG_ANSWERED | XPAL_MSG_FLAG_SYNC)) ==
          (XPAL_MSG_FLAG_ANSWERED | XPAL_MSG_FLAG_SYNC)) {
    return XPAL_MSG_ERR_NO_RESP;
  }
  int bSync = (uiFlags & XPAL_MSG_FLAG_SYNC) != 0;
  uint32_t uiSendFlags = 0;
  if (bSync) {
    /* The caller's uiType is ignored for a synchronous request. XPAL_MSG_FLAG_KEEP_ID goes with
       the request's own id, by which the sender picks out the response. */
    uiType = MSG_TYPE_RESP(pstCtxt->uiSenderThread);
    uiSendFlags = XPAL_MSG_FLAG_SYNC | XPAL_MSG_FLAG_KEEP_ID;
  } else if (uiType == 1 || uiType > 4) {
    return XPAL_MSG_ERR_PARAM;
  }
  char szFrom[XPAL_MSG_NAME_LEN];
  char szTo[XPAL_MSG_NAME_LEN];
  (void)memcpy_s(szFrom, sizeof(szFrom), pstCtxt->szReceiver, XPAL_MSG_NAME_LEN);
  (void)memcpy_s(szTo, sizeof(szTo), pstCtxt->szSender, XPAL_MSG_NAME_LEN);
  szFrom[XPAL_MSG_NAME_LEN - 1] = '\0';
  szTo[XPAL_MSG_NAME_LEN - 1] = '\0';
  uint32_t uiMsgId = *MSG_ID_OF(pstCtxt);
  uint32_t uiRet = MSG_send(pData, uiLen, szFrom, pstCtxt->uiMid, szTo, pstCtxt->uiSenderThread,
                            uiType, uiSendFlags, &uiMsgId);
  if (uiRet == XPAL_MSG_ERR_QUE_SEND && bSync) {
    MSG_LOG(MSG_LOG_ERROR, uiRet, "XPAL_MSG_SendResp(Sync Resp): MSG_send fail, cancel pucResp");
    /* Fragments already queued must go, or the sender could collect the start of an incomplete
       response. */
    MSG_CancelResp(pstCtxt, uiType);
  }
  /* Set even when the send failed, so a synchronous request cannot be answered a second time. */
  pstCtxt->uiFlags |= XPAL_MSG_FLAG_ANSWERED;
  /* Only a clone acknowledges here, and only after its response is queued, so the sender wakes up
     to find it. The outcome of the send travels in the acknowledgement, while the caller gets the
     status of the acknowledgement itself. */
  if ((uiFlags & (XPAL_MSG_FLAG_CLONE | XPAL_MSG_FLAG_SYNC)) ==
      (XPAL_MSG_FLAG_CLONE | XPAL_MSG_FLAG_SYNC)) {
    return Msg_SynAck(pstCtxt, uiRet);
  }
  return uiRet;
}

/* Copies the header only. The clone's uiTotalLen still gives the original length although no
   payload comes with it; the spare bytes behind the header take the result word written by
   Msg_SynAck. */
uint32_t XPAL_MSG_CloneCtxt(XpalMsgCtxt *pstCtxt, XpalMsgCtxt **ppstClone)
{
  if (pstCtxt == NULL || ppstClone == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if ((pstCtxt->uiFlags & XPAL_MSG_FLAG_CLONE) != 0) {
    return XPAL_MSG_ERR_IS_CLONE;
  }
  if ((pstCtxt->uiFlags & XPAL_MSG_FLAG_CLONED) != 0) {
    return XPAL_MSG_ERR_CLONED;
  }
  if ((pstCtxt->uiFlags & XPAL_MSG_FLAG_ANSWERED) != 0) {
    return XPAL_MSG_ERR_ANSWERED;
  }
  unsigned char *pucClone =
      (unsigned char *)XPAL_MemTypeMallocS(MSG_CLONE_LEN, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pucClone == NULL) {
    return XPAL_MSG_ERR_NOMEM;
  }
  (void)memcpy_s(pucClone, MSG_CLONE_LEN, MSG_BLOCK_OF(pstCtxt), XPAL_MSG_HEADER_LEN);
  char szReceiver[XPAL_MSG_NAME_LEN];
  (void)memcpy_s(szReceiver, sizeof(szReceiver), pstCtxt->szReceiver, XPAL_MSG_NAME_LEN);
  szReceiver[XPAL_MSG_NAME_LEN - 1] = '\0';
  XpalMsgModuleHead *pstMod = NULL;
  if (msg_FindAttached(szReceiver, &pstMod) != XPAL_MSG_OK) {
    msg_FreeBlock(pucClone, MSG_CLONE_LEN);
    return XPAL_MSG_ERR_CTXT_MODULE;
  }
  (void)XPAL_MutexLock(&pstMod->stLock);
  /* The list holds the block address, not the context pointer, and XPAL_MSG_ReleaseCtxt removes
     the clone by that same address. */
  int32_t iRet = XPAL_DLinkList_Insert(pstMod->pstCtxtList, pucClone, XPAL_DLINK_POS_TAIL);
  (void)XPAL_MutexUnLock(&pstMod->stLock);
  if (iRet != XPAL_DLINK_OK) {
    msg_FreeBlock(pucClone, MSG_CLONE_LEN);
    return XPAL_MSG_ERR_NOMEM;
  }
  XpalMsgCtxt *pstClone = (XpalMsgCtxt *)(pucClone + 24);
  /* The flags change only after the insert succeeded, so a failed clone leaves the original free
     to answer. */
  pstClone->uiFlags |= XPAL_MSG_FLAG_CLONE;
  pstCtxt->uiFlags |= XPAL_MSG_FLAG_CLONED;
  *ppstClone = pstClone;
  return XPAL_MSG_OK;
}

/* Takes the clone off its module's list and frees it, so the pointer is dead afterwards even if
   the acknowledgement failed. If the receiving module can no longer be found, it returns early and
   the clone is neither acknowledged nor freed. */
uint32_t XPAL_MSG_ReleaseCtxt(XpalMsgCtxt *pstClone)
{
  if (pstClone == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if ((pstClone->uiFlags & XPAL_MSG_FLAG_CLONE) == 0) {
    return XPAL_MSG_ERR_NOT_CLONE;
  }
  char szReceiver[XPAL_MSG_NAME_LEN];
  (void)memcpy_s(szReceiver, sizeof(szReceiver), pstClone->szReceiver, XPAL_MSG_NAME_LEN);
  szReceiver[XPAL_MSG_NAME_LEN - 1] = '\0';
  XpalMsgModuleHead *pstMod = NULL;
  if (msg_FindAttached(szReceiver, &pstMod) != XPAL_MSG_OK) {
    return XPAL_MSG_ERR_CTXT_MODULE;
  }
  unsigned char *pucBlock = MSG_BLOCK_OF(pstClone);
  void *pRemoved = NULL;
  (void)XPAL_MutexLock(&pstMod->stLock);
  int32_t iStatus = XPAL_DLinkList_Remove(pstMod->pstCtxtList, pucBlock, NULL, &pRemoved);
  (void)XPAL_MutexUnLock(&pstMod->stLock);
  if (pRemoved != NULL && pRemoved != pucBlock) {
    (void)printf("Assert at: <%s>[%d]\r\n", __FILE__, __LINE__);
  }
  uint32_t uiRet = XPAL_MSG_OK;
  /* A synchronous request not yet answered still has its sender waiting, so it is acknowledged
     with the list status and without a response. */
  if ((pstClone->uiFlags & (XPAL_MSG_FLAG_ANSWERED | XPAL_MSG_FLAG_SYNC)) == XPAL_MSG_FLAG_SYNC) {
    uiRet = Msg_SynAck(pstClone, (uint32_t)iStatus);
  }
  msg_FreeBlock(pucBlock, MSG_CLONE_LEN);
  return uiRet;
}
