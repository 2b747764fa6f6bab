/* Delivery to the application: packets saved from a reset first, then the receive cache
 * in index order, each mode deciding how long a packet or a gap may wait. */
#include "rtp_list.h"
#include "rtp_recovery.h"

enum {
  RTP_RECV_AFTER_INTERVAL = 0,
  RTP_RECV_WAIT_AT_GAPS = 1,
  RTP_RECV_AT_ONCE = 2,
  RTP_RECV_PEEK = 3
};

static uint32_t rtpHandReady(RtpInstance *pstRtp, RtpBuffer **ppstOut, uint32_t uiMode)
{
  RtpBuffer *pstBuf = RtpJbListFirst(&pstRtp->ReadyList);
  if (uiMode != RTP_RECV_PEEK) {
    RtpListRemove(&pstBuf->stNode);
  }
  *ppstOut = pstBuf;
  return 0;
}

/* Modes 0-2 give the caller a reference of its own, mode 3 lends the packet. */
static uint32_t rtpHand(RtpBuffer *pstBuf, RtpBuffer **ppstOut, uint32_t uiMode)
{
  RtpBuffer *pstOut = uiMode == RTP_RECV_PEEK ? pstBuf : RtpCopyBuffer(pstBuf);
  if (pstOut == NULL) {
    return 1;
  }
  *ppstOut = pstOut;
  return 0;
}

/* Mode 1 at a gap: 1 while the gap may still fill; past the window it is given up, and
 * counted when it had been asked for. */
static uint32_t rtpWaitAtGap(RtpInstance *pstRtp, uint32_t uiLast, uint32_t uiNext,
                             uint32_t uiPassed)
{
  if (uiNext == uiLast + 1u) {
    return 0;
  }
  if (uiNext > uiPassed) {
    return 1;
  }
  RtpJitterBuffer *pstJb = pstRtp->RecvCache;
  if (RtpPeekRecvrySeqBuff(pstJb, uiLast + 1u) != NULL && RtpJbMarker(pstJb, uiLast + 1u) == 1u) {
    const uint32_t uiGap = uiNext - uiLast - 1u;
    pstRtp->TimeoutNum += uiGap;
    pstRtp->PeriodRecover.Errors += uiGap;
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Recover error current=%u next=%u", uiLast, uiNext);
  }
  return 0;
}

static uint32_t rtpDeliver(RtpInstance *pstRtp, RtpBuffer **ppstOut, uint32_t uiMode)
{
  pstRtp->SwhCnt++;
  if (pstRtp->ReadyList.uiCount != 0) {
    return rtpHandReady(pstRtp, ppstOut, uiMode);
  }
  RtpJitterBuffer *pstJb = pstRtp->RecvCache;
  RtpBuffer *pstNext = pstJb == NULL ? NULL : RtpReadNextData(pstJb, 1);
  if (pstNext == NULL) {
    return 1;
  }
  const RtpBuffer *pstLast = RtpGetReadPointer(pstJb);
  if (uiMode == RTP_RECV_PEEK) {
    return rtpHand(pstNext, ppstOut, uiMode);
  }
  if (pstLast == NULL) {
    return rtpHand(RtpReadNextData(pstJb, 0), ppstOut, uiMode);
  }
  const uint32_t uiLast = pstLast->uiSeqNum;
  const uint32_t uiPassed = RtpMinSeqInJb(pstJb);
  if (uiMode == RTP_RECV_AFTER_INTERVAL && pstNext->uiSeqNum > uiPassed) {
    return 1;
  }
  if (uiMode == RTP_RECV_WAIT_AT_GAPS &&
      rtpWaitAtGap(pstRtp, uiLast, pstNext->uiSeqNum, uiPassed) != 0) {
    return 1;
  }
  RtpBuffer *pstBuf = RtpReadNextData(pstJb, 0);
  pstRtp->SwhProc++;
  pstRtp->UserBytes1 += pstBuf->uiLen;
  pstRtp->UserBytes2 += pstBuf->uiLen;
  if (pstBuf->uiSeqNum > uiLast + 1u) {
    pstRtp->SwhLost += pstBuf->uiSeqNum - uiLast - 1u;
  }
  return rtpHand(pstBuf, ppstOut, uiMode);
}

uint32_t RtpRecvBuffer(RtpInstanceHandle session, RtpBuffer **ppstOut, uint32_t uiMode)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  uint32_t uiResult = 1;
  if (ppstOut == NULL || uiMode > RTP_RECV_PEEK) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Invaild params");
  } else {
    uiResult = rtpDeliver(pstRtp, ppstOut, uiMode);
  }
  RtpSessRelease(pstRtp);
  return uiResult;
}
