/* Filing packets and placeholders in sequence order. The variant with events raises
 * them and resets a buffer that a packet has outrun; the quiet one refuses that packet. */
#include "checked_string.h"
#include "rtp_ctx.h"
#include "rtp_jb_internal.h"
#include "rtp_list.h"
#include "rtp_util.h"

/* Places each packet by comparing its number with the oldest and newest ones held. The table finds
   a packet by number, while the data list keeps the packets in rising order; a packet is filed in
   the table first and linked second, so a refusal leaves the list untouched. rtpJbAdd chooses
   between conflict, first, late, disorder, newest and outrun. Placeholders share the table but are
   linked into the recovery list. */
static void rtpJbRaise(const RtpJitterBuffer *pstJb, RtpJbBufferFunc pfnEvent, RtpBuffer *pstBuf)
{
  if (pfnEvent != NULL) {
    pfnEvent(pstJb->ullUser, pstBuf);
  }
}

/* The nearest following packet: found by the table from s + 1 up to the last number, then
 * checked against the list, since a placeholder filed far away may have taken the entry of
 * a packet in between. */
static RtpBuffer *rtpJbFollowing(const RtpJitterBuffer *pstJb, uint32_t uiSeq, uint32_t uiLast)
{
  RtpBuffer *pstNext = NULL;
  /* Counted by distance: the last number may be the highest there is. */
  for (uint32_t uiStep = 1; uiStep <= uiLast - uiSeq && pstNext == NULL; uiStep++) {
    pstNext = RtpJbData(pstJb, uiSeq + uiStep);
    /* An entry may belong to a placeholder in the recovery list. Linking before it would put the
       packet into the wrong list, so the search goes on. */
    if (pstNext != NULL && pstNext->stNode.pstHead != pstJb->pstDataList) {
      pstNext = NULL;
    }
  }
  if (pstNext == NULL) {
    /* The last packet is a valid start, since the caller has checked that its number is higher
       than uiSeq. */
    pstNext = RtpJbListLast(pstJb->pstDataList);
  }
  /* With packets 4, 6 and 9 in the list and the entry of 6 taken over, a search for 5 finds 9 in
     the table and steps back to 6. */
  for (RtpBuffer *pstPrev = RtpPrevBuffer(pstNext); pstPrev != NULL && pstPrev->uiSeqNum > uiSeq;
       pstPrev = RtpPrevBuffer(pstPrev)) {
    pstNext = pstPrev;
  }
  return pstNext;
}

static void rtpJbLinkBefore(RtpBuffer *pstBuf, RtpBuffer *pstNext)
{
  RtpList *pstNode = &pstBuf->stNode;
  RtpList *pstAt = &pstNext->stNode;
  pstNode->pstNext = pstAt;
  pstNode->pstPrev = pstAt->pstPrev;
  /* The old predecessor is reached through pstAt, so it must be linked before pstAt->pstPrev is
     overwritten. */
  pstAt->pstPrev->pstNext = pstNode;
  pstAt->pstPrev = pstNode;
  /* rtpJbFollowing recognises data packets by this head, and RtpDataNumInJb reads the count, so
     both are kept up here. */
  pstNode->pstHead = pstAt->pstHead;
  pstAt->pstHead->uiCount++;
}

/* The first packet of an empty buffer, and one filed after a reset. */
static uint32_t rtpJbAddFirst(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf, uint32_t uiEvents)
{
  if (RtpJbFile(pstJb, pstBuf) != 0) {
    return 1;
  }
  RtpListAppend(pstJb->pstDataList, &pstBuf->stNode);
  if (uiEvents != 0) {
    rtpJbRaise(pstJb, pstJb->stCallbacks.pfnNewData, pstBuf);
    pstJb->uiPktsAdded++;
  }
  return 0;
}

static uint32_t rtpJbAddDisorder(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf, uint32_t uiLast,
                                 uint32_t uiEvents)
{
  RtpBuffer *pstNext = rtpJbFollowing(pstJb, pstBuf->uiSeqNum, uiLast);
  if (RtpJbFile(pstJb, pstBuf) != 0) {
    return 1;
  }
  /* Replaces the arrival time set in rtpJbAdd. The packet came later than its follower, so its own
     time would stand out of order in the list. */
  pstBuf->uiTime = pstNext->uiTime;
  rtpJbLinkBefore(pstBuf, pstNext);
  if (uiEvents != 0) {
    pstJb->uiPktsAdded++;
    rtpJbRaise(pstJb, pstJb->stCallbacks.pfnDisOrder, pstBuf);
  }
  return 0;
}

static uint32_t rtpJbAddNewest(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf, uint32_t uiLast,
                               uint32_t uiEvents)
{
  const uint32_t uiSeq = pstBuf->uiSeqNum;
  if (RtpJbFile(pstJb, pstBuf) != 0) {
    return 1;
  }
  RtpListAppend(pstJb->pstDataList, &pstBuf->stNode);
  if (uiEvents != 0) {
    pstJb->uiPktsAdded++;
  }
  (void)RtpUpdateRound(pstJb, 0);
  if (uiEvents == 0) {
    return 0;
  }
  rtpJbRaise(pstJb, pstJb->stCallbacks.pfnNewData, pstBuf);
  /* If the last number was 10 and 14 arrives, the event reports 3 lost numbers starting at 11. By
     then the packet is already in the list. */
  if (uiSeq != uiLast + 1u && pstJb->stCallbacks.pfnSeqLost != NULL) {
    pstJb->stCallbacks.pfnSeqLost(pstJb->ullUser, uiLast + 1u, uiSeq - uiLast - 1u);
  }
  return 0;
}

static uint32_t rtpJbAdd(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf, uint32_t uiEvents)
{
  if (pstJb == NULL || RtpJbFileable(pstBuf) == 0) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "Invaild params");
    return 1;
  }
  const uint32_t uiSeq = pstBuf->uiSeqNum;
  if (RtpJbData(pstJb, uiSeq) != NULL) {
    if (uiEvents != 0) {
      rtpJbRaise(pstJb, pstJb->stCallbacks.pfnConflict, pstBuf);
    }
    return 1;
  }
  pstBuf->uiTime = RtpUtilMsTime();
  const RtpBuffer *pstFirst = RtpJbListFirst(pstJb->pstDataList);
  if (pstFirst == NULL) {
    return rtpJbAddFirst(pstJb, pstBuf, uiEvents);
  }
  const uint32_t uiFirst = pstFirst->uiSeqNum;
  const uint32_t uiLast = RtpJbListLast(pstJb->pstDataList)->uiSeqNum;
  /* Older than everything held: the packet is not linked, and only the variant with events counts
     it as late. */
  if (uiSeq < uiFirst) {
    if (uiEvents != 0) {
      rtpJbRaise(pstJb, pstJb->stCallbacks.pfnOutOfOrder, pstBuf);
      pstJb->uiLatePkts++;
      pstJb->uiLateBytes += pstBuf->uiLen;
    }
    return 1;
  }
  if (uiSeq < uiLast) {
    return rtpJbAddDisorder(pstJb, pstBuf, uiLast, uiEvents);
  }
  /* uiSeq is not below uiFirst here, so the subtraction cannot wrap. With a table of 4000, a
     keep-back of 100 and a first number of 1000, 4899 still fits and 4900 does not. */
  if (uiSeq - uiFirst < RTP_JB_TABLE_SIZE - pstJb->uiKeepBack) { /* s - first + 1 numbers */
    return rtpJbAddNewest(pstJb, pstBuf, uiLast, uiEvents);
  }
  if (uiEvents == 0) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "Can not sort this seq=%u min=%u max range=%u", uiSeq,
              uiFirst, RTP_JB_TABLE_SIZE);
    return 1;
  }
  RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "Max seq sort reached reset JB new_seq=%u min_seq=%u",
            uiSeq, uiFirst);
  /* Frees all held packets, including pstFirst, so only the numbers copied from them may be used
     afterwards. The new packet then starts the list, and no loss event is raised for the jump. */
  RtpResetJitterBuffer(pstJb, NULL);
  return rtpJbAddFirst(pstJb, pstBuf, uiEvents);
}

uint32_t RtpAddData2SeqBuff(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf)
{
  return rtpJbAdd(pstJb, pstBuf, 1);
}

uint32_t RtpAddData2SeqBuffWithoutCallback(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf)
{
  return rtpJbAdd(pstJb, pstBuf, 0);
}

/* Fills the table entry only: the packet gets no list position, arrival time or event here. */
uint32_t RtpInsertData2SortTbl(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf)
{
  if (pstJb == NULL || RtpJbFileable(pstBuf) == 0) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "Invaild params");
    return 1;
  }
  return RtpJbFile(pstJb, pstBuf);
}

/* Reserves a number with a placeholder that carries uiValue. Returns null if the number is already
   filed or no buffer can be allocated. */
RtpBuffer *RtpAddRecover2SeqBuff(RtpJitterBuffer *pstJb, uint32_t uiSeq, uint32_t uiValue)
{
  if (pstJb == NULL) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "Invaild params");
    return NULL;
  }
  if (RtpJbFiled(pstJb, uiSeq) != NULL) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "confilct idx=%u", uiSeq);
    return NULL;
  }
  RtpBuffer *pstHolder = RtpAllocBufferType(0);
  if (pstHolder == NULL) {
    return NULL;
  }
  (void)memset_s(pstHolder->pucData, pstHolder->uiLen, 0, RTP_JB_RECORD_SIZE);
  /* Set before filing, because RtpJbFile takes the number from the buffer. */
  pstHolder->uiSeqNum = uiSeq;
  const RtpRecoveryRecord stRecord = {0, uiValue, NULL};
  RtpJbPutRecord(pstHolder, &stRecord);
  /* Being in the recovery list keeps the placeholder out of the data count, and
     RtpResetJitterBuffer clears it with that list. */
  RtpListAppend(pstJb->pstRecoveryList, &pstHolder->stNode);
  (void)RtpJbFile(pstJb, pstHolder); /* the number is free: the entry takes it */
  return pstHolder;
}
