/* A running average over a window that restarts from the previous average. */
#include "checked_string.h"
#include "rtp_util.h"

/* Collects sum, count and extremes until the window is full, then starts again from the old
   average. Functions that take an average accept null, so a failed allocation reads as 0. The
   caller owns the object and serialises access, as nothing here locks. */
RtpAvg *RtpUtilInitAvg(int64_t llWindow)
{
  RtpAvg *pstAvg = RtpUtilMemMalloc(sizeof(RtpAvg), __FILE__, __func__, __LINE__);
  if (pstAvg == NULL) {
    return NULL;
  }
  (void)memset_s(pstAvg, sizeof(RtpAvg), 0, sizeof(RtpAvg));
  pstAvg->llWindow = llWindow;
  return pstAvg;
}

uint32_t RtpUtilAddAvgVal(RtpAvg *pstAvg, int64_t llValue)
{
  if (pstAvg == NULL) {
    return 0;
  }
  if (pstAvg->llCount < pstAvg->llWindow) {
    if (pstAvg->llCount == 0 || llValue > pstAvg->llMax) {
      pstAvg->llMax = llValue;
    }
    if (pstAvg->llCount == 0 || llValue < pstAvg->llMin) {
      pstAvg->llMin = llValue;
    }
    pstAvg->llSum += llValue;
    pstAvg->llCount++;
  } else {
    /* The previous window's average carries over as one value. */
    pstAvg->llSum = RtpUtilAvgVal(pstAvg) + llValue;
    /* With window 3, the values 4, 5 and 9 average 6; a following 10 gives sum 16, count 2 and
       average 8. The carried average stays out of the extremes, which both become 10. */
    pstAvg->llMax = llValue;
    pstAvg->llMin = llValue;
    pstAvg->llCount = 2;
  }
  return pstAvg->llCount >= pstAvg->llWindow ? 1u : 0u;
}

int64_t RtpUtilAvgVal(const RtpAvg *pstAvg)
{
  if (pstAvg == NULL || pstAvg->llCount == 0) {
    return 0;
  }
  return pstAvg->llSum / pstAvg->llCount;
}

int64_t RtpUtilAvgHistoryMax(const RtpAvg *pstAvg)
{
  return pstAvg == NULL ? 0 : pstAvg->llMax;
}

int64_t RtpUtilAvgHistoryMin(const RtpAvg *pstAvg)
{
  return pstAvg == NULL ? 0 : pstAvg->llMin;
}

RtpAvg *RtpUtilAvgRest(RtpAvg *pstAvg)
{
  if (pstAvg == NULL) {
    return NULL;
  }
  pstAvg->llCount = 0;
  pstAvg->llSum = 0;
  return pstAvg;
}

void RtpUtilAvgFree(RtpAvg **ppstAvg)
{
  if (ppstAvg == NULL || *ppstAvg == NULL) {
    return;
  }
  RtpUtilMemFree(*ppstAvg);
  *ppstAvg = NULL;
}
