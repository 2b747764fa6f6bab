/* One buffer: references, head room, extra data and its place in a list. The fields
 * belong to the buffer's one owner and are changed without a lock. */
#include "checked_string.h"
#include "rtp_pool.h"

/* Tracks one buffer's references, its read position, its extra bytes and its neighbours in a list.
   The data pointer, length and head offset move together: pucData minus uiHeadOffset stays the
   start of the data, and uiLen plus uiHeadOffset stays constant through seek and rewind. The
   RtpApi functions forward to their plain counterparts, so behaviour is changed in one place. */
RtpBuffer *RtpCopyBuffer(RtpBuffer *pstBuf)
{
  if (pstBuf == NULL || pstBuf->ucRefCount >= RTP_BUFFER_MAX_REFS) {
    return NULL;
  }
  pstBuf->ucRefCount++;
  return pstBuf;
}

static RtpBuffer *rtpBufferOfNode(RtpList *pstNode)
{
  if (pstNode->pstHead == pstNode) {
    return NULL; /* the list head: the end of the list */
  }
  /* The node is embedded in the buffer, so stepping back by its offset gives the buffer. This
     holds only for nodes that are the stNode of an RtpBuffer. */
  return (RtpBuffer *)(void *)((uint8_t *)pstNode - offsetof(RtpBuffer, stNode));
}

RtpBuffer *RtpNextBuffer(const RtpBuffer *pstBuf)
{
  return pstBuf == NULL ? NULL : rtpBufferOfNode(pstBuf->stNode.pstNext);
}

RtpBuffer *RtpPrevBuffer(const RtpBuffer *pstBuf)
{
  return pstBuf == NULL ? NULL : rtpBufferOfNode(pstBuf->stNode.pstPrev);
}

/* A length equal to RTP_BUFFER_EXTRA_SIZE is refused too. ucExtraLen changes only after the copy
   succeeds. */
uint32_t RtpBufferWriteExtra(RtpBuffer *pstBuf, const void *pData, uint32_t uiLen)
{
  if (pstBuf == NULL || uiLen >= RTP_BUFFER_EXTRA_SIZE ||
      memcpy_s(pstBuf->aucExtra, sizeof(pstBuf->aucExtra), pData, uiLen) != 0) {
    return 1;
  }
  pstBuf->ucExtraLen = (uint8_t)uiLen;
  return 0;
}

uint32_t RtpBufferGetExtra(RtpBuffer *pstBuf, uint8_t **ppucExtra)
{
  if (pstBuf == NULL) {
    return 0;
  }
  if (ppucExtra != NULL) {
    *ppucExtra = pstBuf->aucExtra;
  }
  return pstBuf->ucExtraLen;
}

uint32_t RtpBufferSeqNum(const RtpBuffer *pstBuf)
{
  return pstBuf == NULL ? 0 : pstBuf->uiSeqNum;
}

/* Moves as far as the data allows and returns the signed distance. With uiLen 100 and uiHeadOffset
   12, a step of -20 returns -12 and leaves uiLen 112. */
int32_t RtpBufferSeek(RtpBuffer *pstBuf, int32_t iStep)
{
  if (pstBuf == NULL || iStep == 0) {
    return 0;
  }
  if (iStep > 0) {
    uint32_t uiMove = (uint32_t)iStep < pstBuf->uiLen ? (uint32_t)iStep : pstBuf->uiLen;
    pstBuf->pucData += uiMove;
    pstBuf->uiLen -= uiMove;
    pstBuf->uiHeadOffset += uiMove;
    return (int32_t)uiMove;
  }
  /* Widened before negation, since INT32_MIN has no positive counterpart in 32 bits. */
  uint32_t uiBack = (uint32_t)(-(int64_t)iStep);
  uint32_t uiMove = uiBack < pstBuf->uiHeadOffset ? uiBack : pstBuf->uiHeadOffset;
  pstBuf->pucData -= uiMove;
  pstBuf->uiLen += uiMove;
  pstBuf->uiHeadOffset -= uiMove;
  return -(int32_t)uiMove;
}

uint32_t RtpBufferTm(const RtpBuffer *pstBuf)
{
  return pstBuf == NULL ? 0 : pstBuf->uiTime;
}

uint32_t RtpBufferCapacity(const RtpBuffer *pstBuf)
{
  if (pstBuf == NULL || pstBuf->uiType >= RTP_BUFFER_TYPES) {
    return 0;
  }
  /* Counted from the current position: a size of 1500 with 12 bytes skipped gives 1488. */
  return g_BuffTypeInfo[pstBuf->uiType].uiSize - pstBuf->uiHeadOffset;
}

RtpBuffer *RtpBufferRewind(RtpBuffer *pstBuf)
{
  if (pstBuf == NULL) {
    return NULL;
  }
  /* Both sums need the old offset, so it is zeroed last. */
  pstBuf->uiLen += pstBuf->uiHeadOffset;
  pstBuf->pucData -= pstBuf->uiHeadOffset;
  pstBuf->uiHeadOffset = 0;
  return pstBuf;
}

RtpBuffer *RtpApiCopyBuffer(RtpBuffer *pstBuf)
{
  return RtpCopyBuffer(pstBuf);
}

RtpBuffer *RtpApiGetNextBuffer(const RtpBuffer *pstBuf)
{
  return RtpNextBuffer(pstBuf);
}

RtpBuffer *RtpApiGetPrevBuffer(const RtpBuffer *pstBuf)
{
  return RtpPrevBuffer(pstBuf);
}

uint32_t RtpApiBufferWriteExtra(RtpBuffer *pstBuf, const void *pData, uint32_t uiLen)
{
  return RtpBufferWriteExtra(pstBuf, pData, uiLen);
}

uint32_t RtpApiBufferGetExtra(RtpBuffer *pstBuf, uint8_t **ppucExtra)
{
  return RtpBufferGetExtra(pstBuf, ppucExtra);
}

uint32_t RtpApiGetSeqNum(const RtpBuffer *pstBuf)
{
  return RtpBufferSeqNum(pstBuf);
}

int32_t RtpApiSeekBuffer(RtpBuffer *pstBuf, int32_t iStep)
{
  return RtpBufferSeek(pstBuf, iStep);
}
