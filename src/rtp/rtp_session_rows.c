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

const RtpJbCallbacks RtpJbRetransRow = {
    .pfnSeqLost = rtpRetransSeqLost,
    .pfnDisOrder = rtpRetransDisOrder,
    .pfnConflict = rtpRetransConflict,
};

static void rtpNetworkReceived(uint64_t ullUser, RtpBuffer *pstBuf)
{
  rtpStreamTrafficNotify(rtpRowSession(ullUser), RTP_NOTIFY_RECEIVED, pstBuf);
}

static void rtpNetworkConflict(uint64_t ullUser, RtpBuffer *pstBuf)
{
  (void)ullUser;
  RTP_SESS_TRACE(RTP_DBG_ERROR, "Confilct packet seq=%d", (int)pstBuf->uiSeqNum);
}

const RtpJbCallbacks RtpJbNetworkRow = {
    .pfnDisOrder = rtpNetworkReceived,
    .pfnConflict = rtpNetworkConflict,
    .pfnNewData = rtpNetworkReceived,
};
