/* The receive record the channel composes for the engine's C interface: 28
 * 32-bit words; plain C. Delays and times in ms. */
#ifndef LVX_V_DEC_CHR_RTPRTCP_H
#define LVX_V_DEC_CHR_RTPRTCP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _LVX_V_DEC_CHR_RTPRTCP_STATISTICS {
  uint32_t uiJitter;
  uint32_t uiRtt;
  uint64_t uiRcvBytes;
  uint64_t uiRcvPackets;
  uint64_t uiLostNeverArrived;
  uint64_t uiLost;
  uint32_t uiFirstSequenceNumber;
  uint32_t uiRcvFirRequestCount;
  uint32_t uiInvalidPackets;
  uint32_t uiChannelDecodeDelay[4];
  uint32_t uiJBDepthMs;
  uint64_t uiJBDiscardBytes;
  uint32_t uiReserved;
  uint32_t uiSrtpFailures;
  uint64_t uiRedBytesIn;
  uint32_t uiReserved2[2]; /* not written */
  uint64_t uiJBRcvFrameCounts;
} LVX_V_DEC_CHR_RTPRTCP_STATISTICS;

#ifdef __cplusplus
}
#endif

#endif /* LVX_V_DEC_CHR_RTPRTCP_H */
