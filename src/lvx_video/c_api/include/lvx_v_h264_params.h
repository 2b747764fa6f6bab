/* The caller's H.264 options of an encoder channel; the send codec takes its
 * profile, packetisation, slices and references from here once they are set. */
#ifndef LVX_V_H264_PARAMS_H
#define LVX_V_H264_PARAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { LVX_V_H264_PACKET_SINGLE = 0 } _LVX_V_H264_RTP_TYPE;

typedef enum { LVX_V_H264_BP = 66, LVX_V_H264_MP = 77, LVX_V_H264_HP = 100 } _LVX_V_H264_PROFILE;

typedef struct {
  int32_t eRtpType; /* _LVX_V_H264_RTP_TYPE, 0..2 */
  int32_t bSvcPasciNal;
  int32_t eProfile; /* _LVX_V_H264_PROFILE */
  int32_t bCabac;
  uint32_t uiSliceBytes;
  uint32_t uiPeakRatio;
  uint32_t uiScalePNum;
  int32_t bEnableEmptyFrame;
  uint32_t uiShortTermRefFrmCnt;
  uint32_t uiLongTermRefFrmCnt;
  uint32_t uiLongTermRefFrmInterval;
} _LVX_V_H264_PARAMS;

#ifdef __cplusplus
static_assert(sizeof(_LVX_V_H264_PARAMS) == 44, "_LVX_V_H264_PARAMS is 44 bytes");
#else
_Static_assert(sizeof(_LVX_V_H264_PARAMS) == 44, "_LVX_V_H264_PARAMS is 44 bytes");
#endif

#ifdef __cplusplus
}
#endif

#endif
