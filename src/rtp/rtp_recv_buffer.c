/* The receive cache as the application reaches it besides delivery: inserting, looking up,
 * walking and discarding packets, and starting the stream afresh. */
#include "rtp_recovery.h"

/* Lets the application work on a session's packet cache through the session handle. The functions
   that take a handle acquire the session first and release it once on every path after that; a
   handle that cannot be acquired changes nothing. A session without a cache is tolerated
   throughout. Inserting here bypasses the cache's event callbacks, so the session's handlers do
   not see the packet. */
uint32_t RtpInsertBuffer(RtpInstanceHandle session, RtpBuffer *pstBuf)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  uint32_t uiResult = 1;
  if (pstRtp->RecvCache != NULL) {
    uiResult = RtpAddData2SeqBuffWithoutCallback(pstRtp->RecvCache, pstBuf);
    if (uiResult != 0) {
      RTP_SESS_TRACE(RTP_DBG_ERROR, "Insert buffer error");
    }
  }
  RtpSessRelease(pstRtp);
  return uiResult;
}

/* The cache a session keeps packets in: what it sent, or what it received. */
static RtpJitterBuffer *rtpSessCache(const RtpInstance *pstRtp)
{
  return RtpSessDir(pstRtp) == RTP_DIR_SEND ? pstRtp->Retransmit : pstRtp->RecvCache;
}

/* Packets are filed under the extended index, so the 16-bit number is first widened with the help
   of MaxSeq. */
RtpBuffer *RtpPeekDataBySeqNum(RtpInstanceHandle session, uint16_t usSeq)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return NULL;
  }
  RtpJitterBuffer *pstJb = rtpSessCache(pstRtp);
  RtpBuffer *pstBuf =
      pstJb == NULL ? NULL : RtpPeekDataSeqBuff(pstJb, RtpUtilSeq2Idx(pstRtp->MaxSeq, usSeq));
  RtpSessRelease(pstRtp);
  return pstBuf;
}

uint32_t RtpGetLatestRecvBuffer(RtpInstanceHandle session, RtpBuffer **ppstBuf)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  /* The buffer at the read pointer is the one handed out; with none, the result is 1 and *ppstBuf
     keeps its old value. */
  RtpBuffer *pstLast = pstRtp->RecvCache == NULL ? NULL : RtpGetReadPointer(pstRtp->RecvCache);
  if (pstLast != NULL && ppstBuf != NULL) {
    *ppstBuf = pstLast;
  }
  RtpSessRelease(pstRtp);
  return pstLast != NULL && ppstBuf != NULL ? 0u : 1u;
}

/* Returns 0 even when there was nothing to walk. A nonzero result from pfnFunc ends the walk
   early, and the session stays acquired while pfnFunc runs. */
uint32_t RtpGetRecvBuffer(RtpInstanceHandle session, RtpRecvBufferFunc pfnFunc, uint64_t ullUser)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  if (pfnFunc == NULL) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Invaild params");
    RtpSessRelease(pstRtp);
    return 1;
  }
  RtpBuffer *pstBuf = pstRtp->RecvCache == NULL ? NULL : RtpReadNextData(pstRtp->RecvCache, 1);
  while (pstBuf != NULL && pfnFunc(pstBuf, ullUser) == 0) {
    /* The link is read after the callback, so pfnFunc must leave the buffer on its list. */
    pstBuf = RtpNextBuffer(pstBuf);
  }
  RtpSessRelease(pstRtp);
  return 0;
}

void RtpDiscardRecvBuffer(RtpInstanceHandle session, uint32_t uiValue, uint32_t uiIndex)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return;
  }
  RTP_SESS_TRACE(RTP_DBG_ERROR, "%x %u %u", (unsigned)session, uiValue, uiIndex);
  if (pstRtp->RecvCache != NULL) {
    RtpDiscardJitterBuffer(pstRtp->RecvCache, uiValue, uiIndex);
  }
  RtpSessRelease(pstRtp);
}

uint32_t rtpRestSession(RtpInstanceHandle session)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  /* Expected packets are counted as MaxSeq - PeriodStartIdx, so the period starts again at 0. */
  pstRtp->PeriodStartIdx = pstRtp->MaxSeq;
  RtpRecvResetCache(pstRtp);
  RtpSessRelease(pstRtp);
  return 0;
}
