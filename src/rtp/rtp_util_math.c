/* Wrap-aware differences, sequence extension, sorted search and random numbers. */
#include "commonlib_api.h"
#include "keb_encrypt.h"
#include "rtp_util.h"
#include "rtp_util_internal.h"

/* Arithmetic on counters that wrap, plus a sorted search and random words. The difference
   functions subtract modulo the type's width and leave the sign to the caller's cast: 5 against 8
   gives 0xFFFFFFFD, which reads as -3 in an int32_t. Nothing here keeps state between calls. */
uint32_t RtpUtilU32Dif(uint32_t uiA, uint32_t uiB)
{
  if (uiA < uiB || uiA - uiB < 0x7FFFFFFFu) {
    return uiA - uiB;
  }
  return uiB - uiA - 1u;
}

uint64_t RtpUtilUsecDif(uint64_t ullA, uint64_t ullB)
{
  const uint64_t ullHalf = (uint64_t)INT64_MAX;
  if (ullA < ullB || ullA - ullB < ullHalf) {
    return ullA - ullB;
  }
  return (ullHalf - ullA) + ullB;
}

/* Picks the cycle that puts usSeq nearest to the last index. After 0x0000FFFE, sequence 3 gives
   0x00010003; after 0x00010002, a late 0xFFFE gives 0x0000FFFE. */
uint32_t RtpUtilSeq2Idx(uint32_t uiLastIdx, uint16_t usSeq)
{
  uint32_t uiCycle = uiLastIdx >> 16;
  uint32_t uiLast = uiLastIdx & 0xFFFFu;
  if (uiLast < 0x8000u) {
    /* In cycle 0 there is no earlier cycle to go back to, so the index stays in it. */
    if (uiLast + 0x8000u < usSeq && uiCycle != 0) {
      uiCycle--; /* a late packet of the previous cycle */
    }
  } else if (uiLast > (uint32_t)usSeq + 0x8000u) {
    uiCycle++; /* the sequence number wrapped */
  }
  /* The mask lets cycle 0xFFFF wrap to 0. */
  return (uiCycle & 0xFFFFu) << 16 | usSeq;
}

uint32_t RtpUtilCheckSortedArray(const uint32_t *puiArray, uint32_t uiCount, uint32_t uiValue)
{
  if (puiArray == NULL || uiCount == 0) {
    return 0;
  }
  uint32_t uiLow = 0;
  uint32_t uiHigh = uiCount - 1u;
  /* The two ends give the sort direction, so either order works; an unsorted array can miss a
     value. */
  int bAscending = puiArray[uiLow] < puiArray[uiHigh];
  /* The loop probes only between the bounds, so both ends are tested first. */
  if (puiArray[uiLow] == uiValue || puiArray[uiHigh] == uiValue) {
    return 1;
  }
  while (uiHigh - uiLow > 1u) {
    uint32_t uiMid = uiLow + (uiHigh - uiLow) / 2u;
    uint32_t uiProbe = puiArray[uiMid];
    if (uiProbe == uiValue) {
      return 1;
    }
    if (bAscending ? uiProbe < uiValue : uiProbe > uiValue) {
      uiLow = uiMid;
    } else {
      uiHigh = uiMid;
    }
  }
  return 0;
}

uint32_t RtpUtilDrawRandom(uint32_t *puiValue)
{
  uint8_t aucBytes[4] = {0};
  if (KEB_CPYPT_RealRandom(aucBytes, sizeof(aucBytes)) != 0) {
    return 1;
  }
  *puiValue = (uint32_t)aucBytes[0] << 24 | (uint32_t)aucBytes[1] << 16 |
              (uint32_t)aucBytes[2] << 8 | aucBytes[3];
  return 0;
}

uint32_t RtpUtilRand(void)
{
  /* A failed draw also gives 0, so callers cannot tell it from a drawn 0. */
  uint32_t uiValue = 0;
  return RtpUtilDrawRandom(&uiValue) == 0 ? uiValue : 0u;
}
