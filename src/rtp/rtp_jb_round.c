/* Time in a jitter buffer: a ring of rounds, each the newest number, the microseconds and
 * the packets since the previous round. Rounds older than the interval are dropped, and
 * the packets they leave behind are forgotten. */
#include "checked_string.h"
#include "rtp_ctx.h"
#include "rtp_jb_internal.h"

/* Turns elapsed time into a decision about which packets to forget. A flush closes a round at the
   tail of the ring, drops live rounds from the head until their total fits the interval, then
   clears packets below the number of the oldest round left. Two sums run alongside for the average
   delays, one over the whole ring and one over a user window with its own head and limit. */
static uint32_t rtpJbRingNext(uint32_t uiPos)
{
  return (uiPos + 1u) % RTP_JB_ROUNDS;
}

static uint32_t rtpJbAverage(const RtpJbSums *pstSums)
{
  if (pstSums->ullPackets == 0) {
    return 0;
  }
  const uint64_t ullAvg = pstSums->ullDuration / pstSums->ullPackets;
  return ullAvg > UINT32_MAX ? UINT32_MAX : (uint32_t)ullAvg;
}

uint32_t RtpJbNewestRoundSeq(const RtpJitterBuffer *pstJb)
{
  /* The tail is the next slot to write, so the newest round sits one before it; adding the ring
     size first keeps a tail of 0 from going below zero and leads to the last slot. */
  return pstJb->astRounds[(pstJb->uiRoundTail + RTP_JB_ROUNDS - 1u) % RTP_JB_ROUNDS].uiSeq;
}

void RtpJbResetRounds(RtpJitterBuffer *pstJb)
{
  (void)memset_s(pstJb->astRounds, sizeof(pstJb->astRounds), 0, sizeof(pstJb->astRounds));
  pstJb->uiRoundHead = 0;
  pstJb->uiRoundTail = 0;
  pstJb->uiRoundCount = 0;
  pstJb->ullRoundDuration = 0;
  pstJb->uiPktsAdded = 0;
  pstJb->stRoundWindow = (RtpJbSums){0, 0};
  pstJb->uiUserHead = 0;
  pstJb->uiUserCount = 0;
  pstJb->stUserWindow = (RtpJbSums){0, 0};
}

/* Takes the oldest round out of the live span only: its slot and its share of the round window
   stay until the tail overwrites it. */
static void rtpJbDropRound(RtpJitterBuffer *pstJb)
{
  pstJb->ullRoundDuration -= pstJb->astRounds[pstJb->uiRoundHead].uiDuration;
  pstJb->uiRoundHead = rtpJbRingNext(pstJb->uiRoundHead);
  pstJb->uiRoundCount--;
}

static void rtpJbDropUserRound(RtpJitterBuffer *pstJb)
{
  const RtpJbRound *pstRound = &pstJb->astRounds[pstJb->uiUserHead];
  pstJb->stUserWindow.ullDuration -= pstRound->uiDuration;
  pstJb->stUserWindow.ullPackets -= pstRound->uiPackets;
  pstJb->uiUserHead = rtpJbRingNext(pstJb->uiUserHead);
  pstJb->uiUserCount--;
}

static void rtpJbTrimUserWindow(RtpJitterBuffer *pstJb, uint32_t uiLimitUs)
{
  while (pstJb->stUserWindow.ullDuration > uiLimitUs && pstJb->uiUserCount > 0) {
    rtpJbDropUserRound(pstJb);
  }
}

/* Writes the round at the tail; the round window always covers what the ring holds. */
static void rtpJbWriteRound(RtpJitterBuffer *pstJb, uint32_t uiNewest, uint32_t uiElapsedUs)
{
  if (pstJb->uiUserCount == RTP_JB_ROUNDS) {
    rtpJbDropUserRound(pstJb); /* its slot is about to be overwritten */
  }
  RtpJbRound *pstRound = &pstJb->astRounds[pstJb->uiRoundTail];
  pstJb->stRoundWindow.ullDuration -= pstRound->uiDuration;
  pstJb->stRoundWindow.ullPackets -= pstRound->uiPackets;
  *pstRound = (RtpJbRound){uiNewest, uiElapsedUs, pstJb->uiPktsAdded};
  pstJb->stRoundWindow.ullDuration += uiElapsedUs;
  pstJb->stRoundWindow.ullPackets += pstJb->uiPktsAdded;
  pstJb->stUserWindow.ullDuration += uiElapsedUs;
  pstJb->stUserWindow.ullPackets += pstJb->uiPktsAdded;
  pstJb->uiUserCount++;
  pstJb->uiRoundTail = rtpJbRingNext(pstJb->uiRoundTail);
  pstJb->uiRoundCount++;
  pstJb->ullRoundDuration += uiElapsedUs;
}

uint32_t RtpUpdateRound(RtpJitterBuffer *pstJb, uint32_t uiElapsedUs)
{
  if (RTP_JB_MISSING(pstJb)) {
    return 0;
  }
  const RtpBuffer *pstLast = RtpJbListLast(pstJb->pstDataList);
  if (pstLast == NULL && pstJb->ullRoundDuration == 0) {
    return 0;
  }
  /* A silent stream still closes rounds while live time remains, repeating the last number, so the
     head can catch up with the newest. */
  const uint32_t uiNewest = pstLast != NULL ? pstLast->uiSeqNum : RtpJbNewestRoundSeq(pstJb);
  uint32_t uiDropped = 0;
  if (pstJb->uiRoundCount == RTP_JB_ROUNDS) {
    rtpJbDropRound(pstJb);
    uiDropped = 1;
  }
  rtpJbWriteRound(pstJb, uiNewest, uiElapsedUs);
  /* The average is in microseconds and the interval in milliseconds: 200 ms with an average of
     10000 gives 220000, so of three live rounds of 100000 the oldest goes and 200000 stays. */
  const uint64_t ullLimit =
      2u * (uint64_t)rtpJbAverage(&pstJb->stRoundWindow) + (uint64_t)pstJb->uiInterval * 1000u;
  while (pstJb->ullRoundDuration > ullLimit && pstJb->uiRoundCount > 0) {
    rtpJbDropRound(pstJb);
    uiDropped = 1;
  }
  rtpJbTrimUserWindow(pstJb, pstJb->uiUserLimit);
  pstJb->uiPktsAdded = 0;
  return uiDropped;
}

static uint32_t rtpJbFlush(RtpJitterBuffer *pstJb, uint32_t uiElapsedUs, uint32_t uiKeepUnread)
{
  if (RtpUpdateRound(pstJb, uiElapsedUs) == 0) {
    return 0;
  }
  uint32_t uiLimit = pstJb->astRounds[pstJb->uiRoundHead].uiSeq;
  const uint32_t uiRead = pstJb->uiReadPos;
  const uint32_t uiHold =
      uiKeepUnread != 0 && uiRead != RTP_JB_NO_READ && RtpReadNextData(pstJb, 1) != NULL;
  /* When the oldest live round already carries the newest number, or no live time is left, nothing
     new came within the window and the whole buffer is reset, unless unread packets hold it. */
  if ((uiLimit >= RtpJbNewestRoundSeq(pstJb) || pstJb->ullRoundDuration == 0) && uiHold == 0) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_FUNCTION, "Reset jitter buffer");
    RtpResetJitterBuffer(pstJb, NULL);
    return 1;
  }
  if (uiRead == RTP_JB_NO_READ) {
    RtpClearList(pstJb, uiLimit);
  } else if (pstJb->uiKeepBack < uiRead) {
    /* Read 500 with 100 kept back gives 400, so a limit of 450 is lowered to 400 and numbers from
       400 up stay. A keep-back not below the read number clears nothing, which also stops this
       subtraction from wrapping. */
    const uint32_t uiKept = uiRead - pstJb->uiKeepBack;
    RtpClearList(pstJb, uiKept < uiLimit ? uiKept : uiLimit);
  }
  return 1;
}

uint32_t RtpFlushJitterBuffer(RtpJitterBuffer *pstJb, uint32_t uiElapsedUs)
{
  return rtpJbFlush(pstJb, uiElapsedUs, 0);
}

/* A stream gone silent starts afresh only once the application has taken what the window
 * passed: what waits behind a gap is handed out (the gap given up), not freed unread. */
uint32_t RtpFlushRecvJitterBuffer(RtpJitterBuffer *pstJb, uint32_t uiElapsedUs)
{
  return rtpJbFlush(pstJb, uiElapsedUs, 1);
}

/* A smaller limit trims at once; a larger one does not bring dropped rounds back, the window just
   grows with later rounds. */
void RtpSetUserPktDelayCalcInterval(RtpJitterBuffer *pstJb, uint32_t uiUs)
{
  if (RTP_JB_MISSING(pstJb)) {
    return;
  }
  rtpJbTrimUserWindow(pstJb, uiUs);
  pstJb->uiUserLimit = uiUs;
}

/* This is the number noted when the oldest live round closed, not the lowest number in the lists;
   it is 0 once the rounds are reset. */
uint32_t RtpMinSeqInJb(const RtpJitterBuffer *pstJb)
{
  return RTP_JB_MISSING(pstJb) ? 0 : pstJb->astRounds[pstJb->uiRoundHead].uiSeq;
}

uint32_t RtpMaxSeqInJb(const RtpJitterBuffer *pstJb)
{
  return RTP_JB_MISSING(pstJb) ? 0 : RtpJbNewestRoundSeq(pstJb);
}

uint32_t RtpPktAvgDelay(const RtpJitterBuffer *pstJb)
{
  return RTP_JB_MISSING(pstJb) ? 0 : rtpJbAverage(&pstJb->stRoundWindow);
}

uint32_t RtpUserPktAvgDelay(const RtpJitterBuffer *pstJb)
{
  return RTP_JB_MISSING(pstJb) ? 0 : rtpJbAverage(&pstJb->stUserWindow);
}
