/* Send statistics of the RTP/RTCP module, shared with the engine's C interface;
 * plain C. Delays in ms, rates in percent. */
#ifndef LVX_V_RTPRTCP_CHR_H
#define LVX_V_RTPRTCP_CHR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _LVX_V_ENC_CHR_RTPRTCP_STATISTICS {
  uint32_t uiActualImageWidth; /* filled by the engine core */
  uint32_t uiActualImageHeight;
  uint32_t uiActualImageFrameRate;
  uint32_t uiFirstSendSeq;
  uint32_t fKeyRedundanceRate; /* FEC code rates of key, reference and other frames */
  uint32_t fRefRedundanceRate;
  uint32_t fNoRefRedundanceRate;
  uint32_t uiMaxChannelEncodeDelay; /* packetising times */
  uint32_t uiMinChannelEncodeDelay;
  uint32_t uiMeanChannelEncodeDelay;
  uint32_t uiCurrentChannelEncodeDelay;
  uint32_t uiReserved;
  uint64_t uiPacketsSent;
  uint64_t uiBytesSent; /* bytes of the frames handed to the packetiser */
  uint64_t uiReserved2;
  uint64_t uiSendFrameCounts;
  uint64_t uiSendFirRequestCount;
  /* Filled by the engine core for the encoder's statistics record. */
  uint64_t uiEncBytesOut;
  uint64_t uiEstimateBitrate;
  uint64_t uiRedBytesOut;
  uint64_t uiNackBytesOut;
  uint64_t uiChannelEncodeOverTimeCnt;
} LVX_V_ENC_CHR_RTPRTCP_STATISTICS;

/* Receive-side statistics of the RTP/RTCP module; delays in ms. */
typedef struct _LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS {
  uint32_t uiMaxChannelDecodeDelay;
  uint32_t uiMinChannelDecodeDelay;
  uint32_t uiMeanChannelDecodeDelay;
  uint32_t uiCurrentChannelDecodeDelay;
  uint32_t uiRcvFirRequestCount; /* filled by the module */
  uint32_t uiReserved;
  uint64_t uiRedBytesIn; /* received redundancy bytes */
  uint32_t uiSpecial;
  uint32_t uiReserved2;
} LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS;

#ifdef __cplusplus
}
#endif

#endif /* LVX_V_RTPRTCP_CHR_H */
