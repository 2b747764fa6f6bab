/* Timer groups: fixed arrays of periodic relative timers that share one
 * callback, told apart by timer number and value. */
#include "xpal_timer_group.h"

#include "xpal_mem.h"

#include <stddef.h>

/* Manages a group as one block plus an array of entries, each entry holding its own periodic timer
   once started. Starting an entry passes its address to the timer, and on expiry the shared
   function reads the callback, number and value back from it. The entries must therefore outlive
   their timers. Groups are initialised, started and stopped by timer number, then freed as a
   whole. No lock is taken here, so callers must serialise calls on the same group. */
#define GROUP_VALID 1u
#define GROUP_CREATOR_LINE 180

void XPAL_TimeoutFuncOfGrp(void *pEntry)
{
  XpalRelTimerGrpEntry *pstEntry = (XpalRelTimerGrpEntry *)pEntry;
  if (pstEntry != NULL && pstEntry->pfnCallback != NULL) {
    pstEntry->pfnCallback(pstEntry->uiTimerNo, pstEntry->uiValue);
  }
}

uint32_t XPAL_InitReltimerGrp(XpalRelTimerGrp **ppstGrp, uint32_t uiNum,
                              XpalTimerGrpFunc pfnCallback)
{
  if (ppstGrp == NULL) {
    return XPAL_TMRGRP_NULL_GROUP;
  }
  if (pfnCallback == NULL) {
    return XPAL_TMRGRP_NULL_CALLBACK;
  }
  /* The limit is a shared variable read atomically; relaxed order is enough because no other data
     depends on it. It also bounds the allocation size below. */
  if (uiNum == 0 || uiNum > __atomic_load_n(&ulMaxReltmNum, __ATOMIC_RELAXED)) {
    return XPAL_TMRGRP_TOO_MANY;
  }
  XpalRelTimerGrp *pstGrp = (XpalRelTimerGrp *)XPAL_MemTypeMallocS(
      sizeof(XpalRelTimerGrp), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstGrp == NULL) {
    return XPAL_TMRGRP_NO_MEMORY;
  }
  pstGrp->pstEntries = (XpalRelTimerGrpEntry *)XPAL_MemTypeMallocS(
      uiNum * (uint32_t)sizeof(XpalRelTimerGrpEntry), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstGrp->pstEntries == NULL) {
    (void)XPAL_MemTypeFreeD(pstGrp, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    return XPAL_TMRGRP_NO_MEMORY;
  }
  /* Just the callback is set. hTimer and uiRunning are read later without being set here, so the
     array must arrive zeroed. */
  for (uint32_t i = 0; i < uiNum; i++) {
    pstGrp->pstEntries[i].pfnCallback = pfnCallback;
  }
  pstGrp->uiNum = uiNum;
  pstGrp->uiState = GROUP_VALID;
  pstGrp->pfnCallback = pfnCallback;
  *ppstGrp = pstGrp;
  return 0;
}

uint32_t XPAL_StartRelTimerofGrp(XpalRelTimerGrp *pstGrp, uint32_t uiTimerNo, uint32_t uiPeriodMs,
                                 uint32_t uiValue, uint32_t uiFlag)
{
  if (pstGrp == NULL || pstGrp->uiState != GROUP_VALID) {
    return XPAL_TMRGRP_START_BAD_GROUP;
  }
  if (uiTimerNo >= pstGrp->uiNum) {
    return XPAL_TMRGRP_START_BAD_NUMBER;
  }
  /* The low byte alone is checked and stored: 0x100 counts as 0, while 2 is refused. */
  if ((uiFlag & 0xFFu) > 1u) {
    return XPAL_TMRGRP_START_BAD_FLAG;
  }
  XpalRelTimerGrpEntry *pstEntry = &pstGrp->pstEntries[uiTimerNo];
  /* Starting a running timer reports success but keeps the old period and value; stop it first to
     change them. */
  if (pstEntry->uiRunning) {
    return 0;
  }
  /* Filled in before the timer starts, because the callback may read the entry as soon as it runs. */
  pstEntry->uiValue = uiValue;
  pstEntry->uiTimerNo = uiTimerNo;
  pstEntry->uiFlag = uiFlag & 0xFFu;
  pstEntry->uiPeriodMs = uiPeriodMs;
  pstEntry->hTimer = XPAL_CreateRelTimerM(XPAL_TimeoutFuncOfGrp, XPAL_TIMER_PERIODIC,
                                          GROUP_CREATOR_LINE, "tmr_group");
  if (pstEntry->hTimer == NULL) {
    return XPAL_TMRGRP_START_FAILED;
  }
  if (XPAL_StartRelTimer(pstEntry->hTimer, uiPeriodMs, pstEntry) != 0) {
    (void)XPAL_FreeRelTimer(pstEntry->hTimer);
    /* Clearing the handle stops XPAL_FreeRelTimerGrp from freeing the same timer again. */
    pstEntry->hTimer = NULL;
    return XPAL_TMRGRP_START_FAILED;
  }
  pstEntry->uiRunning = 1;
  return 0;
}

uint32_t XPAL_StopRelTimerofGrp(XpalRelTimerGrp *pstGrp, uint32_t uiTimerNo)
{
  if (pstGrp == NULL) {
    return XPAL_TMRGRP_STOP_NULL_GROUP;
  }
  if (pstGrp->uiState != GROUP_VALID) {
    return XPAL_TMRGRP_STOP_BAD_STATE;
  }
  if (uiTimerNo >= pstGrp->uiNum) {
    return XPAL_TMRGRP_STOP_BAD_NUMBER;
  }
  XpalRelTimerGrpEntry *pstEntry = &pstGrp->pstEntries[uiTimerNo];
  if (!pstEntry->uiRunning) {
    return XPAL_TMRGRP_STOP_NOT_RUNNING;
  }
  /* Stopping comes first, and the timer is freed if that succeeded. On failure the entry still
     counts as running. */
  if (XPAL_StopRelTimer_Safe(pstEntry->hTimer, NULL, NULL) != 0 ||
      XPAL_FreeRelTimer(pstEntry->hTimer) != 0) {
    return XPAL_TMRGRP_STOP_FAILED;
  }
  pstEntry->hTimer = NULL;
  pstEntry->uiRunning = 0;
  return 0;
}

uint32_t XPAL_FreeRelTimerGrp(XpalRelTimerGrp *pstGrp)
{
  if (pstGrp == NULL) {
    return XPAL_TMRGRP_FREE_NULL_GROUP;
  }
  if (pstGrp->uiState != GROUP_VALID) {
    return XPAL_TMRGRP_FREE_BAD_STATE;
  }
  for (uint32_t i = 0; i < pstGrp->uiNum; i++) {
    XpalRelTimerGrpEntry *pstEntry = &pstGrp->pstEntries[i];
    if (pstEntry->hTimer == NULL) {
      continue;
    }
    if (XPAL_FreeRelTimer(pstEntry->hTimer) != 0) {
      /* The group stays valid and finished entries have null handles, so another call resumes at
         the entry that failed. */
      return XPAL_TMRGRP_FREE_FAILED;
    }
    pstEntry->hTimer = NULL;
    pstEntry->uiRunning = 0;
  }
  /* Marks the group invalid before its memory is handed over. The caller's pointer is not cleared
     and must not be used again. */
  pstGrp->uiState = 0;
  /* Freed on the timer thread, after the timer requests queued before. */
  (void)XPAL_FreeRelTimerArg_safe(pstGrp->pstEntries);
  (void)XPAL_FreeRelTimerArg_safe(pstGrp);
  return 0;
}
