/* The timer thread "KEB_TIMER_TASK": ticks every 10 ms on the monotonic
 * millisecond clock and drives the tick hooks; start, stop and limits of the
 * service. */
#include "tmr_internal.h"

#include "xpal_mem.h"
#include "xpal_socket.h"
#include "xpal_thread.h"

#include "checked_string.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

/* Runs a loop on one thread that sleeps to the next tick edge, works out how many ticks have
   passed and hands that number to a linked list of hooks. Start sets up the absolute and then the
   relative timers before it creates the thread; stop raises the quit flag, joins the thread and
   lowers the flag again, while the thread itself does the teardown. A manual mode uses the same
   setup, hooks and teardown without a thread, and its caller supplies the ticks. The start lock
   guards the started flag; the quit flag, the thread id and the callbacks are read and written
   atomically. */
#define DEBUG_TEXT_SIZE 512u

typedef struct TickHook {
  struct TickHook *pstNext;
  PetimerTickHookFunc pfnHook;
  int64_t llPeriod;
  int64_t llCount;
} TickHook;

uint32_t ulMaxAbstmNum = TMR_MAX_TIMERS;
uint32_t ulMaxReltmNum = TMR_MAX_TIMERS;
XpalTimerDebugFunc g_pfnTimerDebug;
XpalSysCtrlRegTaskTidFunc g_pfnSysCtrlRegTaskTidFunc;

static XpalMutex s_stStartLock = XPAL_MUTEX_INITIALIZER;
static uint8_t s_ucStarted;
static int32_t s_iQuiting;
static pthread_t s_hThread;
static TickHook *s_pstHooks;

void xpal_timer_debug(const char *pszFormat, ...)
{
  /* The pointer is loaded once, so a trace function cleared between the test and the call cannot
     turn the call into a null one. */
  XpalTimerDebugFunc pfnDebug = __atomic_load_n(&g_pfnTimerDebug, __ATOMIC_ACQUIRE);
  if (pfnDebug == NULL) {
    return;
  }
  char szText[DEBUG_TEXT_SIZE];
  va_list args;
  va_start(args, pszFormat);
  int iRet = vsnprintf_s(szText, sizeof(szText), sizeof(szText) - 1, pszFormat, args);
  va_end(args);
  if (iRet >= 0) {
    pfnDebug(szText);
  }
}

void XPAL_TimerRegDebugTrace(XpalTimerDebugFunc pfnDebug)
{
  __atomic_store_n(&g_pfnTimerDebug, pfnDebug, __ATOMIC_RELEASE);
}

int XPAL_SYSCTRL_RegSysCtrlRegTaskTid(XpalSysCtrlRegTaskTidFunc pfnReg)
{
  __atomic_store_n(&g_pfnSysCtrlRegTaskTidFunc, pfnReg, __ATOMIC_RELEASE);
  return 0;
}

int XPAL_SysCtrlRegTaskTid(const char *pszTaskName)
{
  XpalSysCtrlRegTaskTidFunc pfnReg = __atomic_load_n(&g_pfnSysCtrlRegTaskTidFunc, __ATOMIC_ACQUIRE);
  if (pfnReg != NULL) {
    return pfnReg(pszTaskName);
  }
  /* Without a callback the result is printf's character count, so the caller normally sees a
     positive number here, not 0. */
  return printf("XPAL_SysCtrlRegTaskTid %s\n", pszTaskName != NULL ? pszTaskName : "");
}

int petimer_isQuiting(void)
{
  return __atomic_load_n(&s_iQuiting, __ATOMIC_ACQUIRE);
}

/* With iLock set, both index locks are taken, relative before absolute, so this change cannot fall
   inside a section that another thread runs under either lock. With iLock 0 the flag is stored
   without them. */
void petimer_setQuitingFlag(int iValue, int iLock)
{
  if (iLock == 0) {
    __atomic_store_n(&s_iQuiting, iValue, __ATOMIC_RELEASE);
    return;
  }
  reltmr_idxLock();
  abstmr_indexLock();
  __atomic_store_n(&s_iQuiting, iValue, __ATOMIC_RELEASE);
  abstmr_indexUnLock();
  reltmr_idxUnLock();
}

pthread_t petimer_getTreadId(void)
{
  return __atomic_load_n(&s_hThread, __ATOMIC_ACQUIRE);
}

void petimer_setTreadId(pthread_t thread)
{
  __atomic_store_n(&s_hThread, thread, __ATOMIC_RELEASE);
}

/* New hooks go to the front of the list, so the latest one registered runs first. The period
   counts ticks, not milliseconds. */
int petimer_register_tickhook(PetimerTickHookFunc pfnHook, int64_t llPeriod)
{
  if (pfnHook == NULL || llPeriod == 0) {
    return XPAL_TIMER_EINVAL;
  }
  TickHook *pstHook =
      (TickHook *)XPAL_MemTypeMallocS(sizeof(TickHook), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstHook == NULL) {
    errno = ENOMEM;
    return XPAL_TIMER_ENOMEM;
  }
  pstHook->pfnHook = pfnHook;
  pstHook->llPeriod = llPeriod;
  pstHook->pstNext = s_pstHooks;
  s_pstHooks = pstHook;
  return 0;
}

int petimer_deregister_tickhook(PetimerTickHookFunc pfnHook)
{
  if (pfnHook == NULL) {
    return XPAL_TIMER_EINVAL;
  }
  /* ppstAt points at the link that leads to the node, so removing the first node needs no special
     case. Only the first match goes, and the result is 0 even when there is none. */
  for (TickHook **ppstAt = &s_pstHooks; *ppstAt != NULL; ppstAt = &(*ppstAt)->pstNext) {
    if ((*ppstAt)->pfnHook == pfnHook) {
      TickHook *pstHook = *ppstAt;
      *ppstAt = pstHook->pstNext;
      (void)XPAL_MemTypeFreeD(pstHook, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
      break;
    }
  }
  return 0;
}

/* Gives the microseconds left to the next 10 ms edge. 13 ms elapsed gives 13000 % 10000 = 3000 and
   a wait of 7000; 0 or 10 ms gives the full 10000, so the wait is never zero. */
uint32_t petimer_waitUs(uint32_t uiElapsedMs)
{
  return 10000u - ((uiElapsedMs * 1000u) % 10000u);
}

/* Adds the planned wake time minus the real one to the running drift and turns whole ticks of it
   into a correction. With uiNow 100, a wait of 10000 us, a wake at 125 and no earlier drift, the
   drift is 100 + 10 - 125 = -15; at 10 ms per tick that gives one extra tick, a remainder of -5
   and, with uiK 0, 2 ticks. */
int64_t petimer_ticks(int32_t *piDrift, uint32_t uiNow, uint32_t uiWaitUs, uint32_t uiWoke,
                      uint32_t uiK)
{
  /* The sum wraps as unsigned and is then read as signed, so the difference stays right when the
     32-bit clock wraps. */
  int32_t iDrift = *piDrift + (int32_t)(uiNow + uiWaitUs / 1000u - uiWoke);
  int64_t llAdjust = 0;
  if (iDrift > -(int32_t)TMR_TICK_MS) {
    if (iDrift > (int32_t)TMR_TICK_MS - 1) {
      /* Early wakes have added up to a whole tick, so one tick is held back. */
      llAdjust = -1;
      iDrift -= (int32_t)TMR_TICK_MS;
    }
  } else {
    llAdjust = (-iDrift) / (int32_t)TMR_TICK_MS;
    iDrift %= (int32_t)TMR_TICK_MS;
  }
  *piDrift = iDrift;
  int64_t llTicks = (int64_t)uiK + llAdjust + 1;
  return llTicks > 0 ? llTicks : 0;
}

/* A hook gets its whole accumulated count in one call and nothing carries over: period 10, count 9
   and 3 new ticks give a single call with 12. */
static void RunHooks(int64_t llTicks)
{
  for (TickHook *pstHook = s_pstHooks; pstHook != NULL; pstHook = pstHook->pstNext) {
    pstHook->llCount += llTicks;
    if (pstHook->llCount >= pstHook->llPeriod) {
      int64_t llCount = pstHook->llCount;
      pstHook->llCount = 0;
      pstHook->pfnHook(llCount);
    }
  }
}

/* Runs what is still queued, then drops every timer. */
static void Teardown(void)
{
  reltmr_post_tasklet();
  abstmr_post_tasklet();
  delinit_reltm();
  delinit_abstm();
}

static void *TimerThread(void *pArg)
{
  (void)pArg;
  (void)XPAL_PthreadSetName("KEB_TIMER_TASK");
  uint32_t uiLast = XPAL_GetSysRunTime();
  int32_t iDrift = 0;
  while (petimer_isQuiting() != 1) {
    uint32_t uiNow = XPAL_GetSysRunTime();
    /* This is mainly the time the last round of hooks took; its whole ticks become uiK and the
       rest shortens the wait. */
    uint32_t uiElapsed = uiNow - uiLast;
    uint32_t uiWaitUs = petimer_waitUs(uiElapsed);
    struct timeval stWait = {0, (suseconds_t)uiWaitUs};
    (void)XPAL_Select(0, NULL, NULL, NULL, &stWait);
    uint32_t uiWoke = XPAL_GetSysRunTime();
    RunHooks(petimer_ticks(&iDrift, uiNow, uiWaitUs, uiWoke, uiElapsed / TMR_TICK_MS));
    uiLast = uiWoke;
  }
  /* The teardown runs on this thread, so the timers are already gone when a join returns. */
  Teardown();
  petimer_setTreadId((pthread_t)0);
  return NULL;
}

int petimer_start(pthread_t *pThread, const pthread_attr_t *pstAttr)
{
  (void)XPAL_MutexLock(&s_stStartLock);
  if (s_ucStarted) {
    (void)XPAL_MutexUnLock(&s_stStartLock);
    /* A repeated start succeeds but leaves *pThread unwritten. */
    return 0;
  }
  int iRet = init_abstm();
  if (iRet == 0) {
    iRet = init_reltm();
    if (iRet != 0) {
      delinit_abstm();
    }
  }
  if (iRet == 0) {
    pthread_t hThread = (pthread_t)0;
    iRet = XPAL_PthreadCreate(&hThread, pstAttr, TimerThread, NULL);
    if (iRet == 0) {
      if (pThread != NULL) {
        *pThread = hThread;
      }
      petimer_setTreadId(hThread);
      s_ucStarted = 1;
      xpal_timer_debug("Timer initialize success.\n");
    } else {
      delinit_reltm();
      delinit_abstm();
    }
  }
  (void)XPAL_MutexUnLock(&s_stStartLock);
  return iRet;
}

/* Called by the stop, which holds the start lock. */
int petimer_stop(pthread_t thread)
{
  int iRet = XPAL_PthreadJoin(thread, NULL);
  s_ucStarted = 0;
  return iRet;
}

int XPAL_StartTimerTask(pthread_t *pThread, const pthread_attr_t *pstAttr)
{
  if (petimer_isQuiting()) {
    return -1;
  }
  return petimer_start(pThread, pstAttr);
}

/* Holds the start lock throughout, so two stops cannot join one thread and a
 * start waits until the old thread has gone. */
int XPAL_StopTimerTask(void)
{
  (void)XPAL_MutexLock(&s_stStartLock);
  if (!s_ucStarted || petimer_isQuiting() || petimer_getTreadId() == (pthread_t)0) {
    (void)XPAL_MutexUnLock(&s_stStartLock);
    return -1;
  }
  /* The id is read before the flag goes up, because the thread sets it to 0 as it ends. */
  pthread_t hThread = petimer_getTreadId();
  /* This must come before the join, since the thread leaves its loop only when the flag is 1. */
  petimer_setQuitingFlag(1, 1);
  (void)petimer_stop(hThread);
  /* The flag is lowered so that a later XPAL_StartTimerTask is not refused. */
  petimer_setQuitingFlag(0, 0);
  (void)XPAL_MutexUnLock(&s_stStartLock);
  return 0;
}

/* Limits change only while the service is not started. */
static void SetLimit(uint32_t *puiLimit, uint32_t uiMax)
{
  (void)XPAL_MutexLock(&s_stStartLock);
  if (!s_ucStarted) {
    *puiLimit = uiMax;
  }
  (void)XPAL_MutexUnLock(&s_stStartLock);
}

void XPAL_TMRSetMaxAbstmNum(uint32_t uiMax)
{
  SetLimit(&ulMaxAbstmNum, uiMax);
}

void XPAL_TMRSetMaxReltmNum(uint32_t uiMax)
{
  SetLimit(&ulMaxReltmNum, uiMax);
}

/* Starts the service without a thread. The thread id stays 0, which is how petimer_stopManual
   tells this mode from the threaded one. A second start returns -1, unlike petimer_start. */
int petimer_startManual(void)
{
  (void)XPAL_MutexLock(&s_stStartLock);
  int iRet = -1;
  if (!s_ucStarted) {
    iRet = init_abstm();
    if (iRet == 0 && (iRet = init_reltm()) != 0) {
      delinit_abstm();
    }
    s_ucStarted = iRet == 0;
  }
  (void)XPAL_MutexUnLock(&s_stStartLock);
  return iRet;
}

void petimer_runTicks(int64_t llTicks)
{
  RunHooks(llTicks);
}

void petimer_stopManual(void)
{
  (void)XPAL_MutexLock(&s_stStartLock);
  if (s_ucStarted && petimer_getTreadId() == (pthread_t)0) {
    petimer_setQuitingFlag(1, 1);
    Teardown();
    s_ucStarted = 0;
    petimer_setQuitingFlag(0, 0);
  }
  (void)XPAL_MutexUnLock(&s_stStartLock);
}
