/* Receiving: one fragment per pass, reassembly of fragmented messages,
 * dispatch to the MID's handler and the acknowledgement of synchronous
 * messages. */
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_error.h"
#include "xpal_mem.h"
#include "xpal_thread.h"
#include "xpal_time.h"

typedef struct XpalMsgRoom {
  struct XpalMsgRoom *pstNext;
  uint32_t uiThread;
  uint32_t uiMid;
  uint32_t uiTime;
  uint32_t uiMissing;
  unsigned char *pucBlock;
  uint32_t uiBlockLen;
} XpalMsgRoom;

typedef struct MsgRoomPair {
  struct MsgRoomPair *pstNext;
  char szSender[XPAL_MSG_NAME_LEN];
  char szReceiver[XPAL_MSG_NAME_LEN];
  uint32_t uiTime;
  XpalMsgRoom *pstRooms;
} MsgRoomPair;

static XpalMutex s_stRoomLock = XPAL_MUTEX_INITIALIZER;
static MsgRoomPair *s_pstPairs;

static void MSG_FreeBlock(void *pBlock, uint32_t uiLen)
{
  if (pBlock != NULL) {
    (void)memset_s(pBlock, uiLen, 0, uiLen);
    (void)XPAL_MemTypeFreeD(pBlock, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
}

static void MSG_FreeRoom(XpalMsgRoom *pstRoom)
{
  MSG_FreeBlock(pstRoom->pucBlock, pstRoom->uiBlockLen);
  (void)XPAL_MemTypeFreeD(pstRoom, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

static int MSG_Expired(uint32_t uiNow, uint32_t uiTime)
{
  return uiNow - uiTime > MSG_ROOM_EXPIRE_MS;
}

/* Under the room lock: the pair entry, expired entries freed on the way. */
static MsgRoomPair *MSG_FindPair(const XpalMsgHeader *pstHdr, uint32_t uiNow)
{
  MsgRoomPair **ppstLink = &s_pstPairs;
  while (*ppstLink != NULL) {
    MsgRoomPair *pstPair = *ppstLink;
    if (msg_NameIs(pstPair->szSender, pstHdr->szSender) &&
        msg_NameIs(pstPair->szReceiver, pstHdr->szReceiver)) {
      pstPair->uiTime = uiNow;
      return pstPair;
    }
    if (MSG_Expired(uiNow, pstPair->uiTime)) {
      *ppstLink = pstPair->pstNext;
      while (pstPair->pstRooms != NULL) {
        XpalMsgRoom *pstRoom = pstPair->pstRooms;
        pstPair->pstRooms = pstRoom->pstNext;
        MSG_FreeRoom(pstRoom);
      }
      (void)XPAL_MemTypeFreeD(pstPair, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
      continue;
    }
    ppstLink = &pstPair->pstNext;
  }
  MsgRoomPair *pstPair = (MsgRoomPair *)XPAL_MemTypeMallocS((uint32_t)sizeof(MsgRoomPair), 0,
                                                            XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstPair != NULL) {
    (void)memcpy_s(pstPair->szSender, XPAL_MSG_NAME_LEN, pstHdr->szSender, XPAL_MSG_NAME_LEN);
    (void)memcpy_s(pstPair->szReceiver, XPAL_MSG_NAME_LEN, pstHdr->szReceiver, XPAL_MSG_NAME_LEN);
    pstPair->uiTime = uiNow;
    pstPair->pstNext = s_pstPairs;
    s_pstPairs = pstPair;
  }
  return pstPair;
}

static XpalMsgRoom *MSG_FindRoom(MsgRoomPair *pstPair, const XpalMsgHeader *pstHdr, uint32_t uiNow)
{
  XpalMsgRoom **ppstLink = &pstPair->pstRooms;
  while (*ppstLink != NULL) {
    XpalMsgRoom *pstRoom = *ppstLink;
    if (pstRoom->uiThread == pstHdr->uiSenderThread && pstRoom->uiMid == pstHdr->uiMid) {
      return pstRoom;
    }
    if (MSG_Expired(uiNow, pstRoom->uiTime)) {
      *ppstLink = pstRoom->pstNext;
      MSG_FreeRoom(pstRoom);
      continue;
    }
    ppstLink = &pstRoom->pstNext;
  }
  XpalMsgRoom *pstRoom = (XpalMsgRoom *)XPAL_MemTypeMallocS((uint32_t)sizeof(XpalMsgRoom), 0,
                                                            XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstRoom != NULL) {
    pstRoom->uiThread = pstHdr->uiSenderThread;
    pstRoom->uiMid = pstHdr->uiMid;
    pstRoom->pstNext = pstPair->pstRooms;
    pstPair->pstRooms = pstRoom;
  }
  return pstRoom;
}

static void MSG_UnlinkRoom(MsgRoomPair *pstPair, XpalMsgRoom *pstRoom)
{
  for (XpalMsgRoom **ppstLink = &pstPair->pstRooms; *ppstLink != NULL;
       ppstLink = &(*ppstLink)->pstNext) {
    if (*ppstLink == pstRoom) {
      *ppstLink = pstRoom->pstNext;
      break;
    }
  }
  (void)XPAL_MemTypeFreeD(pstRoom, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

/* Under the room lock: adds one fragment; the rebuilt block when complete. */
static uint32_t MSG_AddFragment(const unsigned char *pucFrag, uint32_t uiText,
                                unsigned char **ppucMsg)
{
  const XpalMsgHeader *pstHdr = (const XpalMsgHeader *)pucFrag;
  uint32_t uiNow = XPAL_GetSysRunTime();
  MsgRoomPair *pstPair = MSG_FindPair(pstHdr, uiNow);
  XpalMsgRoom *pstRoom = (pstPair != NULL) ? MSG_FindRoom(pstPair, pstHdr, uiNow) : NULL;
  if (pstRoom == NULL) {
    return XPAL_MSG_ERR_NOMEM;
  }
  pstRoom->uiTime = uiNow;
  uint32_t uiTotal = pstHdr->uiTotalLen;
  if (pstRoom->pucBlock != NULL &&
      ((const XpalMsgHeader *)pstRoom->pucBlock)->uiMsgId != pstHdr->uiMsgId) {
    MSG_FreeBlock(pstRoom->pucBlock, pstRoom->uiBlockLen);
    pstRoom->pucBlock = NULL;
  }
  if (pstRoom->pucBlock == NULL) {
    pstRoom->uiBlockLen = uiTotal + XPAL_MSG_HEADER_LEN;
    pstRoom->pucBlock = (unsigned char *)XPAL_MemTypeMallocS(pstRoom->uiBlockLen, 0,
                                                             XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    if (pstRoom->pucBlock == NULL) {
      return XPAL_MSG_ERR_NOMEM;
    }
    (void)memcpy_s(pstRoom->pucBlock + 8, pstRoom->uiBlockLen - 8, pucFrag + 8, 56);
    pstRoom->uiMissing = uiTotal;
  }
  uint32_t uiChunk = (pstHdr->uiRemainBlocks != 0) ? XPAL_MSG_FRAG_PAYLOAD : (uiTotal & 0xFFFu);
  XpalMsgHeader *pstBlockHdr = (XpalMsgHeader *)pstRoom->pucBlock;
  if (pstHdr->uiFragOffset + pstRoom->uiMissing != pstBlockHdr->uiTotalLen ||
      uiTotal != pstBlockHdr->uiTotalLen || uiChunk > pstRoom->uiMissing ||
      uiText < 56u + uiChunk) {
    return XPAL_MSG_ERR_FRAG_ORDER;
  }
  (void)memcpy_s(pstRoom->pucBlock + XPAL_MSG_HEADER_LEN + pstHdr->uiFragOffset, pstRoom->uiMissing,
                 pucFrag + XPAL_MSG_HEADER_LEN, uiChunk);
  pstRoom->uiMissing -= uiChunk;
  if (pstRoom->uiMissing == 0) {
    *ppucMsg = pstRoom->pucBlock;
    pstRoom->pucBlock = NULL;
    MSG_UnlinkRoom(pstPair, pstRoom);
  }
  return XPAL_MSG_OK;
}

/* The whole message (in the receive buffer when unfragmented), null while
 * incomplete. */
static uint32_t msg_RebuildMsg(unsigned char *pucFrag, uint32_t uiText, unsigned char **ppucMsg)
{
  const XpalMsgHeader *pstHdr = (const XpalMsgHeader *)pucFrag;
  *ppucMsg = NULL;
  if (pstHdr->uiRemainBlocks == 0 && pstHdr->uiFragOffset == 0) {
    if (uiText < 56u + pstHdr->uiTotalLen) {
      return XPAL_MSG_ERR_FRAG_ORDER;
    }
    *ppucMsg = pucFrag;
    return XPAL_MSG_OK;
  }
  (void)XPAL_MutexLock(&s_stRoomLock);
  uint32_t uiRet = MSG_AddFragment(pucFrag, uiText, ppucMsg);
  (void)XPAL_MutexUnLock(&s_stRoomLock);
  return uiRet;
}

uint32_t msg_checkRoomNode(void)
{
  uint32_t uiNow = XPAL_GetSysRunTime();
  uint32_t uiFreed = 0;
  (void)XPAL_MutexLock(&s_stRoomLock);
  for (MsgRoomPair *pstPair = s_pstPairs; pstPair != NULL && uiFreed == 0;
       pstPair = pstPair->pstNext) {
    for (XpalMsgRoom **ppstLink = &pstPair->pstRooms; *ppstLink != NULL;
         ppstLink = &(*ppstLink)->pstNext) {
      XpalMsgRoom *pstRoom = *ppstLink;
      if (MSG_Expired(uiNow, pstRoom->uiTime)) {
        *ppstLink = pstRoom->pstNext;
        MSG_FreeRoom(pstRoom);
        uiFreed = 1;
        break;
      }
    }
  }
  (void)XPAL_MutexUnLock(&s_stRoomLock);
  return uiFreed;
}

static XpalMsgModuleHead *MSG_ReceiverModule(const XpalMsgCtxt *pstCtxt,
                                             XpalMsgModuleHead *pstDefault)
{
  /* A trace copy keeps the traced message's receiver name; it belongs to the
   * tracer whose queue it came from. */
  if (pstCtxt->szReceiver[0] == '\0' ||
      ((pstCtxt->uiFlags & XPAL_MSG_FLAG_TRACE) != 0 && pstDefault != NULL)) {
    return pstDefault;
  }
  char szName[XPAL_MSG_NAME_LEN];
  (void)memcpy_s(szName, sizeof(szName), pstCtxt->szReceiver, XPAL_MSG_NAME_LEN);
  szName[XPAL_MSG_NAME_LEN - 1] = '\0';
  XpalMsgModuleHead *pstMod = NULL;
  return (msg_FindAttached(szName, &pstMod) == XPAL_MSG_OK) ? pstMod : NULL;
}

/* Multicast copy: every member MID of the receiving block in the bitmap. */
static void MSG_DispatchMembers(XpalMsgModuleHead *pstMod, XpalMsgCtxt *pstCtxt,
                                uint32_t uiBitmapOff)
{
  XpalMsgShareHead *pstHead = pstMod->pstShareHead;
  uint32_t uiWords = msg_BitmapWords(pstHead);
  if (uiBitmapOff + uiWords * 4u > pstHead->uiSize) {
    return;
  }
  const uint32_t *puiBits = (const uint32_t *)MSG_AT(pstHead, uiBitmapOff);
  for (uint32_t i = 0; i < pstHead->uiMidNum; i++) {
    (void)XPAL_MutexLock(msg_GroupLock(pstHead));
    int bSet = (puiBits[i / 32u] & (1u << (i % 32u))) != 0;
    (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
    (void)XPAL_MutexLock(&pstMod->stLock);
    XpalMsgHandler pfnHandler = bSet ? pstMod->ppfnHandlers[i] : NULL;
    (void)XPAL_MutexUnLock(&pstMod->stLock);
    if (pfnHandler != NULL) {
      (void)pfnHandler(pstCtxt);
    }
  }
}

uint32_t msg_Dispatch(XpalMsgCtxt *pstCtxt, XpalMsgModuleHead *pstDefault)
{
  XpalMsgModuleHead *pstMod = MSG_ReceiverModule(pstCtxt, pstDefault);
  if (pstMod == NULL || pstMod->ppfnHandlers == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if ((pstCtxt->uiFlags & XPAL_MSG_FLAG_TRACE) != 0) {
    (void)XPAL_MutexLock(&pstMod->stLock);
    XpalMsgHandler pfnTrace = pstMod->pfnTrace;
    (void)XPAL_MutexUnLock(&pstMod->stLock);
    if (pfnTrace == NULL) {
      return XPAL_MSG_ERR_NO_TRACE_HANDLER;
    }
    (void)pfnTrace(pstCtxt);
    return XPAL_MSG_OK;
  }
  uint32_t uiBitmapOff = *(const uint32_t *)((const unsigned char *)pstCtxt - 4);
  if (uiBitmapOff != 0) {
    MSG_DispatchMembers(pstMod, pstCtxt, uiBitmapOff);
    return XPAL_MSG_OK;
  }
  (void)XPAL_MutexLock(&pstMod->stLock);
  int32_t iSlot = msg_MidSlot(pstMod->pstShareHead, pstMod->pstProcData, pstCtxt->uiMid);
  XpalMsgHandler pfnHandler = pstMod->ppfnHandlers[(iSlot >= 0) ? iSlot : 0];
  (void)XPAL_MutexUnLock(&pstMod->stLock);
  if (pfnHandler == NULL) {
    return XPAL_MSG_ERR_NO_HANDLER;
  }
  (void)pfnHandler(pstCtxt);
  return XPAL_MSG_OK;
}

uint32_t msg_DispatchByQue(XpalMsgCtxt *pstCtxt)
{
  if (pstCtxt == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  return msg_Dispatch(pstCtxt, NULL);
}

static uint32_t MSG_Ack(XpalMsgShareHead *pstHead, unsigned char *pucMsg, uint32_t uiResult,
                        uint32_t uiCallRet)
{
  XpalMsgCtxt *pstCtxt = (XpalMsgCtxt *)(pucMsg + 24);
  if ((pstCtxt->uiFlags & (XPAL_MSG_FLAG_CLONED | XPAL_MSG_FLAG_SYNC)) != XPAL_MSG_FLAG_SYNC) {
    return uiCallRet;
  }
  char szSender[XPAL_MSG_NAME_LEN];
  (void)memcpy_s(szSender, sizeof(szSender), pstCtxt->szSender, XPAL_MSG_NAME_LEN);
  szSender[XPAL_MSG_NAME_LEN - 1] = '\0';
  int32_t iQueueId = -1;
  if (!msg_LookupBlock(pstHead, szSender, &iQueueId, NULL)) {
    return uiCallRet;
  }
  XpalMsgHeader *pstHdr = (XpalMsgHeader *)pucMsg;
  (void)memcpy_s(pucMsg + XPAL_MSG_HEADER_LEN, sizeof(uint32_t), &uiResult, sizeof(uiResult));
  pstHdr->uiFlags |= XPAL_MSG_FLAG_ACK;
  pstHdr->ullType = pstHdr->uiSenderThread * 4u + 7u;
  return (XPAL_MsgSnd(iQueueId, pstHdr, MSG_ACK_TEXT_LEN, XPAL_IPC_NOWAIT) == 0) ? XPAL_MSG_OK
                                                                                 : 0xFFFFFFFFu;
}

static void MSG_CountRecv(XpalMsgModuleHead *pstMod, const XpalMsgCtxt *pstCtxt, uint32_t uiRet)
{
  int bSync = (pstCtxt->uiFlags & XPAL_MSG_FLAG_SYNC) != 0;
  uint32_t uiCounter = bSync ? ((uiRet == 0) ? MSG_STAT_SYN_DONE : MSG_STAT_SYN_FAIL)
                             : ((uiRet == 0) ? MSG_STAT_ASYN_DONE : MSG_STAT_ASYN_FAIL);
  msg_CountStat(pstMod->pstShareHead, pstMod->pstProcData, pstCtxt->uiMid, uiCounter);
}

static uint32_t MSG_ResolveReceiver(const char *pszName, int bGroup, XpalMsgModuleHead **ppstMod)
{
  uint32_t uiRet = msg_FindAttached(pszName, ppstMod);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  uint64_t ullSelf = KEB_GetPthreadSelf(NULL);
  __atomic_store_n(&(*ppstMod)->ullDispatchThread, ullSelf, __ATOMIC_RELEASE);
  return bGroup ? msg_updateThreadId(pszName) : XPAL_MSG_OK;
}

/* Receives until one message is complete; the rebuilt block, or null with
 * the fragment left in the buffer when reassembly failed. */
static uint32_t MSG_ReceiveMessage(int32_t iQueueId, uint32_t uiMode, unsigned char *pucBuf,
                                   unsigned char **ppucMsg, uint32_t *puiRebuild)
{
  for (;;) {
    int32_t iLen = XPAL_MsgRcv(iQueueId, pucBuf, MSG_FRAG_TEXT_LEN, -5, 0,
                               (uiMode == 1) ? XPAL_IPC_NOWAIT : 0);
    if (iLen < 0) {
      int iErr = XPAL_GetLastErr();
      if (iErr == EINTR) {
        continue;
      }
      return (iErr == ENOMSG) ? XPAL_MSG_ERR_NO_MSG : XPAL_MSG_ERR_QUE_RECV;
    }
    *puiRebuild = msg_RebuildMsg(pucBuf, (uint32_t)iLen, ppucMsg);
    if (*puiRebuild != XPAL_MSG_OK || *ppucMsg != NULL) {
      return XPAL_MSG_OK;
    }
  }
}

static uint32_t MSG_GetAndDispatch(const char *pszName, uint32_t uiMode, int bGroup)
{
  if (pszName == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  XpalMsgModuleHead *pstMod = NULL;
  uint32_t uiRet = MSG_ResolveReceiver(pszName, bGroup, &pstMod);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  unsigned char *pucBuf = (unsigned char *)XPAL_MemTypeMallocS(
      MSG_FRAG_BUF_LEN, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pucBuf == NULL) {
    return XPAL_MSG_ERR_NOMEM;
  }
  msg_BlocksLock();
  int32_t iQueueId = pstMod->pstProcData->iQueueId;
  msg_BlocksUnLock();
  unsigned char *pucMsg = NULL;
  uint32_t uiRebuild = XPAL_MSG_OK;
  uiRet = MSG_ReceiveMessage(iQueueId, uiMode, pucBuf, &pucMsg, &uiRebuild);
  if (uiRet != XPAL_MSG_OK) {
    MSG_FreeBlock(pucBuf, MSG_FRAG_BUF_LEN);
    return uiRet;
  }
  unsigned char *pucUse = (pucMsg != NULL) ? pucMsg : pucBuf;
  XpalMsgCtxt *pstCtxt = (XpalMsgCtxt *)(pucUse + 24);
  uint32_t uiResult = (uiRebuild == XPAL_MSG_OK) ? msg_Dispatch(pstCtxt, pstMod) : uiRebuild;
  MSG_CountRecv(pstMod, pstCtxt, uiResult);
  uiRet = MSG_Ack(pstMod->pstShareHead, pucUse, uiResult, uiResult);
  if (pucMsg != NULL && pucMsg != pucBuf) {
    MSG_LOG(MSG_LOG_DEBUG, 0, "pMsg != pucRecvBuf");
    MSG_FreeBlock(pucMsg, pstCtxt->uiTotalLen + XPAL_MSG_HEADER_LEN);
  }
  MSG_FreeBlock(pucBuf, MSG_FRAG_BUF_LEN);
  return uiRet;
}

uint32_t XPAL_MSG_GetAndDispatchByName(const char *pszName, uint32_t uiMode)
{
  return MSG_GetAndDispatch(pszName, uiMode, 0);
}

uint32_t XPAL_MSG_GetAndDispatch(uint32_t uiMode)
{
  return MSG_GetAndDispatch(msg_NewestName(), uiMode, 0);
}

uint32_t XPAL_MSG_GetAndDispatchGroup(const char *pszGroup, uint32_t uiMode)
{
  return MSG_GetAndDispatch(pszGroup, uiMode, 1);
}
