/* The lookup table of a jitter buffer: one entry per sequence number modulo 4000, holding
 * a pool number and a marker, and the ways buffers leave it. */
#include "checked_string.h"
#include "rtp_ctx.h"
#include "rtp_jb_internal.h"
#include "rtp_list.h"

/* Maps sequence numbers to pool buffers and frees or hands out what is filed. An entry points at a
   packet in the data list or at a placeholder in the recovery list, and a packet that arrives for
   a placeholder is reached through the record in the placeholder's data. The head stored in a
   buffer's node tells the two kinds apart. */
static uint32_t *rtpJbEntry(RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  return &pstJb->auiTable[uiSeq % RTP_JB_TABLE_SIZE];
}

RtpBuffer *RtpJbFiled(const RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  const uint32_t uiEntry = pstJb->auiTable[uiSeq % RTP_JB_TABLE_SIZE];
  RtpBuffer *pstBuf = RtpGetBufferByIndex(uiEntry & RTP_JB_ENTRY_NUMBER);
  /* Numbers 4000 apart share an entry, so 5 and 4005 are told apart by the number in the buffer;
     an empty entry gives pool number 0, which has no buffer. */
  return pstBuf != NULL && pstBuf->uiSeqNum == uiSeq ? pstBuf : NULL;
}

RtpBuffer *RtpJbPlaceholder(const RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  RtpBuffer *pstBuf = RtpJbFiled(pstJb, uiSeq);
  return pstBuf != NULL && pstBuf->stNode.pstHead == pstJb->pstRecoveryList ? pstBuf : NULL;
}

RtpBuffer *RtpJbData(const RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  RtpBuffer *pstBuf = RtpJbFiled(pstJb, uiSeq);
  if (pstBuf == NULL) {
    return NULL;
  }
  if (pstBuf->stNode.pstHead == pstJb->pstDataList) {
    return pstBuf;
  }
  if (pstBuf->stNode.pstHead != pstJb->pstRecoveryList) {
    return NULL;
  }
  RtpRecoveryRecord stRecord;
  RtpJbGetRecord(pstBuf, &stRecord);
  return stRecord.pstData;
}

void RtpJbGetRecord(const RtpBuffer *pstPlaceholder, RtpRecoveryRecord *pstRecord)
{
  (void)memcpy_s(pstRecord, sizeof(*pstRecord), pstPlaceholder->pucData, sizeof(*pstRecord));
}

void RtpJbPutRecord(RtpBuffer *pstPlaceholder, const RtpRecoveryRecord *pstRecord)
{
  (void)memcpy_s(pstPlaceholder->pucData, pstPlaceholder->uiLen, pstRecord, sizeof(*pstRecord));
}

uint32_t RtpJbFileable(const RtpBuffer *pstBuf)
{
  /* Looking the buffer up by its own number proves that the pointer is a pool descriptor, a count
     of 0 means it was given back, and a node that is its own head is in no list. */
  return pstBuf != NULL && RtpGetBufferByIndex(pstBuf->uiIndex) == pstBuf &&
                 pstBuf->ucRefCount != 0 && pstBuf->stNode.pstHead == &pstBuf->stNode
             ? 1u
             : 0u;
}

uint32_t RtpJbFile(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf)
{
  uint32_t *puiEntry = rtpJbEntry(pstJb, pstBuf->uiSeqNum);
  RtpBuffer *pstHeld = RtpJbFiled(pstJb, pstBuf->uiSeqNum);
  /* Here the entry is empty or files a number some multiple of 4000 away, which the new one
     displaces; the displaced buffer stays in its list, and the marker bits are kept. */
  if (pstHeld == NULL) {
    *puiEntry = (*puiEntry & ~RTP_JB_ENTRY_NUMBER) | pstBuf->uiIndex;
    return 0;
  }
  if (pstHeld->stNode.pstHead != pstJb->pstRecoveryList) {
    return 1;
  }
  RtpRecoveryRecord stRecord;
  RtpJbGetRecord(pstHeld, &stRecord);
  if (stRecord.pstData != NULL) {
    return 1;
  }
  /* The placeholder stays filed and the packet hangs off its record; linking the packet into a
     list is left to the caller. */
  stRecord.pstData = pstBuf;
  RtpJbPutRecord(pstHeld, &stRecord);
  return 0;
}

static void rtpJbCountMarker(RtpJitterBuffer *pstJb, uint32_t uiMarker, int iStep)
{
  if (uiMarker == 0 || uiMarker > RTP_JB_MARKERS - 1u) {
    return;
  }
  uint32_t *puiCount = &pstJb->auiMarkerCount[uiMarker - 1u];
  if (iStep > 0) {
    (*puiCount)++;
  } else if (*puiCount > 0) {
    (*puiCount)--;
  }
}

void RtpJbClearEntry(RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  uint32_t *puiEntry = rtpJbEntry(pstJb, uiSeq);
  /* The count goes down before the entry is zeroed, since the marker is lost with it. */
  rtpJbCountMarker(pstJb, *puiEntry >> RTP_JB_ENTRY_MARKER_SHIFT, -1);
  *puiEntry = 0;
}

uint32_t RtpJbMarker(const RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  return pstJb->auiTable[uiSeq % RTP_JB_TABLE_SIZE] >> RTP_JB_ENTRY_MARKER_SHIFT;
}

void RtpSetSeqBuffMarker(RtpJitterBuffer *pstJb, uint32_t uiSeq, uint32_t uiMarker)
{
  if (RTP_JB_MISSING(pstJb) || uiMarker > RTP_JB_MARKERS - 1u || RtpJbFiled(pstJb, uiSeq) == NULL) {
    return;
  }
  uint32_t *puiEntry = rtpJbEntry(pstJb, uiSeq);
  const uint32_t uiOld = *puiEntry >> RTP_JB_ENTRY_MARKER_SHIFT;
  if (uiOld == uiMarker) {
    return;
  }
  /* Going from marker 1 to 2 with pool number 7 turns 0x10000007 into 0x20000007, raising the
     second counter and lowering the first. */
  rtpJbCountMarker(pstJb, uiMarker, 1);
  rtpJbCountMarker(pstJb, uiOld, -1);
  *puiEntry = (*puiEntry & RTP_JB_ENTRY_NUMBER) | uiMarker << RTP_JB_ENTRY_MARKER_SHIFT;
}

void RtpJbUnlinkFree(RtpBuffer *pstBuf)
{
  /* RtpFreeBuffer leaves the links alone, and a reused buffer gets a fresh node, so freeing a
     linked one would break the list for its neighbours. */
  RtpListRemove(&pstBuf->stNode);
  RtpFreeBuffer(pstBuf);
}

/* Frees what the table files under the number: a placeholder with the packet recorded in
 * it, or a packet. 1 when a packet went. */
static uint32_t rtpJbFreeFiled(RtpJitterBuffer *pstJb, RtpBuffer *pstFiled)
{
  uint32_t uiPacket = 1;
  if (pstFiled->stNode.pstHead == pstJb->pstRecoveryList) {
    RtpRecoveryRecord stRecord;
    RtpJbGetRecord(pstFiled, &stRecord);
    uiPacket = stRecord.pstData != NULL ? 1u : 0u;
    if (stRecord.pstData != NULL) {
      RtpJbUnlinkFree(stRecord.pstData);
    }
  }
  RtpJbClearEntry(pstJb, pstFiled->uiSeqNum);
  RtpJbUnlinkFree(pstFiled);
  return uiPacket;
}

uint32_t RtpFreeSpecifcIdx(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf)
{
  if (RTP_JB_MISSING(pstJb) || RTP_JB_MISSING(pstBuf)) {
    return 0;
  }
  /* What is filed may be a placeholder that records the given packet, or another buffer of the
     same number, so the given one is not always the one freed. */
  RtpBuffer *pstFiled = RtpJbFiled(pstJb, pstBuf->uiSeqNum);
  if (pstFiled != NULL) {
    return rtpJbFreeFiled(pstJb, pstFiled);
  }
  const uint32_t uiPacket = pstBuf->stNode.pstHead != pstJb->pstRecoveryList ? 1u : 0u;
  RtpJbUnlinkFree(pstBuf);
  return uiPacket;
}

uint32_t RtpFreeSpecifcByIdx(RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  RtpBuffer *pstFiled = RTP_JB_MISSING(pstJb) ? NULL : RtpJbFiled(pstJb, uiSeq);
  return pstFiled == NULL ? 0u : rtpJbFreeFiled(pstJb, pstFiled);
}

/* Frees from the front of one list what is numbered below the limit. A buffer the table
 * has lost track of is freed on its own, so the walk always moves on. */
static void rtpJbClearFront(RtpJitterBuffer *pstJb, const RtpList *pstList, uint32_t uiLimit)
{
  RtpBuffer *pstBuf = RtpJbListFirst(pstList);
  /* The walk stops at the first number not below the limit, so it relies on the list being in
     ascending order. */
  while (pstBuf != NULL && pstBuf->uiSeqNum < uiLimit) {
    (void)RtpFreeSpecifcIdx(pstJb, pstBuf);
    if (RtpJbListFirst(pstList) == pstBuf) {
      RtpJbUnlinkFree(pstBuf);
    }
    pstBuf = RtpJbListFirst(pstList);
  }
}

void RtpClearList(RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  if (RTP_JB_MISSING(pstJb)) {
    return;
  }
  /* A packet recorded in a placeholder takes the placeholder with it; the second pass then frees
     the placeholders that remain. Number uiSeq itself stays. */
  rtpJbClearFront(pstJb, pstJb->pstDataList, uiSeq);
  rtpJbClearFront(pstJb, pstJb->pstRecoveryList, uiSeq);
}

void RtpDiscardJitterBuffer(RtpJitterBuffer *pstJb, uint32_t uiValue, uint32_t uiSeq)
{
  if (RTP_JB_MISSING(pstJb)) {
    return;
  }
  RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_FUNCTION, "%u %u %u", pstJb->uiReadPos, uiValue, uiSeq);
  const uint32_t uiNewest = RtpJbNewestRoundSeq(pstJb);
  /* The newest closed round bounds the limit: with 300 there and uiSeq 500, packets from 300 up
     stay. */
  const uint32_t uiLimit = uiNewest < uiSeq ? uiNewest : uiSeq;
  if (uiLimit == RTP_JB_NO_READ) {
    return;
  }
  RtpClearList(pstJb, uiLimit);
  pstJb->uiReadPos = RTP_JB_NO_READ;
}

void RtpClearBuffList(RtpList *pstHead)
{
  if (RTP_JB_MISSING(pstHead)) {
    return;
  }
  for (RtpBuffer *pstBuf = RtpJbListFirst(pstHead); pstBuf != NULL;
       pstBuf = RtpJbListFirst(pstHead)) {
    RtpJbUnlinkFree(pstBuf);
  }
}

RtpBuffer *RtpGetDataSeqBuff(RtpJitterBuffer *pstJb, uint32_t uiSeq)
{
  RtpBuffer *pstFiled = RTP_JB_MISSING(pstJb) ? NULL : RtpJbFiled(pstJb, uiSeq);
  if (pstFiled == NULL) {
    return NULL;
  }
  if (pstFiled->stNode.pstHead == pstJb->pstDataList) {
    RtpListRemove(&pstFiled->stNode);
    RtpJbClearEntry(pstJb, uiSeq);
    return pstFiled;
  }
  if (pstFiled->stNode.pstHead != pstJb->pstRecoveryList) {
    return NULL;
  }
  RtpRecoveryRecord stRecord;
  RtpJbGetRecord(pstFiled, &stRecord);
  RtpBuffer *pstData = stRecord.pstData;
  if (pstData != NULL) {
    /* Forgetting the packet keeps a later free of the placeholder from freeing it too, as it now
       belongs to the caller; the number stays filed and can take another packet. */
    stRecord.pstData = NULL;
    RtpJbPutRecord(pstFiled, &stRecord);
    RtpListRemove(&pstData->stNode);
  }
  return pstData;
}
