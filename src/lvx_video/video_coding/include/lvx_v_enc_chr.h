/* Encoder statistics and thresholds of the coding module, shared with the
 * engine's C interface; plain C. */
#ifndef LVX_V_ENC_CHR_H
#define LVX_V_ENC_CHR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Thresholds of the coding module, in milliseconds. */
typedef struct _LVX_V_ENC_VCM_CHR_PARAMS {
  uint32_t uiEncOverTimeInterval;      /* input gap that counts as a long gap */
  uint32_t uiEncDelayOverTimeInterval; /* encode time that counts as over time */
} LVX_V_ENC_VCM_CHR_PARAMS;

/* What the software encoder takes of them. */
typedef struct _LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS {
  uint32_t uiEncDelayOverTimeInterval;
} LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS;

/* Encoder statistics; the coding module, the software encoder and the engine
 * core each fill their own fields. Bit rates in kbit/s, delays in ms. */
typedef struct _LVX_V_ENC_CHR_ENCODE_STATISTICS {
  uint32_t uiImageWidth;
  uint32_t uiImageHeight;
  uint64_t uiEncFrameCounts;   /* frames encoded */
  uint32_t uiReserved;         /* 0 */
  uint32_t uiSndFirFrameCount; /* key frames encoded */
  uint32_t uiEncCurrentBitRateSet;
  uint32_t uiEncMaxBitRateSet;
  uint32_t uiEncMinBitRateSet;
  uint32_t uiArsBitRateSet;
  uint32_t uiBufferData; /* bytes left in the send buffer */
  uint32_t uiCurrentEncodeDelay;
  uint32_t uiMaxEncodeDelay;
  uint32_t uiMinEncodeDelay;
  uint32_t uiMeanEncodeDelay;
  uint32_t uiReserved2; /* 0; keeps the counts below on 8-byte boundaries */
  uint64_t uiEncBytesOut;
  uint64_t uiEncOverTimeCnt;         /* input gaps above uiEncOverTimeInterval */
  uint64_t uiEncDelayOverTimeCnt;    /* encodes longer than uiEncDelayOverTimeInterval */
  uint64_t uiBeforePreProcessFrmCnt; /* frames given to the coding module */
  uint64_t uiAfterPreProcessFrmCnt;  /* frames the engine core delivered */
} LVX_V_ENC_CHR_ENCODE_STATISTICS;

#ifdef __cplusplus
}
#endif

#endif /* LVX_V_ENC_CHR_H */
