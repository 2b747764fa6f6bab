/* Emptying both jitter buffers of an RTP session, as a new stream begins. */
#include "rtp_session_jb.h"

/* Empties the retransmit buffer and the receive cache of one RTP session. The handle is turned
   into a held context slot, the slot yields both buffers, and each one present is reset before the
   slot is released. */
void RtpComClearAllList(const RtpInstanceHandle *pHandle)
{
  RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "clear and nck  RtpComClearAllList enter");
  RtpContextSlot *pstSlot =
      pHandle == NULL || RTP_HANDLE_TYPE(*pHandle) != RTP_TYPE_RTP ? NULL : RtpCtxAcquire(*pHandle);
  if (pstSlot == NULL) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "Invaild context");
    return;
  }
  RtpJitterBuffer *pstRetransmit = NULL;
  RtpJitterBuffer *pstRecvCache = NULL;
  RtpSessionJitterBuffers(pstSlot, &pstRetransmit, &pstRecvCache);
  if (pstRetransmit != NULL) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "RtpResetJitterBuffer pRetransmit enter");
    RtpResetJitterBuffer(pstRetransmit, NULL);
  }
  if (pstRecvCache != NULL) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "RtpResetJitterBuffer pRecvCache enter");
    RtpResetJitterBuffer(pstRecvCache, NULL);
  }
  /* Pairs with the acquire above; the early return holds no slot, so it skips this. */
  RtpCtxRelease(pstSlot);
  RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "clear and nck RtpComClearAllList leave ");
}
