/* The receive path: a datagram from the transport is checked as RTP, numbered on the
 * stream's extended sequence, counted, and filed in the receive cache, whose events the
 * session's handler row answers. */
#include "rtp_pool.h"
#include "rtp_recovery.h"

#define RTP_RECV_MIN_LEN 13u
#define RTP_VERSION 2u
/* Placeholders one receive session may hold, one small pool buffer each: more missing
 * packets than a window of a second waits for at the hundreds of packets a second the
 * stack serves, and a twelfth of the small buffers every session shares. */
#define RTP_RECV_RECOVERY_SHARE 1000u
/* Small buffers that placeholders never take: packets and transports need them. */
#define RTP_RECV_POOL_RESERVE 3000u

/* The extended index when the packet is of the stream the session follows, else the raw
 * number: a new stream starts where it stands. */
static uint32_t rtpEstimateIdx(const RtpInstance *pstRtp, const RtpHostHdr *pstHdr)
{
  return pstHdr->uiSsrc == pstRtp->Ssrc ? RtpUtilSeq2Idx(pstRtp->MaxSeq, pstHdr->usSeq)
                                        : pstHdr->usSeq;
}

void RtpRecvResetCache(RtpInstance *pstRtp)
{
  if (pstRtp->RecvCache != NULL) {
    RtpResetJitterBuffer(pstRtp->RecvCache, &pstRtp->ReadyList);
  }
  if (pstRtp->Retransmit != NULL) {
    RtpResetJitterBuffer(pstRtp->Retransmit, NULL);
  }
}

static void rtpUpdateSession(RtpInstance *pstRtp, const RtpHostHdr *pstHdr, uint32_t uiIdx)
{
  const uint8_t ucPayload = RTP_HDR_PAYLOAD_TYPE(pstHdr);
  if (pstHdr->uiSsrc != pstRtp->Ssrc) {
    RTP_SESS_TRACE(RTP_DBG_WARNING, "ssrc: old=%x new=%x seqidx: old=%u new=%u", pstRtp->Ssrc,
                   pstHdr->uiSsrc, pstRtp->MaxSeq, uiIdx);
    if (pstRtp->RecvNum != 0) {
      pstRtp->SsrcChanges++;
    }
    pstRtp->FristSeq = uiIdx;
    pstRtp->MaxSeq = uiIdx;
    pstRtp->PeriodStartIdx = uiIdx;
    pstRtp->Ssrc = pstHdr->uiSsrc;
    RtpRecvResetCache(pstRtp);
  } else if (uiIdx > pstRtp->MaxSeq) {
    pstRtp->MaxSeq = uiIdx;
    if (pstRtp->RecvNum == 0) {
      /* The period's expected count starts with the stream, as after an SSRC change. */
      pstRtp->FristSeq = uiIdx;
      pstRtp->PeriodStartIdx = uiIdx;
    }
  }
  if (pstRtp->RecvNum != 0 && pstRtp->Payload != ucPayload) {
    pstRtp->PayloadChanges++;
  }
  pstRtp->Payload = ucPayload;
}

/* a - b when that is positive as a signed difference, else 0. */
static uint32_t rtpPositive(uint32_t uiA, uint32_t uiB)
{
  return (int32_t)(uiA - uiB) > 0 ? uiA - uiB : 0u;
}

static void rtpCountReceived(RtpInstance *pstRtp, uint32_t uiLen)
{
  rtpUpdateNetworkStatistics(pstRtp, uiLen);
  const uint32_t uiExpected = pstRtp->MaxSeq - pstRtp->PeriodStartIdx;
  pstRtp->PeriodNet.Lost =
      rtpPositive(uiExpected, pstRtp->PeriodNet.Packets - pstRtp->PeriodRecover.Recovered);
  /* The first index is expected too: without the + 1 every loss count is one short. */
  pstRtp->RecvLost =
      rtpPositive(pstRtp->MaxSeq - pstRtp->FristSeq + 1u, pstRtp->RecvNum - pstRtp->RecoverNum);
}

/* The missing indexes a new highest packet opens in a cache that asks for them, when
 * their placeholders would go beyond the session's share or into the pool's reserve;
 * else 0. Any number of forged packets can open such a gap. */
static uint32_t rtpGapBeyondShare(const RtpInstance *pstRtp, uint32_t uiIdx)
{
  const RtpBuffer *pstLast = RtpJbListLast(&pstRtp->DataList);
  if ((pstRtp->CacheMode != RTP_CACHE_ARQ && pstRtp->CacheMode != RTP_CACHE_NACK) ||
      pstLast == NULL || uiIdx <= pstLast->uiSeqNum) {
    return 0;
  }
  const uint32_t uiGap = uiIdx - pstLast->uiSeqNum - 1u;
  const uint32_t uiHeld = pstRtp->RecoveryList.uiCount;
  const uint32_t uiFree = RtpPoolFreeCount(0);
  if (uiHeld <= RTP_RECV_RECOVERY_SHARE && uiGap <= RTP_RECV_RECOVERY_SHARE - uiHeld &&
      uiFree >= RTP_RECV_POOL_RESERVE && uiGap <= uiFree - RTP_RECV_POOL_RESERVE) {
    return 0;
  }
  return uiGap;
}

static void rtpFile(RtpInstance *pstRtp, RtpBuffer *pstBuf)
{
  if (pstRtp->RecvCache == NULL) {
    rtpStreamTrafficNotify(pstRtp, RTP_NOTIFY_RECEIVED, pstBuf);
    return;
  }
  const uint32_t uiGap = rtpGapBeyondShare(pstRtp, pstBuf->uiSeqNum);
  if (uiGap != 0) {
    /* The window starts again at this packet; what it held is still delivered. */
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Gap beyond share reset JB seq=%u lost=%u held=%u",
                   pstBuf->uiSeqNum, uiGap, pstRtp->RecoveryList.uiCount);
    RtpRecvResetCache(pstRtp);
  }
  RtpBuffer *pstRef = RtpCopyBuffer(pstBuf);
  if (pstRef == NULL) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "No reference left seq=%u", pstBuf->uiSeqNum);
  } else if (RtpAddData2SeqBuff(pstRtp->RecvCache, pstRef) != 0) {
    RtpFreeBuffer(pstRef);
  }
}

static uint32_t rtpReceive(RtpInstance *pstRtp, RtpBuffer *pstBuf)
{
  if (pstBuf->uiLen < RTP_RECV_MIN_LEN || (pstBuf->pucData[0] >> 6) != RTP_VERSION) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Not rtp len=%u", pstBuf->uiLen);
    pstRtp->VerifyErr++;
    return 0;
  }
  RtpHostHdr stHdr;
  RtpHdrReadRtphdr(pstBuf->pucData, &stHdr);
  if (pstRtp->FixedSsrc != 0 && stHdr.uiSsrc != pstRtp->Ssrc) {
    return 1;
  }
  const uint32_t uiIdx = rtpEstimateIdx(pstRtp, &stHdr);
  /* Before the first packet MaxSeq is no packet's: a stream set up with its SSRC may well
   * start at the number it holds. */
  if (pstRtp->RecvNum != 0 && uiIdx == pstRtp->MaxSeq && pstRtp->Ssrc != 0 &&
      stHdr.uiSsrc == pstRtp->Ssrc) {
    pstRtp->VerifyErr++;
    return 0;
  }
  pstBuf->uiSeqNum = uiIdx;
  rtpUpdateSession(pstRtp, &stHdr, uiIdx);
  rtpFile(pstRtp, pstBuf);
  rtpCountReceived(pstRtp, pstBuf->uiLen);
  return 0;
}

uint32_t rtpRecvData(RtpInstanceHandle session, RtpBuffer *pstBuf)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  uint32_t uiResult = 1;
  if (pstBuf == NULL || pstBuf->pucData == NULL) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Invaild params");
  } else {
    uiResult = rtpReceive(pstRtp, pstBuf);
  }
  RtpSessRelease(pstRtp);
  return uiResult;
}
