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

/* One message under reassembly. Within a sender and receiver pair, the sending thread and the MID
   identify the room, so each such combination has one message in progress at a time. */
typedef struct XpalMsgRoom {
  struct XpalMsgRoom *pstNext;
  uint32_t uiThread;
  uint32_t uiMid;
  /* Arrival time of the latest fragment; expiry is measured from it. */
  uint32_t uiTime;
  /* Payload bytes still to come, header not included. */
  uint32_t uiMissing;
  /* Null when no message is in progress, which is how MSG_AddFragment recognises a first fragment. */
  unsigned char *pucBlock;
  uint32_t uiBlockLen;
} XpalMsgRoom;

/* Owns its rooms: an expired pair is freed together with everything in its list. */
typedef struct MsgRoomPair {
  struct MsgRoomPair *pstNext;
  char szSender[XPAL_MSG_NAME_LEN];
  char szReceiver[XPAL_MSG_NAME_LEN];
  uint32_t uiTime;
  XpalMsgRoom *pstRooms;
} MsgRoomPair;

/* Guards the pair list and every room and block reachable from it. A finished block leaves this
   protection when it is handed to the receiver. */
static XpalMutex s_stRoomLock = XPAL_MUTEX_INITIALIZER;
static MsgRoomPair *s_pstPairs;

/* Clears what the fragments so far wrote: the block was never filled. */
static void MSG_FreeRoomBlock(XpalMsgRoom *pstRoom)
{
  msg_FreeBlock(pstRoom->pucBlock, pstRoom->uiBlockLen - pstRoom->uiMissing);
  pstRoom->pucBlock = NULL;
}

static void MSG_FreeRoom(XpalMsgRoom *pstRoom)
{
  MSG_FreeRoomBlock(pstRoom);
  (void)XPAL_MemTypeFreeD(pstRoom, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

static int MSG_Expired(uint32_t uiNow, uint32_t uiTime)
{
  /* The unsigned difference survives a clock wrap: now 5 and time 0xFFFFFFFB give 10. An age of
     exactly MSG_ROOM_EXPIRE_MS has not expired yet. */
  return uiNow - uiTime > MSG_ROOM_EXPIRE_MS;
}

/* Under the room lock: the pair entry, expired entries freed on the way. */
static MsgRoomPair *MSG_FindPair(const XpalMsgHeader *pstHdr, uint32_t uiNow)
{
  /* Walking by the address of the link lets an entry be removed without tracking its predecessor,
     even at the head of the list. */
  MsgRoomPair **ppstLink = &s_pstPairs;
  while (*ppstLink != NULL) {
    MsgRoomPair *pstPair = *ppstLink;
    /* Matched before the expiry test, so an old pair that gets traffic again is refreshed with its
       rooms intact. Entries behind the match are not examined in this call. */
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
      /* The link already names the successor, so advancing here would skip an entry. */
      continue;
    }
    ppstLink = &pstPair->pstNext;
  }
  MsgRoomPair *pstPair = (MsgRoomPair *)XPAL_MemTypeMallocS((uint32_t)sizeof(MsgRoomPair), 0,
                                                            XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  /* pstRooms is not assigned, so a new pair relies on zeroed memory for its empty room list. */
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
    /* As with pairs, a match comes before expiry: a late fragment continues its room instead of
       losing it. */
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
  /* pucBlock must start null from the zeroed allocation, and the caller sets uiTime before the
     room lock is released. */
  if (pstRoom != NULL) {
    pstRoom->uiThread = pstHdr->uiSenderThread;
    pstRoom->uiMid = pstHdr->uiMid;
    pstRoom->pstNext = pstPair->pstRooms;
    pstPair->pstRooms = pstRoom;
  }
  return pstRoom;
}

/* Frees the room record but not pucBlock, so the caller must have taken the block over first. */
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
  /* A different message id from the same thread and MID means the earlier message was abandoned.
     Its partial block is dropped and this fragment starts a new one in the same room. */
  if (pstRoom->pucBlock != NULL &&
      ((const XpalMsgHeader *)pstRoom->pucBlock)->uiMsgId != pstHdr->uiMsgId) {
    MSG_FreeRoomBlock(pstRoom);
  }
  int bNew = (pstRoom->pucBlock == NULL);
  /* The total is fixed by the header stored from the first fragment; later fragments are measured
     against that, not against their own uiTotalLen. */
  uint32_t uiTotal =
      bNew ? pstHdr->uiTotalLen : ((const XpalMsgHeader *)pstRoom->pucBlock)->uiTotalLen;
  uint32_t uiChunk = 0;
  uint32_t uiRet =
      msg_FragPayload(pstHdr, uiText, uiTotal, bNew ? uiTotal : pstRoom->uiMissing, &uiChunk);
  /* The block is allocated only after the fragment has been accepted, so a refused first fragment
     leaves the room empty. */
  if (uiRet == XPAL_MSG_OK && bNew) {
    uiRet = msg_NewMsgBlock(uiTotal, &pstRoom->pucBlock);
  }
  /* On an error the room keeps what it had, and it can still be completed by later fragments or
     removed by expiry. */
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  if (bNew) {
    /* The length covers header and payload. The header copy below starts at byte 8, leaving out
       the queue's type word. */
    pstRoom->uiBlockLen = uiTotal + XPAL_MSG_HEADER_LEN;
    pstRoom->uiMissing = uiTotal;
    (void)memcpy_s(pstRoom->pucBlock + 8, pstRoom->uiBlockLen - 8, pucFrag + 8,
                   MSG_HEADER_TEXT_LEN);
  }
  (void)memcpy_s(pstRoom->pucBlock + XPAL_MSG_HEADER_LEN + pstHdr->uiFragOffset, pstRoom->uiMissing,
                 pucFrag + XPAL_MSG_HEADER_LEN, uiChunk);
  /* For a total of 1000, chunks of 600 and 400 bring this to 400 and then 0, which completes the
     message. */
  pstRoom->uiMissing -= uiChunk;
  if (pstRoom->uiMissing == 0) {
    *ppucMsg = pstRoom->pucBlock;
    /* The block now belongs to the caller, so only the room record is left to free. */
    pstRoom->pucBlock = NULL;
    MSG_UnlinkRoom(pstPair, pstRoom);
  }
  return XPAL_MSG_OK;
}

/* The whole message (in the receive buffer when unfragmented), null while
 * incomplete. */
static uint32_t msg_RebuildMsg(unsigned char *pucFrag, uint32_t uiText, unsigned char **ppucMsg)
{
  /* There are three outcomes: success with a message, success with null when more fragments are
     needed, and an error with null. */
  const XpalMsgHeader *pstHdr = (const XpalMsgHeader *)pucFrag;
  *ppucMsg = NULL;
  if (uiText < MSG_HEADER_TEXT_LEN) {
    /* No header came: what the buffer holds belongs to an earlier fragment. */
    (void)memset_s(pucFrag, XPAL_MSG_HEADER_LEN, 0, XPAL_MSG_HEADER_LEN);
  }
  uint32_t uiChunk = 0;
  /* Nothing remaining and offset 0 describe a whole message in one piece; the last piece of a
     longer one has a nonzero offset. The single piece is used in place, without a copy or the room
     lock. Too short a text also takes this branch and is judged by its zeroed header. */
  if (uiText < MSG_HEADER_TEXT_LEN || (pstHdr->uiRemainBlocks == 0 && pstHdr->uiFragOffset == 0)) {
    uint32_t uiRet =
        msg_FragPayload(pstHdr, uiText, pstHdr->uiTotalLen, pstHdr->uiTotalLen, &uiChunk);
    if (uiRet == XPAL_MSG_OK) {
      *ppucMsg = pucFrag;
    }
    return uiRet;
  }
  (void)XPAL_MutexLock(&s_stRoomLock);
  uint32_t uiRet = MSG_AddFragment(pucFrag, uiText, ppucMsg);
  (void)XPAL_MutexUnLock(&s_stRoomLock);
  return uiRet;
}

/* Frees at most one expired room per call and returns 1 if it did, so repeating until 0 clears
   them all. Emptied pairs stay in the list; MSG_FindPair removes those. */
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
        /* The loop must end here, because its step would read through the link that was just
           changed. */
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
    /* Null when called through msg_DispatchByQue, which has no queue to derive a module from;
       msg_Dispatch turns that into XPAL_MSG_ERR_NULL. */
    return pstDefault;
  }
  char szName[XPAL_MSG_NAME_LEN];
  (void)memcpy_s(szName, sizeof(szName), pstCtxt->szReceiver, XPAL_MSG_NAME_LEN);
  /* The name field has a fixed size and may fill it without a terminator. */
  szName[XPAL_MSG_NAME_LEN - 1] = '\0';
  XpalMsgModuleHead *pstMod = NULL;
  /* A named receiver that is not attached gives null; the default module does not step in for it. */
  return (msg_FindAttached(szName, &pstMod) == XPAL_MSG_OK) ? pstMod : NULL;
}

/* The receiving block's words of the multicast bitmap at that offset; null
 * when the offset names no group's words of this block. */
static const uint32_t *MSG_MemberBits(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock,
                                      uint32_t uiBitmapOff)
{
  /* The block's index in the shared block array, from pointer subtraction; pstBlock has to point
     into that array. */
  uint32_t uiBlock = (uint32_t)(pstBlock - msg_Block(pstHead, 0));
  const uint32_t *puiBits = NULL;
  (void)XPAL_MutexLock(msg_GroupLock(pstHead));
  for (uint32_t g = 0; g < pstHead->uiGroupNum && puiBits == NULL; g++) {
    const uint32_t *puiGroupBits = msg_BlockBits(pstHead, msg_Group(pstHead, g), uiBlock);
    /* The offset from the message is only compared with the computed position of each group's
       words, not turned into a pointer itself. */
    if (MSG_OFF(pstHead, puiGroupBits) == uiBitmapOff) {
      puiBits = puiGroupBits;
    }
  }
  (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
  return puiBits;
}

/* Multicast copy: every member MID of the receiving block in the bitmap. */
static uint32_t MSG_DispatchMembers(XpalMsgModuleHead *pstMod, XpalMsgCtxt *pstCtxt,
                                    uint32_t uiBitmapOff)
{
  XpalMsgShareHead *pstHead = pstMod->pstShareHead;
  const uint32_t *puiBits = MSG_MemberBits(pstHead, pstMod->pstProcData, uiBitmapOff);
  if (puiBits == NULL) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_NO_GROUP, "multicast copy names no member bitmap");
    return XPAL_MSG_ERR_NO_GROUP;
  }
  /* Handlers run in slot order with neither lock held, so they may take these locks themselves.
     Their results are ignored, and a member without a handler is skipped without an error. */
  for (uint32_t i = 0; i < pstHead->uiMidNum; i++) {
    (void)XPAL_MutexLock(msg_GroupLock(pstHead));
    /* Slot 37 is bit 5 of word 1, since 37 / 32 = 1 and 37 % 32 = 5. */
    int bSet = (puiBits[i / 32u] & (1u << (i % 32u))) != 0;
    (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
    (void)XPAL_MutexLock(&pstMod->stLock);
    XpalMsgHandler pfnHandler = bSet ? pstMod->ppfnHandlers[i] : NULL;
    (void)XPAL_MutexUnLock(&pstMod->stLock);
    if (pfnHandler != NULL) {
      (void)pfnHandler(pstCtxt);
    }
  }
  return XPAL_MSG_OK;
}

/* Dispatch with the module whose queue the message came from, used when the
 * context names no receiver. */
static uint32_t msg_Dispatch(XpalMsgCtxt *pstCtxt, XpalMsgModuleHead *pstDefault)
{
  XpalMsgModuleHead *pstMod = MSG_ReceiverModule(pstCtxt, pstDefault);
  if (pstMod == NULL || pstMod->ppfnHandlers == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  /* Trace copies are settled first, so they reach neither the multicast nor the MID handlers, and
     a missing trace handler is an error rather than a fallback. */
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
  /* The word just before the context, byte 20 of the message, holds the bitmap offset; 0 marks an
     ordinary message. Any context passed in must therefore have these four bytes in front of it. */
  uint32_t uiBitmapOff = *(const uint32_t *)((const unsigned char *)pstCtxt - 4);
  if (uiBitmapOff != 0) {
    return MSG_DispatchMembers(pstMod, pstCtxt, uiBitmapOff);
  }
  (void)XPAL_MutexLock(&pstMod->stLock);
  int32_t iSlot = msg_MidSlot(pstMod->pstShareHead, pstMod->pstProcData, pstCtxt->uiMid);
  /* A MID without a slot goes to the handler in entry 0. */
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

/* Turns the received message itself into the reply, so it must run after the handler has finished
   with the text, and the buffer needs four bytes of room after the header. When no reply is due or
   the sender is not found, uiCallRet is returned unchanged. */
static uint32_t MSG_Ack(XpalMsgShareHead *pstHead, unsigned char *pucMsg, uint32_t uiResult,
                        uint32_t uiCallRet)
{
  XpalMsgCtxt *pstCtxt = (XpalMsgCtxt *)(pucMsg + 24);
  /* True unless the synchronous flag is set and the cloned flag is clear, so a clone of a
     synchronous message is not acknowledged. */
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
  /* Thread 10 gives 10 * 4 + 7 = 47. The smallest value is 7, above the types 0 to 5 that
     MSG_ReceiveMessage takes, so a dispatching receiver on the same queue leaves the reply alone. */
  pstHdr->ullType = pstHdr->uiSenderThread * 4u + 7u;
  /* Once the reply is sent the caller sees success even if the handler lookup failed, because that
     result travels in the reply. */
  return (XPAL_MsgSnd(iQueueId, pstHdr, MSG_ACK_TEXT_LEN, XPAL_IPC_NOWAIT) == 0) ? XPAL_MSG_OK
                                                                                 : 0xFFFFFFFFu;
}

static void MSG_CountRecv(XpalMsgModuleHead *pstMod, const XpalMsgCtxt *pstCtxt, uint32_t uiRet)
{
  int bSync = (pstCtxt->uiFlags & XPAL_MSG_FLAG_SYNC) != 0;
  /* A synchronous message with a nonzero result, for example, counts as MSG_STAT_SYN_FAIL;
     reassembly errors arrive here as results too. */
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
  /* Records which thread now dispatches for the module, before it starts to wait for a message. */
  __atomic_store_n(&(*ppstMod)->ullDispatchThread, ullSelf, __ATOMIC_RELEASE);
  return bGroup ? msg_updateThreadId(pszName) : XPAL_MSG_OK;
}

/* Receives until one message is complete; the rebuilt block, or null with
 * the fragment left in the buffer when reassembly failed. */
static uint32_t MSG_ReceiveMessage(int32_t iQueueId, uint32_t uiMode, unsigned char *pucBuf,
                                   unsigned char **ppucMsg, uint32_t *puiRebuild)
{
  for (;;) {
    /* Type -5 takes the lowest type from 0 to 5, oldest first. Mode 1 returns at once when nothing
       is there; any other mode passes timeout 0 without the flag and waits without limit. */
    int32_t iLen = XPAL_MsgRcv(iQueueId, pucBuf, MSG_FRAG_TEXT_LEN, -5, 0,
                               (uiMode == 1) ? XPAL_IPC_NOWAIT : 0);
    if (iLen < 0) {
      int iErr = XPAL_GetLastErr();
      /* An interrupted wait is not a failure, so the receive simply starts again. */
      if (iErr == EINTR) {
        continue;
      }
      return (iErr == ENOMSG) ? XPAL_MSG_ERR_NO_MSG : XPAL_MSG_ERR_QUE_RECV;
    }
    *puiRebuild = msg_RebuildMsg(pucBuf, (uint32_t)iLen, ppucMsg);
    /* A reassembly error also returns XPAL_MSG_OK and is passed on through puiRebuild, so that the
       caller can still count and acknowledge the message. */
    if (*puiRebuild != XPAL_MSG_OK || *ppucMsg != NULL) {
      return XPAL_MSG_OK;
    }
  }
}

/* Runs one full cycle: resolve the module, receive, dispatch, count, acknowledge, free. The order
   matters, since counting reads the context and the acknowledgement overwrites part of the
   message. */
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
  /* The lock covers only the read of the queue id and is released before a receive that may block
     indefinitely. */
  msg_BlocksLock();
  int32_t iQueueId = pstMod->pstProcData->iQueueId;
  msg_BlocksUnLock();
  unsigned char *pucMsg = NULL;
  uint32_t uiRebuild = XPAL_MSG_OK;
  uiRet = MSG_ReceiveMessage(iQueueId, uiMode, pucBuf, &pucMsg, &uiRebuild);
  if (uiRet != XPAL_MSG_OK) {
    msg_FreeBlock(pucBuf, MSG_FRAG_BUF_LEN);
    return uiRet;
  }
  /* After a failed reassembly pucMsg is null, and the fragment left in the receive buffer supplies
     the header for counting and the reply. */
  unsigned char *pucUse = (pucMsg != NULL) ? pucMsg : pucBuf;
  XpalMsgCtxt *pstCtxt = (XpalMsgCtxt *)(pucUse + 24);
  /* A message that could not be rebuilt is not dispatched; its error becomes the result. */
  uint32_t uiResult = (uiRebuild == XPAL_MSG_OK) ? msg_Dispatch(pstCtxt, pstMod) : uiRebuild;
  MSG_CountRecv(pstMod, pstCtxt, uiResult);
  uiRet = MSG_Ack(pstMod->pstShareHead, pucUse, uiResult, uiResult);
  /* An unfragmented message lies in pucBuf itself and is freed once, below; only a rebuilt block
     needs its own release. */
  if (pucMsg != NULL && pucMsg != pucBuf) {
    MSG_LOG(MSG_LOG_DEBUG, 0, "pMsg != pucRecvBuf");
    msg_FreeBlock(pucMsg, pstCtxt->uiTotalLen + XPAL_MSG_HEADER_LEN);
  }
  msg_FreeBlock(pucBuf, MSG_FRAG_BUF_LEN);
  return uiRet;
}

uint32_t XPAL_MSG_GetAndDispatchByName(const char *pszName, uint32_t uiMode)
{
  return MSG_GetAndDispatch(pszName, uiMode, 0);
}

uint32_t XPAL_MSG_GetAndDispatch(uint32_t uiMode)
{
  /* A null name, if no module name is available, ends as XPAL_MSG_ERR_NULL. */
  return MSG_GetAndDispatch(msg_NewestName(), uiMode, 0);
}

/* Unlike the two calls above, this also runs msg_updateThreadId for the name before receiving, and
   an error from it ends the call. */
uint32_t XPAL_MSG_GetAndDispatchGroup(const char *pszGroup, uint32_t uiMode)
{
  return MSG_GetAndDispatch(pszGroup, uiMode, 1);
}
