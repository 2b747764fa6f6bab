/* The send path: packets from the application get their headers rewritten and wait on
 * the send queue; the transport takes them, retransmissions first, and the session keeps
 * what it sent in its retransmission cache. */
#include "rtp_jb_internal.h"
#include "rtp_list.h"
#include "rtp_session_inst.h"

void rtpStreamTrafficNotify(RtpInstance *pstRtp, uint32_t uiCode, RtpBuffer *pstBuf)
{
  if (pstRtp->StreamNotify != NULL) {
    pstRtp->StreamNotify(pstRtp->slot->ullUser, RtpSessHandle(pstRtp), uiCode, pstBuf);
  }
}

/* A time stamp that goes backwards (or leaps) advances the own one by one second. */
void rtpUpdateTimestampFromApp(RtpInstance *pstRtp, uint32_t uiTimeStamp)
{
  const uint32_t uiStep = uiTimeStamp - pstRtp->AppTimeStamp;
  pstRtp->OwnTimeStamp += uiStep < pstRtp->Freq ? uiStep : pstRtp->Freq;
  pstRtp->AppTimeStamp = uiTimeStamp;
}

uint32_t rtpUpdateUserStatistics(RtpInstance *pstRtp, const RtpHostHdr *pstHdr)
{
  if (pstHdr->uiSsrc == pstRtp->AppSsrc) {
    const uint32_t uiIdx = RtpUtilSeq2Idx(pstRtp->AppIdx, pstHdr->usSeq);
    if (uiIdx > pstRtp->AppIdx + 1u) {
      pstRtp->SwhLost += uiIdx - pstRtp->AppIdx - 1u;
    }
    pstRtp->AppIdx = uiIdx;
    return uiIdx;
  }
  RTP_SESS_TRACE(RTP_DBG_WARNING, "User ssrc change from %x to %x", pstRtp->AppSsrc,
                 pstHdr->uiSsrc);
  pstRtp->SwhProc = 0;
  pstRtp->UserBytes1 = 0;
  pstRtp->UserBytes2 = 0;
  pstRtp->SwhLost = 0;
  pstRtp->AppSsrc = pstHdr->uiSsrc;
  pstRtp->AppIdx = pstHdr->usSeq;
  pstRtp->FristSeq = pstHdr->usSeq;
  return pstHdr->usSeq;
}

static void rtpRewriteHeader(const RtpInstance *pstRtp, RtpBuffer *pstBuf, RtpHostHdr *pstHdr,
                             uint32_t uiFlags)
{
  pstHdr->usSeq = (uint16_t)pstBuf->uiSeqNum;
  /* Version 2 without padding or CSRCs; the extension bit stays. */
  pstHdr->ucVpxcc = (uint8_t)(0x80u | (pstHdr->ucVpxcc & 0x10u));
  if ((uiFlags & RTP_SEND_PAYLOAD) != 0) {
    pstHdr->ucMpt = (uint8_t)((pstHdr->ucMpt & 0x80u) | (pstRtp->Payload & 0x7Fu));
  }
  if ((uiFlags & RTP_SEND_OWN_SSRC) != 0) {
    pstHdr->uiSsrc = pstRtp->Ssrc;
  }
  if ((uiFlags & RTP_SEND_OWN_TS) != 0) {
    pstHdr->uiTimeStamp = pstRtp->OwnTimeStamp;
  }
  RtpHdrWriteRtphdr(pstBuf->pucData, pstHdr);
}

static uint32_t rtpQueuePacket(RtpInstance *pstRtp, RtpBuffer *pstBuf, uint32_t uiFlags)
{
  /* Accepted while at most 4000 wait, so the queue can reach 4001. */
  if (pstRtp->DataList.uiCount > RTP_SESSION_QUEUE_LIMIT) {
    return 1;
  }
  /* Anything shorter is no RTP packet; a linked buffer would tear its list. */
  if (pstBuf == NULL || pstBuf->uiLen < RTP_HDR_SIZE || pstBuf->stNode.pstHead != &pstBuf->stNode) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "Invaild params");
    return 1;
  }
  pstRtp->SwhCnt++;
  RtpHostHdr stHdr;
  RtpHdrReadRtphdr(pstBuf->pucData, &stHdr);
  pstRtp->SwhProc++;
  pstRtp->UserBytes1 += pstBuf->uiLen;
  pstRtp->UserBytes2 += pstBuf->uiLen;
  rtpUpdateTimestampFromApp(pstRtp, stHdr.uiTimeStamp);
  uint32_t uiIdx = rtpUpdateUserStatistics(pstRtp, &stHdr);
  if ((uiFlags & RTP_SEND_OWN_SEQ) != 0) {
    uiIdx = pstRtp->MaxSeq + 1u;
  }
  pstRtp->MaxSeq = uiIdx;
  pstBuf->uiSeqNum = uiIdx;
  rtpRewriteHeader(pstRtp, pstBuf, &stHdr, uiFlags);
  RtpListAppend(&pstRtp->DataList, &pstBuf->stNode);
  return 0;
}

uint32_t RtpSendBuffer(RtpInstanceHandle session, RtpBuffer *pstBuf, uint32_t uiFlags)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  const uint32_t uiResult = rtpQueuePacket(pstRtp, pstBuf, uiFlags);
  RtpSessRelease(pstRtp);
  return uiResult;
}

void rtpUpdateNetworkStatistics(RtpInstance *pstRtp, uint32_t uiLen)
{
  pstRtp->SendNum++;
  pstRtp->ByteCnt1 += uiLen;
  pstRtp->ByteCnt2 += uiLen;
  pstRtp->PeriodNet.Packets++;
  pstRtp->PeriodNet.Bytes1 += uiLen;
  pstRtp->PeriodNet.Bytes2 += uiLen;
}

/* The session's own reference goes into the retransmission cache, or is released. */
static void rtpKeepSent(RtpInstance *pstRtp, RtpBuffer *pstBuf)
{
  if (pstRtp->Retransmit == NULL || RtpAddData2SeqBuff(pstRtp->Retransmit, pstBuf) != 0) {
    RtpFreeBuffer(pstBuf);
  }
}

/* The pair an SR's RTP time stamp is taken from: a first transmission's time stamp and
 * when it left. Retransmissions carry older time stamps. */
static void rtpNoteSent(RtpInstance *pstRtp, const RtpBuffer *pstBuf)
{
  RtpHostHdr stHdr;
  RtpHdrReadRtphdr(pstBuf->pucData, &stHdr);
  pstRtp->SentTimeStamp = stHdr.uiTimeStamp;
  pstRtp->SentTime = RtpUtilMsTime();
}

/* The bytes behind the fixed header and its extension (the send path clears padding and
 * CSRC count). */
static uint32_t rtpPayloadLen(const RtpBuffer *pstBuf)
{
  const uint32_t uiHead = RTP_HDR_SIZE + RtpHdrGetExtLen(pstBuf->pucData, pstBuf->uiLen);
  return pstBuf->uiLen > uiHead ? pstBuf->uiLen - uiHead : 0u;
}

static uint32_t rtpHandOut(RtpInstance *pstRtp, RtpBuffer **ppstBuf)
{
  RtpBuffer *pstBuf = RtpJbListFirst(&pstRtp->ReadyList);
  if (pstBuf == NULL) {
    pstBuf = RtpJbListFirst(&pstRtp->DataList);
  }
  if (pstBuf == NULL) {
    return 1;
  }
  RtpListRemove(&pstBuf->stNode);
  pstBuf->ucTrans &= (uint8_t)~RTP_BUFFER_DROP_MARK;
  if ((pstBuf->ucTrans & RTP_BUFFER_TRANS_COUNT) == 0) {
    rtpTestLost(pstBuf);
    rtpNoteSent(pstRtp, pstBuf);
  }
  rtpStreamTrafficNotify(pstRtp, RTP_NOTIFY_SENT, pstBuf);
  RtpBuffer *pstOut = RtpCopyBuffer(pstBuf);
  pstBuf->ucTrans = (uint8_t)((pstBuf->ucTrans & RTP_BUFFER_DROP_MARK) |
                              ((pstBuf->ucTrans + 1u) & RTP_BUFFER_TRANS_COUNT));
  rtpUpdateNetworkStatistics(pstRtp, pstBuf->uiLen);
  pstRtp->OctetCnt += rtpPayloadLen(pstBuf);
  if (pstOut == NULL) {
    /* No reference left to take: the transport gets the session's own. */
    *ppstBuf = pstBuf;
    return 0;
  }
  *ppstBuf = pstOut;
  rtpKeepSent(pstRtp, pstBuf);
  return 0;
}

uint32_t rtpSendData(RtpInstanceHandle session, RtpBuffer **ppstBuf)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  const uint32_t uiResult = ppstBuf == NULL ? 1u : rtpHandOut(pstRtp, ppstBuf);
  RtpSessRelease(pstRtp);
  return uiResult;
}
