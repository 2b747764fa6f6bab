/* The operate-history ring: callers add records, a dump prints them newest
 * first. */
#include "xpal_error.h"

#include "checked_string.h"

/* Records operations in a fixed ring and prints them as text. Adding a record overwrites the slot
   at iWriteIndex and moves the index on, so once the ring is full the oldest record is lost. The
   dump starts one slot behind that index and walks backwards, passing over slots whose operation
   is none, which is what clearing the ring leaves in them. */
XpalOperateHistory s_stOperateHistory;

static const char *OperateName(int32_t iOperate)
{
  static const char *const s_apszNames[] = {"None", "CreateTm", "DeleteTm"};
  if (iOperate < 0 || iOperate > XPAL_OPERATE_DELETE_TM) {
    return "undefined";
  }
  return s_apszNames[iOperate];
}

int XPAL_InitOperateHistory(void)
{
  return memset_s(&s_stOperateHistory, sizeof(s_stOperateHistory), 0, sizeof(s_stOperateHistory));
}

int XPAL_AddOperateRec(const XpalOperateRec *pstRec)
{
  if (pstRec == NULL) {
    return -1;
  }
  /* After the last slot is filled the index equals XPAL_OPERATE_HISTORY_SLOTS; the wrap to 0
     happens here, on the next add. */
  int32_t iSlot = s_stOperateHistory.iWriteIndex;
  if (iSlot < 0 || iSlot >= XPAL_OPERATE_HISTORY_SLOTS) {
    iSlot = 0;
  }
  int iRet = memcpy_s(&s_stOperateHistory.astRec[iSlot], sizeof(XpalOperateRec), pstRec,
                      sizeof(XpalOperateRec));
  s_stOperateHistory.iWriteIndex = iSlot + 1;
  return iRet;
}

/* Appends one record line at offset uiUsed; the write is bounded to the rest
 * of the buffer less its terminator. */
static int AppendRecLine(char *pszBuf, uint32_t uiBufLen, uint32_t uiUsed,
                         const XpalOperateRec *pstRec)
{
  int32_t iTime = pstRec->iTime;
  /* iTime counts hundredths of a second: 366150 gives 1 hour, a rest of 61 seconds and 500 ms,
     printed as 0001:01:01(500). */
  int32_t iHours = iTime / 360000;
  int32_t iRest = iTime / 100 - iHours * 3600;
  int32_t iMs = (iTime % 100) * 10;
  /* The stored name may fill its array without a terminator, so %s gets a copy one byte longer. */
  char szName[sizeof(pstRec->szThreadName) + 1];
  (void)memcpy_s(szName, sizeof(szName), pstRec->szThreadName, sizeof(pstRec->szThreadName));
  szName[sizeof(pstRec->szThreadName)] = '\0';
  uint32_t uiRoom = uiBufLen - uiUsed;
  return snprintf_s(pszBuf + uiUsed, uiRoom, uiRoom - 1,
                    "  %04d:%02d:%02d(%03d) %10s 0x%08x 0x%08x %5d %s\n", iHours, iRest / 60,
                    iRest % 60, iMs, OperateName(pstRec->iOperate), pstRec->uiParam1,
                    pstRec->uiParam2, pstRec->iThreadId, szName);
}

int XPAL_DumpOperateHistory(char *pszBuf, uint32_t uiBufLen)
{
  int iRet = memset_s(pszBuf, uiBufLen, 0, uiBufLen);
  if (iRet != 0) {
    return iRet;
  }
  iRet = snprintf_s(pszBuf, uiBufLen, uiBufLen - 1,
                    "Timer Operate History: \n  %14s  %10s %10s %10s %5s %s\n", "Time", "Operate",
                    "Param1", "Param2", "Tid", "TName");
  if (iRet <= 0) {
    return iRet;
  }
  uint32_t uiUsed = (uint32_t)iRet;
  /* Adding the slot count first keeps index 0 from going negative: it yields the last slot, as
     does an index equal to the slot count. */
  int32_t iSlot = (s_stOperateHistory.iWriteIndex + XPAL_OPERATE_HISTORY_SLOTS - 1) %
                  XPAL_OPERATE_HISTORY_SLOTS;
  if (iSlot < 0) {
    iSlot += XPAL_OPERATE_HISTORY_SLOTS;
  }
  for (int i = 0; i < XPAL_OPERATE_HISTORY_SLOTS; i++) {
    const XpalOperateRec *pstRec = &s_stOperateHistory.astRec[iSlot];
    iSlot = (iSlot + XPAL_OPERATE_HISTORY_SLOTS - 1) % XPAL_OPERATE_HISTORY_SLOTS;
    if (pstRec->iOperate == XPAL_OPERATE_NONE) {
      continue;
    }
    if (uiUsed >= uiBufLen - 1) {
      return (int)uiUsed;
    }
    iRet = AppendRecLine(pszBuf, uiBufLen, uiUsed, pstRec);
    if (iRet <= 0) {
      return iRet;
    }
    uiUsed += (uint32_t)iRet;
  }
  return iRet;
}
