/* What a session does with the events of its retransmission cache and of a plain receive
 * cache (mode 3). */
#include "rtp_recovery.h"

static RtpInstance *rtpRowSession(uint64_t ullUser)
{
  return (RtpInstance *)(uintptr_t)ullUser;
}

static void rtpRetransSeqLost(uint64_t ullUser, uint32_t uiFirstSeq, uint32_t uiCount)
{
  (void)ullUser;
  RTP_SESS_TRACE(RTP_DBG_ERROR, "Internal packet lost seq=%d ulTotal=%u", (int)uiFirstSeq, uiCount);
}

/* A retransmitted packet back in its place: a retransmission sent. */
static void rtpRetransDisOrder(uint64_t ullUser, RtpBuffer *pstBuf)
{
  RtpRecoveryCount(rtpRowSession(ullUser), pstBuf->uiLen);
}

static void rtpRetransConflict(uint64_t ullUser, RtpBuffer *pstBuf)
{
  (void)ullUser;
  RTP_SESS_TRACE(RTP_DBG_ERROR, "Sending confilct packet seq=%d", (int)pstBuf->uiSeqNum);
}

/* A packet sent for the first time, or one older than the cache: nothing to count. */
static void rtpRetransNewData(uint64_t ullUser, RtpBuffer *pstBuf)
{
  (void)ullUser;
  (void)pstBuf;
}

static void rtpRetransOutOfOrder(uint64_t ullUser, RtpBuffer *pstBuf)
{
  (void)ullUser;
  (void)pstBuf;
}

const RtpJbCallbacks RtpJbRetransRow = {
    .pfnSeqLost = rtpRetransSeqLost,
    .pfnDisOrder = rtpRetransDisOrder,
    .pfnConflict = rtpRetransConflict,
    .pfnNewData = rtpRetransNewData,
    .pfnOutOfOrder = rtpRetransOutOfOrder,
};

/* A plain receive cache only orders: it asks for no gap and counts no late packet. */
static void rtpNetworkSeqLost(uint64_t ullUser, uint32_t uiFirstSeq, uint32_t uiCount)
{
  (void)ullUser;
  (void)uiFirstSeq;
  (void)uiCount;
}

static void rtpNetworkNewData(uint64_t ullUser, RtpBuffer *pstBuf)
{
  rtpStreamTrafficNotify(rtpRowSession(ullUser), RTP_NOTIFY_RECEIVED, pstBuf);
}

/* A gap filled late is delivered as a new packet is. */
static void rtpNetworkDisOrder(uint64_t ullUser, RtpBuffer *pstBuf)
{
  rtpNetworkNewData(ullUser, pstBuf);
}

static void rtpNetworkConflict(uint64_t ullUser, RtpBuffer *pstBuf)
{
  (void)ullUser;
  RTP_SESS_TRACE(RTP_DBG_ERROR, "Confilct packet seq=%d", (int)pstBuf->uiSeqNum);
}

static void rtpNetworkOutOfOrder(uint64_t ullUser, RtpBuffer *pstBuf)
{
  (void)ullUser;
  (void)pstBuf;
}

const RtpJbCallbacks RtpJbNetworkRow = {
    .pfnSeqLost = rtpNetworkSeqLost,
    .pfnDisOrder = rtpNetworkDisOrder,
    .pfnConflict = rtpNetworkConflict,
    .pfnNewData = rtpNetworkNewData,
    .pfnOutOfOrder = rtpNetworkOutOfOrder,
};
