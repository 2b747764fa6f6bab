/* What an RTP session tells its RTCP instance for the reports it sends, and what it
 * learns from the reports it receives. */
#include "rtcp.h"
#include "rtcp_layout.h"
#include "rtp_session_inst.h"

/* Delay since the last SR in 1/65536 s; 64-bit, so that an SR older than 65 s still
 * gives its true delay. */
static uint32_t rtpReportDlsr(uint32_t uiElapsedMs)
{
  return (uint32_t)((uint64_t)uiElapsedMs * 65536u / 1000u);
}

/* The session of a handle with the direction the call serves, else null after the trace
 * of a session that cannot report this way. */
static RtpInstance *rtpReportAcquire(RtpInstanceHandle session, uint32_t uiDir, const char *pszFunc,
                                     int iLine)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RtpSessAcquire(session, pszFunc, iLine, &uiCheck);
  if (pstRtp != NULL && RtpSessDir(pstRtp) == uiDir) {
    return pstRtp;
  }
  if (pstRtp != NULL) {
    RtpSessRelease(pstRtp);
  }
  if (uiCheck != RTP_SESS_INVALID) {
    RtpDbgTrace(RTP_TYPE_RTP, RTP_DBG_ERROR, "[%s][%d] Invaild rtp instance", pszFunc, iLine);
  }
  return NULL;
}

/* The RTP time of now, so that a receiver maps it onto the SR's NTP time: the newest
 * packet's time stamp advanced by the time since it left. */
static uint32_t rtpReportTimeStamp(const RtpInstance *pstRtp)
{
  const int32_t iSince = (int32_t)RtpUtilU32Dif(RtpUtilMsTime(), pstRtp->SentTime);
  if (pstRtp->SentTime == 0 || iSince <= 0) {
    return pstRtp->SentTimeStamp;
  }
  return pstRtp->SentTimeStamp + (uint32_t)((uint64_t)(uint32_t)iSince * pstRtp->Freq / 1000u);
}

uint32_t RtpFillSendReport(RtpInstanceHandle session, RtcpHostRecord *pstSr)
{
  RtpInstance *pstRtp =
      pstSr == NULL ? NULL : rtpReportAcquire(session, RTP_DIR_SEND, __func__, __LINE__);
  if (pstRtp == NULL) {
    return 1;
  }
  pstSr->uiSsrc = pstRtp->Ssrc;
  RtpUtilGetNTPTime(&pstSr->u.stSr.uiNtpSec, &pstSr->u.stSr.uiNtpFrac);
  pstSr->u.stSr.uiRtpTimeStamp = rtpReportTimeStamp(pstRtp);
  pstSr->u.stSr.uiPacketCount = pstRtp->SendNum;
  pstSr->u.stSr.uiOctetCount = pstRtp->OctetCnt;
  RtpSessRelease(pstRtp);
  return 0;
}

/* Losses over the current period and up to five before it, in 1/256: recovered packets
 * count as received in Arq mode, and any loss at all shows. */
static uint32_t rtpFractionLost(const RtpInstance *pstRtp)
{
  const RtpStatRing *pstRing = &pstRtp->Stat;
  const uint32_t uiPeriods =
      pstRing->PeriodNum < RTP_STAT_PERIODS ? pstRing->PeriodNum + 1u : RTP_STAT_PERIODS;
  uint64_t ullLost = 0;
  uint64_t ullRecovered = 0;
  uint64_t ullExpected = 0;
  for (uint32_t k = 0; k < uiPeriods; k++) {
    const uint32_t uiSlot = (pstRing->PeriodNum - k) % RTP_STAT_PERIODS;
    ullLost += pstRing->Network[uiSlot].Lost;
    ullRecovered += pstRing->Recovery[uiSlot].Recovered;
    ullExpected += pstRing->Expected[uiSlot];
  }
  if (pstRtp->CacheMode == RTP_CACHE_ARQ) {
    ullLost = ullLost > ullRecovered ? ullLost - ullRecovered : 0u;
  }
  if (ullExpected == 0 || ullLost == 0) {
    return 0;
  }
  const uint64_t ullFraction = ullLost * 256u / ullExpected;
  return ullFraction == 0 ? 1u : (ullFraction > 255u ? 255u : (uint32_t)ullFraction);
}

uint32_t RtpFillSource(RtpInstanceHandle session, RtcpReportBlock *pstBlock)
{
  RtpInstance *pstRtp =
      pstBlock == NULL ? NULL : rtpReportAcquire(session, RTP_DIR_RECV, __func__, __LINE__);
  if (pstRtp == NULL) {
    return 1;
  }
  /* Until a packet came, the SSRC is a guess and there is nothing to report. */
  if (pstRtp->RecvNum == 0) {
    RtpSessRelease(pstRtp);
    return 1;
  }
  pstBlock->uiSsrc = pstRtp->Ssrc;
  pstBlock->uiHighestSeq = pstRtp->MaxSeq;
  pstBlock->uiJitter = (uint32_t)((uint64_t)pstRtp->Jitter * pstRtp->Freq / 1000u);
  pstBlock->uiLsr =
      (pstRtp->LastSr.u.stSr.uiNtpSec << 16) | (pstRtp->LastSr.u.stSr.uiNtpFrac >> 16);
  const int32_t iSinceSr = (int32_t)RtpUtilU32Dif(RtpUtilMsTime(), pstRtp->LastSrTime);
  pstBlock->uiDlsr =
      pstRtp->LastSrTime != 0 && iSinceSr > 0 ? rtpReportDlsr((uint32_t)iSinceSr) : 0u;
  /* The field is signed: a larger loss is sent as the largest, not as a negative one. */
  const uint32_t uiLost = pstRtp->RecvLost < RTCP_LOST_MAX ? pstRtp->RecvLost : RTCP_LOST_MAX;
  pstBlock->uiLost = (rtpFractionLost(pstRtp) << 24) | uiLost;
  RtpSessRelease(pstRtp);
  return 0;
}

uint32_t RtpLiRecvSR(RtpInstanceHandle session, RtpInstanceHandle rtcp, const RtcpHostRecord *pstSr)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = pstSr == NULL ? NULL : RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Invaild context %lx %lx", (unsigned long)session,
                   (unsigned long)rtcp);
    return 1;
  }
  pstRtp->LastSr = *pstSr;
  pstRtp->LastSrTime = RtpUtilMsTime();
  RtpSessRelease(pstRtp);
  return 0;
}

uint32_t RtpLiRecvSrcList(RtpInstanceHandle session, const RtcpReportBlock *pstBlock)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = pstBlock == NULL ? NULL : RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  if (pstRtp->Freq != 0) {
    const uint32_t uiJitter = (uint32_t)((uint64_t)pstBlock->uiJitter * 1000u / pstRtp->Freq);
    pstRtp->Jitter = uiJitter > 1u ? uiJitter : 1u;
  }
  /* Signed 24 bits: duplicates make a peer's count negative. */
  pstRtp->SendLost = (uint32_t)(((int32_t)(pstBlock->uiLost << 8)) >> 8);
  pstRtp->LastBlock = *pstBlock;
  RtpSessRelease(pstRtp);
  return 0;
}
