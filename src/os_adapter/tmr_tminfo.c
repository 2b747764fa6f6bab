/* The timer information table: one record per existing timer in creation
 * order, and the counters. */
#include "tmr_internal.h"

#include "checked_string.h"

#include <stddef.h>

/* Keeps a table of timer records that can be fetched and printed. The used records are the first
   g_abstmNum + g_reltmNum entries, so these two counters also serve as the table's length. For
   that reason tminfo_add writes the record before it raises a counter, and tminfo_remove closes
   the gap before it lowers one. The public functions that change the table take the information
   lock, and the static helpers below them expect it to be held. XPAL_GetTmInfo supplies the table
   and counters that XPAL_PrintTmInfo turns into lines for the debug trace. */
#define RULE "================================================================================\n"

XpalTmInfo astTmInfo[XPAL_TMINFO_MAX];
/* Counts the records added so far; removing a timer does not lower it. */
int32_t g_TotalAbstmNum;
int32_t g_TotalReltmNum;
int32_t g_abstmNum;
int32_t g_reltmNum;
/* SetStatus raises and lowers this as a record enters or leaves the running state. */
int32_t g_RunAbstmNum;
int32_t g_RunReltmNum;

/* Relative and absolute timers change the table under different index
 * locks; this lock keeps the table and its counters whole. */
static XpalMutex s_stInfoLock = XPAL_MUTEX_INITIALIZER;
static int s_bCleared;

static int32_t InUse(void)
{
  return g_abstmNum + g_reltmNum;
}

/* Searches the used records by timer address and gives NULL for an unknown timer. The result holds
   only while the lock is held, since a deletion shifts the records. */
static XpalTmInfo *Find(const void *pTimer)
{
  for (int32_t i = 0; i < InUse(); i++) {
    if (astTmInfo[i].pTimer == pTimer) {
      return &astTmInfo[i];
    }
  }
  return NULL;
}

/* Any kind other than XPAL_TMINFO_ABS counts as relative. */
static int32_t *ExistingCounter(uint32_t uiKind)
{
  return uiKind == XPAL_TMINFO_ABS ? &g_abstmNum : &g_reltmNum;
}

/* Call under the information lock. */
static void AddRecord(uint32_t uiKind, void *pTimer, uint32_t uiFlags, uint32_t uiLine,
                      const char *pszFile)
{
  if (!s_bCleared) {
    (void)memset_s(astTmInfo, sizeof(astTmInfo), 0, sizeof(astTmInfo));
    s_bCleared = 1;
  }
  int32_t iPos = InUse();
  /* A full table drops the new record without an error, and the totals stay as they are. */
  if (iPos >= XPAL_TMINFO_MAX) {
    return;
  }
  XpalTmInfo *pstInfo = &astTmInfo[iPos];
  (void)memset_s(pstInfo, sizeof(*pstInfo), 0, sizeof(*pstInfo));
  pstInfo->uiKind = uiKind;
  pstInfo->pTimer = pTimer;
  pstInfo->uiFlags = uiFlags;
  pstInfo->uiStatus = XPAL_TMINFO_STOPPED;
  pstInfo->uiLine = uiLine;
  pstInfo->pszFile = pszFile;
  if (uiKind == XPAL_TMINFO_ABS) {
    g_TotalAbstmNum++;
  } else {
    g_TotalReltmNum++;
  }
}

void TM_ModTmLen(void *pTimer, const void *pTime)
{
  (void)XPAL_MutexLock(&s_stInfoLock);
  XpalTmInfo *pstInfo = Find(pTimer);
  /* The record's kind decides how pTime is read: as a uint32_t for a relative timer, otherwise as
     an XpalTimeSpec. The caller must pass the matching type. A timer without a record changes
     nothing. */
  if (pstInfo != NULL && pstInfo->uiKind == XPAL_TMINFO_REL) {
    pstInfo->uTime.uiPeriodMs = *(const uint32_t *)pTime;
  } else if (pstInfo != NULL) {
    pstInfo->uTime.stTime = *(const XpalTimeSpec *)pTime;
  }
  (void)XPAL_MutexUnLock(&s_stInfoLock);
}

/* Call under the information lock. */
static void SetStatus(XpalTmInfo *pstInfo, void *pArg, uint32_t uiStatus)
{
  /* Leaving early on an unchanged status keeps a timer that is started twice from being counted
     twice. The last argument then keeps its old value too. */
  if (pstInfo == NULL || pstInfo->uiStatus == uiStatus) {
    return;
  }
  int32_t *piRun = pstInfo->uiKind == XPAL_TMINFO_ABS ? &g_RunAbstmNum : &g_RunReltmNum;
  *piRun += uiStatus == XPAL_TMINFO_RUNNING ? 1 : -1;
  pstInfo->uiStatus = uiStatus;
  pstInfo->pLastArg = pArg;
}

void TM_ModTmStatus(void *pTimer, void *pArg, uint32_t uiStatus)
{
  (void)XPAL_MutexLock(&s_stInfoLock);
  SetStatus(Find(pTimer), pArg, uiStatus);
  (void)XPAL_MutexUnLock(&s_stInfoLock);
}

/* Call under the information lock. */
static void DeleteRecord(void *pTimer)
{
  XpalTmInfo *pstInfo = Find(pTimer);
  if (pstInfo == NULL) {
    return;
  }
  int32_t iLast = InUse() - 1;
  /* Later records move down one place, which keeps the creation order. With 5 records and index 1
     deleted, records 2 to 4 move to 1 to 3 and slot 4 is cleared. */
  for (int32_t i = (int32_t)(pstInfo - astTmInfo); i < iLast; i++) {
    astTmInfo[i] = astTmInfo[i + 1];
  }
  (void)memset_s(&astTmInfo[iLast], sizeof(XpalTmInfo), 0, sizeof(XpalTmInfo));
}

void TM_AddTmInfo(uint32_t uiKind, void *pTimer, uint32_t uiFlags, uint32_t uiLine,
                  const char *pszFile)
{
  (void)XPAL_MutexLock(&s_stInfoLock);
  AddRecord(uiKind, pTimer, uiFlags, uiLine, pszFile);
  (void)XPAL_MutexUnLock(&s_stInfoLock);
}

void TM_DelTmInfo(void *pTimer)
{
  (void)XPAL_MutexLock(&s_stInfoLock);
  DeleteRecord(pTimer);
  (void)XPAL_MutexUnLock(&s_stInfoLock);
}

void tminfo_add(uint32_t uiKind, void *pTimer, uint32_t uiFlags, uint32_t uiLine,
                const char *pszFile)
{
  (void)XPAL_MutexLock(&s_stInfoLock);
  /* This must come before the counter is raised, because AddRecord takes the current sum as the
     free slot: with 2 absolute and 1 relative timers it writes index 3. */
  AddRecord(uiKind, pTimer, uiFlags, uiLine, pszFile);
  (*ExistingCounter(uiKind))++;
  (void)XPAL_MutexUnLock(&s_stInfoLock);
}

void tminfo_remove(uint32_t uiKind, void *pTimer)
{
  (void)XPAL_MutexLock(&s_stInfoLock);
  /* Stopping first lowers the running counter for a timer that still runs; deletion alone would
     leave that counter too high. */
  SetStatus(Find(pTimer), NULL, XPAL_TMINFO_STOPPED);
  /* DeleteRecord needs the old count to find the last record, so the counter falls afterwards. */
  DeleteRecord(pTimer);
  (*ExistingCounter(uiKind))--;
  (void)XPAL_MutexUnLock(&s_stInfoLock);
}

int32_t tminfo_count(uint32_t uiKind)
{
  (void)XPAL_MutexLock(&s_stInfoLock);
  int32_t iCount = *ExistingCounter(uiKind);
  (void)XPAL_MutexUnLock(&s_stInfoLock);
  return iCount;
}

XpalTmInfo *XPAL_GetTmInfo(XpalTmCounters *pstCounters)
{
  if (pstCounters != NULL) {
    (void)XPAL_MutexLock(&s_stInfoLock);
    pstCounters->iTotalAbs = g_TotalAbstmNum;
    pstCounters->iTotalRel = g_TotalReltmNum;
    pstCounters->iCurAbs = g_abstmNum;
    pstCounters->iCurRel = g_reltmNum;
    pstCounters->iRunAbs = g_RunAbstmNum;
    pstCounters->iRunRel = g_RunReltmNum;
    (void)XPAL_MutexUnLock(&s_stInfoLock);
  }
  /* The caller gets the live table, not a copy, so records may change or shift after the lock is
     released. Only the counters are a snapshot. */
  return astTmInfo;
}

static void PrintRecord(int32_t iNo, const XpalTmInfo *pstInfo)
{
  char szLine[256];
  uint32_t uiUsed = 0;
  /* The timer's address is shown as its low 32 bits in signed decimal, so it can print as a
     negative number. */
  int iRet = snprintf_s(szLine, sizeof(szLine), sizeof(szLine) - 1, "%3d%10d", iNo,
                        (int32_t)(uint32_t)(uintptr_t)pstInfo->pTimer);
  /* A negative result adds nothing, so the next piece starts where this one did. */
  uiUsed += iRet > 0 ? (uint32_t)iRet : 0u;
  if (pstInfo->uiKind == XPAL_TMINFO_ABS) {
    const XpalTimeSpec *pstTime = &pstInfo->uTime.stTime;
    iRet = snprintf_s(szLine + uiUsed, sizeof(szLine) - uiUsed, sizeof(szLine) - uiUsed - 1,
                      "   Abs%6d/%2d/%2d/%2d/%2d/%2d", pstTime->tm_year, pstTime->tm_mon,
                      pstTime->tm_mday, pstTime->tm_hour, pstTime->tm_min, pstTime->tm_sec);
  } else {
    iRet = snprintf_s(szLine + uiUsed, sizeof(szLine) - uiUsed, sizeof(szLine) - uiUsed - 1,
                      "   Rel%21d", (int)pstInfo->uTime.uiPeriodMs);
  }
  uiUsed += iRet > 0 ? (uint32_t)iRet : 0u;
  const char *pszFlags =
      pstInfo->uiFlags == XPAL_TIMER_AUTOFREE
          ? "  autoFree"
          : (pstInfo->uiFlags == XPAL_TIMER_ONESHOT ? "  oneShoot" : "    period");
  const char *pszStatus = pstInfo->uiStatus == XPAL_TMINFO_STOPPED
                              ? "  Stop"
                              : (pstInfo->uiStatus == XPAL_TMINFO_RUNNING ? "   Run" : "     ");
  (void)snprintf_s(szLine + uiUsed, sizeof(szLine) - uiUsed, sizeof(szLine) - uiUsed - 1,
                   "%s%s%6d   %s\n", pszFlags, pszStatus, (int)pstInfo->uiLine,
                   pstInfo->pszFile != NULL ? pstInfo->pszFile : "");
  /* The line is passed as an argument, so a percent sign in a file name is not read as a format. */
  xpal_timer_debug("%s", szLine);
}

void XPAL_PrintTmInfo(const XpalTmInfo *pstInfo, const XpalTmCounters *pstCounters)
{
  if (pstInfo == NULL || pstCounters == NULL) {
    return;
  }
  xpal_timer_debug("%s", RULE);
  xpal_timer_debug(" No   TimerID TmFlag         TimeLen       TmAttr  Status LineNo  FileName\n");
  xpal_timer_debug(
      "--------------------------------------------------------------------------------\n");
  /* The counters must come from the same XPAL_GetTmInfo call as the table, since they decide how
     many rows are printed. */
  int32_t iInUse = pstCounters->iCurAbs + pstCounters->iCurRel;
  for (int32_t i = 0; i < iInUse && i < XPAL_TMINFO_MAX; i++) {
    PrintRecord(i + 1, &pstInfo[i]);
  }
  xpal_timer_debug("%s", RULE);
  xpal_timer_debug("Total AbsTm: %d, RelTm: %d\n", pstCounters->iTotalAbs, pstCounters->iTotalRel);
  xpal_timer_debug("Current AbsTm: %d, RelTm: %d\n", pstCounters->iCurAbs, pstCounters->iCurRel);
  xpal_timer_debug("Run AbsTm: %d, RelTm: %d\n\n", pstCounters->iRunAbs, pstCounters->iRunRel);
}
