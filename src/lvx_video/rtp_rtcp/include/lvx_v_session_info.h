/* Session figures of the RTP/RTCP module for the engine's C interface; plain C.
 * Rates in kbit/s, loss rates in 1/255, times in ms. */
#ifndef LVX_V_SESSION_INFO_H
#define LVX_V_SESSION_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct STRU_SESSION_SEND_INFO {
  uint16_t usTxBrTotal;
  uint8_t ucTxMaxFecRate;
  uint8_t ucTxMaxFecNum;
  uint16_t usTxArqCnt;
  uint16_t usAckARQCnt;
} STRU_SESSION_SEND_INFO;

typedef struct STRU_SESSION_RECV_INFO {
  uint16_t usRxBrTotal;
  uint8_t ucRxFps;
  uint8_t ucRxLostRate;
  uint16_t usRxMaxRtt;
  uint16_t usRxBrRaw; /* payload bytes the jitter buffer took */
  uint8_t ucRxLongLostRate;
  uint8_t ucRxMaxFecRate;
  uint8_t ucRxMaxFecNum;
  uint8_t ucReserved;
  uint16_t usRxJBMaxDepthMs;
  uint16_t usRxMaxPktIntervalMs;
  uint16_t usFecNotRecoverNum;
  uint16_t usRxLostNum[6]; /* frames with 1, 2, ... 6 or more lost packets */
} STRU_SESSION_RECV_INFO;

#ifdef __cplusplus
}
#endif

#endif /* LVX_V_SESSION_INFO_H */
