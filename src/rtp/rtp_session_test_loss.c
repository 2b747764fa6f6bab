/* Test drops: first transmissions that the transport treats as sent but leaves off the
 * wire. The two settings are process-wide, for every send session; atomics keep readers
 * on other threads well-defined. */
#include "rtp_session_inst.h"

#define RTP_TEST_LOSS_MAX 100u

static uint32_t g_uiTestLostRate;
static uint32_t g_uiTestContinuousLost;

static uint32_t rtpClampPercent(uint32_t uiPercent)
{
  return uiPercent > RTP_TEST_LOSS_MAX ? RTP_TEST_LOSS_MAX : uiPercent;
}

void RtpConfigTestLostRate(uint32_t uiPercent)
{
  __atomic_store_n(&g_uiTestLostRate, rtpClampPercent(uiPercent), __ATOMIC_RELAXED);
}

void RtpConfigTestContinuousLostRate(uint32_t uiPercent)
{
  __atomic_store_n(&g_uiTestContinuousLost, rtpClampPercent(uiPercent), __ATOMIC_RELAXED);
}

void rtpTestLost(RtpBuffer *pstBuf)
{
  const uint32_t uiRate = __atomic_load_n(&g_uiTestLostRate, __ATOMIC_RELAXED);
  const uint32_t uiBurst = __atomic_load_n(&g_uiTestContinuousLost, __ATOMIC_RELAXED);
  /* One in 100 / rate; above 50 % the period is 1 and nothing is picked. */
  if (uiRate > 0 && pstBuf->uiSeqNum % (RTP_TEST_LOSS_MAX / uiRate) == 1u) {
    pstBuf->ucTrans |= RTP_BUFFER_DROP_MARK;
  }
  if (uiBurst > 0 && pstBuf->uiSeqNum % RTP_TEST_LOSS_MAX < uiBurst) {
    pstBuf->ucTrans |= RTP_BUFFER_DROP_MARK;
  }
}
