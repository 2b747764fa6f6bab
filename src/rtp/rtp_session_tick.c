/* A session's share of its transport's tick: the caches forget what aged out, a receive
 * session asks for what is missing, the send queue is sampled, and the statistics period
 * moves on each second. */
#include "checked_string.h"
#include "rtp_recovery.h"

/* The ring slot of the current period takes its running values. */
static void rtpStatCopyPeriod(RtpInstance *pstRtp)
{
  RtpStatRing *pstStat = &pstRtp->Stat;
  const uint32_t uiSlot = pstStat->PeriodNum % RTP_STAT_PERIODS;
  pstStat->LongestRun[uiSlot] = pstRtp->LongestRun;
  pstStat->Network[uiSlot] = pstRtp->PeriodNet;
  pstStat->Recovery[uiSlot] = pstRtp->PeriodRecover;
  pstStat->Expected[uiSlot] = pstRtp->MaxSeq - pstRtp->PeriodStartIdx;
  (void)memcpy_s(pstStat->Rounds[uiSlot], sizeof(pstStat->Rounds[uiSlot]), pstRtp->Rounds,
                 sizeof(pstRtp->Rounds));
}

void rtpCalcNetworkStatic(RtpInstance *pstRtp, uint32_t uiElapsedUs)
{
  rtpStatCopyPeriod(pstRtp);
  pstRtp->PeriodTime += uiElapsedUs;
  if (pstRtp->PeriodTime <= RTP_STAT_PERIOD_US) {
    return;
  }
  pstRtp->PeriodStartIdx = pstRtp->MaxSeq;
  (void)memset_s(&pstRtp->PeriodNet, sizeof(pstRtp->PeriodNet), 0, sizeof(pstRtp->PeriodNet));
  (void)memset_s(&pstRtp->PeriodRecover, sizeof(pstRtp->PeriodRecover), 0,
                 sizeof(pstRtp->PeriodRecover));
  (void)memset_s(pstRtp->Rounds, sizeof(pstRtp->Rounds), 0, sizeof(pstRtp->Rounds));
  pstRtp->LongestRun = 0;
  pstRtp->Stat.PeriodNum++;
  pstRtp->PeriodTime -= RTP_STAT_PERIOD_US;
  /* The new period's slot still holds the period six before it: clear it now, not at the
   * next tick, so that no reader takes old figures for current ones. */
  rtpStatCopyPeriod(pstRtp);
}

void rtpTickTask(RtpInstanceHandle session, uint32_t uiElapsedUs)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return;
  }
  if (pstRtp->RecvCache != NULL) {
    (void)RtpFlushRecvJitterBuffer(pstRtp->RecvCache, uiElapsedUs);
    RtpRecoveryTick(pstRtp, uiElapsedUs);
  }
  if (pstRtp->Retransmit != NULL) {
    (void)RtpFlushJitterBuffer(pstRtp->Retransmit, uiElapsedUs);
  }
  (void)RtpUtilAddAvgVal(pstRtp->QueueAvg, pstRtp->DataList.uiCount);
  rtpCalcNetworkStatic(pstRtp, uiElapsedUs);
  RtpSessRelease(pstRtp);
}
