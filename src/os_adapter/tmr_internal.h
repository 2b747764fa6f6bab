/* What the parts of the timer service share. */
#ifndef TMR_INTERNAL_H
#define TMR_INTERNAL_H

#include "xpal_timer.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TMR_MAX_TIMERS 2000u
#define TMR_TICK_MS 10u
#define TMR_ABS_HOOK_PERIOD 100

/* Pacing of the timer thread, kept apart from the clock so that any
 * sequence of readings can be replayed. */
uint32_t petimer_waitUs(uint32_t uiElapsedMs);
/* Ticks to hand to the hooks after a wait; updates the drift. */
int64_t petimer_ticks(int32_t *piDrift, uint32_t uiNow, uint32_t uiWaitUs, uint32_t uiWoke,
                      uint32_t uiK);

/* The service without its thread: the caller hands the ticks to the hooks
 * itself, so the wheel and the check pass run on a clock it controls. */
int petimer_startManual(void);
void petimer_runTicks(int64_t llTicks);
void petimer_stopManual(void);

/* Relative and absolute timers, set up and torn down by the service. */
int init_reltm(void);
void delinit_reltm(void);
int init_abstm(void);
void delinit_abstm(void);
void reltmr_idxLock(void);
void reltmr_idxUnLock(void);
void abstmr_indexLock(void);
void abstmr_indexUnLock(void);

/* Replaces the wall clock of the absolute timers' check pass (NULL restores
 * it), so that a test can step the seconds. */
void abstmr_setClock(uint32_t (*pfnClock)(void));

/* Debug output through g_pfnTimerDebug. */
void xpal_timer_debug(const char *pszFormat, ...) XPAL_PRINTF(1, 2);

/* Information records with the existing-timer counter of their kind. */
void tminfo_add(uint32_t uiKind, void *pTimer, uint32_t uiFlags, uint32_t uiLine,
                const char *pszFile);
void tminfo_remove(uint32_t uiKind, void *pTimer);
int32_t tminfo_count(uint32_t uiKind);

/* Index of timer cells: a cell holds a timer record or a link in the FIFO
 * chain of free cells. */
typedef struct {
  void **ppCells;
  uint32_t uiCells;
  void **ppHead;
  void **ppTail;
} TmrIndex;

int tmr_indexInit(TmrIndex *pstIndex, uint32_t uiCells);
void tmr_indexFree(TmrIndex *pstIndex);
/* The cell's record, or NULL when the handle is no cell in use. */
void *tmr_indexRecord(const TmrIndex *pstIndex, const void *hCell);
/* Takes the head free cell for a record; NULL when none is free. */
void **tmr_indexTake(TmrIndex *pstIndex, void *pRecord);
void tmr_indexRelease(TmrIndex *pstIndex, void **ppCell);
int32_t tmr_indexOf(const TmrIndex *pstIndex, void *const *ppCell);

#ifdef __cplusplus
}
#endif

#endif
