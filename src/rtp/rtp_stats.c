/* The statistics ring read back: loss, request and recovery figures over recent periods,
 * and the getters that hand them to the caller. */
#include "checked_string.h"
#include "rtp_jb_internal.h"
#include "rtp_session_inst.h"

/* Periods from the current one back, at most uiPeriods and six, never before period 0. */
static uint32_t rtpStatSpan(const RtpStatRing *pstRing, uint32_t uiPeriods)
{
  /* With period number 2 and ten periods asked, the first cap gives 6 and the second 3: periods 2,
     1 and 0. Zero asked stays zero. */
  uint32_t uiSpan = uiPeriods < RTP_STAT_PERIODS ? uiPeriods : RTP_STAT_PERIODS;
  return uiSpan <= pstRing->PeriodNum ? uiSpan : pstRing->PeriodNum + 1u;
}

/* uiBack has to stay below the span from rtpStatSpan, or the subtraction would pass period 0 and
   wrap. In period 8, going 3 back reaches period 5 in slot 5, and going 2 back reaches period 6 in
   slot 0. */
static uint32_t rtpStatSlot(const RtpStatRing *pstRing, uint32_t uiBack)
{
  return (pstRing->PeriodNum - uiBack) % RTP_STAT_PERIODS;
}

/* Slots 0 .. n - 1 with n = min(period number, 6): the completed periods while fewer than
 * six are, then the whole ring. */
static uint32_t rtpStatFilled(const RtpStatRing *pstRing)
{
  /* In period 0 this is 0, so the recovery ratios read 0 until the first period has closed. */
  return pstRing->PeriodNum < RTP_STAT_PERIODS ? pstRing->PeriodNum : RTP_STAT_PERIODS;
}

/* Handles of another type are refused without a trace. */
static RtpInstance *rtpStatAcquire(RtpInstanceHandle session, const char *pszFunc, int iLine)
{
  /* The outcome is dropped, so the getters see a refused handle only as null. The caller's name
     and line are passed on so that a trace names the getter and not this helper. */
  uint32_t uiCheck = RTP_SESS_VALID;
  return RtpSessAcquire(session, pszFunc, iLine, &uiCheck);
}

static float rtpPercent(uint64_t ullPart, uint64_t ullWhole)
{
  /* An empty whole gives 0 and avoids a division by zero. The result is not capped at 100. */
  return ullWhole == 0 ? 0.0f : (float)((double)ullPart * 100.0 / (double)ullWhole);
}

float rtpNetworkLoss(const RtpInstance *pstRtp, uint32_t uiPeriods)
{
  /* A send session has no loss count of its own here: the top byte of the last report block is the
     lost fraction in 1/256 (RFC 3550), and uiPeriods plays no part. The integer step cuts to
     tenths of a percent: 64 gives 250, so 25.0; 1 gives 3, so 0.3. */
  if (RtpSessDir(pstRtp) == RTP_DIR_SEND) {
    const uint32_t uiFraction = pstRtp->LastBlock.uiLost >> 24;
    return (float)((uiFraction * 1000u) >> 8) / 10.0f;
  }
  const RtpStatRing *pstRing = &pstRtp->Stat;
  const uint32_t uiSpan = rtpStatSpan(pstRing, uiPeriods);
  uint64_t ullLost = 0;
  uint64_t ullExpected = 0;
  /* Lost and expected are summed first and divided once, so a busy period weighs more than a quiet
     one. The current period counts too, as of the last tick. */
  for (uint32_t k = 0; k < uiSpan; k++) {
    const uint32_t uiSlot = rtpStatSlot(pstRing, k);
    ullLost += pstRing->Network[uiSlot].Lost;
    ullExpected += pstRing->Expected[uiSlot];
  }
  return rtpPercent(ullLost, ullExpected);
}

float rtpRecvrReqRatio(const RtpInstance *pstRtp)
{
  const RtpJitterBuffer *pstJb = RtpSessStatCache(pstRtp);
  const RtpBuffer *pstLow = pstJb == NULL ? NULL : RtpJbListFirst(pstJb->pstDataList);
  if (pstLow == NULL) {
    return 0.0f;
  }
  /* The window is the sequence distance with both ends included, not the number of buffers: 100 to
     109 gives 10 even with gaps. The 64-bit cast comes first so that the added 1 can't overflow. */
  const uint64_t ullHeld =
      (uint64_t)RtpJbListLast(pstJb->pstDataList)->uiSeqNum - pstLow->uiSeqNum + 1u;
  return rtpPercent(pstJb->auiMarkerCount[0], ullHeld);
}

float rtpRecoveryRatioByRtt(const RtpInstance *pstRtp, uint32_t uiRound)
{
  const RtpStatRing *pstRing = &pstRtp->Stat;
  const uint32_t uiFilled = rtpStatFilled(pstRing);
  uint64_t ullRound = 0;
  uint64_t ullAll = 0;
  for (uint32_t i = 0; i < uiFilled; i++) {
    for (uint32_t r = 0; r < RTP_STAT_ROUNDS; r++) {
      ullAll += pstRing->Rounds[i][r];
    }
    /* Rounds count from 1 and the array from 0. A round outside 1 to RTP_STAT_ROUNDS adds nothing,
       so its share is 0. */
    ullRound += uiRound >= 1u && uiRound <= RTP_STAT_ROUNDS ? pstRing->Rounds[i][uiRound - 1u] : 0u;
  }
  return rtpPercent(ullRound, ullAll);
}

/* Recovered over expected packets, or recovered over all bytes, across the filled slots. */
static float rtpRecoveryShare(const RtpInstance *pstRtp, uint32_t uiBytes)
{
  const RtpStatRing *pstRing = &pstRtp->Stat;
  uint64_t ullPart = 0;
  uint64_t ullWhole = 0;
  /* Part and whole come from the same slots, so both cover the same stretch of time. */
  for (uint32_t i = 0; i < rtpStatFilled(pstRing); i++) {
    ullPart += uiBytes != 0 ? pstRing->Recovery[i].Bytes2 : pstRing->Recovery[i].Recovered;
    ullWhole += uiBytes != 0 ? pstRing->Network[i].Bytes2 : pstRing->Expected[i];
  }
  return rtpPercent(ullPart, ullWhole);
}

float rtpRecoveryRatio(const RtpInstance *pstRtp)
{
  return rtpRecoveryShare(pstRtp, 0);
}

float rtpRecoveryBytesRatio(const RtpInstance *pstRtp)
{
  return rtpRecoveryShare(pstRtp, 1);
}

static void rtpNetworkSinceCreation(const RtpInstance *pstRtp, RtpNetworkInfo *pstInfo)
{
  /* These are the session's running totals, not ring figures, so they aren't limited to six
     periods. */
  pstInfo->uiPackets = pstRtp->SendNum;
  pstInfo->uiBytes2 = pstRtp->ByteCnt2;
  pstInfo->uiBytes1 = pstRtp->ByteCnt1;
  /* A peer's negative count (duplicates) is no loss. */
  pstInfo->uiLost = (int32_t)pstRtp->SendLost > 0 ? pstRtp->SendLost : 0u;
  /* Both ends count: first 10 and highest 19 make 10 expected. */
  pstInfo->uiExpected = pstRtp->MaxSeq + 1u - pstRtp->FristSeq;
  pstInfo->uiRecovered = pstRtp->RecoverNum;
  pstInfo->uiRecoveredBytes1 = pstRtp->RecoverBytes1;
  pstInfo->uiRecoveryErrors = pstRtp->TimeoutNum;
}

/* The span in ms of the periods summed: the full ones behind the current one and the
 * current one's elapsed time, at least 1 ms. */
static uint32_t rtpNetworkSumPeriods(const RtpInstance *pstRtp, RtpNetworkInfo *pstInfo,
                                     uint32_t uiPeriods)
{
  const RtpStatRing *pstRing = &pstRtp->Stat;
  const uint32_t uiSpan = rtpStatSpan(pstRing, uiPeriods);
  if (uiSpan == 0) {
    return 0;
  }
  /* The sums add to what *pstInfo holds, so the caller has to clear it first. */
  for (uint32_t k = 0; k < uiSpan; k++) {
    const uint32_t uiSlot = rtpStatSlot(pstRing, k);
    const RtpNetworkSet *pstNet = &pstRing->Network[uiSlot];
    const RtpRecoverySet *pstRec = &pstRing->Recovery[uiSlot];
    pstInfo->uiPackets += pstNet->Packets;
    pstInfo->uiBytes2 += pstNet->Bytes2;
    pstInfo->uiBytes1 += pstNet->Bytes1;
    pstInfo->uiLost += pstNet->Lost;
    pstInfo->uiExpected += pstRing->Expected[uiSlot];
    pstInfo->uiRecovered += pstRec->Recovered;
    pstInfo->uiRecoveredBytes1 += pstRec->Bytes1;
    pstInfo->uiRecoveryErrors += pstRec->Errors;
  }
  const uint32_t uiElapsedMs = pstRtp->PeriodTime / 1000u;
  /* Each period behind the current one counts as 1000 ms: a span of 3 with 250 ms elapsed gives
     2250. The 1 ms minimum keeps 0 free to mean that nothing was summed. */
  return (uiSpan - 1u) * 1000u + uiElapsedMs + (uiElapsedMs == 0 ? 1u : 0u);
}

uint32_t RtpGetNetworkInfo(RtpInstanceHandle session, RtpNetworkInfo *pstInfo, uint32_t uiPeriods)
{
  /* The null check on the output comes before the acquire, so the early return holds no mutex. The
     other getters follow the same pattern. */
  RtpInstance *pstRtp = pstInfo == NULL ? NULL : rtpStatAcquire(session, __func__, __LINE__);
  if (pstRtp == NULL) {
    return 0;
  }
  (void)memset_s(pstInfo, sizeof(*pstInfo), 0, sizeof(*pstInfo));
  pstInfo->uiType = RTP_HANDLE_TYPE(session);
  pstInfo->uiDir = RtpSessDir(pstRtp);
  pstInfo->ucPayload = pstRtp->Payload;
  /* On a receive session this covers at most six periods, even when the totals since creation are
     asked for. */
  pstInfo->fLoss = rtpNetworkLoss(pstRtp, uiPeriods);
  pstInfo->fReqRatio = rtpRecvrReqRatio(pstRtp);
  for (uint32_t r = 0; r < RTP_STAT_ROUNDS; r++) {
    pstInfo->afRoundShare[r] = rtpRecoveryRatioByRtt(pstRtp, r + 1u);
  }
  /* The constant that asks for the totals is also returned for them, in place of a span in ms. */
  uint32_t uiResult = RTP_STAT_SINCE_CREATION;
  if (uiPeriods == RTP_STAT_SINCE_CREATION) {
    rtpNetworkSinceCreation(pstRtp, pstInfo);
  } else {
    uiResult = rtpNetworkSumPeriods(pstRtp, pstInfo, uiPeriods);
  }
  RtpSessRelease(pstRtp);
  return uiResult;
}

uint32_t RtpGetQPktInfo(RtpInstanceHandle session, RtpQPktInfo *pstInfo)
{
  RtpInstance *pstRtp = pstInfo == NULL ? NULL : rtpStatAcquire(session, __func__, __LINE__);
  if (pstRtp == NULL) {
    return 1;
  }
  pstInfo->uiCurrent = pstRtp->DataList.uiCount;
  /* The extremes are read before the reset below, which makes each call start a new measurement
     for every reader of this session. A second call before the next tick still returns the old
     extremes, since the reset leaves them standing. */
  pstInfo->uiMax = (uint32_t)RtpUtilAvgHistoryMax(pstRtp->QueueAvg);
  pstInfo->uiMin = (uint32_t)RtpUtilAvgHistoryMin(pstRtp->QueueAvg);
  (void)RtpUtilAvgRest(pstRtp->QueueAvg);
  RtpSessRelease(pstRtp);
  return 0;
}

uint32_t RtpGetCacheInfo(RtpInstanceHandle session, RtpCacheInfo *pstInfo)
{
  RtpInstance *pstRtp = pstInfo == NULL ? NULL : rtpStatAcquire(session, __func__, __LINE__);
  if (pstRtp == NULL) {
    return 1;
  }
  (void)memset_s(pstInfo, sizeof(*pstInfo), 0, sizeof(*pstInfo));
  pstInfo->uiCacheMode = pstRtp->CacheMode;
  pstInfo->uiJitter = pstRtp->Jitter;
  const RtpJitterBuffer *pstJb = RtpSessStatCache(pstRtp);
  /* Without a cache the call still succeeds, and the cache figures stay at the zeros set above. */
  if (pstJb != NULL) {
    pstInfo->uiInterval = RtpJbLength(pstJb);
    pstInfo->uiHeld = RtpDataNumInJb(pstJb);
    pstInfo->uiMaxSeq = RtpMaxSeqInJb(pstJb);
    pstInfo->uiMinSeq = RtpMinSeqInJb(pstJb);
    pstInfo->uiLatePkts = pstJb->uiLatePkts;
    pstInfo->uiLateBytes = pstJb->uiLateBytes;
  }
  RtpSessRelease(pstRtp);
  return 0;
}

uint32_t RtpGetRecoverInfo(RtpInstanceHandle session, uint32_t *puiLongest, uint32_t uiPeriods)
{
  RtpInstance *pstRtp = puiLongest == NULL ? NULL : rtpStatAcquire(session, __func__, __LINE__);
  if (pstRtp == NULL) {
    /* Here *puiLongest is left untouched. Asking for zero periods also returns 0 but sets it to 0. */
    return 0;
  }
  const RtpStatRing *pstRing = &pstRtp->Stat;
  const uint32_t uiSpan = rtpStatSpan(pstRing, uiPeriods);
  *puiLongest = 0;
  /* The longest run is the maximum over the periods, not a sum: 2, 5 and 3 give 5. */
  for (uint32_t k = 0; k < uiSpan; k++) {
    const uint32_t uiRun = pstRing->LongestRun[rtpStatSlot(pstRing, k)];
    *puiLongest = uiRun > *puiLongest ? uiRun : *puiLongest;
  }
  RtpSessRelease(pstRtp);
  return uiSpan;
}

uint32_t RtpGetErrorInfo(RtpInstanceHandle session, RtpErrorInfo *pstInfo)
{
  RtpInstance *pstRtp = pstInfo == NULL ? NULL : rtpStatAcquire(session, __func__, __LINE__);
  if (pstRtp == NULL) {
    return 1;
  }
  pstInfo->uiVerifyErr = pstRtp->VerifyErr;
  pstInfo->uiSsrcChanges = pstRtp->SsrcChanges;
  pstInfo->uiPayloadChanges = pstRtp->PayloadChanges;
  RtpSessRelease(pstRtp);
  return 0;
}

uint32_t RtpSinglePacketDelay(RtpInstanceHandle session, uint32_t *puiUserDelay,
                              uint32_t *puiPktDelay)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RtpSessTryAcquire(session, &uiCheck);
  if (pstRtp == NULL) {
    return 0;
  }
  RtpJitterBuffer *pstJb = RtpSessStatCache(pstRtp);
  if (pstJb == NULL) {
    RtpSessRelease(pstRtp);
    return 1;
  }
  if (puiUserDelay != NULL) {
    /* The parameter works both ways: a nonzero value sets the averaging interval, then the average
       replaces it. A caller that only wants to read has to set it to 0 before each call. */
    if (*puiUserDelay != 0) {
      RtpSetUserPktDelayCalcInterval(pstJb, *puiUserDelay);
    }
    *puiUserDelay = RtpUserPktAvgDelay(pstJb);
  }
  if (puiPktDelay != NULL) {
    *puiPktDelay = RtpPktAvgDelay(pstJb);
  }
  RtpSessRelease(pstRtp);
  return 0;
}
