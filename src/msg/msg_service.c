/* Service commands of the daemon: statistics, traces, application and
 * queue lists, pre-registered applications. */
#include <stdio.h>
#include <stddef.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_mem.h"

/* Smallest trace command: the last field MSG_SetTrace reads starts at byte 60 and is 4 bytes long. */
#define MSG_TRACE_CMD_LEN 64u
/* Size of MsgReply, 4 + 12 + 4 + 4 bytes; list entries start right behind it. */
#define MSG_REPLY_LEN 24u
/* A 12-byte owner name and 52 bytes of the statistics record. */
#define MSG_STAT_ENTRY_LEN 64u
/* A 4-byte index, the 12-byte tracer name and 32 bytes of filters. */
#define MSG_TRACE_ENTRY_LEN 48u
/* A 12-byte name and four 32-bit words. */
#define MSG_QUEUE_ENTRY_LEN 28u

/* Serves both as a complete status reply and as the head of a list reply, where uiStatus is the
   running entry count. */
typedef struct {
  uint32_t uiCode;
  uint32_t auiZero[3];
  uint32_t uiStatus; /* 0, 0xFFFFFFFF, or an entry count / trace index */
  uint32_t uiError;
} MsgReply;

/* Folds every send error into XPAL_MSG_ERR_QUE_SEND after logging the caller's text. The data
   stays with the caller, which has to free it if it was allocated. */
static uint32_t msg_Reply(XpalMsgCtxt *pstCtxt, const void *pData, uint32_t uiLen,
                          const char *pszFail)
{
  uint32_t uiRet = XPAL_MSG_SendResp(pstCtxt, pData, uiLen, 2);
  if (uiRet != XPAL_MSG_OK) {
    MSG_LOG(MSG_LOG_ERROR, XPAL_MSG_ERR_QUE_SEND, pszFail);
    return XPAL_MSG_ERR_QUE_SEND;
  }
  return XPAL_MSG_OK;
}

/* Derives the status from the error: error 0 gives status 0, and any other error gives status
   0xFFFFFFFF with the code in uiError. */
static uint32_t msg_ReplyStatus(XpalMsgCtxt *pstCtxt, uint32_t uiCode, uint32_t uiError,
                                const char *pszFail)
{
  MsgReply stReply = {uiCode, {0, 0, 0}, (uiError != 0) ? 0xFFFFFFFFu : 0u, uiError};
  return msg_Reply(pstCtxt, &stReply, sizeof(stReply), pszFail);
}

/* Logs, replies and hands the same error back; a reply that cannot be sent does not change the
   result. The handlers call it outside their locks, so no lock is held while the message goes out. */
static uint32_t MSG_Fail(XpalMsgCtxt *pstCtxt, uint32_t uiCode, uint32_t uiError,
                         const char *pszText)
{
  MSG_LOG(MSG_LOG_ERROR, uiError, pszText);
  (void)msg_ReplyStatus(pstCtxt, uiCode, uiError, "fail to send failure reply");
  return uiError;
}

/* A block and the slot of a MID in it, under the blocks lock. */
static uint32_t MSG_FindMid(XpalMsgShareHead *pstHead, const XpalMsgCmd *pstCmd,
                            XpalMsgProcData **ppstBlock, int32_t *piSlot)
{
  *ppstBlock = msg_FindBlock(pstHead, pstCmd->szName);
  /* The slot is left untouched in this case, so it must not be used unless XPAL_MSG_OK is
     returned. */
  if (*ppstBlock == NULL) {
    return XPAL_MSG_ERR_NO_BLOCK;
  }
  *piSlot = msg_MidSlot(pstHead, *ppstBlock, pstCmd->uiParam2);
  return (*piSlot < 0) ? XPAL_MSG_ERR_NO_MID : XPAL_MSG_OK;
}

/* Text for a failed MSG_FindMid. Callers also ask for it after success, where the text is either
   replaced by a later error or not used. */
static const char *MSG_MidError(uint32_t uiRet)
{
  return (uiRet == XPAL_MSG_ERR_NO_BLOCK) ? "cann't find target" : "cann't find MID";
}

/* Recomputes the flag from all MIDs of the block, because one MID losing its record says nothing
   about the others. Call it under the blocks lock after any change to the offsets; msg_CountStat
   counts nothing while the flag is clear. */
static void MSG_UpdateStatFlag(XpalMsgShareHead *pstHead, XpalMsgProcData *pstBlock)
{
  const uint32_t *puiOffs = msg_StatOffs(pstHead, pstBlock);
  int bAny = 0;
  for (uint32_t i = 0; i < pstHead->uiMidNum; i++) {
    bAny |= (puiOffs[i] != 0);
  }
  if (bAny) {
    __atomic_fetch_or(&pstBlock->uiFlags, MSG_BLOCK_STAT, __ATOMIC_ACQ_REL);
  } else {
    __atomic_fetch_and(&pstBlock->uiFlags, ~MSG_BLOCK_STAT, __ATOMIC_ACQ_REL);
  }
}

/* Works in two locked steps with the reply between them: first a record is reserved, then, once
   the reply is out, the block's flag is raised. If the reply fails, the reservation is undone, so
   the client never has statistics running that it was not told about. */
static void MSG_StartStat(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd)
{
  XpalMsgProcData *pstBlock = NULL;
  int32_t iSlot = -1;
  msg_BlocksLock();
  uint32_t uiRet = MSG_FindMid(pstHead, pstCmd, &pstBlock, &iSlot);
  const char *pszText = MSG_MidError(uiRet);
  uint32_t *puiOffs = (uiRet == XPAL_MSG_OK) ? msg_StatOffs(pstHead, pstBlock) : NULL;
  XpalMsgStat *pstStat = NULL;
  /* A MID has at most one record, so a second start is refused instead of resetting the counters. */
  if (uiRet == XPAL_MSG_OK && puiOffs[iSlot] != 0) {
    uiRet = XPAL_MSG_ERR_EXISTS;
    pszText = "stat already exist";
  }
  /* Takes the first record without an owner. From here on uiRet guards each step, so an earlier
     error falls through to the single unlock. */
  for (uint32_t i = 0; uiRet == XPAL_MSG_OK && pstStat == NULL && i < pstHead->uiStatNum; i++) {
    if (msg_Stat(pstHead, i)->uiOwnerOff == 0) {
      pstStat = msg_Stat(pstHead, i);
    }
  }
  if (uiRet == XPAL_MSG_OK && pstStat == NULL) {
    uiRet = XPAL_MSG_ERR_NO_STAT_SLOT;
    pszText = "cann't find stat";
  }
  if (uiRet == XPAL_MSG_OK) {
    (void)memset_s(pstStat, sizeof(*pstStat), 0, sizeof(*pstStat));
    /* A nonzero owner marks the record as taken. The record points to its block and the block's
       slot to the record; both links have to be set and cleared together. */
    pstStat->uiOwnerOff = MSG_OFF(pstHead, pstBlock);
    pstStat->uiMid = pstCmd->uiParam2;
    puiOffs[iSlot] = MSG_OFF(pstHead, pstStat);
  }
  msg_BlocksUnLock();
  if (uiRet != XPAL_MSG_OK) {
    (void)MSG_Fail(pstCtxt, MSG_CLI_STARTSTAT_RE, uiRet, pszText);
    return;
  }
  uiRet = msg_ReplyStatus(pstCtxt, MSG_CLI_STARTSTAT_RE, 0,
                          "fail to send pMsg of MSG_CLI_STARTSTAT_RE");
  /* The lock was released for the reply, so it is taken again before the shared offsets and the
     flag change. */
  msg_BlocksLock();
  if (uiRet != XPAL_MSG_OK) {
    puiOffs[iSlot] = 0;
    (void)memset_s(pstStat, sizeof(*pstStat), 0, sizeof(*pstStat));
  }
  /* Runs in both cases: after a failed reply, other MIDs of the block may still have records and
     need the flag. */
  MSG_UpdateStatFlag(pstHead, pstBlock);
  msg_BlocksUnLock();
}

/* Stop (release the record) or clear (zero its counters). */
static void MSG_StopOrClearStat(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt,
                                const XpalMsgCmd *pstCmd, int bStop)
{
  /* The reply code follows the operation, so failures also carry the code the client waits for. */
  uint32_t uiCode = bStop ? MSG_CLI_STOPSTAT_RE : MSG_CLI_CLEARSTAT_RE;
  XpalMsgProcData *pstBlock = NULL;
  int32_t iSlot = -1;
  msg_BlocksLock();
  uint32_t uiRet = MSG_FindMid(pstHead, pstCmd, &pstBlock, &iSlot);
  const char *pszText = MSG_MidError(uiRet);
  uint32_t *puiOffs = (uiRet == XPAL_MSG_OK) ? msg_StatOffs(pstHead, pstBlock) : NULL;
  /* Neither operation makes sense without a record, so both report an error instead of doing
     nothing. */
  if (uiRet == XPAL_MSG_OK && puiOffs[iSlot] == 0) {
    uiRet = bStop ? XPAL_MSG_ERR_EXISTS : XPAL_MSG_ERR_NO_STAT;
    pszText = "the stat is null";
  }
  if (uiRet == XPAL_MSG_OK) {
    XpalMsgStat *pstStat = (XpalMsgStat *)MSG_AT(pstHead, puiOffs[iSlot]);
    /* Stopping wipes the owner too, which makes the record free for MSG_StartStat, and then drops
       the offset and recomputes the flag. Clearing keeps owner and MID, so counting goes on from
       zero. */
    if (bStop) {
      (void)memset_s(pstStat, sizeof(*pstStat), 0, sizeof(*pstStat));
      puiOffs[iSlot] = 0;
      MSG_UpdateStatFlag(pstHead, pstBlock);
    } else {
      (void)memset_s(pstStat->auiCount, sizeof(pstStat->auiCount), 0, sizeof(pstStat->auiCount));
    }
  }
  msg_BlocksUnLock();
  if (uiRet != XPAL_MSG_OK) {
    (void)MSG_Fail(pstCtxt, uiCode, uiRet, pszText);
    return;
  }
  (void)msg_ReplyStatus(pstCtxt, uiCode, 0,
                        bStop ? "fail to send pMsg of MSG_CLI_STOPSTAT_RE"
                              : "fail to send pMsg of MSG_CLI_CLEARSTAT_RE");
}

/* A list reply: code, the entry count at byte 16, entries from byte 24. Null,
 * with the failure replied, when there is no memory for it. */
static unsigned char *MSG_NewList(XpalMsgCtxt *pstCtxt, uint32_t uiCode, uint32_t uiMax,
                                  uint32_t uiEntryLen)
{
  /* Room for the largest possible list: 10 entries of 28 bytes need 24 + 280 = 304 bytes. Callers
     allocate before taking the blocks lock and need no size checks while filling. */
  uint32_t uiLen = MSG_REPLY_LEN + uiMax * uiEntryLen;
  unsigned char *pucList =
      (unsigned char *)XPAL_MemTypeMallocS(uiLen, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pucList == NULL) {
    (void)MSG_Fail(pstCtxt, uiCode, XPAL_MSG_ERR_NOMEM, "malloc fail");
    return NULL;
  }
  ((MsgReply *)pucList)->uiCode = uiCode;
  return pucList;
}

/* Frees an unsent list and replies the failure instead. */
static void MSG_FailList(XpalMsgCtxt *pstCtxt, unsigned char *pucList, uint32_t uiError,
                         const char *pszText)
{
  /* The code is stored in the list itself, so it has to be read before the list is freed. */
  uint32_t uiCode = ((MsgReply *)pucList)->uiCode;
  (void)XPAL_MemTypeFreeD(pucList, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  (void)MSG_Fail(pstCtxt, uiCode, uiError, pszText);
}

/* Hands out the next entry and counts it in the same step. With 2 entries of 28 bytes present it
   returns byte 80 and the count becomes 3. There is no bounds check: callers add no more entries
   than the maximum given to MSG_NewList. */
static unsigned char *MSG_ListEntry(unsigned char *pucList, uint32_t uiEntryLen)
{
  MsgReply *pstReply = (MsgReply *)pucList;
  return pucList + MSG_REPLY_LEN + pstReply->uiStatus++ * uiEntryLen;
}

/* Sends only the part in use, not the whole allocation, and frees the list whether or not the
   reply went out. The caller must not touch it afterwards. */
static uint32_t MSG_SendList(XpalMsgCtxt *pstCtxt, unsigned char *pucList, uint32_t uiEntryLen,
                             const char *pszFail)
{
  uint32_t uiLen = MSG_REPLY_LEN + ((MsgReply *)pucList)->uiStatus * uiEntryLen;
  uint32_t uiRet = msg_Reply(pstCtxt, pucList, uiLen, pszFail);
  (void)XPAL_MemTypeFreeD(pucList, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return uiRet;
}

/* Copies 52 bytes starting at uiMid, so the order of the fields behind it in XpalMsgStat is part
   of the reply format. The record must have an owner, as the name is read through uiOwnerOff. */
static void MSG_AddStatEntry(XpalMsgShareHead *pstHead, unsigned char *pucList,
                             const XpalMsgStat *pstStat)
{
  unsigned char *pucEntry = MSG_ListEntry(pucList, MSG_STAT_ENTRY_LEN);
  const XpalMsgProcData *pstOwner = (const XpalMsgProcData *)MSG_AT(pstHead, pstStat->uiOwnerOff);
  (void)memcpy_s(pucEntry, MSG_STAT_ENTRY_LEN, pstOwner->szName, XPAL_MSG_NAME_LEN);
  (void)memcpy_s(pucEntry + 12, MSG_STAT_ENTRY_LEN - 12, &pstStat->uiMid, 52);
}

/* The command selects the scope: an empty name lists every record, a name with MID 0xFFFFFFFF
   those of one module, and a name with another MID just that record. */
static void MSG_ShowStat(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd)
{
  /* Sized for all records, because the number of matches is not known until the lock is held. */
  unsigned char *pucList =
      MSG_NewList(pstCtxt, MSG_CLI_SHOWSTAT_RE, pstHead->uiStatNum, MSG_STAT_ENTRY_LEN);
  if (pucList == NULL) {
    return;
  }
  uint32_t uiRet = XPAL_MSG_OK;
  const char *pszText = NULL;
  msg_BlocksLock();
  XpalMsgProcData *pstBlock = NULL;
  if (pstCmd->szName[0] != '\0') {
    pstBlock = msg_FindBlock(pstHead, pstCmd->szName);
    if (pstBlock == NULL) {
      uiRet = XPAL_MSG_ERR_NO_BLOCK;
      pszText = "cann't find the block of process in the shared memory";
    }
  }
  /* A single MID goes through the block's slot, which allows an unknown MID and a MID without
     statistics to be reported as different errors. */
  if (uiRet == XPAL_MSG_OK && pstBlock != NULL && pstCmd->uiParam2 != 0xFFFFFFFFu) {
    int32_t iSlot = msg_MidSlot(pstHead, pstBlock, pstCmd->uiParam2);
    uint32_t uiOff = (iSlot >= 0) ? msg_StatOffs(pstHead, pstBlock)[iSlot] : 0;
    if (iSlot < 0) {
      uiRet = XPAL_MSG_ERR_NO_MID;
      pszText = "cann't find the MID in the shared memory";
    } else if (uiOff == 0) {
      uiRet = XPAL_MSG_ERR_NO_STAT;
      pszText = "cann't find the stat array of the MID in the shared memory";
    } else {
      MSG_AddStatEntry(pstHead, pucList, (const XpalMsgStat *)MSG_AT(pstHead, uiOff));
    }
  } else if (uiRet == XPAL_MSG_OK) {
    /* Owner 0 stands for no filter; free records are skipped separately, as they also have owner
       0. A listing without any match is a success with count 0. */
    uint32_t uiOwner = (pstBlock != NULL) ? MSG_OFF(pstHead, pstBlock) : 0;
    for (uint32_t i = 0; i < pstHead->uiStatNum; i++) {
      const XpalMsgStat *pstStat = msg_Stat(pstHead, i);
      if (pstStat->uiOwnerOff != 0 && (uiOwner == 0 || pstStat->uiOwnerOff == uiOwner)) {
        MSG_AddStatEntry(pstHead, pucList, pstStat);
      }
    }
  }
  msg_BlocksUnLock();
  /* The reply is sent after unlocking; the list is dropped in favour of a plain failure status. */
  if (uiRet != XPAL_MSG_OK) {
    MSG_FailList(pstCtxt, pucList, uiRet, pszText);
    return;
  }
  (void)MSG_SendList(pstCtxt, pucList, MSG_STAT_ENTRY_LEN,
                     "fail to send pMsg of MSG_CLI_SHOWSTAT_RE");
}

/* Points the trace slot of the index of the sender-filter module (of every
 * module when the filter is empty) at the record, or clears it. */
static void MSG_SetTraceSlots(XpalMsgShareHead *pstHead, const XpalMsgTrace *pstTrace,
                              uint32_t uiIndex, uint32_t uiValue)
{
  for (uint32_t b = 0; b < pstHead->uiBlockNum; b++) {
    XpalMsgProcData *pstBlock = msg_Block(pstHead, b);
    /* The filter is read from the record, so the record must still hold its sender name when the
       slots are cleared. */
    if (pstTrace->szSender[0] != '\0' && !msg_NameIs(pstBlock->szName, pstTrace->szSender)) {
      continue;
    }
    msg_TraceSlots(pstHead, pstBlock)[uiIndex] = uiValue;
    /* Clearing a slot leaves the flag alone, since other slots of the block may be in use.
       msg_getTracerByQue drops it at the next send if none is. */
    if (uiValue != 0) {
      __atomic_fetch_or(&pstBlock->uiFlags, MSG_BLOCK_TRACED, __ATOMIC_ACQ_REL);
    }
  }
}

/* Registers the module named in the command as tracer of the messages that match the filters. The
   record is found, filled and linked into the blocks in one locked section, so a sender cannot see
   it half filled. */
static void MSG_SetTrace(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd)
{
  /* The filters lie at bytes 32 to 63 of the payload; a shorter message would have them read past
     its end. */
  if (pstCtxt->uiTotalLen < MSG_TRACE_CMD_LEN) {
    (void)MSG_Fail(pstCtxt, MSG_CLI_SETTRACE_RE, XPAL_MSG_ERR_PARAM, "invalid pMsg length");
    return;
  }
  const unsigned char *pucCmd = XPAL_MSG_CTXT_PAYLOAD(pstCtxt);
  uint32_t uiRet = XPAL_MSG_OK;
  const char *pszText = NULL;
  uint32_t uiIndex = 0;
  msg_BlocksLock();
  XpalMsgProcData *pstTracer = msg_FindBlock(pstHead, pstCmd->szName);
  XpalMsgTrace *pstTrace = NULL;
  /* Takes the first free record, and does not search at all when the tracer has no block. Its
     index is also the slot number used in each block. */
  for (uint32_t i = 0; pstTracer != NULL && pstTrace == NULL && i < pstHead->uiTraceNum; i++) {
    if (msg_Trace(pstHead, i)->uiTargetOff == 0) {
      pstTrace = msg_Trace(pstHead, i);
      uiIndex = i;
    }
  }
  if (pstTracer == NULL) {
    uiRet = XPAL_MSG_ERR_NO_BLOCK;
    pszText = "cann't find target";
  } else if (pstTrace == NULL) {
    uiRet = XPAL_MSG_ERR_NO_TRACE_SLOT;
    pszText = "cann't find idle block";
  } else {
    pstTrace->uiIndex = uiIndex;
    /* A nonzero target marks the record as used. Senders reach the tracer's queue through it, not
       through the name. */
    pstTrace->uiTargetOff = MSG_OFF(pstHead, pstTracer);
    (void)memcpy_s(pstTrace->szSender, XPAL_MSG_NAME_LEN, pucCmd + 32, XPAL_MSG_NAME_LEN);
    (void)memcpy_s(&pstTrace->iSenderMid, 4, pucCmd + 44, 4);
    (void)memcpy_s(pstTrace->szReceiver, XPAL_MSG_NAME_LEN, pucCmd + 48, XPAL_MSG_NAME_LEN);
    (void)memcpy_s(&pstTrace->iReceiverMid, 4, pucCmd + 60, 4);
    /* The names come from the message and may lack an end mark; later comparisons treat them as
       strings. */
    pstTrace->szSender[XPAL_MSG_NAME_LEN - 1] = '\0';
    pstTrace->szReceiver[XPAL_MSG_NAME_LEN - 1] = '\0';
    /* Has to follow the filter copy, because the sender name decides which blocks get the slot. */
    MSG_SetTraceSlots(pstHead, pstTrace, uiIndex, MSG_OFF(pstHead, pstTrace));
  }
  msg_BlocksUnLock();
  if (uiRet != XPAL_MSG_OK) {
    (void)MSG_Fail(pstCtxt, MSG_CLI_SETTRACE_RE, uiRet, pszText);
    return;
  }
  /* On success the status carries the index of the trace, which the client passes back in uiParam1
     to reset it. */
  MsgReply stReply = {MSG_CLI_SETTRACE_RE, {0, 0, 0}, uiIndex, 0};
  (void)msg_Reply(pstCtxt, &stReply, sizeof(stReply), "fail to send pMsg of MSG_CLI_SETTRACE_RE");
}

/* Releases one trace by the index that MSG_SetTrace returned. Resetting a trace that is already
   free is reported as an error. */
static void MSG_ResetTrace(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt,
                           const XpalMsgCmd *pstCmd)
{
  uint32_t uiIndex = pstCmd->uiParam1;
  /* The index comes from the client and selects both a record and a slot in each block, so it is
     checked before either is touched. */
  if (uiIndex >= pstHead->uiTraceNum) {
    (void)MSG_Fail(pstCtxt, MSG_CLI_RESETTRACE_RE, XPAL_MSG_ERR_PARAM, "targetID is invalid");
    return;
  }
  msg_BlocksLock();
  XpalMsgTrace *pstTrace = msg_Trace(pstHead, uiIndex);
  int bFree = pstTrace->uiTargetOff == 0;
  if (!bFree) {
    /* The slots go first, since the record's sender name tells which blocks hold them. Wiping the
       record then sets its target to 0 and frees it. */
    MSG_SetTraceSlots(pstHead, pstTrace, uiIndex, 0);
    (void)memset_s(pstTrace, sizeof(*pstTrace), 0, sizeof(*pstTrace));
  }
  msg_BlocksUnLock();
  if (bFree) {
    (void)MSG_Fail(pstCtxt, MSG_CLI_RESETTRACE_RE, XPAL_MSG_ERR_TRACE_FREE,
                   "cann't find idle trace");
    return;
  }
  (void)msg_ReplyStatus(pstCtxt, MSG_CLI_RESETTRACE_RE, 0,
                        "fail to send pMsg of MSG_CLI_RESETTRACE_RE");
}

/* Drops all traces in one locked section. Every slot of every block is cleared, so the sender
   filters are not needed and the records can be wiped first. The flag can be cleared here at once,
   as no slot is left. */
static void MSG_ClearTrace(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt)
{
  msg_BlocksLock();
  for (uint32_t t = 0; t < pstHead->uiTraceNum; t++) {
    XpalMsgTrace *pstTrace = msg_Trace(pstHead, t);
    (void)memset_s(pstTrace, sizeof(*pstTrace), 0, sizeof(*pstTrace));
  }
  for (uint32_t b = 0; b < pstHead->uiBlockNum; b++) {
    XpalMsgProcData *pstBlock = msg_Block(pstHead, b);
    uint32_t *puiSlots = msg_TraceSlots(pstHead, pstBlock);
    for (uint32_t t = 0; t < pstHead->uiTraceNum; t++) {
      puiSlots[t] = 0;
    }
    __atomic_fetch_and(&pstBlock->uiFlags, ~MSG_BLOCK_TRACED, __ATOMIC_ACQ_REL);
  }
  msg_BlocksUnLock();
  (void)msg_ReplyStatus(pstCtxt, MSG_CLI_CLEARTRACE_RE, 0,
                        "fail to send pMsg of MSG_CLI_CLEARTRACE_RE");
}

/* Lists the traces in use. The buffer has room for every record, so none has to be left out for
   lack of space. */
static void MSG_ShowTrace(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt)
{
  unsigned char *pucList =
      MSG_NewList(pstCtxt, MSG_CLI_SHOWTRACE_RE, pstHead->uiTraceNum, MSG_TRACE_ENTRY_LEN);
  if (pucList == NULL) {
    return;
  }
  msg_BlocksLock();
  for (uint32_t t = 0; t < pstHead->uiTraceNum; t++) {
    const XpalMsgTrace *pstTrace = msg_Trace(pstHead, t);
    /* Free records are skipped; the index in each entry therefore matters, as entries do not line
       up with record numbers. */
    if (pstTrace->uiTargetOff == 0) {
      continue;
    }
    /* The entry holds the index at byte 0, the tracer's name at 4 and, from 16, the 32 bytes
       starting at szSender. That last copy runs over the fields behind szSender, so their order in
       XpalMsgTrace is part of the reply format. */
    unsigned char *pucEntry = MSG_ListEntry(pucList, MSG_TRACE_ENTRY_LEN);
    const XpalMsgProcData *pstTracer =
        (const XpalMsgProcData *)MSG_AT(pstHead, pstTrace->uiTargetOff);
    (void)memcpy_s(pucEntry, 4, &pstTrace->uiIndex, 4);
    (void)memcpy_s(pucEntry + 4, 12, pstTracer->szName, 12);
    (void)memcpy_s(pucEntry + 16, 32, pstTrace->szSender, 32);
  }
  msg_BlocksUnLock();
  (void)MSG_SendList(pstCtxt, pucList, MSG_TRACE_ENTRY_LEN,
                     "fail to send pMsg of MSG_CLI_SHOWTRACE_RE");
}

/* Returns 1 when an entry was added and 0 when the queue could not be queried. */
static int MSG_AddQueueEntry(unsigned char *pucList, const XpalMsgProcData *pstBlock)
{
  XpalMsqidDs stStatus = {0};
  /* The query comes before MSG_ListEntry, so a failure does not leave a counted but empty entry in
     the list. */
  if (XPAL_MsgCtl(pstBlock->iQueueId, XPAL_IPC_STAT, &stStatus) != 0) {
    return 0;
  }
  unsigned char *pucEntry = MSG_ListEntry(pucList, MSG_QUEUE_ENTRY_LEN);
  /* The block's two parameters, then the bytes and messages waiting in the queue, both cut to 32
     bits. */
  uint32_t auiWords[4] = {pstBlock->uiParam1, pstBlock->uiParam2, (uint32_t)stStatus.ullCBytes,
                          (uint32_t)stStatus.ullQNum};
  (void)memcpy_s(pucEntry, MSG_QUEUE_ENTRY_LEN, pstBlock->szName, XPAL_MSG_NAME_LEN);
  (void)memcpy_s(pucEntry + 12, MSG_QUEUE_ENTRY_LEN - 12, auiWords, sizeof(auiWords));
  return 1;
}

static void MSG_ShowQueue(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd)
{
  if (pstCmd->szName[0] != '\0') {
    unsigned char *pucOne = MSG_NewList(pstCtxt, MSG_CLI_SHOWQUEUE_RE, 1, MSG_QUEUE_ENTRY_LEN);
    if (pucOne == NULL) {
      return;
    }
    msg_BlocksLock();
    const XpalMsgProcData *pstBlock = msg_FindBlock(pstHead, pstCmd->szName);
    /* An unknown module and a queue that cannot be queried get different error codes, from which
       the failure text below is chosen. */
    uint32_t uiRet = (pstBlock == NULL)                    ? XPAL_MSG_ERR_NO_BLOCK
                     : MSG_AddQueueEntry(pucOne, pstBlock) ? XPAL_MSG_OK
                                                           : XPAL_MSG_ERR_QUE_CTL;
    msg_BlocksUnLock();
    if (uiRet != XPAL_MSG_OK) {
      MSG_FailList(pstCtxt, pucOne, uiRet,
                   (uiRet == XPAL_MSG_ERR_NO_BLOCK) ? "cann't find target"
                                                    : "fail to get queue info of the app");
      return;
    }
    (void)MSG_SendList(pstCtxt, pucOne, MSG_QUEUE_ENTRY_LEN,
                       "fail to send pMsg of MSG_CLI_SHOWQUEUE_RE");
  }
  unsigned char *pucList =
      MSG_NewList(pstCtxt, MSG_CLI_SHOWQUEUE_RE, pstHead->uiBlockNum, MSG_QUEUE_ENTRY_LEN);
  if (pucList == NULL) {
    return;
  }
  msg_BlocksLock();
  for (uint32_t b = 0; b < pstHead->uiBlockNum; b++) {
    const XpalMsgProcData *pstBlock = msg_Block(pstHead, b);
    /* Free blocks and blocks without a queue are left out. A queue whose query fails is missing
       from the list but does not fail the command. */
    if (pstBlock->szName[0] != '\0' && pstBlock->iQueueId != -1) {
      (void)MSG_AddQueueEntry(pucList, pstBlock);
    }
  }
  msg_BlocksUnLock();
  (void)MSG_SendList(pstCtxt, pucList, MSG_QUEUE_ENTRY_LEN,
                     "fail to send pMsg of MSG_CLI_SHOWQUEUE_RE");
}

/* Lists the names of the blocks in use, whether or not they have a queue. The pre-registered
   applications of MSG_AddApp are a separate table and are not read here. */
static void MSG_ShowApp(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt)
{
  unsigned char *pucList =
      MSG_NewList(pstCtxt, MSG_SYS_SHOWAPP_RE, pstHead->uiBlockNum, XPAL_MSG_NAME_LEN);
  if (pucList == NULL) {
    return;
  }
  msg_BlocksLock();
  for (uint32_t b = 0; b < pstHead->uiBlockNum; b++) {
    const XpalMsgProcData *pstBlock = msg_Block(pstHead, b);
    if (pstBlock->szName[0] != '\0') {
      (void)memcpy_s(MSG_ListEntry(pucList, XPAL_MSG_NAME_LEN), XPAL_MSG_NAME_LEN, pstBlock->szName,
                     XPAL_MSG_NAME_LEN);
    }
  }
  msg_BlocksUnLock();
  uint32_t uiRet =
      MSG_SendList(pstCtxt, pucList, XPAL_MSG_NAME_LEN, "fail to send pMsg of MSG_SYS_SHOWAPP_RE");
  (void)printf("out MSG_SYS_SHOWAPP ulRet=%x\r\n", uiRet);
}

/* Looks up a pre-registered application; the table has as many entries as there are blocks.
   Callers hold the application lock. An empty name finds nothing, because free entries have empty
   names. */
static XpalMsgApp *MSG_FindApp(XpalMsgShareHead *pstHead, const char *pszName)
{
  for (uint32_t i = 0; i < pstHead->uiBlockNum; i++) {
    if (pszName[0] != '\0' && msg_NameIs(msg_App(pstHead, i)->szName, pszName)) {
      return msg_App(pstHead, i);
    }
  }
  return NULL;
}

/* The n names after the command record; 0 when the message is too short. */
static uint32_t MSG_AppNames(const XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd,
                             const char **ppszNames)
{
  /* Computed in 64 bits because the count comes from the client: 0x15555556 names of 12 bytes
     would wrap to 8 in 32 bits and pass the length check. */
  uint64_t ullNeed = (uint64_t)pstCmd->uiParam1 * XPAL_MSG_NAME_LEN + MSG_CMD_LEN;
  /* Zero names is treated like a message that is too short, so the callers need only one test. */
  if (pstCmd->uiParam1 == 0 || ullNeed > pstCtxt->uiTotalLen) {
    return 0;
  }
  *ppszNames = (const char *)XPAL_MSG_CTXT_PAYLOAD(pstCtxt) + MSG_CMD_LEN;
  return pstCmd->uiParam1;
}

/* Registers the names of the command without a queue. The space check covers the whole request, so
   a full table refuses it before anything has been entered. */
static void MSG_AddApp(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd)
{
  const char *pszNames = NULL;
  uint32_t uiNum = MSG_AppNames(pstCtxt, pstCmd, &pszNames);
  if (uiNum == 0) {
    (void)MSG_Fail(pstCtxt, MSG_APP_ADD_RE, XPAL_MSG_ERR_PARAM, "invalid pMsg length");
    return;
  }
  (void)XPAL_MutexLock(msg_AppLock(pstHead));
  /* Free entries are counted under the same lock that covers the insertion, so the count still
     holds when the names are entered. */
  uint32_t uiFree = 0;
  for (uint32_t i = 0; i < pstHead->uiBlockNum; i++) {
    uiFree += (msg_App(pstHead, i)->szName[0] == '\0');
  }
  /* Each name in the request counts, including blank and already registered ones. With 3 free
     entries, a request for 4 names is refused even if one of them is registered. */
  int bFull = uiFree < uiNum;
  for (uint32_t n = 0; !bFull && n < uiNum; n++) {
    char szName[XPAL_MSG_NAME_LEN];
    msg_CopyName(szName, pszNames + n * XPAL_MSG_NAME_LEN);
    /* An empty name would leave the entry looking free, so it is skipped. */
    if (szName[0] == '\0') {
      continue;
    }
    /* A known name is logged and skipped without failing the request. This also covers a name
       given twice in one request, as the first one is already in the table. */
    if (MSG_FindApp(pstHead, szName) != NULL) {
      MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_EXISTS,
              "fail to add this app  because of this app already exit");
      continue;
    }
    XpalMsgApp *pstApp = NULL;
    /* The check on uiFree guarantees a hit here: each pass uses at most one entry and there are at
       least uiNum free ones. */
    for (uint32_t i = 0; pstApp == NULL && i < pstHead->uiBlockNum; i++) {
      if (msg_App(pstHead, i)->szName[0] == '\0') {
        pstApp = msg_App(pstHead, i);
      }
    }
    msg_CopyName(pstApp->szName, szName);
    /* No queue yet; MSG_DelApp takes -1 to mean that there is none to remove. */
    pstApp->iQueueId = -1;
  }
  (void)XPAL_MutexUnLock(msg_AppLock(pstHead));
  if (bFull) {
    (void)MSG_Fail(pstCtxt, MSG_APP_ADD_RE, XPAL_MSG_ERR_APP_FULL, "pExtra area is full");
    return;
  }
  (void)msg_ReplyStatus(pstCtxt, MSG_APP_ADD_RE, 0, "fail to send message of MSG_APP_ADD_RE");
}

/* Takes away the queue of each named application and detaches its block. MSG_APP_DEL also frees
   the table entry, while MSG_APP_DELQUEUE keeps the name registered. Names that are not registered
   are passed over, and the reply is still a success. */
static void MSG_DelApp(XpalMsgShareHead *pstHead, XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd)
{
  const char *pszNames = NULL;
  uint32_t uiNum = MSG_AppNames(pstCtxt, pstCmd, &pszNames);
  if (uiNum == 0) {
    (void)MSG_Fail(pstCtxt, MSG_APP_DEL_RE, XPAL_MSG_ERR_PARAM, "invalid pMsg length");
    return;
  }
  for (uint32_t n = 0; n < uiNum; n++) {
    char szName[XPAL_MSG_NAME_LEN];
    msg_CopyName(szName, pszNames + n * XPAL_MSG_NAME_LEN);
    /* Blocks lock first, then the application lock. Both are taken anew for each name, so other
       users of the tables get a turn in between. */
    msg_BlocksLock();
    (void)XPAL_MutexLock(msg_AppLock(pstHead));
    XpalMsgApp *pstApp = MSG_FindApp(pstHead, szName);
    /* Saved before the entry is set to -1, since the queue itself is removed only after the locks
       are released. */
    int32_t iAppQueue = (pstApp != NULL) ? pstApp->iQueueId : -1;
    if (pstApp != NULL) {
      pstApp->iQueueId = -1;
      if (pstCmd->uiCmd == MSG_APP_DEL) {
        (void)memset_s(pstApp->szName, XPAL_MSG_NAME_LEN, 0, XPAL_MSG_NAME_LEN);
      }
    }
    (void)XPAL_MutexUnLock(msg_AppLock(pstHead));
    /* Only the block of a registered application is looked up, so a client cannot detach some
       other module by naming it. */
    XpalMsgProcData *pstBlock = (pstApp != NULL) ? msg_FindBlock(pstHead, szName) : NULL;
    /* Block 0 is never detached, even when its name is given. */
    if (pstBlock != NULL && pstBlock != msg_Block(pstHead, 0)) {
      msg_DetachBlock(pstHead, pstBlock);
    }
    msg_BlocksUnLock();
    /* The monitor is told to drop the queue before the queue is removed, while the id still refers
       to it. */
    if (iAppQueue != -1) {
      (void)MsgMonitorDelMsgQ(iAppQueue);
      (void)XPAL_MsgCtl(iAppQueue, XPAL_IPC_RMID, NULL);
    }
  }
  (void)msg_ReplyStatus(pstCtxt, MSG_APP_DEL_RE, 0, "fail to send message of MSG_APP_DEL_RE");
}

/* Runs the handler for a command code. The handlers send their own replies, including failures, so
   nothing is returned here. They take the locks they need themselves. */
void msg_ServeCommand(XpalMsgCtxt *pstCtxt, const XpalMsgCmd *pstCmd)
{
  XpalMsgShareHead *pstHead = g_msg_ModuleHead.pstShareHead;
  switch (pstCmd->uiCmd) {
    case MSG_CLI_STARTSTAT:
      MSG_StartStat(pstHead, pstCtxt, pstCmd);
      break;
    case MSG_CLI_STOPSTAT:
      MSG_StopOrClearStat(pstHead, pstCtxt, pstCmd, 1);
      break;
    case MSG_CLI_CLEARSTAT:
      MSG_StopOrClearStat(pstHead, pstCtxt, pstCmd, 0);
      break;
    case MSG_CLI_SHOWSTAT:
      MSG_ShowStat(pstHead, pstCtxt, pstCmd);
      break;
    case MSG_CLI_SETTRACE:
      MSG_SetTrace(pstHead, pstCtxt, pstCmd);
      break;
    case MSG_CLI_RESETTRACE:
      MSG_ResetTrace(pstHead, pstCtxt, pstCmd);
      break;
    case MSG_CLI_CLEARTRACE:
      MSG_ClearTrace(pstHead, pstCtxt);
      break;
    case MSG_CLI_SHOWTRACE:
      MSG_ShowTrace(pstHead, pstCtxt);
      break;
    case MSG_CLI_SHOWQUEUE:
      MSG_ShowQueue(pstHead, pstCtxt, pstCmd);
      break;
    case MSG_SYS_SHOWAPP:
      MSG_ShowApp(pstHead, pstCtxt);
      break;
    case MSG_APP_ADD:
      MSG_AddApp(pstHead, pstCtxt, pstCmd);
      break;
    case MSG_APP_DEL:
    /* Both codes share one handler, which tells them apart by uiCmd and answers both with
       MSG_APP_DEL_RE. */
    case MSG_APP_DELQUEUE:
      MSG_DelApp(pstHead, pstCtxt, pstCmd);
      break;
    default:
      /* No reply is sent in this case. */
      break; /* other codes are ignored */
  }
}
