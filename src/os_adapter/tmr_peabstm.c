/* Absolute timers: callbacks when the local wall-clock time matches a
 * calendar pattern, checked about once a second by the timer thread. */
#include "tmr_internal.h"

#include "xpal_mem.h"

#include <errno.h>
#include <stddef.h>

/* Fires callbacks whose calendar pattern equals a local second. Public calls check the handle
   under the index lock and queue a request; AbsCheckHook first drains that queue, then walks the
   timer list and tests the seconds since its last pass. Between set-up and teardown, the list and
   the patterns are changed by the queued handlers and the check pass, not by the calling threads.
   The index lock guards the cells, the ready flag and the order of requests: a free gives the cell
   back as it is queued, so no later request can name that record. */
#define ANY (-1)
#define MAX_WINDOW_S 60u

typedef struct AbsTimer {
  struct AbsTimer *pstNext;
  struct AbsTimer *pstPrev;
  XpalTimerFunc pfnCallback;
  uint32_t uiFlags;
  XpalTimeSpec stPattern; /* year from 1900, month 0 to 11, or -1 */
  /* Stored by the queued start and read by callers of XPAL_StopAbsTimer_SafeEx, hence the atomic
     accesses there. */
  void *pArg;
  int32_t iIndex;
} AbsTimer;

_Static_assert(sizeof(AbsTimer) == (sizeof(void *) == 8 ? 104 : 68),
               "absolute timer record is 104 bytes (68 with 32-bit pointers)");

typedef struct {
  AbsTimer *pstTimer;
  XpalTimeSpec stPattern;
  void *pArg;
} AbsStartReq;

typedef struct {
  AbsTimer *pstTimer;
  XpalTimerFunc pfnDone;
  void *pDoneArg;
} AbsStopReq;

static XpalMutex s_stAbsIdxLock = XPAL_MUTEX_INITIALIZER;
static TmrIndex g_szAbsTimer; /* free chain from ppHead (g_pAbsHead) to ppTail (g_pAbsTail) */
static int s_bAbsReady;
static TskletQueue s_stAbsQueue;
static AbsTimer s_stList; /* head of the circular timer list */
static int64_t s_llLastSecond = -1;

/* Wall-clock seconds of the check pass; tests may replace it. */
static uint32_t (*volatile s_pfnClock)(void) = XPAL_GetSysTimeSec;

void abstmr_setClock(uint32_t (*pfnClock)(void))
{
  __atomic_store_n(&s_pfnClock, pfnClock != NULL ? pfnClock : XPAL_GetSysTimeSec, __ATOMIC_RELEASE);
}

void abstmr_indexLock(void)
{
  (void)XPAL_MutexLock(&s_stAbsIdxLock);
}

void abstmr_indexUnLock(void)
{
  (void)XPAL_MutexUnLock(&s_stAbsIdxLock);
}

static int InList(const AbsTimer *pstTimer)
{
  return pstTimer->pstNext != pstTimer;
}

static void ListRemove(AbsTimer *pstTimer)
{
  pstTimer->pstPrev->pstNext = pstTimer->pstNext;
  pstTimer->pstNext->pstPrev = pstTimer->pstPrev;
  pstTimer->pstNext = pstTimer;
  pstTimer->pstPrev = pstTimer;
}

static void ListPushFront(AbsTimer *pstTimer)
{
  pstTimer->pstNext = s_stList.pstNext;
  pstTimer->pstPrev = &s_stList;
  s_stList.pstNext->pstPrev = pstTimer;
  s_stList.pstNext = pstTimer;
}

/* Call under the index lock. */
static AbsTimer *CheckedTimer(XpalAbsTimer hTimer)
{
  if (!s_bAbsReady || petimer_isQuiting()) {
    return NULL;
  }
  return (AbsTimer *)tmr_indexRecord(&g_szAbsTimer, hTimer);
}

/* Tells whether the record's cell still holds this very record. After a free the cell holds a
   link, NULL or another timer's record, and the comparison fails in all three cases. The ready
   flag is tested first because the cell array is gone once it is 0. Call under the index lock. */
static int StillOwnsCell(const AbsTimer *pstTimer)
{
  return s_bAbsReady && !petimer_isQuiting() &&
         tmr_indexRecord(&g_szAbsTimer, &g_szAbsTimer.ppCells[pstTimer->iIndex]) == pstTimer;
}

/* Release a cell under the index lock. */
static void petimer_relAbsIndex(void **ppCell)
{
  tmr_indexRelease(&g_szAbsTimer, ppCell);
}

static void _do_start_abs(void *pReq)
{
  AbsStartReq *pstReq = (AbsStartReq *)pReq;
  AbsTimer *pstTimer = pstReq->pstTimer;
  pstTimer->stPattern = pstReq->stPattern;
  __atomic_store_n(&pstTimer->pArg, pstReq->pArg, __ATOMIC_RELAXED);
  /* A timer already in the list keeps its place: starting it again only swaps pattern and
     argument. */
  if (!InList(pstTimer)) {
    ListPushFront(pstTimer);
    TM_ModTmStatus(pstTimer, pstReq->pArg, XPAL_TMINFO_RUNNING);
  }
  (void)XPAL_MemTypeFreeD(pstReq, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

static void _do_stop_abs(void *pReq)
{
  AbsStopReq *pstReq = (AbsStopReq *)pReq;
  if (InList(pstReq->pstTimer)) {
    ListRemove(pstReq->pstTimer);
  }
  TM_ModTmStatus(pstReq->pstTimer, pstReq->pDoneArg, XPAL_TMINFO_STOPPED);
  if (pstReq->pfnDone != NULL) {
    pstReq->pfnDone(pstReq->pDoneArg);
  }
  (void)XPAL_MemTypeFreeD(pstReq, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

/* Removal of a timer whose cell was given back: leave the list, drop the
 * information record and the count, free the record. */
static void _do_free_abs(void *pTimer)
{
  AbsTimer *pstTimer = (AbsTimer *)pTimer;
  if (InList(pstTimer)) {
    ListRemove(pstTimer);
  }
  /* The count drops here, not when the cell is released, so until the queue runs a freed timer
     still counts against the limits in petimer_create_abstimer. */
  tminfo_remove(XPAL_TMINFO_ABS, pstTimer);
  (void)XPAL_MemTypeFreeD(pstTimer, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

static int FieldMatches(int iPattern, int iValue)
{
  return iPattern == ANY || iPattern == iValue;
}

/* All six fields must agree, so second 0, minute 30 and -1 elsewhere matches at half past every
   hour. The weekday is not compared. */
static int PatternMatches(const XpalTimeSpec *pstPattern, const struct tm *pstLocal)
{
  return FieldMatches(pstPattern->tm_sec, pstLocal->tm_sec) &&
         FieldMatches(pstPattern->tm_min, pstLocal->tm_min) &&
         FieldMatches(pstPattern->tm_hour, pstLocal->tm_hour) &&
         FieldMatches(pstPattern->tm_mday, pstLocal->tm_mday) &&
         FieldMatches(pstPattern->tm_mon, pstLocal->tm_mon) &&
         FieldMatches(pstPattern->tm_year, pstLocal->tm_year);
}

/* Fires a matched timer; returns whether it may fire again in this pass. */
static int FireTimer(AbsTimer *pstTimer)
{
  /* A free may have come in since the queue was drained. The record then still exists, because its
     removal waits in the queue, but the callback must not run. */
  abstmr_indexLock();
  int bLive = StillOwnsCell(pstTimer);
  abstmr_indexUnLock();
  if (!bLive) {
    return 0;
  }
  /* The index lock is not held here, so the callback may itself start, stop or free timers, this
     one included; those requests wait in the queue. */
  pstTimer->pfnCallback(pstTimer->pArg);
  if (pstTimer->uiFlags == XPAL_TIMER_PERIODIC) {
    return 1;
  }
  if (pstTimer->uiFlags == XPAL_TIMER_AUTOFREE) {
    abstmr_indexLock();
    /* Ownership is checked again because the callback or another thread may have freed the timer
       meanwhile, and a second free would release the cell twice. The cell is given back only once
       the removal is queued; the record stays in the list until _do_free_abs runs. */
    if (StillOwnsCell(pstTimer) && tsklet_invokelater(&s_stAbsQueue, _do_free_abs, pstTimer) == 0) {
      petimer_relAbsIndex(&g_szAbsTimer.ppCells[pstTimer->iIndex]);
    }
    abstmr_indexUnLock();
  } else {
    ListRemove(pstTimer);
    TM_ModTmStatus(pstTimer, pstTimer->pArg, XPAL_TMINFO_STOPPED);
  }
  return 0;
}

/* Tests the seconds llFirst to llLast one by one, so a slightly late pass loses none: after 100, a
   pass at 103 tests 101, 102 and 103, and a periodic timer with all fields -1 fires three times. A
   one-shot timer ends the loop with its first shot, and a second that cannot be converted to local
   time is skipped. */
static void CheckTimer(AbsTimer *pstTimer, int64_t llFirst, int64_t llLast)
{
  for (int64_t llSecond = llFirst; llSecond <= llLast; llSecond++) {
    time_t when = (time_t)llSecond;
    struct tm stLocal;
    if (XPAL_LocalTime_S(&stLocal, &when) == 0 && PatternMatches(&pstTimer->stPattern, &stLocal) &&
        !FireTimer(pstTimer)) {
      return;
    }
  }
}

static void AbsCheckHook(int64_t llTicks)
{
  (void)llTicks;
  abstmr_post_tasklet();
  int64_t llNow = (int64_t)__atomic_load_n(&s_pfnClock, __ATOMIC_ACQUIRE)();
  /* The unsigned comparison catches both a jump ahead and a clock set back. With 100 as the last
     second, 160 gives a gap of 60 and all seconds from 101 are tested; 161 gives 61 and 90 gives a
     huge number, so only the current second is tested. Another pass within the same second has an
     empty range and fires nothing. */
  if ((uint64_t)(llNow - s_llLastSecond) > MAX_WINDOW_S) {
    s_llLastSecond = llNow - 1;
  }
  AbsTimer *pstTimer = s_stList.pstNext;
  while (pstTimer != &s_stList) {
    /* Saved first, because firing a one-shot timer takes it out of the list and makes it point to
       itself. */
    AbsTimer *pstNext = pstTimer->pstNext;
    CheckTimer(pstTimer, s_llLastSecond + 1, llNow);
    pstTimer = pstNext;
  }
  s_llLastSecond = llNow;
}

void abstmr_post_tasklet(void)
{
  tsklet_invokeall(&s_stAbsQueue);
}

static int init_AbsIndex(void)
{
  return tmr_indexInit(&g_szAbsTimer, __atomic_load_n(&ulMaxAbstmNum, __ATOMIC_RELAXED));
}

static void delinit_AbsIndex(void)
{
  tmr_indexFree(&g_szAbsTimer);
}

int init_abstm(void)
{
  s_stList.pstNext = &s_stList;
  s_stList.pstPrev = &s_stList;
  s_llLastSecond = -1;
  if (tsklet_init(&s_stAbsQueue) != 0) {
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  abstmr_indexLock();
  int iRet = init_AbsIndex();
  s_bAbsReady = iRet == 0;
  abstmr_indexUnLock();
  if (iRet != 0) {
    (void)tsklet_delinit(&s_stAbsQueue);
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  iRet = petimer_register_tickhook(AbsCheckHook, TMR_ABS_HOOK_PERIOD);
  /* The hook is registered last, when list, queue and index exist. The index lock must be free by
     now because delinit_abstm takes it. */
  if (iRet != 0) {
    delinit_abstm();
  }
  return iRet;
}

void delinit_abstm(void)
{
  (void)tsklet_delinit(&s_stAbsQueue);
  abstmr_indexLock();
  for (uint32_t i = 0; i < g_szAbsTimer.uiCells; i++) {
    AbsTimer *pstTimer = (AbsTimer *)tmr_indexRecord(&g_szAbsTimer, &g_szAbsTimer.ppCells[i]);
    if (pstTimer != NULL) {
      tminfo_remove(XPAL_TMINFO_ABS, pstTimer);
      (void)XPAL_MemTypeFreeD(pstTimer, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    }
  }
  delinit_AbsIndex();
  s_stList.pstNext = &s_stList;
  s_stList.pstPrev = &s_stList;
  s_bAbsReady = 0;
  abstmr_indexUnLock();
  (void)petimer_deregister_tickhook(AbsCheckHook);
}

static XpalAbsTimer petimer_create_abstimer(XpalTimerFunc pfnCallback, uint32_t uiFlags,
                                            int32_t iLine, const char *pszFile)
{
  if (petimer_isQuiting() || petimer_start(NULL, NULL) != 0) {
    return NULL;
  }
  if (pfnCallback == NULL || uiFlags > XPAL_TIMER_AUTOFREE) {
    errno = EINVAL;
    return NULL;
  }
  AbsTimer *pstTimer =
      (AbsTimer *)XPAL_MemTypeMallocS(sizeof(AbsTimer), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstTimer == NULL) {
    errno = ENOMEM;
    return NULL;
  }
  pstTimer->pstNext = pstTimer;
  pstTimer->pstPrev = pstTimer;
  pstTimer->pfnCallback = pfnCallback;
  pstTimer->uiFlags = uiFlags;
  abstmr_indexLock();
  int32_t iExisting = tminfo_count(XPAL_TMINFO_ABS);
  void **ppCell = NULL;
  /* The table keeps the size ulMaxAbstmNum had at init, while the limit is read anew on each
     create: lowering it works at once, raising it adds no cells. */
  if (s_bAbsReady && !petimer_isQuiting() && iExisting < (int32_t)TMR_MAX_TIMERS &&
      (uint32_t)iExisting < __atomic_load_n(&ulMaxAbstmNum, __ATOMIC_RELAXED)) {
    ppCell = tmr_indexTake(&g_szAbsTimer, pstTimer);
  }
  if (ppCell == NULL) {
    abstmr_indexUnLock();
    (void)XPAL_MemTypeFreeD(pstTimer, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return NULL;
  }
  pstTimer->iIndex = tmr_indexOf(&g_szAbsTimer, ppCell);
  /* The record goes in before the timer is counted, so it lands inside the
   * table's used range. */
  tminfo_add(XPAL_TMINFO_ABS, pstTimer, uiFlags, (uint32_t)iLine, pszFile);
  abstmr_indexUnLock();
  return ppCell;
}

static int petimer_start_abstimer(XpalAbsTimer hTimer, const XpalTimeSpec *pstPattern, void *pArg)
{
  if (YEV_IsSysTimeValid(pstPattern) == 0) {
    return XPAL_TIMER_EINVAL;
  }
  abstmr_indexLock();
  AbsTimer *pstTimer = CheckedTimer(hTimer);
  if (pstTimer == NULL) {
    abstmr_indexUnLock();
    return XPAL_TIMER_EINVAL;
  }
  AbsStartReq *pstReq = (AbsStartReq *)XPAL_MemTypeMallocD(sizeof(AbsStartReq), XPAL_MEM_TYPE_DYN,
                                                           __LINE__, __FILE__);
  if (pstReq != NULL) {
    pstReq->pstTimer = pstTimer;
    pstReq->stPattern = *pstPattern;
    /* The caller's year 2024 becomes 124 and month 12 becomes 11, as struct tm counts them; -1
       stays a wildcard. Only the copy is changed, so TM_ModTmLen below still gets the caller's
       form. */
    if (pstReq->stPattern.tm_year != ANY) {
      pstReq->stPattern.tm_year -= 1900;
    }
    if (pstReq->stPattern.tm_mon != ANY) {
      pstReq->stPattern.tm_mon -= 1;
    }
    pstReq->pArg = pArg;
  }
  if (pstReq == NULL || tsklet_invokelater(&s_stAbsQueue, _do_start_abs, pstReq) != 0) {
    abstmr_indexUnLock();
    (void)XPAL_MemTypeFreeD(pstReq, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  TM_ModTmLen(pstTimer, pstPattern);
  abstmr_indexUnLock();
  return 0;
}

static int petimer_stop_abstimer_safeEx(XpalAbsTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg,
                                        void **ppArg)
{
  abstmr_indexLock();
  AbsTimer *pstTimer = CheckedTimer(hTimer);
  if (pstTimer == NULL) {
    abstmr_indexUnLock();
    return XPAL_TIMER_EINVAL;
  }
  AbsStopReq *pstReq =
      (AbsStopReq *)XPAL_MemTypeMallocD(sizeof(AbsStopReq), XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstReq != NULL) {
    pstReq->pstTimer = pstTimer;
    pstReq->pfnDone = pfnDone;
    pstReq->pDoneArg = pDoneArg;
  }
  if (pstReq == NULL || tsklet_invokelater(&s_stAbsQueue, _do_stop_abs, pstReq) != 0) {
    abstmr_indexUnLock();
    (void)XPAL_MemTypeFreeD(pstReq, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  /* *ppArg is set only when the stop was queued. It receives the argument of the last start
     already carried out, not that of a start still waiting in the queue. */
  if (ppArg != NULL) {
    *ppArg = __atomic_load_n(&pstTimer->pArg, __ATOMIC_RELAXED);
  }
  abstmr_indexUnLock();
  return 0;
}

static int petimer_stop_abstimer_safe(XpalAbsTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg)
{
  return petimer_stop_abstimer_safeEx(hTimer, pfnDone, pDoneArg, NULL);
}

static int petimer_free_abstimer(XpalAbsTimer hTimer)
{
  abstmr_indexLock();
  AbsTimer *pstTimer = CheckedTimer(hTimer);
  if (pstTimer == NULL) {
    abstmr_indexUnLock();
    return XPAL_TIMER_EINVAL;
  }
  /* Once queued, the record may be freed by the timer thread at any time. */
  void **ppCell = &g_szAbsTimer.ppCells[pstTimer->iIndex];
  /* When queueing fails the cell is kept, so the handle stays valid and the free can be tried
     again. */
  if (tsklet_invokelater(&s_stAbsQueue, _do_free_abs, pstTimer) != 0) {
    abstmr_indexUnLock();
    return XPAL_TIMER_ENOMEM;
  }
  petimer_relAbsIndex(ppCell);
  abstmr_indexUnLock();
  return 0;
}

XpalAbsTimer XPAL_CreateAbsTimerM(XpalTimerFunc pfnCallback, uint32_t uiFlags, int32_t iLine,
                                  const char *pszFile)
{
  return petimer_create_abstimer(pfnCallback, uiFlags, iLine, pszFile);
}

int XPAL_StartAbsTimer(XpalAbsTimer hTimer, const XpalTimeSpec *pstPattern, void *pArg)
{
  return petimer_start_abstimer(hTimer, pstPattern, pArg);
}

int XPAL_StopAbsTimer_Safe(XpalAbsTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg)
{
  return petimer_stop_abstimer_safe(hTimer, pfnDone, pDoneArg);
}

int XPAL_StopAbsTimer_SafeEx(XpalAbsTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg,
                             void **ppArg)
{
  return petimer_stop_abstimer_safeEx(hTimer, pfnDone, pDoneArg, ppArg);
}

int XPAL_FreeAbsTimer(XpalAbsTimer hTimer, void *pUnused)
{
  (void)pUnused;
  return petimer_free_abstimer(hTimer);
}
