/* Reading a jitter buffer in order, and looking up what it files under a number. The
 * buffers are lent: they stay where they are. */
#include "rtp_jb_internal.h"

/* Finds packets by sequence number or by list order without unlinking them. The read position is a
   number rather than a pointer, looked up in the table when it is used, so a packet no longer
   filed yields null instead of a stale address. */
RtpBuffer *RtpGetReadPointer(RtpJitterBuffer *pstJb)
{
  if (RTP_JB_MISSING(pstJb) || pstJb->uiReadPos == RTP_JB_NO_READ) {
    return NULL;
  }
  return RtpJbData(pstJb, pstJb->uiReadPos);
}

RtpBuffer *RtpReadNextData(RtpJitterBuffer *pstJb, uint32_t uiPeek)
{
  if (RTP_JB_MISSING(pstJb)) {
    return NULL;
  }
  const RtpBuffer *pstRead = RtpGetReadPointer(pstJb);
  /* With no packet at the read position, either unset or gone, reading starts at the front of the
     data list. */
  RtpBuffer *pstNext =
      pstRead != NULL ? RtpNextBuffer(pstRead) : RtpJbListFirst(pstJb->pstDataList);
  if (pstNext != NULL && uiPeek == 0) {
    pstJb->uiReadPos = pstNext->uiSeqNum;
  }
  return pstNext;
}

RtpBuffer *RtpGetDataHeader(RtpJitterBuffer *pstJb)
{
  return RTP_JB_MISSING(pstJb) ? NULL : RtpJbListFirst(pstJb->pstDataList);
}

RtpBuffer *RtpPeekDataSeqBuff(RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  return RTP_JB_MISSING(pstJb) ? NULL : RtpJbData(pstJb, uiSeq);
}

RtpBuffer *RtpGetBufferBySeqNum(RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  return RTP_JB_MISSING(pstJb) ? NULL : RtpJbFiled(pstJb, uiSeq);
}

RtpBuffer *RtpPeekRecvrySeqBuff(RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  return RTP_JB_MISSING(pstJb) ? NULL : RtpJbPlaceholder(pstJb, uiSeq);
}

RtpBuffer *RtpPeekNextRecvery(RtpJitterBuffer *pstJb, const RtpBuffer *pstBuf)
{
  if (RTP_JB_MISSING(pstJb) || RTP_JB_MISSING(pstBuf)) {
    return NULL;
  }
  /* Starting from 10 in a list 10, 11, 13, the expected number is 12 when 13 is reached, so the
     placeholder of 12 comes back, or null when none is filed; later gaps are not looked at. */
  uint32_t uiExpected = pstBuf->uiSeqNum + 1u;
  for (const RtpBuffer *pstNext = RtpNextBuffer(pstBuf); pstNext != NULL;
       pstNext = RtpNextBuffer(pstNext)) {
    if (pstNext->uiSeqNum > uiExpected) {
      return RtpJbPlaceholder(pstJb, uiExpected);
    }
    if (pstNext->uiSeqNum == uiExpected) {
      uiExpected++;
    }
  }
  return NULL;
}
