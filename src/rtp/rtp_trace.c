/* The stack's debug trace: switched per kind and level, off at load. */
#include <stdio.h>

#include "checked_string.h"
#include "rtp_ctx.h"

/* Drops a message unless its kind and level are switched on, then formats it on the stack and
   hands it to a replaceable print function. Switches and print pointer are shared by the whole
   process; relaxed atomics let them change while other threads trace, but order no other data. The
   kind indexes both the switches and the type table, hence the range checks. */
#define RTP_TRACE_LEVELS 4u
#define RTP_TRACE_MSG_SIZE 128u

static uint32_t g_auiRtpDbgSwitch[RTP_TYPE_COUNT][RTP_TRACE_LEVELS];
static RtpTracePrintFunc g_pfnRtpTracePrint = printf;
static const char *const g_apszRtpLevelNames[RTP_TRACE_LEVELS] = {"error", "waring", "info",
                                                                  "function"};

void RtpSetDbgLevel(uint32_t uiKind, uint32_t uiLevel, uint32_t uiValue)
{
  if (uiKind >= RTP_TYPE_COUNT) {
    return;
  }
  for (uint32_t l = 0; l < RTP_TRACE_LEVELS; l++) {
    /* RTP_DBG_ALL sets the whole row; another level outside the table matches nothing and changes
       nothing. */
    if (uiLevel == RTP_DBG_ALL || uiLevel == l) {
      __atomic_store_n(&g_auiRtpDbgSwitch[uiKind][l], uiValue, __ATOMIC_RELAXED);
    }
  }
}

void RtpSetDbgTrace(RtpTracePrintFunc pfnPrint)
{
  if (pfnPrint != NULL) {
    __atomic_store_n(&g_pfnRtpTracePrint, pfnPrint, __ATOMIC_RELAXED);
  }
}

void RtpDbgTrace(uint32_t uiKind, uint32_t uiLevel, const char *pszFormat, ...)
{
  if (uiKind >= RTP_TYPE_COUNT || uiLevel >= RTP_TRACE_LEVELS ||
      __atomic_load_n(&g_auiRtpDbgSwitch[uiKind][uiLevel], __ATOMIC_RELAXED) == 0) {
    return;
  }
  char acMsg[RTP_TRACE_MSG_SIZE];
  va_list args;
  va_start(args, pszFormat);
  /* A cut message reports -1 and is left out whole. */
  int iLen = vsnprintf_s(acMsg, sizeof(acMsg), sizeof(acMsg) - 1u, pszFormat, args);
  va_end(args);
  if (iLen <= 0) {
    return;
  }
  RtpTracePrintFunc pfnPrint = __atomic_load_n(&g_pfnRtpTracePrint, __ATOMIC_RELAXED);
  (void)pfnPrint("[%s][%s]%s\r\n", RtpTypeTables[uiKind].pszName, g_apszRtpLevelNames[uiLevel],
                 acMsg);
}
