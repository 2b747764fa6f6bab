/* Clocks, NTP time and the round-trip time of a report block. */
#include <time.h>

#include "rtp_util.h"
#include "rtp_util_internal.h"
#include "xpal_time.h"

/* Seconds from 1900 to 1970 on the NTP time scale. */
#define RTP_NTP_EPOCH_OFFSET 2208988800u

uint32_t RtpUtilMsTime(void)
{
  return XPAL_GetSysRunTime();
}

uint32_t RtpUtilUsec(void)
{
  struct timespec stNow;
  (void)clock_gettime(CLOCK_MONOTONIC, &stNow);
  return (uint32_t)((uint64_t)stNow.tv_sec * 1000000u + (uint64_t)stNow.tv_nsec / 1000u);
}

/* Peers read the SR's NTP time as the wall clock (lip sync, capture times). */
void RtpUtilGetNTPTime(uint32_t *puiSec, uint32_t *puiFrac)
{
  if (puiSec == NULL || puiFrac == NULL) {
    return;
  }
  struct timespec stNow;
  (void)clock_gettime(CLOCK_REALTIME, &stNow);
  *puiSec = (uint32_t)stNow.tv_sec + RTP_NTP_EPOCH_OFFSET;
  *puiFrac = (uint32_t)(((uint64_t)stNow.tv_nsec << 32) / 1000000000u);
}

void RtpUtilCalcRTT(const RtcpReportBlock *pstBlock, uint32_t *puiRttMs)
{
  uint32_t uiSec = 0;
  uint32_t uiFrac = 0;
  RtpUtilGetNTPTime(&uiSec, &uiFrac);
  /* The middle 32 bits of the NTP time, as LSR and DLSR are written. */
  uint32_t uiNow = (uiSec << 16) | (uiFrac >> 16);
  if (pstBlock == NULL || puiRttMs == NULL || pstBlock->uiLsr == 0) {
    return;
  }
  int32_t iSinceSr = (int32_t)RtpUtilU32Dif(uiNow, pstBlock->uiLsr);
  if (iSinceSr < 1) {
    return;
  }
  int32_t iRound = (int32_t)RtpUtilU32Dif((uint32_t)iSinceSr, pstBlock->uiDlsr);
  if (iRound < 1) {
    return;
  }
  int64_t llRtt = (int64_t)iRound * 1000 / 65536;
  if (llRtt >= RTP_RTT_MIN_MS && llRtt <= RTP_RTT_MAX_MS) {
    *puiRttMs = (uint32_t)llRtt;
  }
}
