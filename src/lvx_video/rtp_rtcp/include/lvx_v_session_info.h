/* Receive-session figures that the engine core reads for one interval of a
 * session; plain C. The coding module, the RTP/RTCP module and its RTP
 * receiver with the depacketiser each fill their own fields. */
#ifndef LVX_V_SESSION_INFO_H
#define LVX_V_SESSION_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct STRU_SESSION_RECV_INFO {
  uint8_t ucRxFps;          /* frames per second over the interval (module) */
  uint8_t ucRxLostRate;     /* lost packets of the session, fraction of 255 (RTP receiver) */
  uint16_t usRxBrTotal;     /* received bits per interval ms (RTP receiver) */
  uint16_t usRxMaxRtt;      /* largest round-trip time in ms (module) */
  uint16_t usRxBrRaw;       /* raw receive bit rate (coding module) */
  uint8_t ucRxLongLossRate; /* long-run loss, fraction of 255 (module) */
  uint8_t ucRxMaxFecNum;    /* the depacketiser's FEC figures from here on */
  uint8_t ucRxMaxFecRate;
  uint8_t ucReserved;
  uint16_t usRxJBMaxDepthMs;
  uint16_t usRxMaxPktIntervalMs;
  uint16_t usFecNotRecoverNum;
  uint16_t usRxLostNum[6];
} STRU_SESSION_RECV_INFO;

#ifdef __cplusplus
}
#endif

#endif /* LVX_V_SESSION_INFO_H */
