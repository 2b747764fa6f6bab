/* The timer service: one thread "KEB_TIMER_TASK" ticking every 10 ms that
 * runs relative timers, absolute (calendar) timers and tasklets. */
#ifndef XPAL_TIMER_H
#define XPAL_TIMER_H

#include "xpal_api.h"
#include "xpal_mutex.h"
#include "xpal_time.h"

#include <assert.h>
#include <pthread.h>
#include <stdint.h>

/* Serves timers and deferred calls from a single thread, so a callback that blocks holds up the
   others. The service is started first; a timer is then created with its callback, started with a
   period or a calendar pattern, stopped and freed through its handle. Tasklet queues carry
   deferred functions with their arguments. Beside this, an information table with counters
   describes the existing timers for diagnostics. */
XPAL_BEGIN_DECLS

/* Timer flags. */
#define XPAL_TIMER_PERIODIC 0u
#define XPAL_TIMER_ONESHOT 1u
#define XPAL_TIMER_AUTOFREE 2u

/* Results of the timer service besides 0. */
#define XPAL_TIMER_EINVAL 22
#define XPAL_TIMER_ENOMEM 12

typedef void (*XpalTimerFunc)(void *pArg);
typedef void (*XpalTimerDebugFunc)(const char *pszText);
typedef int (*XpalSysCtrlRegTaskTidFunc)(const char *pszTaskName);
typedef void (*PetimerTickHookFunc)(int64_t llTicks);

/* A timer handle is the address of its cell in the index table. */
typedef void *XpalRelTimer;
/* Both handle types are void pointers, so the compiler accepts a relative handle in an absolute
   timer function and the other way round; keep them apart by hand. */
typedef void *XpalAbsTimer;

/* Tasklet queue: deferred calls run by the timer thread. */
typedef struct TskletEntry {
  /* Links in both directions allow an entry to be inserted at either end or unlinked without
     walking the queue. */
  struct TskletEntry *pstNext;
  struct TskletEntry *pstPrev;
  XpalTimerFunc pfnFunc;
  void *pArg;
} TskletEntry;
/* That is 32 bytes with 64-bit pointers and 16 with 32-bit ones. */
static_assert(sizeof(TskletEntry) == 4 * sizeof(void *), "tasklet entry is four words");

typedef struct {
  /* The head is a whole entry held by value, so the queue must not be copied or moved while
     entries link to it. */
  TskletEntry stHead;
  /* This lock is an XpalMutex, not a bare pthread mutex, so use it through the XPAL_Mutex
     functions. */
  XpalMutex stLock;
} TskletQueue;

/* Timer information record (104 bytes): one per existing timer. */
#define XPAL_TMINFO_ABS 1u
/* Kind and status share the numbers 1 and 2: XPAL_TMINFO_REL equals XPAL_TMINFO_STOPPED, so a test
   against the wrong field still compiles. */
#define XPAL_TMINFO_REL 2u
#define XPAL_TMINFO_RUNNING 1u
#define XPAL_TMINFO_STOPPED 2u
/* The table is a fixed array: 4000 records of 104 bytes take 416000 bytes. */
#define XPAL_TMINFO_MAX 4000

typedef struct {
  uint32_t uiKind;
  void *pTimer;
  uint32_t uiFlags;
  uint32_t uiStatus;
  /* uiKind decides which member is valid: the period in milliseconds for a relative timer, the
     calendar pattern for an absolute one. */
  union {
    uint32_t uiPeriodMs;
    XpalTimeSpec stTime;
  } uTime;
  uint32_t uiLine;
  /* Only the pointer is kept in the record, so the name must outlive it; a __FILE__ literal does. */
  const char *pszFile;
  void *pLastArg;
} XpalTmInfo;
/* With 64-bit pointers, 24 bytes come before the union, struct tm takes 56, and the line with its
   padding and two pointers add 24, giving 104. With 32-bit pointers the sum is 16 + 44 + 12 = 72. */
static_assert(sizeof(XpalTmInfo) == (sizeof(void *) == 8 ? 104 : 72),
              "information record is 104 bytes (72 with 32-bit pointers)");

/* The six counters, in the order XPAL_GetTmInfo fills them. */
typedef struct {
  /* The fields run in absolute and relative pairs, in the same order as the globals from
     g_TotalAbstmNum to g_RunReltmNum. */
  int32_t iTotalAbs;
  int32_t iTotalRel;
  int32_t iCurAbs;
  int32_t iCurRel;
  int32_t iRunAbs;
  int32_t iRunRel;
} XpalTmCounters;

XPAL_API extern uint32_t ulMaxAbstmNum;
XPAL_API extern uint32_t ulMaxReltmNum;
XPAL_API extern XpalTimerDebugFunc g_pfnTimerDebug;
XPAL_API extern XpalSysCtrlRegTaskTidFunc g_pfnSysCtrlRegTaskTidFunc;

/* The table and the counters below are plain globals without a lock in their type, so a reader on
   another thread may see them change. */
XPAL_API extern XpalTmInfo astTmInfo[XPAL_TMINFO_MAX];
XPAL_API extern int32_t g_TotalAbstmNum;
XPAL_API extern int32_t g_TotalReltmNum;
XPAL_API extern int32_t g_abstmNum;
XPAL_API extern int32_t g_reltmNum;
XPAL_API extern int32_t g_RunAbstmNum;
XPAL_API extern int32_t g_RunReltmNum;

/* Service. */
XPAL_API int XPAL_StartTimerTask(pthread_t *pThread, const pthread_attr_t *pstAttr);
XPAL_API int XPAL_StopTimerTask(void);
XPAL_API void XPAL_TMRSetMaxAbstmNum(uint32_t uiMax);
XPAL_API void XPAL_TMRSetMaxReltmNum(uint32_t uiMax);
XPAL_API void XPAL_TimerRegDebugTrace(XpalTimerDebugFunc pfnDebug);
XPAL_API int XPAL_SYSCTRL_RegSysCtrlRegTaskTid(XpalSysCtrlRegTaskTidFunc pfnReg);
XPAL_API int XPAL_SysCtrlRegTaskTid(const char *pszTaskName);
XPAL_API int YEV_IsSysTimeValid(const XpalTimeSpec *pstTime);
XPAL_API int Max_date(int iYear, int iMonth);

XPAL_API int petimer_start(pthread_t *pThread, const pthread_attr_t *pstAttr);
XPAL_API int petimer_stop(pthread_t thread);
XPAL_API int petimer_isQuiting(void);
XPAL_API void petimer_setQuitingFlag(int iValue, int iLock);
XPAL_API pthread_t petimer_getTreadId(void);
XPAL_API void petimer_setTreadId(pthread_t thread);
/* The hook itself identifies the registration: pass the same function to
   petimer_deregister_tickhook to remove it. */
XPAL_API int petimer_register_tickhook(PetimerTickHookFunc pfnHook, int64_t llPeriod);
XPAL_API int petimer_deregister_tickhook(PetimerTickHookFunc pfnHook);
XPAL_API int tsklet_init(TskletQueue *pstQueue);
XPAL_API int tsklet_delinit(TskletQueue *pstQueue);
XPAL_API int tsklet_invokelater(TskletQueue *pstQueue, XpalTimerFunc pfnFunc, void *pArg);
XPAL_API int tsklet_invokefirst(TskletQueue *pstQueue, XpalTimerFunc pfnFunc, void *pArg);
XPAL_API void tsklet_invokeall(TskletQueue *pstQueue);
XPAL_API void reltmr_post_tasklet(void);
XPAL_API void abstmr_post_tasklet(void);

/* Relative timers. */
XPAL_API XpalRelTimer XPAL_CreateRelTimerM(XpalTimerFunc pfnCallback, uint32_t uiFlags,
                                           int32_t iLine, const char *pszFile);
/* The service wakes every 10 ms, so finer periods cannot be met exactly: 25 ms falls between the
   second and third tick. */
XPAL_API int XPAL_StartRelTimer(XpalRelTimer hTimer, uint32_t uiPeriodMs, void *pArg);
XPAL_API int XPAL_StopRelTimer_Safe(XpalRelTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg);
/* Adds ppArg to the parameters of XPAL_StopRelTimer_Safe, an output for a pointer that the caller
   may need in order to release it. */
XPAL_API int XPAL_StopRelTimer_SafeEx(XpalRelTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg,
                                      void **ppArg);
XPAL_API int XPAL_FreeRelTimer(XpalRelTimer hTimer);
/* Returns a status and no handle, so the caller has nothing to pass to the stop and free
   functions. */
XPAL_API int XPAL_StartRelTimer_Simple(uint32_t uiPeriodMs, XpalTimerFunc pfnCallback, void *pArg);
XPAL_API int XPAL_FreeRelTimerArg_safe(void *pBlock);

/* Absolute timers. */
XPAL_API XpalAbsTimer XPAL_CreateAbsTimerM(XpalTimerFunc pfnCallback, uint32_t uiFlags,
                                           int32_t iLine, const char *pszFile);
/* In the pattern, second 0 and minute 30 with -1 in hour, day, month and year stand for half past
   every hour. A struct tm from localtime does not fit unchanged: its month needs 1 added and its
   year 1900. */
XPAL_API int XPAL_StartAbsTimer(XpalAbsTimer hTimer, const XpalTimeSpec *pstPattern, void *pArg);
XPAL_API int XPAL_StopAbsTimer_Safe(XpalAbsTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg);
XPAL_API int XPAL_StopAbsTimer_SafeEx(XpalAbsTimer hTimer, XpalTimerFunc pfnDone, void *pDoneArg,
                                      void **ppArg);
/* Unlike XPAL_FreeRelTimer, this takes a second argument, named as unused. */
XPAL_API int XPAL_FreeAbsTimer(XpalAbsTimer hTimer, void *pUnused);

/* Timer information table. */
XPAL_API void TM_AddTmInfo(uint32_t uiKind, void *pTimer, uint32_t uiFlags, uint32_t uiLine,
                           const char *pszFile);
/* pTime is untyped because the duration has two forms in XpalTmInfo, a uint32_t period or an
   XpalTimeSpec; it must match the kind of the timer. */
XPAL_API void TM_ModTmLen(void *pTimer, const void *pTime);
XPAL_API void TM_ModTmStatus(void *pTimer, void *pArg, uint32_t uiStatus);
XPAL_API void TM_DelTmInfo(void *pTimer);
XPAL_API XpalTmInfo *XPAL_GetTmInfo(XpalTmCounters *pstCounters);
XPAL_API void XPAL_PrintTmInfo(const XpalTmInfo *pstInfo, const XpalTmCounters *pstCounters);

XPAL_END_DECLS

#endif
