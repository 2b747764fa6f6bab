/* Start and stop of the stack: the instance table and the one buffer pool. */
#include "checked_string.h"
#include "rtp_ctx.h"

/* Starts and stops the stack behind one flag guarded by the global mutex. Starts are not counted:
   a repeated RtpInit returns 0 and changes nothing, and one RtpDeInit stops the stack. */
static uint8_t g_ucRtpStarted;

uint32_t RtpInit(void)
{
  RTP_TRACE(RTP_TYPE_COMMON, RTP_DBG_FUNCTION, " ");
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  if (g_ucRtpStarted != 0) {
    (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
    return 0;
  }
  (void)memset_s(g_astRtpCtx, sizeof(g_astRtpCtx), 0, sizeof(g_astRtpCtx));
  if (RtpApiInitBufferQueue() != 0) {
    (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
    RTP_TRACE(RTP_TYPE_COMMON, RTP_DBG_ERROR, "RtpInitBufferQueue error");
    return 1;
  }
  /* Set only after the queue is ready, so a failed start can be repeated. */
  g_ucRtpStarted = 1;
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
  return 0;
}

void RtpDeInit(void)
{
  (void)XPAL_MutexLock(&g_stRtpGlobalMutex);
  g_ucRtpStarted = 0;
  RtpApiDeInitBufferQueue();
  (void)XPAL_MutexUnLock(&g_stRtpGlobalMutex);
}
