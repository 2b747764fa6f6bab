/* The statistics and parameter records the engine's C interface passes through
 * the engine core, each declared once; plain C. The coding module's and the
 * RTP/RTCP module's records come with this header, so the C interface
 * includes it alone. Delays and times in ms. */
#ifndef LVX_V_ENGINE_RECORDS_H
#define LVX_V_ENGINE_RECORDS_H

#include <stdint.h>

#include "lvx_v_rtprtcp_chr.h"
#include "lvx_v_session_info.h"
#include "lvx_v_dec_chr.h"
#include "lvx_v_enc_chr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by the C interface from its own queries; the channel leaves it. */
typedef struct _LVX_V_ENC_STATISTICS {
  uint32_t uiStatInterval;
  uint32_t uiImageWidth;
  uint32_t uiImageHeight;
  uint32_t uiEncFrameRate;
  uint32_t uiEncBitRate;
  uint32_t uiPktRate;
  uint32_t uiSendBitRate;   /* kbit/s */
  float fKeyRedundanceRate; /* percent */
  float fRefRedundanceRate;
  float fNoRefRedundanceRate;
  uint32_t uiBufferData; /* bytes left in the send buffer */
} _LVX_V_ENC_STATISTICS;

/* The channel receiver's own figures. */
typedef struct _LVX_V_DEC_CHR_VIE_RCV_STATISTICS {
  uint64_t lostNeverArrived;
  uint64_t lost;
  uint64_t receivedBytes;
  uint64_t receivedPackets;
  uint32_t firstSequenceNumber;
  uint32_t srtpFailures;
  uint32_t invalidPackets;
} LVX_V_DEC_CHR_VIE_RCV_STATISTICS;

/* The receive record the channel composes: 28 32-bit words. */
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

/* Net-quality settings of a receive channel; stored, read by nothing. */
typedef struct _LVX_V_NET_QUALITY_CHANGE {
  uint32_t uiPeriod; /* seconds */
  float fFirst;
  float fSecond;
  uint32_t uiFirst;
  uint32_t uiSecond;
} LVX_V_NET_QUALITY_CHANGE;

#ifdef __cplusplus
}
#endif

#endif /* LVX_V_ENGINE_RECORDS_H */
