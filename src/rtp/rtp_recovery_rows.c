/* What a receive session in cache mode 1 or 2 does with its jitter buffer's events: gaps
 * become recovery entries, and packets that fill them count as recovered. */
#include "rtp_recovery.h"
#include "rtcp.h"

static RtpInstance *rtpRowSession(uint64_t ullUser)
{
  return (RtpInstance *)(uintptr_t)ullUser;
}

void RtpRecoveryCount(RtpInstance *pstRtp, uint32_t uiLen)
{
  pstRtp->RecoverNum++;
  pstRtp->RecoverBytes1 += uiLen;
  pstRtp->RecoverBytes2 += uiLen;
  pstRtp->PeriodRecover.Recovered++;
  pstRtp->PeriodRecover.Bytes1 += uiLen;
  pstRtp->PeriodRecover.Bytes2 += uiLen;
}

/* A packet sent at least 1 after the packet that revealed its gap is a resend. */
static uint32_t rtpSentAfter(const RtpInstance *pstRtp, RtpBuffer *pstBuf,
                             const RtpRecoveryRecord *pstRecord)
{
  return (int32_t)RtpUtilU32Dif(pstRtp->PktSndTm(pstBuf), pstRecord->uiValue) >= 1 ? 1u : 0u;
}

static void rtpRecvrySeqLost(uint64_t ullUser, uint32_t uiFirstSeq, uint32_t uiCount)
{
  RtpInstance *pstRtp = rtpRowSession(ullUser);
  RtpBuffer *pstRevealer = RtpPeekDataSeqBuff(pstRtp->RecvCache, uiFirstSeq + uiCount);
  const uint32_t uiTime =
      pstRtp->PktSndTm != NULL && pstRevealer != NULL ? pstRtp->PktSndTm(pstRevealer) : 0u;
  for (uint32_t i = 0; i < uiCount; i++) {
    (void)RtpAddRecover2SeqBuff(pstRtp->RecvCache, uiFirstSeq + i, uiTime);
  }
}

static void rtpRecvryDisOrder(uint64_t ullUser, RtpBuffer *pstBuf)
{
  RtpInstance *pstRtp = rtpRowSession(ullUser);
  rtpStreamTrafficNotify(pstRtp, RTP_NOTIFY_RECEIVED, pstBuf);
  RtpBuffer *pstEntry = RtpPeekRecvrySeqBuff(pstRtp->RecvCache, pstBuf->uiSeqNum);
  if (pstEntry == NULL) {
    return;
  }
  RtpRecoveryRecord stRecord;
  RtpJbGetRecord(pstEntry, &stRecord);
  const uint32_t uiRecovered =
      pstRtp->PktSndTm != NULL ? rtpSentAfter(pstRtp, pstBuf, &stRecord) : stRecord.uiCount != 0;
  if (uiRecovered == 0) {
    return;
  }
  RtpRecoveryCount(pstRtp, pstBuf->uiLen);
  const uint32_t uiLevel = RtpRecoveryLevel(pstEntry);
  if (uiLevel < RTP_STAT_ROUNDS) {
    pstRtp->Rounds[uiLevel]++;
    RtpRecoveryRaiseLevel(pstEntry);
  }
}

/* A packet again for a filled entry: a resend that crossed the first copy. It moves its
 * count one round up once more round trips have passed than its level says. */
static void rtpRecvryConflict(uint64_t ullUser, RtpBuffer *pstBuf)
{
  RtpInstance *pstRtp = rtpRowSession(ullUser);
  RtpBuffer *pstEntry = RtpPeekRecvrySeqBuff(pstRtp->RecvCache, pstBuf->uiSeqNum);
  if (pstEntry == NULL || pstRtp->PktSndTm == NULL) {
    return;
  }
  RtpRecoveryRecord stRecord;
  RtpJbGetRecord(pstEntry, &stRecord);
  if (rtpSentAfter(pstRtp, pstBuf, &stRecord) != 0) {
    RtpRecoveryCount(pstRtp, pstBuf->uiLen);
  }
  const uint32_t uiTtl = RtcpTtl(pstRtp->rtcp);
  const uint32_t uiLevel = RtpRecoveryLevel(pstEntry);
  const uint32_t uiElapsed = RtpUtilMsTime() - pstEntry->uiTime;
  if (uiTtl == 0 || uiLevel >= uiElapsed / uiTtl || uiLevel >= RTP_STAT_ROUNDS) {
    return;
  }
  if (uiLevel >= 1 && pstRtp->Rounds[uiLevel - 1u] != 0) {
    pstRtp->Rounds[uiLevel - 1u]--;
  }
  pstRtp->Rounds[uiLevel]++;
  RtpRecoveryRaiseLevel(pstEntry);
}

static void rtpRecvryNewData(uint64_t ullUser, RtpBuffer *pstBuf)
{
  rtpStreamTrafficNotify(rtpRowSession(ullUser), RTP_NOTIFY_RECEIVED, pstBuf);
}

/* Late packets are counted with the recovered ones. */
static void rtpRecvryOutOfOrder(uint64_t ullUser, RtpBuffer *pstBuf)
{
  RtpRecoveryCount(rtpRowSession(ullUser), pstBuf->uiLen);
}

const RtpJbCallbacks RtpJbRecoveryRow = {
    .pfnSeqLost = rtpRecvrySeqLost,
    .pfnDisOrder = rtpRecvryDisOrder,
    .pfnConflict = rtpRecvryConflict,
    .pfnNewData = rtpRecvryNewData,
    .pfnOutOfOrder = rtpRecvryOutOfOrder,
};
