/* Relative timers on a wheel of 1024 ticks of 10 ms. Callers create timers
 * and queue starts, stops and frees; only the timer thread touches the
 * wheel. */
#include "tmr_internal.h"

#include "xpal_mem.h"

#include <errno.h>
#include <stddef.h>

/* Runs relative timers off a tick counter. A public call checks the handle under the index lock
   and queues a request; RelTickHook drains the queue, then handles one slot per elapsed tick and
   fires what is due. Periods below 1024 ticks go to a slot's short list, longer ones to its long
   list, which counts whole turns. A periodic timer returns to the wheel through a request of its
   own. A free takes the cell away at once but leaves the record to the queue, so the record stays
   readable while its callback runs. */
#define WHEEL_SLOTS 1024u
#define WHEEL_SLOT_MASK 1023u
/* Keeps bits 10 to 28. The longest period, 4294967295 ms, is 429496730 ticks and stays below 2 to
   the power of 29, so no turn is cut off. */
#define WHEEL_TURN_MASK 0x1FFFFC00u
#define LIST_SHORT 0u
#define LIST_LONG 1u
#define CREATOR_UNKNOWN ((int32_t)0xDEADDEADu)
#define SLOW_CALLBACK_MS 100u

typedef struct RelLink {
  struct RelLink *pstNext;
  struct RelLink *pstPrev;
} RelLink;

/* Timer record (64 bytes); a record in no list links to itself. */
typedef struct {
  /* Must stay the first member: TimerOf turns a link's address into the record's by a plain cast. */
  RelLink stLink;
  uint32_t uiPeriod;
  uint32_t uiTick; /* bits 0-9 slot, above: turns x 1024 */
  XpalTimerFunc pfnCallback;
  void *pArg;
  uint32_t uiFlags;
  uint32_t uiListKind;
  int32_t iIndex;
  int32_t iLine;
  const char *pszFile;
} RelTimer;

_Static_assert(sizeof(RelTimer) == (sizeof(void *) == 8 ? 64 : 44),
               "relative timer record is 64 bytes (44 with 32-bit pointers)");

typedef struct {
  RelLink stShort; /* due in this turn, in insertion order */
  RelLink stLong;  /* due in later turns, ordered, turns relative to the one before */
} WheelSlot;

typedef struct {
  RelTimer *pstTimer;
  uint32_t uiPeriod;
  void *pArg;
} RelStartReq;

typedef struct {
  RelTimer *pstTimer;
  XpalTimerFunc pfnDone;
  void *pDoneArg;
} RelStopReq;

static XpalMutex s_stRelIdxLock = XPAL_MUTEX_INITIALIZER;
static TmrIndex g_szRelTimer; /* free chain from ppHead (g_pRelHead) to ppTail (g_pRelTail) */
static int s_bRelReady;
static TskletQueue s_stRelQueue;
static WheelSlot *s_pstWheel;
/* Number of the next tick to handle. Wrapping from 4294967295 to 0 moves from slot 1023 to slot 0,
   so the wheel goes on without a jump. */
static uint32_t s_uiTickCounter;

void reltmr_idxLock(void)
{
  (void)XPAL_MutexLock(&s_stRelIdxLock);
}

void reltmr_idxUnLock(void)
{
  (void)XPAL_MutexUnLock(&s_stRelIdxLock);
}

static void LinkInit(RelLink *pstLink)
{
  pstLink->pstNext = pstLink;
  pstLink->pstPrev = pstLink;
}

static void LinkInsertBefore(RelLink *pstAt, RelLink *pstLink)
{
  pstLink->pstNext = pstAt;
  pstLink->pstPrev = pstAt->pstPrev;
  pstAt->pstPrev->pstNext = pstLink;
  pstAt->pstPrev = pstLink;
}

static void LinkUnlink(RelLink *pstLink)
{
  pstLink->pstPrev->pstNext = pstLink->pstNext;
  pstLink->pstNext->pstPrev = pstLink->pstPrev;
  LinkInit(pstLink);
}

static RelTimer *TimerOf(RelLink *pstLink)
{
  return (RelTimer *)(void *)pstLink;
}

/* The record behind a handle while the service takes requests. Call under
 * the index lock. */
static RelTimer *CheckedTimer(XpalRelTimer hTimer)
{
  if (!s_bRelReady || petimer_isQuiting()) {
    return NULL;
  }
  return (RelTimer *)tmr_indexRecord(&g_szRelTimer, hTimer);
}

/* Whether a record still owns its cell. Call under the index lock. */
static int StillOwnsCell(const RelTimer *pstTimer)
{
  return s_bRelReady && !petimer_isQuiting() &&
         tmr_indexRecord(&g_szRelTimer, &g_szRelTimer.ppCells[pstTimer->iIndex]) == pstTimer;
}

/* Takes the timer out of whichever list holds it and does nothing if it is in none, as for a stop
   of a timer that never ran. In a long list the successor counts from this entry and must inherit
   its turns: entries with 1, 1 and 1 turns, due after 1, 2 and 3, become 1 and 2 when the middle
   one goes. The slot bits stay out of the sum because both entries share the slot. */
static void WheelRemove(RelTimer *pstTimer)
{
  RelLink *pstLink = &pstTimer->stLink;
  if (pstLink->pstNext == pstLink) {
    return;
  }
  if (pstTimer->uiListKind == LIST_LONG) {
    RelLink *pstHead = &s_pstWheel[pstTimer->uiTick & WHEEL_SLOT_MASK].stLong;
    if (pstLink->pstNext != pstHead) {
      TimerOf(pstLink->pstNext)->uiTick += pstTimer->uiTick & ~WHEEL_SLOT_MASK;
    }
  }
  LinkUnlink(pstLink);
}

/* Ticks of a period: the nearest whole number, at least one. */
static uint32_t PeriodTicks(uint32_t uiPeriod)
{
  /* Adding half a tick does the rounding: 14 ms gives 1 tick, 15 ms gives 2, and 0 to 4 ms fall
     back to 1. The sum is 64 bits wide, as periods near 4294967295 would wrap in 32. */
  uint64_t ullRounded = (uint64_t)uiPeriod + TMR_TICK_MS / 2u;
  return ullRounded > TMR_TICK_MS - 1u ? (uint32_t)(ullRounded / TMR_TICK_MS) : 1u;
}

/* Places the timer by its period, counted from the current tick counter. With the counter at 100,
   50 ticks go to the short list of slot 150; 2500 ticks, two turns and 452, go to the long list of
   slot 552 with uiTick 552 + 2048 = 2600. The timer must be in no list yet. */
static void WheelInsert(RelTimer *pstTimer)
{
  uint32_t uiTicks = PeriodTicks(pstTimer->uiPeriod);
  uint32_t uiSlot = (s_uiTickCounter + uiTicks) & WHEEL_SLOT_MASK;
  pstTimer->uiTick = uiSlot | (uiTicks & WHEEL_TURN_MASK);
  if (uiTicks < WHEEL_SLOTS) {
    pstTimer->uiListKind = LIST_SHORT;
    LinkInsertBefore(&s_pstWheel[uiSlot].stShort, &pstTimer->stLink);
    return;
  }
  pstTimer->uiListKind = LIST_LONG;
  RelLink *pstHead = &s_pstWheel[uiSlot].stLong;
  RelLink *pstAt = pstHead->pstNext;
  /* Each entry passed takes its turns off the new timer, which leaves the rest relative to its
     predecessor. Equal entries are passed, so timers due together fire in insertion order.
     Inserting 2 turns into a list of 1 and 2 leaves 1 turn after the first entry, and the old
     second entry is then cut from 2 to 1, giving 1, 1, 1. Both values hold the same slot number,
     so the comparison depends on the turns alone. */
  while (pstAt != pstHead && pstTimer->uiTick >= TimerOf(pstAt)->uiTick) {
    pstTimer->uiTick -= TimerOf(pstAt)->uiTick & ~WHEEL_SLOT_MASK;
    pstAt = pstAt->pstNext;
  }
  LinkInsertBefore(pstAt, &pstTimer->stLink);
  if (pstAt != pstHead) {
    TimerOf(pstAt)->uiTick -= pstTimer->uiTick & ~WHEEL_SLOT_MASK;
  }
}

static void _do_start_tm(void *pReq)
{
  RelStartReq *pstReq = (RelStartReq *)pReq;
  RelTimer *pstTimer = pstReq->pstTimer;
  /* A running timer is taken out first, so a start begins its period afresh instead of linking it
     twice. */
  WheelRemove(pstTimer);
  pstTimer->uiPeriod = pstReq->uiPeriod;
  __atomic_store_n(&pstTimer->pArg, pstReq->pArg, __ATOMIC_RELAXED);
  WheelInsert(pstTimer);
  (void)XPAL_MemTypeFreeD(pstReq, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

static void _do_reinsert_tm(void *pTimer)
{
  RelTimer *pstTimer = (RelTimer *)pTimer;
  if (pstTimer->stLink.pstNext == &pstTimer->stLink) {
    WheelInsert(pstTimer);
  }
}

static void _do_stop_tm(void *pReq)
{
  RelStopReq *pstReq = (RelStopReq *)pReq;
  WheelRemove(pstReq->pstTimer);
  /* By now the timer is out of the wheel and its callback is not running, as both belong to this
     thread, so pfnDone can release what the callback used. */
  if (pstReq->pfnDone != NULL) {
    pstReq->pfnDone(pstReq->pDoneArg);
  }
  (void)XPAL_MemTypeFreeD(pstReq, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

static void _do_free_tm(void *pTimer)
{
  /* A start queued ahead of the free may have put the timer into the wheel, so it has to leave
     before its memory goes. */
  WheelRemove((RelTimer *)pTimer);
  (void)XPAL_MemTypeFreeD(pTimer, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

static void _do_free_tm_arg(void *pBlock)
{
  (void)XPAL_MemTypeFreeD(pBlock, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

/* Gives the cell back and drops the information record; the record itself
 * is freed on the timer thread. Call under the index lock. */
static void ReleaseTimer(void **ppCell, RelTimer *pstTimer)
{
  tmr_indexRelease(&g_szRelTimer, ppCell);
  tminfo_remove(XPAL_TMINFO_REL, pstTimer);
}

static void RunCallback(RelTimer *pstTimer)
{
  uint32_t uiStart = XPAL_GetSysRunTime();
  pstTimer->pfnCallback(__atomic_load_n(&pstTimer->pArg, __ATOMIC_RELAXED));
  uint32_t uiTaken = XPAL_GetSysRunTime() - uiStart;
  if (uiTaken > SLOW_CALLBACK_MS) {
    xpal_timer_debug(
        "warning: timer_timeout_proc execution time is too long! timer[%s:%d] takes time %d\n",
        pstTimer->pszFile != NULL ? pstTimer->pszFile : "", pstTimer->iLine, (int)uiTaken);
  }
}

/* A record whose cell was given back in the meantime is not fired. */
static void FireTimer(RelTimer *pstTimer)
{
  /* A due timer has no turns left to pass on, so this plain unlink leaves the successor's count
     right without WheelRemove. */
  LinkUnlink(&pstTimer->stLink);
  reltmr_idxLock();
  int bLive = StillOwnsCell(pstTimer);
  /* The reinsert has to run before requests that already wait: after a queued stop it would bring
     the timer back, and after a queued free it would touch released memory. The new period is
     counted from when the request runs, not from the due tick. */
  if (bLive && pstTimer->uiFlags == XPAL_TIMER_PERIODIC) {
    (void)tsklet_invokefirst(&s_stRelQueue, _do_reinsert_tm, pstTimer);
  }
  reltmr_idxUnLock();
  if (!bLive) {
    return;
  }
  RunCallback(pstTimer);
  if (pstTimer->uiFlags == XPAL_TIMER_PERIODIC) {
    return;
  }
  reltmr_idxLock();
  /* The callback or another thread may have freed the timer by now; without this check an autofree
     timer would be queued for freeing twice and its cell released twice. */
  if (StillOwnsCell(pstTimer)) {
    if (pstTimer->uiFlags == XPAL_TIMER_AUTOFREE) {
      if (tsklet_invokelater(&s_stRelQueue, _do_free_tm, pstTimer) == 0) {
        ReleaseTimer(&g_szRelTimer.ppCells[pstTimer->iIndex], pstTimer);
      }
    } else {
      TM_ModTmStatus(pstTimer, __atomic_load_n(&pstTimer->pArg, __ATOMIC_RELAXED),
                     XPAL_TMINFO_STOPPED);
    }
  }
  reltmr_idxUnLock();
}

static void ProcessSlot(WheelSlot *pstSlot)
{
  while (pstSlot->stShort.pstNext != &pstSlot->stShort) {
    FireTimer(TimerOf(pstSlot->stShort.pstNext));
  }
  RelLink *pstAt = pstSlot->stLong.pstNext;
  while (pstAt != &pstSlot->stLong) {
    RelTimer *pstTimer = TimerOf(pstAt);
    /* Turns are relative, so lowering the first entry that is not due brings the later ones closer
       as well. With 0, 0 and 2 turns, the first two fire and the third drops to 1, after which the
       loop stops. */
    if (pstTimer->uiTick > WHEEL_SLOT_MASK) {
      pstTimer->uiTick -= WHEEL_SLOTS;
      break;
    }
    pstAt = pstAt->pstNext;
    FireTimer(pstTimer);
  }
}

/* Catches up tick by tick after a late wake-up: 3 ticks at counter 1022 handle slots 1022, 1023
   and 0. The queue is drained once beforehand, so requests made by callbacks during these ticks
   wait for the next drain. */
static void RelTickHook(int64_t llTicks)
{
  reltmr_post_tasklet();
  for (int64_t i = 0; i < llTicks; i++) {
    ProcessSlot(&s_pstWheel[s_uiTickCounter & WHEEL_SLOT_MASK]);
    s_uiTickCounter++;
  }
}

void reltmr_post_tasklet(void)
{
  tsklet_invokeall(&s_stRelQueue);
}

static int init_RelIndex(void)
{
  return tmr_indexInit(&g_szRelTimer, __atomic_load_n(&ulMaxReltmNum, __ATOMIC_RELAXED));
}

int init_reltm(void)
{
  int iRet = petimer_register_tickhook(RelTickHook, 1);
  if (iRet != 0) {
    return iRet;
  }
  reltmr_idxLock();
  s_pstWheel = (WheelSlot *)XPAL_MemTypeMallocD(WHEEL_SLOTS * (uint32_t)sizeof(WheelSlot),
                                                XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (s_pstWheel == NULL || tsklet_init(&s_stRelQueue) != 0 || init_RelIndex() != 0) {
    (void)XPAL_MemTypeFreeD(s_pstWheel, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    s_pstWheel = NULL;
    reltmr_idxUnLock();
    (void)petimer_deregister_tickhook(RelTickHook);
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  for (uint32_t i = 0; i < WHEEL_SLOTS; i++) {
    LinkInit(&s_pstWheel[i].stShort);
    LinkInit(&s_pstWheel[i].stLong);
  }
  s_uiTickCounter = 0;
  s_bRelReady = 1;
  reltmr_idxUnLock();
  return 0;
}

void delinit_reltm(void)
{
  (void)tsklet_delinit(&s_stRelQueue);
  reltmr_idxLock();
  /* Walking the cells rather than the wheel also finds timers that were never started or are
     stopped. The links are not undone, because the wheel itself goes next. */
  for (uint32_t i = 0; i < g_szRelTimer.uiCells; i++) {
    RelTimer *pstTimer = (RelTimer *)tmr_indexRecord(&g_szRelTimer, &g_szRelTimer.ppCells[i]);
    if (pstTimer != NULL) {
      tminfo_remove(XPAL_TMINFO_REL, pstTimer);
      (void)XPAL_MemTypeFreeD(pstTimer, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    }
  }
  tmr_indexFree(&g_szRelTimer);
  (void)XPAL_MemTypeFreeD(s_pstWheel, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  s_pstWheel = NULL;
  s_bRelReady = 0;
  reltmr_idxUnLock();
  (void)petimer_deregister_tickhook(RelTickHook);
}

static XpalRelTimer petimer_create_reltimer(XpalTimerFunc pfnCallback, uint32_t uiFlags,
                                            int32_t iLine, const char *pszFile)
{
  if (petimer_isQuiting() || petimer_start(NULL, NULL) != 0) {
    return NULL;
  }
  if (pfnCallback == NULL || (uiFlags & 0xFFu) > XPAL_TIMER_AUTOFREE) {
    errno = EINVAL;
    return NULL;
  }
  RelTimer *pstTimer =
      (RelTimer *)XPAL_MemTypeMallocS(sizeof(RelTimer), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstTimer == NULL) {
    errno = ENOMEM;
    return NULL;
  }
  LinkInit(&pstTimer->stLink);
  pstTimer->pfnCallback = pfnCallback;
  pstTimer->uiFlags = uiFlags & 0xFFu;
  pstTimer->iLine = CREATOR_UNKNOWN;
  reltmr_idxLock();
  int32_t iExisting = tminfo_count(XPAL_TMINFO_REL);
  void **ppCell = NULL;
  /* Both limits count existing timers, and ReleaseTimer lowers that count at once, so a freed
     place can be used again before the queue has run. */
  if (s_bRelReady && !petimer_isQuiting() && iExisting < (int32_t)TMR_MAX_TIMERS &&
      (uint32_t)iExisting < __atomic_load_n(&ulMaxReltmNum, __ATOMIC_RELAXED)) {
    ppCell = tmr_indexTake(&g_szRelTimer, pstTimer);
  }
  if (ppCell == NULL) {
    reltmr_idxUnLock();
    (void)XPAL_MemTypeFreeD(pstTimer, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return NULL;
  }
  pstTimer->iIndex = tmr_indexOf(&g_szRelTimer, ppCell);
  tminfo_add(XPAL_TMINFO_REL, pstTimer, pstTimer->uiFlags, (uint32_t)iLine, pszFile);
  pstTimer->iLine = iLine;
  pstTimer->pszFile = pszFile;
  reltmr_idxUnLock();
  return ppCell;
}

/* Check and queueing happen under the index lock, so a request can never
 * follow the free of its timer in the queue. */
static int petimer_start_reltimer(XpalRelTimer hTimer, uint32_t uiPeriod, void *pArg)
{
  reltmr_idxLock();
  RelTimer *pstTimer = CheckedTimer(hTimer);
  if (pstTimer == NULL) {
    reltmr_idxUnLock();
    return XPAL_TIMER_EINVAL;
  }
  RelStartReq *pstReq = (RelStartReq *)XPAL_MemTypeMallocD(sizeof(RelStartReq), XPAL_MEM_TYPE_DYN,
                                                           __LINE__, __FILE__);
  if (pstReq != NULL) {
    pstReq->pstTimer = pstTimer;
    pstReq->uiPeriod = uiPeriod;
    pstReq->pArg = pArg;
  }
  if (pstReq == NULL || tsklet_invokelater(&s_stRelQueue, _do_start_tm, pstReq) != 0) {
    reltmr_idxUnLock();
    (void)XPAL_MemTypeFreeD(pstReq, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  TM_ModTmLen(pstTimer, &uiPeriod);
  TM_ModTmStatus(pstTimer, pArg, XPAL_TMINFO_RUNNING);
  reltmr_idxUnLock();
  return 0;
}

static int petimer_stop_reltimer_safeEx(XpalRelTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg,
                                        void **ppArg)
{
  reltmr_idxLock();
  RelTimer *pstTimer = CheckedTimer(hTimer);
  if (pstTimer == NULL) {
    reltmr_idxUnLock();
    return XPAL_TIMER_EINVAL;
  }
  /* Filled in before the request is queued, so *ppArg is set even if the call then fails with
     XPAL_TIMER_ENOMEM. */
  if (ppArg != NULL) {
    *ppArg = __atomic_load_n(&pstTimer->pArg, __ATOMIC_RELAXED);
  }
  RelStopReq *pstReq =
      (RelStopReq *)XPAL_MemTypeMallocD(sizeof(RelStopReq), XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstReq != NULL) {
    pstReq->pstTimer = pstTimer;
    pstReq->pfnDone = pfnDone;
    pstReq->pDoneArg = pDoneArg;
  }
  if (pstReq == NULL || tsklet_invokelater(&s_stRelQueue, _do_stop_tm, pstReq) != 0) {
    reltmr_idxUnLock();
    (void)XPAL_MemTypeFreeD(pstReq, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  TM_ModTmStatus(pstTimer, pDoneArg, XPAL_TMINFO_STOPPED);
  reltmr_idxUnLock();
  return 0;
}

static int petimer_stop_reltimer_safe(XpalRelTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg)
{
  return petimer_stop_reltimer_safeEx(hTimer, pfnDone, pDoneArg, NULL);
}

static int petimer_free_reltimer(XpalRelTimer hTimer)
{
  reltmr_idxLock();
  RelTimer *pstTimer = CheckedTimer(hTimer);
  if (pstTimer == NULL) {
    reltmr_idxUnLock();
    return XPAL_TIMER_EINVAL;
  }
  /* Once queued, the record may be freed by the timer thread at any time. */
  void **ppCell = &g_szRelTimer.ppCells[pstTimer->iIndex];
  if (tsklet_invokelater(&s_stRelQueue, _do_free_tm, pstTimer) != 0) {
    reltmr_idxUnLock();
    return XPAL_TIMER_ENOMEM;
  }
  ReleaseTimer(ppCell, pstTimer);
  reltmr_idxUnLock();
  return 0;
}

static int petimer_start_reltimer_simple(uint32_t uiPeriod, XpalTimerFunc pfnCallback, void *pArg)
{
  if (petimer_isQuiting()) {
    return -1;
  }
  /* Started here as well so that its error code reaches the caller; petimer_create_reltimer would
     only return NULL. */
  int iRet = petimer_start(NULL, NULL);
  if (iRet != 0) {
    return iRet;
  }
  XpalRelTimer hTimer =
      petimer_create_reltimer(pfnCallback, XPAL_TIMER_AUTOFREE, 0, "petimer_start_reltimer_simple");
  if (hTimer == NULL) {
    return XPAL_TIMER_ENOMEM;
  }
  return petimer_start_reltimer(hTimer, uiPeriod, pArg);
}

/* Without a running service no request can be pending, so the block goes
 * at once. */
static int petimer_free_reltimerarg_safe(void *pBlock)
{
  if (petimer_isQuiting()) {
    return XPAL_TIMER_EINVAL;
  }
  reltmr_idxLock();
  int iRet = 0;
  if (s_bRelReady) {
    /* The block is freed in queue order, after starts and stops queued before it. On a nonzero
       result it still belongs to the caller. */
    iRet = tsklet_invokelater(&s_stRelQueue, _do_free_tm_arg, pBlock);
  } else {
    _do_free_tm_arg(pBlock);
  }
  reltmr_idxUnLock();
  return iRet;
}

XpalRelTimer XPAL_CreateRelTimerM(XpalTimerFunc pfnCallback, uint32_t uiFlags, int32_t iLine,
                                  const char *pszFile)
{
  return petimer_create_reltimer(pfnCallback, uiFlags, iLine, pszFile);
}

int XPAL_StartRelTimer(XpalRelTimer hTimer, uint32_t uiPeriodMs, void *pArg)
{
  return petimer_start_reltimer(hTimer, uiPeriodMs, pArg);
}

int XPAL_StopRelTimer_Safe(XpalRelTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg)
{
  return petimer_stop_reltimer_safe(hTimer, pfnDone, pDoneArg);
}

int XPAL_StopRelTimer_SafeEx(XpalRelTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg,
                             void **ppArg)
{
  return petimer_stop_reltimer_safeEx(hTimer, pfnDone, pDoneArg, ppArg);
}

int XPAL_FreeRelTimer(XpalRelTimer hTimer)
{
  return petimer_free_reltimer(hTimer);
}

int XPAL_StartRelTimer_Simple(uint32_t uiPeriodMs, XpalTimerFunc pfnCallback, void *pArg)
{
  return petimer_start_reltimer_simple(uiPeriodMs, pfnCallback, pArg);
}

int XPAL_FreeRelTimerArg_safe(void *pBlock)
{
  return petimer_free_reltimerarg_safe(pBlock);
}
