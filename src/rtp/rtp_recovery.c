/* Recovery requests of a receive session: on its timer the session lists the missing
 * packets it asks for, by ARQ datagram or RTCP NACK, and waits a little less than the
 * packet spacing suggests before asking again. */
#include "rtcp.h"
#include "rtp_recovery.h"

#define RTP_RECOVERY_USER_SLOTS 512u
#define RTP_RECOVERY_MASK_BITS 16u
#define RTP_RECOVERY_DELAY_MAX_MS 30u
#define RTP_RECOVERY_DELAY_SPACINGS 32u
#define RTP_RECOVERY_DELAY_INTERVAL_PART 12u

uint32_t RtpAddReoveryInfo(RtpRecoveryList *pstList, uint32_t uiIndex)
{
  if (pstList == NULL || pstList->uiCount >= RTP_RECOVERY_MAX_ENTRIES) {
    return 1;
  }
  if (pstList->uiCount != 0) {
    RtpRecoveryEntry *pstLast = &pstList->astEntries[pstList->uiCount - 1u];
    const uint32_t uiBit = uiIndex - pstLast->uiIndex - 1u;
    if (uiBit < RTP_RECOVERY_MASK_BITS) {
      pstLast->uiMask |= 1u << uiBit;
      return 0;
    }
  }
  pstList->astEntries[pstList->uiCount].uiIndex = uiIndex;
  pstList->astEntries[pstList->uiCount].uiMask = 0;
  pstList->uiCount++;
  return 0;
}

/* Loss in percent over the current and up to five previous periods; above 100 when
 * nothing was expected, so that no ceiling holds. */
static uint64_t rtpRecentLoss(const RtpInstance *pstRtp)
{
  const RtpStatRing *pstStat = &pstRtp->Stat;
  uint64_t ullLost = pstRtp->PeriodNet.Lost;
  uint64_t ullExpected = pstRtp->MaxSeq - pstRtp->PeriodStartIdx;
  const uint32_t uiPrevious =
      pstStat->PeriodNum < RTP_STAT_PERIODS - 1u ? pstStat->PeriodNum : RTP_STAT_PERIODS - 1u;
  for (uint32_t i = 1; i <= uiPrevious; i++) {
    const uint32_t uiSlot = (pstStat->PeriodNum - i) % RTP_STAT_PERIODS;
    ullLost += pstStat->Network[uiSlot].Lost;
    ullExpected += pstStat->Expected[uiSlot];
  }
  return ullExpected == 0 ? 0u : 100u * ullLost / ullExpected;
}

/* Flag 1 marks the entry as requested, except in Arq mode while recent loss is above the
 * retransmission ceiling (the sender would not answer); flag 0 takes the mark back from
 * an entry never requested. Marks already given stay. */
static void rtpSetRecoverNodeStatus(RtpInstance *pstRtp, RtpBuffer *pstEntry, uint32_t uiFlag)
{
  RtpJitterBuffer *pstJb = pstRtp->RecvCache;
  const uint32_t uiSeq = pstEntry->uiSeqNum;
  if (uiFlag == 0) {
    RtpRecoveryRecord stRecord;
    RtpJbGetRecord(pstEntry, &stRecord);
    if (stRecord.uiCount == 0) {
      RtpSetSeqBuffMarker(pstJb, uiSeq, 0);
    }
    return;
  }
  if (RtpJbMarker(pstJb, uiSeq) == 1u) {
    return;
  }
  if (pstRtp->CacheMode == RTP_CACHE_ARQ && rtpRecentLoss(pstRtp) > RtpMaxResendRate()) {
    return;
  }
  RtpSetSeqBuffMarker(pstJb, uiSeq, 1);
}

static void rtpRequestCandidate(RtpInstance *pstRtp, RtpBuffer *pstEntry, RtpRecoveryList *pstList)
{
  rtpSetRecoverNodeStatus(pstRtp, pstEntry, 1);
  RtpRecoveryRecord stRecord;
  RtpJbGetRecord(pstEntry, &stRecord);
  if (stRecord.pstData != NULL || RtpJbMarker(pstRtp->RecvCache, pstEntry->uiSeqNum) != 1u ||
      RtpAddReoveryInfo(pstList, pstEntry->uiSeqNum) != 0) {
    return;
  }
  stRecord.uiCount++;
  RtpJbPutRecord(pstEntry, &stRecord);
}

/* The application names the packets to ask for; 0 when it leaves that to the session. */
static uint32_t rtpUserCandidates(RtpInstance *pstRtp, RtpBuffer *pstRef, RtpRecoveryList *pstList)
{
  uint32_t auiSlots[RTP_RECOVERY_USER_SLOTS] = {0};
  const int32_t iCount = pstRtp->CreateRecvRecovery(pstRtp->slot->ullUser, RtpSessHandle(pstRtp),
                                                    pstRef, auiSlots, RTP_RECOVERY_USER_SLOTS);
  if (iCount == -1) {
    return 0;
  }
  const uint32_t uiCount =
      iCount < 0 ? 0u
                 : ((uint32_t)iCount < RTP_RECOVERY_USER_SLOTS ? (uint32_t)iCount
                                                               : RTP_RECOVERY_USER_SLOTS);
  for (uint32_t i = 0; i < uiCount; i++) {
    const uint32_t uiIdx = RtpUtilSeq2Idx(pstRtp->MaxSeq, (uint16_t)auiSlots[i]);
    RtpBuffer *pstEntry = RtpPeekRecvrySeqBuff(pstRtp->RecvCache, uiIdx);
    if (pstEntry == NULL) {
      RTP_SESS_TRACE(RTP_DBG_ERROR, "user=%u not in recover list", auiSlots[i]);
      continue;
    }
    rtpRequestCandidate(pstRtp, pstEntry, pstList);
  }
  return 1;
}

static void rtpUpdateRecoverDelayAndCreateList(RtpInstance *pstRtp, RtpRecoveryList *pstList)
{
  pstList->uiCount = 0;
  RtpJitterBuffer *pstJb = pstRtp->RecvCache;
  RtpBuffer *pstRef = RtpGetReadPointer(pstJb);
  if (pstRef == NULL) {
    pstRef = RtpGetDataHeader(pstJb);
  }
  if (pstRef == NULL) {
    return;
  }
  if (pstRtp->CreateRecvRecovery != NULL && rtpUserCandidates(pstRtp, pstRef, pstList) != 0) {
    return;
  }
  /* Entries join the recovery list as their gaps open, so it runs in index order. */
  for (RtpBuffer *pstEntry = RtpPeekNextRecvery(pstJb, pstRef); pstEntry != NULL;
       pstEntry = RtpNextBuffer(pstEntry)) {
    rtpRequestCandidate(pstRtp, pstEntry, pstList);
  }
}

static void rtpRecoveryRequest(RtpInstance *pstRtp)
{
  RtpRecoveryList stList;
  rtpUpdateRecoverDelayAndCreateList(pstRtp, &stList);
  /* Nothing to ask for is no request: an empty one would only trace a missing RTCP. */
  if (stList.uiCount == 0) {
    return;
  }
  if (pstRtp->CacheMode == RTP_CACHE_ARQ) {
    (void)RtcpArqReqRecovery(pstRtp->rtcp, &stList);
  } else if (pstRtp->CacheMode == RTP_CACHE_NACK) {
    (void)RtcpNackReqRecovery(pstRtp->rtcp, RtpSessHandle(pstRtp), &stList);
  }
}

/* Milliseconds to the next request: a few packet spacings, well inside the interval. */
static uint32_t rtpRecoveryReqDelay(const RtpInstance *pstRtp)
{
  const uint32_t uiSpacing = RtpPktAvgDelay(pstRtp->RecvCache) / 1000u;
  const uint32_t uiPart = RtpJbLength(pstRtp->RecvCache) / RTP_RECOVERY_DELAY_INTERVAL_PART;
  if (uiSpacing >= uiPart) {
    return 0;
  }
  uint64_t ullDelay = (uint64_t)uiSpacing * RTP_RECOVERY_DELAY_SPACINGS;
  ullDelay = ullDelay < uiPart ? ullDelay : uiPart;
  return ullDelay < RTP_RECOVERY_DELAY_MAX_MS ? (uint32_t)ullDelay : RTP_RECOVERY_DELAY_MAX_MS;
}

void RtpRecoveryTick(RtpInstance *pstRtp, uint32_t uiElapsedUs)
{
  if ((int64_t)pstRtp->RecoveryTimer >= (int64_t)uiElapsedUs) {
    pstRtp->RecoveryTimer -= (int32_t)uiElapsedUs;
    return;
  }
  rtpRecoveryRequest(pstRtp);
  pstRtp->RecoveryTimer = (int32_t)(rtpRecoveryReqDelay(pstRtp) * 1000u);
}
