/* The queue monitor: one slot per module queue, and the check that reports
 * a queue whose count grows while nothing is received. */
#include <stddef.h>

#include "checked_string.h"
#include "msg_internal.h"
#include "xpal_mem.h"
#include "xpal_timer.h"

#define MSG_MONITOR_MIN_PERIOD 15000u

/* The id alone says whether a slot is in use; deletion leaves the other fields stale. The four
   fixed fields take 4 + 4 + 8 + 4 = 20 bytes, so the name and padding have 12. */
typedef struct {
  int32_t iQueueId; /* -1 free */
  uint32_t uiReserved;
  uint64_t ullTime;
  uint32_t uiCount;
  char szName[XPAL_MSG_NAME_LEN];
} XpalMsgMonitorSlot;

_Static_assert(sizeof(XpalMsgMonitorSlot) == 32, "monitor slot");

/* Guards the list pointer, the count and the slot contents. It is taken before the queue module's
   locks, since the check calls XPAL_MsgCtl while holding it. */
static XpalMutex s_stMonitorLock;
static XpalMsgMonitorSlot *s_pstMonitorList;
static uint32_t s_uiMonitorNum;

/* The path that installs the slot list also returns XPAL_MSG_ERR_MONITOR, so that code does not
   mean the slots are absent. */
uint32_t MsgMonitorMsgQInit(void)
{
  if (XPAL_MutexInit(&s_stMonitorLock, NULL) != 0) {
    MSG_LOG(MSG_LOG_ERROR, 1, "mutex err");
    return 1;
  }
  if (g_msg_Config[9] < MSG_MONITOR_MIN_PERIOD) {
    g_msg_Config[9] = MSG_MONITOR_MIN_PERIOD;
  }
  if (s_pstMonitorList != NULL) {
    MSG_LOG(MSG_LOG_ERROR, 1, "QMonitorList is not null");
    return 1;
  }
  uint32_t uiNum = g_msg_Config[0];
  XpalMsgMonitorSlot *pstList = (XpalMsgMonitorSlot *)XPAL_MemTypeMallocS(
      uiNum * (uint32_t)sizeof(XpalMsgMonitorSlot), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstList == NULL) {
    return XPAL_MSG_ERR_NOMEM;
  }
  for (uint32_t i = 0; i < uiNum; i++) {
    /* Zero is not the free mark, so every slot needs an explicit -1 before MsgMonitorAddMsgQ can
       claim it. */
    pstList[i].iQueueId = -1;
  }
  (void)XPAL_MutexLock(&s_stMonitorLock);
  s_pstMonitorList = pstList;
  s_uiMonitorNum = uiNum;
  (void)XPAL_MutexUnLock(&s_stMonitorLock);
  (void)XPAL_StartTimerTask(NULL, NULL);
  /* No periodic timer is created: the block check is never scheduled. */
  return XPAL_MSG_ERR_MONITOR;
}

/* No other monitor call may overlap this one, because the lock itself is destroyed at the end. */
void MsgMonitorMsgQUninit(void)
{
  (void)XPAL_StopRelTimer_Safe(NULL, NULL, NULL);
  (void)XPAL_MutexLock(&s_stMonitorLock);
  (void)XPAL_MemTypeFreeD(s_pstMonitorList, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  s_pstMonitorList = NULL;
  s_uiMonitorNum = 0;
  (void)XPAL_MutexUnLock(&s_stMonitorLock);
  (void)XPAL_MutexDestroy(&s_stMonitorLock);
}

/* Claims the first free slot without looking for the id, so adding a queue twice uses two slots. A
   full list and a missing list give the same error. */
uint32_t MsgMonitorAddMsgQ(int32_t iQueueId, const char *pszName)
{
  uint32_t uiRet = XPAL_MSG_ERR_NOT_ATTACHED;
  (void)XPAL_MutexLock(&s_stMonitorLock);
  for (uint32_t i = 0; s_pstMonitorList != NULL && i < s_uiMonitorNum; i++) {
    XpalMsgMonitorSlot *pstSlot = &s_pstMonitorList[i];
    if (pstSlot->iQueueId == -1) {
      pstSlot->iQueueId = iQueueId;
      /* A reused slot must not compare the new queue with its predecessor's figures. */
      pstSlot->ullTime = 0;
      pstSlot->uiCount = 0;
      msg_CopyName(pstSlot->szName, pszName);
      uiRet = XPAL_MSG_OK;
      break;
    }
  }
  (void)XPAL_MutexUnLock(&s_stMonitorLock);
  return uiRet;
}

uint32_t MsgMonitorDelMsgQ(int32_t iQueueId)
{
  (void)XPAL_MutexLock(&s_stMonitorLock);
  /* Separates a monitor without a list from an id that no slot holds. */
  uint32_t uiRet = (s_pstMonitorList == NULL) ? XPAL_MSG_ERR_NOT_ATTACHED : XPAL_MSG_ERR_PARAM;
  for (uint32_t i = 0; s_pstMonitorList != NULL && i < s_uiMonitorNum; i++) {
    if (s_pstMonitorList[i].iQueueId == iQueueId) {
      s_pstMonitorList[i].iQueueId = -1;
      uiRet = XPAL_MSG_OK;
      break;
    }
  }
  (void)XPAL_MutexUnLock(&s_stMonitorLock);
  if (uiRet == XPAL_MSG_ERR_NOT_ATTACHED) {
    MSG_LOG(MSG_LOG_WARN, uiRet, "monitor not init");
  }
  return uiRet;
}

/* Under the monitor lock: 1 when the queue's count grew while its time word
 * stayed, else the slot keeps the new values. */
static int32_t MSG_CheckSlot(XpalMsgMonitorSlot *pstSlot, XpalMsqidDs *pstStatus)
{
  if (XPAL_MsgCtl(pstSlot->iQueueId, XPAL_IPC_STAT, pstStatus) != 0) {
    MSG_LOG(MSG_LOG_WARN, XPAL_MSG_ERR_QUE_CTL, "XPAL_MsgCtl ERR");
    return 0;
  }
  /* With 3 stored and 5 now queued at the same time word, this returns 1 and keeps 3, so the next
     check reports again until the count is back to 3 or less or the time changes. */
  if (pstStatus->ullRcvTime == pstSlot->ullTime && pstStatus->ullQNum > pstSlot->uiCount) {
    return 1;
  }
  pstSlot->ullTime = pstStatus->ullRcvTime;
  pstSlot->uiCount = (uint32_t)pstStatus->ullQNum;
  return 0;
}

int32_t MsgMonitorCheckMsgQBlock(uint32_t uiSlot)
{
  /* XPAL_IPC_STAT fills in the byte count, message count and capacity but not ullRcvTime, which
     MSG_CheckSlot reads, so the structure must start zeroed. */
  XpalMsqidDs stStatus = {0};
  int32_t iBlocked = 0;
  (void)XPAL_MutexLock(&s_stMonitorLock);
  if (s_pstMonitorList != NULL && uiSlot < s_uiMonitorNum &&
      s_pstMonitorList[uiSlot].iQueueId != -1) {
    iBlocked = MSG_CheckSlot(&s_pstMonitorList[uiSlot], &stStatus);
  }
  (void)XPAL_MutexUnLock(&s_stMonitorLock);
  return iBlocked;
}

void MsgMonitorCheckAll(void)
{
  (void)XPAL_MutexLock(&s_stMonitorLock);
  for (uint32_t i = 0; s_pstMonitorList != NULL && i < s_uiMonitorNum; i++) {
    XpalMsgMonitorSlot *pstSlot = &s_pstMonitorList[i];
    XpalMsqidDs stStatus = {0};
    if (pstSlot->iQueueId != -1 && MSG_CheckSlot(pstSlot, &stStatus)) {
      /* Reported under the lock because szName points into the slot. */
      XPAL_MSG_MsgQBlock((uint32_t)pstSlot->iQueueId, pstSlot->szName, &stStatus);
    }
  }
  (void)XPAL_MutexUnLock(&s_stMonitorLock);
}
