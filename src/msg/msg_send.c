/* MSG_send: header, fragments and queueing to a module, its listen group, a
 * multicast group or every module, with copies for tracers. */
#include <stddef.h>
#include <string.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_mem.h"
#include "xpal_thread.h"

/* Capacity of the destination array inside MsgRoute, which MSG_send keeps on its stack. Only a
   broadcast can fill more than one entry. */
#define MSG_DEST_MAX 64u

/* One resolved receiver. Name and queue id are copied out under the blocks lock, so sending needs
   neither the lock nor a pointer to the block. */
typedef struct {
  char szName[XPAL_MSG_NAME_LEN];
  int32_t iQueueId;
  /* Set when iQueueId is the queue of a listen group. In a broadcast, a failed send to such a
     queue ends the fragment with an error, while a failure on a block's own queue is only
     remembered. */
  int bViaGroup;
} MsgDest;

/* Result of MSG_Route: who gets tracer copies and where the message goes. It is filled once and
   then read for each fragment, so all fragments follow the same route. */
typedef struct {
  /* At most MSG_TRACERS_MAX matching traces plus the queue of the "cli" block are added, which
     fits without a bounds check in MSG_AddTracer. */
  int32_t aiTracers[MSG_TRACERS_MAX + 2];
  uint32_t uiTracerNum;
  int bModule; /* one module, else a multicast group or broadcast */
  int bBroadcast;
  /* Meaningful only when both bModule and bBroadcast are 0 and MSG_Route returned XPAL_MSG_OK. */
  uint32_t uiGroupIndex;
  MsgDest astDest[MSG_DEST_MAX];
  uint32_t uiDestNum;
} MsgRoute;

/* Shared by the threads of the process. Relaxed order is enough, because only the uniqueness of
   the increment matters and no other data is published with it. */
static uint32_t s_uiNextThreadIndex;
static __thread uint32_t t_uiThreadIndex;

/* Replies are keyed by this index: unique per thread of the process (ids
 * taken modulo 0xFFFF could collide and steal each other's replies). */
uint32_t msg_ThreadIndex(void)
{
  /* Zero marks a thread that has not drawn an index yet; later calls return the stored one. */
  if (t_uiThreadIndex == 0) {
    uint32_t uiNext = __atomic_add_fetch(&s_uiNextThreadIndex, 1, __ATOMIC_RELAXED);
    /* Maps the counter to 1..0xFFFE: 1 gives 1, 0xFFFE gives 0xFFFE and 0xFFFF gives 1 again. Zero
       cannot come out, which keeps it free as the "not drawn" mark. */
    t_uiThreadIndex = (uiNext - 1u) % 0xFFFEu + 1u;
  }
  return t_uiThreadIndex;
}

/* The increment and the read happen under stLock, so concurrent senders draw different ids.
   Without a share head the result is 0. */
uint32_t msg_getMsgID(XpalMsgShareHead *pstHead)
{
  if (pstHead == NULL) {
    return 0;
  }
  (void)XPAL_MutexLock(&pstHead->stLock);
  uint32_t uiId = ++pstHead->uiMsgId;
  (void)XPAL_MutexUnLock(&pstHead->stLock);
  return uiId;
}

/* Returns the index of the group's listen entry or -1. The caller holds the listen lock, as
   msg_DestQueue does, and must use the index before releasing it. */
int32_t msg_FindListen(XpalMsgShareHead *pstHead, const char *pszGroup)
{
  for (uint32_t i = 0; i < pstHead->uiListenNum; i++) {
    /* An empty group name matches nothing, so it cannot hit an entry whose own name is empty. */
    if (pszGroup[0] != '\0' && msg_NameIs(msg_Listen(pstHead, i)->szName, pszGroup)) {
      return (int32_t)i;
    }
  }
  return -1;
}

/* Queue id for messages to a block: its own, or its listen group's (-1 when
 * the group is missing); under the blocks lock. */
static int32_t msg_DestQueue(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock,
                             int *pbViaGroup)
{
  *pbViaGroup = (pstBlock->szGroup[0] != '\0');
  /* A block without a group uses its own queue, which may itself be -1. MSG_Queue turns that into
     a failed send. */
  if (!*pbViaGroup) {
    return pstBlock->iQueueId;
  }
  (void)XPAL_MutexLock(msg_ListenLock(pstHead));
  /* The listen lock is taken inside the blocks lock here; other code that needs both has to keep
     this order to avoid a deadlock. */
  int32_t iIndex = msg_FindListen(pstHead, pstBlock->szGroup);
  int32_t iQueueId = (iIndex >= 0) ? msg_Listen(pstHead, (uint32_t)iIndex)->iQueueId : -1;
  (void)XPAL_MutexUnLock(msg_ListenLock(pstHead));
  return iQueueId;
}

/* Adds one to a counter of the MID's statistics record, if it has one. It takes the blocks lock
   itself, so MSG_send calls it only after routing and sending have released that lock. */
void msg_CountStat(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock, uint32_t uiMid,
                   uint32_t uiCounter)
{
  /* The flag lets a block without statistics skip the lock. It is only a hint: the record's offset
     is looked up again under the lock, as the record may have been released meanwhile. */
  if ((__atomic_load_n(&pstBlock->uiFlags, __ATOMIC_ACQUIRE) & MSG_BLOCK_STAT) == 0) {
    return;
  }
  msg_BlocksLock();
  int32_t iSlot = msg_MidSlot(pstHead, pstBlock, uiMid);
  /* Offset 0 means no record; it covers both an unknown MID and a MID that is not being counted. */
  uint32_t uiOff = (iSlot >= 0) ? msg_StatOffs(pstHead, pstBlock)[iSlot] : 0;
  if (uiOff != 0) {
    ((XpalMsgStat *)MSG_AT(pstHead, uiOff))->auiCount[uiCounter]++;
  }
  msg_BlocksUnLock();
}

/* All filters must agree; an empty name or a MID of -1 accepts anything. With sender "a", sender
   MID -1, an empty receiver and receiver MID 5, every message from "a" to MID 5 matches. A record
   with target offset 0 is free and never matches. */
static int MSG_TraceMatches(const XpalMsgTrace *pstTrace, const char *pszSender, uint32_t uiSMid,
                            const char *pszReceiver, uint32_t uiRMid)
{
  return pstTrace->uiTargetOff != 0 &&
         (pstTrace->szSender[0] == '\0' || msg_NameIs(pstTrace->szSender, pszSender)) &&
         (pstTrace->iSenderMid == -1 || (uint32_t)pstTrace->iSenderMid == uiSMid) &&
         (pstTrace->szReceiver[0] == '\0' || msg_NameIs(pstTrace->szReceiver, pszReceiver)) &&
         (pstTrace->iReceiverMid == -1 || (uint32_t)pstTrace->iReceiverMid == uiRMid);
}

/* Adds a queue once, so a module with several matching traces still gets a single copy. */
static void MSG_AddTracer(MsgRoute *pstRoute, int32_t iQueueId)
{
  for (uint32_t i = 0; i < pstRoute->uiTracerNum; i++) {
    if (pstRoute->aiTracers[i] == iQueueId) {
      return;
    }
  }
  pstRoute->aiTracers[pstRoute->uiTracerNum++] = iQueueId;
}

/* Under the blocks lock: the queues of the modules tracing this message. */
static void msg_getTracerByQue(XpalMsgShareHead *pstHead, XpalMsgProcData *pstBlock,
                               const char *pszSender, uint32_t uiSMid, const char *pszReceiver,
                               uint32_t uiRMid, MsgRoute *pstRoute)
{
  /* The flag is dropped first and raised again below if a slot is still in use. Resetting a trace
     leaves the flag set, so the next send after the last reset is what clears it and spares later
     sends this scan. */
  __atomic_fetch_and(&pstBlock->uiFlags, ~MSG_BLOCK_TRACED, __ATOMIC_ACQ_REL);
  const uint32_t *puiSlots = msg_TraceSlots(pstHead, pstBlock);
  /* The limit keeps the number of queues added within aiTracers. */
  uint32_t uiSlots =
      (pstHead->uiTraceNum < MSG_TRACERS_MAX) ? pstHead->uiTraceNum : MSG_TRACERS_MAX;
  int bAny = 0;
  for (uint32_t i = 0; i < uiSlots; i++) {
    if (puiSlots[i] == 0) {
      continue;
    }
    /* A used slot counts even if its filters reject this message, since a later message of the
       block may match. */
    bAny = 1;
    const XpalMsgTrace *pstTrace = (const XpalMsgTrace *)MSG_AT(pstHead, puiSlots[i]);
    if (MSG_TraceMatches(pstTrace, pszSender, uiSMid, pszReceiver, uiRMid)) {
      const XpalMsgProcData *pstTarget =
          (const XpalMsgProcData *)MSG_AT(pstHead, pstTrace->uiTargetOff);
      /* A tracer that has no queue at the moment is passed over; its trace stays set. */
      if (pstTarget->iQueueId != -1) {
        MSG_AddTracer(pstRoute, pstTarget->iQueueId);
      }
    }
  }
  if (bAny) {
    __atomic_fetch_or(&pstBlock->uiFlags, MSG_BLOCK_TRACED, __ATOMIC_ACQ_REL);
  }
  /* The "cli" module gets a copy too, but only when some trace matched. If it is itself the
     tracer, MSG_AddTracer drops the duplicate. */
  if (pstRoute->uiTracerNum > 0) {
    const XpalMsgProcData *pstCli = msg_FindBlock(pstHead, "cli");
    if (pstCli != NULL && pstCli->iQueueId != -1) {
      MSG_AddTracer(pstRoute, pstCli->iQueueId);
    }
  }
}

/* Runs under the blocks lock. A block whose listen group is missing is still added, with queue id
   -1, so the failure shows up when the message is sent. */
static void MSG_AddDest(MsgRoute *pstRoute, XpalMsgShareHead *pstHead,
                        const XpalMsgProcData *pstBlock)
{
  if (pstRoute->uiDestNum >= MSG_DEST_MAX) {
    return;
  }
  MsgDest *pstDest = &pstRoute->astDest[pstRoute->uiDestNum++];
  (void)memcpy_s(pstDest->szName, sizeof(pstDest->szName), pstBlock->szName, XPAL_MSG_NAME_LEN);
  pstDest->iQueueId = msg_DestQueue(pstHead, pstBlock, &pstDest->bViaGroup);
}

/* Takes the group lock while MSG_Route holds the blocks lock, the same order as in MSG_MCSend. */
static int32_t MSG_FindGroupIndex(XpalMsgShareHead *pstHead, const char *pszName)
{
  int32_t iIndex = -1;
  (void)XPAL_MutexLock(msg_GroupLock(pstHead));
  for (uint32_t i = 0; i < pstHead->uiGroupNum && iIndex < 0; i++) {
    if (msg_NameIs(msg_Group(pstHead, i)->szName, pszName)) {
      iIndex = (int32_t)i;
    }
  }
  (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
  return iIndex;
}

/* Resolves tracers and destinations once for all fragments. */
static uint32_t MSG_Route(XpalMsgShareHead *pstHead, XpalMsgProcData *pstSenderBlock,
                          const char *pszSender, uint32_t uiSMid, const char *pszReceiver,
                          uint32_t uiRMid, uint32_t uiFlags, MsgRoute *pstRoute)
{
  (void)memset_s(pstRoute, sizeof(*pstRoute), 0, sizeof(*pstRoute));
  /* A synchronous message is never broadcast; with that flag the broadcast name is looked up like
     a module name. */
  int bBroadcast =
      (uiFlags & XPAL_MSG_FLAG_SYNC) == 0 && msg_NameIs(pszReceiver, XPAL_MSG_BROADCAST_NAME);
  msg_BlocksLock();
  /* A sender without a block has no trace slots, so its messages are not traced. */
  if (pstSenderBlock != NULL &&
      (__atomic_load_n(&pstSenderBlock->uiFlags, __ATOMIC_ACQUIRE) & MSG_BLOCK_TRACED) != 0) {
    msg_getTracerByQue(pstHead, pstSenderBlock, pszSender, uiSMid, pszReceiver, uiRMid, pstRoute);
  }
  uint32_t uiRet = XPAL_MSG_OK;
  if (bBroadcast) {
    pstRoute->bBroadcast = 1;
    for (uint32_t i = 0; i < pstHead->uiBlockNum; i++) {
      const XpalMsgProcData *pstBlock = msg_Block(pstHead, i);
      /* Free blocks and blocks without a queue of their own are left out, so they do not count as
         failed destinations. */
      if (pstBlock->szName[0] != '\0' && pstBlock->iQueueId != -1) {
        MSG_AddDest(pstRoute, pstHead, pstBlock);
      }
    }
  } else {
    /* A module is looked up before a multicast group, so it wins when both have the same name. */
    const XpalMsgProcData *pstBlock = msg_FindBlock(pstHead, pszReceiver);
    if (pstBlock != NULL) {
      pstRoute->bModule = 1;
      MSG_AddDest(pstRoute, pstHead, pstBlock);
      /* With this flag the message goes to the block's own queue, even if the block belongs to a
         listen group. This replaces the queue that MSG_AddDest has just resolved. */
      if ((uiFlags & XPAL_MSG_FLAG_KEEP_ID) != 0) {
        pstRoute->astDest[0].iQueueId = pstBlock->iQueueId;
        pstRoute->astDest[0].bViaGroup = 0;
      }
    } else {
      /* A synchronous message may only go to a module, so the group table is not searched for it
         and an unknown name ends in XPAL_MSG_ERR_NO_DEST. */
      int32_t iGroup =
          ((uiFlags & XPAL_MSG_FLAG_SYNC) == 0) ? MSG_FindGroupIndex(pstHead, pszReceiver) : -1;
      if (iGroup < 0) {
        uiRet = XPAL_MSG_ERR_NO_DEST;
      }
      pstRoute->uiGroupIndex = (uint32_t)iGroup;
    }
  }
  msg_BlocksUnLock();
  return uiRet;
}

/* Treats a missing queue like a failed send. The no-wait flag matters because MSG_MCSend calls
   this while holding two locks. */
static int32_t MSG_Queue(int32_t iQueueId, const void *pFrag, uint32_t uiText)
{
  return (iQueueId == -1) ? -1 : XPAL_MsgSnd(iQueueId, pFrag, uiText, XPAL_IPC_NOWAIT);
}

/* One copy per block with a member MID: the copy names the block and points
 * at its words of the bitmap. */
static uint32_t MSG_MCSend(XpalMsgShareHead *pstHead, uint32_t uiGroup, const char *pszSender,
                           uint32_t uiSenderMid, XpalMsgHeader *pstHdr, uint32_t uiText)
{
  /* Both locks stay held over the whole loop, so membership and blocks cannot change between the
     check and the send. */
  uint32_t uiRet = XPAL_MSG_OK;
  msg_BlocksLock();
  (void)XPAL_MutexLock(msg_GroupLock(pstHead));
  const XpalMsgGroup *pstGroup = msg_Group(pstHead, uiGroup);
  for (uint32_t b = 0; b < pstHead->uiBlockNum; b++) {
    const XpalMsgProcData *pstBlock = msg_Block(pstHead, b);
    const uint32_t *puiBits = msg_BlockBits(pstHead, pstGroup, b);
    const uint32_t *puiMids = msg_MidSlots(pstHead, pstBlock);
    int bSelf = msg_NameIs(pstBlock->szName, pszSender);
    int bMember = 0;
    /* Slot s is bit s % 32 of word s / 32: slot 37 is bit 5 of word 1. The search stops at the
       first member, so a block with several member MIDs still gets one copy. */
    for (uint32_t s = 0; s < pstHead->uiMidNum && !bMember; s++) {
      /* A module's multicast does not come back to the MID that sent it. */
      bMember =
          (puiBits[s / 32u] & (1u << (s % 32u))) != 0 && !(bSelf && puiMids[s] == uiSenderMid);
    }
    if (!bMember || pstBlock->szName[0] == '\0') {
      continue;
    }
    /* An offset from the share head is stored rather than a pointer, because the address of the
       shared memory can differ between processes. */
    pstHdr->uiBitmapOffset = MSG_OFF(pstHead, puiBits);
    (void)memcpy_s(pstHdr->szReceiver, XPAL_MSG_NAME_LEN, pstBlock->szName, XPAL_MSG_NAME_LEN);
    int bViaGroup = 0;
    int32_t iQueueId = msg_DestQueue(pstHead, pstBlock, &bViaGroup);
    /* A failed copy does not stop the others. The last failure decides the code, and
       MSG_SendFragment only tests whether there was one. */
    if (MSG_Queue(iQueueId, pstHdr, uiText) != 0) {
      uiRet = bViaGroup ? XPAL_MSG_ERR_QUE_SEND : XPAL_MSG_ERR_MC_COPY;
    }
  }
  (void)XPAL_MutexUnLock(msg_GroupLock(pstHead));
  msg_BlocksUnLock();
  /* The header is used again for the next fragment, whose tracer copies are sent first and must
     not carry this block's offset. */
  pstHdr->uiBitmapOffset = 0;
  return uiRet;
}

/* Sends one fragment to the route's destinations. */
static uint32_t MSG_SendFragment(XpalMsgShareHead *pstHead, const MsgRoute *pstRoute,
                                 const char *pszSender, uint32_t uiSenderMid, XpalMsgHeader *pstHdr,
                                 uint32_t uiText, uint32_t *puiRemember)
{
  /* Tracers are served first, and their failures are ignored so that tracing cannot make a send
     fail. The trace flag is set only around each copy, so the real destinations do not see it. */
  for (uint32_t i = 0; i < pstRoute->uiTracerNum; i++) {
    pstHdr->uiFlags |= XPAL_MSG_FLAG_TRACE;
    (void)XPAL_MsgSnd(pstRoute->aiTracers[i], pstHdr, uiText, XPAL_IPC_NOWAIT);
    pstHdr->uiFlags &= ~XPAL_MSG_FLAG_TRACE;
  }
  /* A failure here is returned and ends the loop in MSG_send, so no further fragments follow. */
  if (pstRoute->bModule) {
    return (MSG_Queue(pstRoute->astDest[0].iQueueId, pstHdr, uiText) == 0) ? XPAL_MSG_OK
                                                                           : XPAL_MSG_ERR_QUE_SEND;
  }
  if (!pstRoute->bBroadcast) {
    uint32_t uiRet =
        MSG_MCSend(pstHead, pstRoute->uiGroupIndex, pszSender, uiSenderMid, pstHdr, uiText);
    /* Some members may have got their copy, so the failure is only remembered and the remaining
       fragments are still sent. */
    if (uiRet != XPAL_MSG_OK) {
      *puiRemember = XPAL_MSG_ERR_COPY;
    }
    return XPAL_MSG_OK;
  }
  for (uint32_t i = 0; i < pstRoute->uiDestNum; i++) {
    const MsgDest *pstDest = &pstRoute->astDest[i];
    (void)memcpy_s(pstHdr->szReceiver, XPAL_MSG_NAME_LEN, pstDest->szName, XPAL_MSG_NAME_LEN);
    /* A failure on a group queue stops this fragment and the whole message; one on a module's own
       queue is remembered and the other modules are still served. */
    if (MSG_Queue(pstDest->iQueueId, pstHdr, uiText) != 0) {
      if (pstDest->bViaGroup) {
        return XPAL_MSG_ERR_QUE_SEND;
      }
      *puiRemember = XPAL_MSG_ERR_COPY;
    }
  }
  return XPAL_MSG_OK;
}

/* Pointers are checked first, since the name checks read through them. Empty messages are refused,
   and XPAL_MSG_MAX_MID itself is still a valid MID. */
static uint32_t MSG_CheckSendArgs(const void *pData, uint32_t uiLen, const char *pszSender,
                                  uint32_t uiSenderMid, const char *pszReceiver,
                                  uint32_t uiReceiverMid)
{
  if (pData == NULL || pszSender == NULL || pszReceiver == NULL) {
    return XPAL_MSG_ERR_NULL;
  }
  if (!msg_NameValid(pszSender) || !msg_NameValid(pszReceiver) || uiLen == 0 ||
      uiSenderMid > XPAL_MSG_MAX_MID || uiReceiverMid > XPAL_MSG_MAX_MID) {
    return XPAL_MSG_ERR_PARAM;
  }
  return XPAL_MSG_OK;
}

/* Counts one message, however many fragments it had, under the sender's MID. The kind comes from
   the route; synchronous is tested last because such messages only ever go to a module. */
static void MSG_CountSend(XpalMsgShareHead *pstHead, const XpalMsgProcData *pstBlock,
                          const MsgRoute *pstRoute, uint32_t uiMid, uint32_t uiFlags,
                          uint32_t uiRet)
{
  if (pstBlock == NULL) {
    return;
  }
  uint32_t uiCounter;
  if (pstRoute->bBroadcast) {
    uiCounter = (uiRet == 0) ? MSG_STAT_BC_SENT : MSG_STAT_BC_FAIL;
  } else if (!pstRoute->bModule) {
    uiCounter = (uiRet == 0) ? MSG_STAT_MC_SENT : MSG_STAT_MC_FAIL;
  } else if ((uiFlags & XPAL_MSG_FLAG_SYNC) != 0) {
    uiCounter = (uiRet == 0) ? MSG_STAT_SYN_SENT : MSG_STAT_SYN_SEND_FAIL;
  } else {
    uiCounter = (uiRet == 0) ? MSG_STAT_ASYN_SENT : MSG_STAT_ASYN_SEND_FAIL;
  }
  msg_CountStat(pstHead, pstBlock, uiMid, uiCounter);
}

/* Builds the header once in a buffer for one fragment and refills that buffer for each piece.
   puiMsgId is optional: it supplies the id with XPAL_MSG_FLAG_KEEP_ID and otherwise receives the
   new one. Errors before the send loop return without being counted. */
uint32_t MSG_send(const void *pData, uint32_t uiLen, const char *pszSender, uint32_t uiSenderMid,
                  const char *pszReceiver, uint32_t uiReceiverMid, uint32_t uiType,
                  uint32_t uiFlags, uint32_t *puiMsgId)
{
  uint32_t uiRet =
      MSG_CheckSendArgs(pData, uiLen, pszSender, uiSenderMid, pszReceiver, uiReceiverMid);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  XpalMsgModuleHead *pstMod = NULL;
  if (msg_FindSender(pszSender, &pstMod) != XPAL_MSG_OK) {
    return XPAL_MSG_ERR_NO_MODULE;
  }
  XpalMsgShareHead *pstHead = pstMod->pstShareHead;
  XpalMsgProcData *pstSenderBlock = pstMod->pstProcData;
  MsgRoute stRoute;
  uiRet = MSG_Route(pstHead, pstSenderBlock, pszSender, uiSenderMid, pszReceiver, uiReceiverMid,
                    uiFlags, &stRoute);
  if (uiRet != XPAL_MSG_OK) {
    return uiRet;
  }
  /* A message shorter than one payload gets a buffer of just its size; longer ones use the full
     fragment buffer over and over. */
  uint32_t uiBufLen =
      (uiLen < XPAL_MSG_FRAG_PAYLOAD) ? uiLen + XPAL_MSG_HEADER_LEN : MSG_FRAG_BUF_LEN;
  unsigned char *pucBuf =
      (unsigned char *)XPAL_MemTypeMallocS(uiBufLen, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pucBuf == NULL) {
    return XPAL_MSG_ERR_NOMEM;
  }
  XpalMsgHeader *pstHdr = (XpalMsgHeader *)pucBuf;
  pstHdr->ullType = uiType;
  /* Without an id to keep, a new one is drawn even if the flag is set. */
  if ((uiFlags & XPAL_MSG_FLAG_KEEP_ID) != 0 && puiMsgId != NULL) {
    pstHdr->uiMsgId = *puiMsgId;
  } else {
    pstHdr->uiMsgId = msg_getMsgID(pstHead);
    if (puiMsgId != NULL) {
      *puiMsgId = pstHdr->uiMsgId;
    }
  }
  pstHdr->uiFlags = uiFlags;
  msg_CopyName(pstHdr->szSender, pszSender);
  pstHdr->uiSenderThread = msg_ThreadIndex();
  msg_CopyName(pstHdr->szReceiver, pszReceiver);
  pstHdr->uiMid = uiReceiverMid;
  pstHdr->uiTotalLen = uiLen;
  uint32_t uiRemember = XPAL_MSG_OK;
  int bCopyFailed = 0;
  /* Counts the bytes not yet sent. With a payload of P and a length of 2P+10 it takes the values
     2P+10, P+10 and 10, giving offsets 0, P and 2P. */
  uint32_t uiPos = uiLen;
  for (;;) {
    uint32_t uiChunk = (uiPos < XPAL_MSG_FRAG_PAYLOAD) ? uiPos : XPAL_MSG_FRAG_PAYLOAD;
    pstHdr->uiFragOffset = uiLen - uiPos;
    /* Whole 4096-byte units still to go, this fragment included: 10000 bytes left gives 2, 4095
       gives 0. */
    pstHdr->uiRemainBlocks = uiPos >> 12;
    if (memcpy_s(pucBuf + XPAL_MSG_HEADER_LEN, uiBufLen - XPAL_MSG_HEADER_LEN,
                 (const unsigned char *)pData + pstHdr->uiFragOffset, uiChunk) != 0) {
      bCopyFailed = 1;
    }
    /* The size leaves out the 8 bytes of the type field, as System V message queues count only
       what follows the type. */
    uiRet = MSG_SendFragment(pstHead, &stRoute, pszSender, uiSenderMid, pstHdr,
                             XPAL_MSG_HEADER_LEN - 8u + uiChunk, &uiRemember);
    /* Stopping at exactly one payload left avoids an empty last fragment when the length is a
       multiple of the payload. */
    if (uiRet != XPAL_MSG_OK || uiPos <= XPAL_MSG_FRAG_PAYLOAD) {
      break;
    }
    uiPos -= XPAL_MSG_FRAG_PAYLOAD;
  }
  /* An error that stopped the loop takes precedence; only otherwise is a remembered copy failure
     reported. */
  if (uiRet == XPAL_MSG_OK) {
    uiRet = uiRemember;
  }
  MSG_CountSend(pstHead, pstSenderBlock, &stRoute, uiSenderMid, uiFlags, uiRet);
  (void)memset_s(pucBuf, uiBufLen, 0, uiBufLen);
  (void)XPAL_MemTypeFreeD(pucBuf, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return bCopyFailed ? XPAL_MSG_ERR_NOMEM : uiRet;
}
