/* Requests for retransmission reach the send session here, beside the retransmission
 * ceiling that receive sessions in Arq mode respect too. Serving them from the
 * retransmission cache comes with the retransmission rules; until then a request is
 * checked, traced and served by nothing. */
#include "rtp_ctx.h"
#include "rtp_recovery.h"
#include "rtp_retrans.h"

#define RTP_MAX_RESEND_RATE 5u

/* Plain process-wide value, as the test drop settings. */
static uint32_t g_uiRtpMaxResendRate = RTP_MAX_RESEND_RATE;

void RtpConfigMaxResendRate(uint32_t uiPercent)
{
  g_uiRtpMaxResendRate = uiPercent;
}

uint32_t RtpMaxResendRate(void)
{
  return g_uiRtpMaxResendRate;
}

static uint32_t rtpRetransCheck(RtpInstanceHandle session, RtpInstanceHandle rtcp,
                                const char *pszComma, const char *pszFunc, int iLine)
{
  RtpContextSlot *pstSlot =
      RTP_HANDLE_TYPE(session) == RTP_TYPE_RTP ? RtpCtxAcquire(session) : NULL;
  if (pstSlot == NULL) {
    RtpDbgTrace(RTP_TYPE_RTP, RTP_DBG_ERROR, "[%s][%d] Invaild context%s %x %x", pszFunc, iLine,
                pszComma, (unsigned)session, (unsigned)rtcp);
    return 1;
  }
  RtpCtxRelease(pstSlot);
  return 0;
}

void RtpLiRecvRtpFb(RtpInstanceHandle session, RtpInstanceHandle rtcp, uint32_t uiType,
                    uint32_t uiCount, const RtcpNackEntry *pstItems)
{
  (void)uiType;
  (void)uiCount;
  (void)pstItems;
  (void)rtpRetransCheck(session, rtcp, "", __func__, __LINE__);
}

uint32_t RtpLiRecvArqRequest(RtpInstanceHandle session, RtpInstanceHandle rtcp, uint16_t usSeq,
                             uint32_t uiMask)
{
  (void)usSeq;
  (void)uiMask;
  return rtpRetransCheck(session, rtcp, ",", __func__, __LINE__);
}
