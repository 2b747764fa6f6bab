/* Timer groups: arrays of periodic relative timers sharing one callback. */
#ifndef XPAL_TIMER_GROUP_H
#define XPAL_TIMER_GROUP_H

#include "xpal_api.h"
#include "xpal_timer.h"

#include <stdint.h>

/* Declares groups of relative timers whose members are addressed by number. A group comes back
   through the pointer given to the init call, its timers are started and stopped one at a time,
   and the free call takes the group as a whole. */
XPAL_BEGIN_DECLS

#define XPAL_TMRGRP_NULL_GROUP 0x20160032u
#define XPAL_TMRGRP_TOO_MANY 0x20160034u
#define XPAL_TMRGRP_NO_MEMORY 0x20160036u
#define XPAL_TMRGRP_NULL_CALLBACK 0x20160037u
#define XPAL_TMRGRP_START_BAD_GROUP 0x20160039u
#define XPAL_TMRGRP_START_BAD_NUMBER 0x2016003bu
#define XPAL_TMRGRP_START_BAD_FLAG 0x2016003cu
#define XPAL_TMRGRP_START_FAILED 0x2016003du
#define XPAL_TMRGRP_STOP_NULL_GROUP 0x20160040u
#define XPAL_TMRGRP_STOP_BAD_STATE 0x20160041u
#define XPAL_TMRGRP_STOP_BAD_NUMBER 0x20160042u
#define XPAL_TMRGRP_STOP_FAILED 0x20160043u
#define XPAL_TMRGRP_STOP_NOT_RUNNING 0x20160044u
#define XPAL_TMRGRP_FREE_NULL_GROUP 0x20160046u
#define XPAL_TMRGRP_FREE_BAD_STATE 0x20160047u
#define XPAL_TMRGRP_FREE_FAILED 0x20160048u

typedef void (*XpalTimerGrpFunc)(uint32_t uiTimerNo, uint32_t uiValue);

/* An entry has no pointer back to its group. It holds its own copy of the callback beside the
   number and value that the callback takes, so code given only an entry can make the call. */
typedef struct {
  uint32_t uiValue;
  uint32_t uiTimerNo;
  uint32_t uiFlag;
  uint32_t uiPeriodMs;
  XpalTimerGrpFunc pfnCallback;
  XpalRelTimer hTimer;
  uint32_t uiRunning;
} XpalRelTimerGrpEntry;

typedef struct {
  uint32_t uiNum;
  uint32_t uiState; /* 1 valid */
  XpalTimerGrpFunc pfnCallback;
  XpalRelTimerGrpEntry *pstEntries;
} XpalRelTimerGrp;

XPAL_API uint32_t XPAL_InitReltimerGrp(XpalRelTimerGrp **ppstGrp, uint32_t uiNum,
                                       XpalTimerGrpFunc pfnCallback);
XPAL_API uint32_t XPAL_StartRelTimerofGrp(XpalRelTimerGrp *pstGrp, uint32_t uiTimerNo,
                                          uint32_t uiPeriodMs, uint32_t uiValue, uint32_t uiFlag);
XPAL_API uint32_t XPAL_StopRelTimerofGrp(XpalRelTimerGrp *pstGrp, uint32_t uiTimerNo);
XPAL_API uint32_t XPAL_FreeRelTimerGrp(XpalRelTimerGrp *pstGrp);
/* The parameter is untyped, so the compiler will not catch a caller that passes a group where an
   entry is meant. */
XPAL_API void XPAL_TimeoutFuncOfGrp(void *pEntry);

XPAL_END_DECLS

#endif
