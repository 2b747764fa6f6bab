/* Retransmission on request: NACK items and ARQ ranges find the packets in the send
 * session's retransmission cache and queue them ahead of new packets, at most MaxRetrans
 * times per window of one round trip and for five windows; ARQ requests wait while the
 * session already retransmits more than the ceiling. */
#include "rtcp.h"
#include "rtp_list.h"
#include "rtp_recovery.h"
#include "rtp_retrans.h"

#define RTP_MAX_RESEND_RATE 5u
#define RTP_RETRANS_LAST_WINDOW 4u

/* Plain process-wide value, as the test drop settings. */
static uint32_t g_uiRtpMaxResendRate = RTP_MAX_RESEND_RATE;

void RtpConfigMaxResendRate(uint32_t uiPercent)
{
  g_uiRtpMaxResendRate = uiPercent;
}

uint32_t RtpMaxResendRate(void)
{
  return g_uiRtpMaxResendRate;
}

/* The send session with its mutex held, or null after the trace of an invalid context. */
static RtpInstance *rtpRetransAcquire(RtpInstanceHandle session, RtpInstanceHandle rtcp,
                                      const char *pszComma, const char *pszFunc, int iLine)
{
  RtpContextSlot *pstSlot =
      RTP_HANDLE_TYPE(session) == RTP_TYPE_RTP ? RtpCtxAcquire(session) : NULL;
  if (pstSlot != NULL && pstSlot->pInstance != NULL &&
      pstSlot->uiInstanceSize == (uint32_t)sizeof(RtpInstance)) {
    return pstSlot->pInstance;
  }
  if (pstSlot != NULL) {
    RtpCtxRelease(pstSlot);
  }
  RtpDbgTrace(RTP_TYPE_RTP, RTP_DBG_ERROR, "[%s][%d] Invaild context%s %x %x", pszFunc, iLine,
              pszComma, (unsigned)session, (unsigned)rtcp);
  return NULL;
}

static void rtpQueueResend(RtpInstance *pstRtp, uint32_t uiIdx)
{
  RtpBuffer *pstBuf = RtpGetDataSeqBuff(pstRtp->Retransmit, uiIdx);
  if (pstBuf != NULL) {
    RtpListAppend(&pstRtp->ReadyList, &pstBuf->stNode);
  }
}

static void rtpFirstResend(RtpInstance *pstRtp, uint32_t uiIdx, uint32_t uiDeadline)
{
  RtpJitterBuffer *pstJb = pstRtp->Retransmit;
  RtpBuffer *pstBuf = RtpGetDataSeqBuff(pstJb, uiIdx);
  if (pstBuf == NULL) {
    return; /* no longer cached */
  }
  RtpListAppend(&pstRtp->ReadyList, &pstBuf->stNode);
  RtpBuffer *pstEntry = RtpAddRecover2SeqBuff(pstJb, uiIdx, uiDeadline);
  if (pstEntry == NULL) {
    return;
  }
  RtpRecoveryRecord stRecord;
  RtpJbGetRecord(pstEntry, &stRecord);
  stRecord.uiCount = 1;
  RtpJbPutRecord(pstEntry, &stRecord);
  pstRtp->Rounds[0]++;
  RtpSetSeqBuffMarker(pstJb, uiIdx, 1);
}

/* Round counters count what was sent in the period; one cleared by a new period since
 * gives back no more than it holds. */
static void rtpTakeFromRound(RtpInstance *pstRtp, uint32_t uiLevel, uint32_t uiCount)
{
  uint32_t *puiRound = &pstRtp->Rounds[uiLevel];
  *puiRound = *puiRound > uiCount ? *puiRound - uiCount : 0u;
}

static void rtpRecoverRetransmit(RtpInstance *pstRtp, uint32_t uiIdx)
{
  RtpJitterBuffer *pstJb = pstRtp->Retransmit;
  const uint32_t uiNow = RtpUtilMsTime();
  const uint32_t uiTtl = RtcpTtl(pstRtp->rtcp); /* 60 ms without an RTCP instance */
  RtpBuffer *pstEntry = RtpPeekRecvrySeqBuff(pstJb, uiIdx);
  if (pstEntry == NULL) {
    rtpFirstResend(pstRtp, uiIdx, uiNow + uiTtl);
    return;
  }
  if (RtpPeekDataSeqBuff(pstJb, uiIdx) == NULL) {
    return; /* on the queue already, or gone */
  }
  RtpRecoveryRecord stRecord;
  RtpJbGetRecord(pstEntry, &stRecord);
  uint32_t uiLevel = RtpRecoveryLevel(pstEntry);
  if ((int32_t)RtpUtilU32Dif(uiNow, stRecord.uiValue) < 1) {
    if (stRecord.uiCount >= pstRtp->MaxRetrans) {
      return;
    }
  } else {
    if (uiLevel >= RTP_RETRANS_LAST_WINDOW) {
      return; /* the last window has ended */
    }
    rtpTakeFromRound(pstRtp, uiLevel, stRecord.uiCount);
    stRecord.uiCount = 0;
    stRecord.uiValue = uiNow + uiTtl;
    RtpRecoveryRaiseLevel(pstEntry);
    uiLevel++;
  }
  stRecord.uiCount++;
  RtpJbPutRecord(pstEntry, &stRecord);
  if (uiLevel < RTP_RETRANS_LAST_WINDOW) {
    pstRtp->Rounds[uiLevel]++;
  }
  rtpQueueResend(pstRtp, uiIdx);
}

static void rtpNackRetransmit(RtpInstance *pstRtp, uint32_t uiCount, const RtcpNackEntry *pstItems)
{
  uint32_t uiRun = 0;
  uint32_t uiFollowing = 0; /* the index after the previous item's last examined one */
  for (uint32_t i = 0; i < uiCount; i++) {
    const uint32_t uiIdx = RtpUtilSeq2Idx(pstRtp->MaxSeq, pstItems[i].usPid);
    if (pstItems[i].usPid != (uint16_t)uiFollowing) {
      uiRun = 0;
    }
    uint32_t uiMask = (uint32_t)pstItems[i].usBlp * 2u + 1u;
    uint32_t uiBit = 0;
    for (; uiMask != 0; uiBit++, uiMask >>= 1) {
      if ((uiMask & 1u) == 0) {
        uiRun = 0;
        continue;
      }
      rtpRecoverRetransmit(pstRtp, uiIdx + uiBit);
      uiRun++;
      pstRtp->LongestRun = uiRun > pstRtp->LongestRun ? uiRun : pstRtp->LongestRun;
    }
    uiFollowing = uiIdx + uiBit;
  }
}

void RtpLiRecvRtpFb(RtpInstanceHandle session, RtpInstanceHandle rtcp, uint32_t uiType,
                    uint32_t uiCount, const RtcpNackEntry *pstItems)
{
  RtpInstance *pstRtp = rtpRetransAcquire(session, rtcp, "", __func__, __LINE__);
  if (pstRtp == NULL) {
    return;
  }
  if (uiType == RTCP_FMT_NACK && pstRtp->Retransmit != NULL && pstItems != NULL) {
    rtpNackRetransmit(pstRtp, uiCount, pstItems);
  }
  RtpSessRelease(pstRtp);
}

static void rtpArqRetransmit(RtpInstance *pstRtp, uint16_t usSeq, uint32_t uiMask)
{
  if (rtpRecvrReqRatio(pstRtp) >= (float)RtpMaxResendRate()) {
    return;
  }
  for (uint32_t uiIdx = RtpUtilSeq2Idx(pstRtp->MaxSeq, usSeq);
       uiMask != 0 && pstRtp->Retransmit != NULL; uiIdx++, uiMask >>= 1) {
    if ((uiMask & 1u) != 0) {
      rtpRecoverRetransmit(pstRtp, uiIdx);
    }
  }
}

uint32_t RtpLiRecvArqRequest(RtpInstanceHandle session, RtpInstanceHandle rtcp, uint16_t usSeq,
                             uint32_t uiMask)
{
  RtpInstance *pstRtp = rtpRetransAcquire(session, rtcp, ",", __func__, __LINE__);
  if (pstRtp == NULL) {
    return 1;
  }
  rtpArqRetransmit(pstRtp, usSeq, uiMask);
  RtpSessRelease(pstRtp);
  return 0;
}
