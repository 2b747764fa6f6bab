/* The caller's encoder description: checked, corrected and turned into the
 * engine's send codec by LVX_V_Encoder_SetParams. The layout is shared with
 * the video call library byte for byte. */
#ifndef LVX_V_ENC_PARAMS_H
#define LVX_V_ENC_PARAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  LVX_V_ENCODER_H264_SW = 1000,
  LVX_V_ENCODER_H264_HW = 1001,
  LVX_V_ENCODER_H263_SW = 1010,
  LVX_V_ENCODER_SVC_SW = 1020,
  LVX_V_ENCODER_H265_SW = 1030,
  LVX_V_ENCODER_H265_HW = 1031
} _LVX_V_CODEC_TYPE;

typedef enum { LVX_V_RC_VBR = 1, LVX_V_RC_ABR = 2 } _LVX_V_RC_TYPE;

/* Protection modes; 20..23 retransmit, 30..34 need NetATE. */
typedef enum {
  LVX_V_ANTI_PACKET_LOSS_NONE = 0,
  LVX_V_ANTI_PACKET_LOSS_FEC = 10,
  LVX_V_ANTI_PACKET_LOSS_STND = 11,
  LVX_V_ANTI_PACKET_LOSS_RS = 12
} _LVX_V_ANTI_PKT_LOSS;

/* One rung of the adaptive-resolution ladder. */
typedef struct {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiMinFrameRate;
  uint32_t uiMaxFrameRate;
} _LVX_V_RESOLUTION;

#define LVX_V_MAX_RESOLUTION_LEVEL 8

/* Enumerated fields are kept as int32_t so the record has one size in C and C++. */
typedef struct {
  int32_t eChannelPriority; /* 0..2 */
  int32_t eChannelMode;
  int32_t bDataChannel; /* shared-screen content: VBR only */
  int32_t eCodecType;   /* _LVX_V_CODEC_TYPE */
  uint32_t uiPayloadType;
  uint32_t uiEncQuality; /* 0..2 */
  int32_t eEffectPriority;
  uint32_t uiResolutionLevel; /* ladder rungs in use */
  _LVX_V_RESOLUTION stResolutionArch[LVX_V_MAX_RESOLUTION_LEVEL];
  uint32_t uiKeyInterval;
  uint32_t uiWidth;
  uint32_t uiHeight;
  float fFrameRate;
  int32_t eRCType;       /* _LVX_V_RC_TYPE or 0 */
  uint32_t uiBitRate;    /* kbit/s */
  uint32_t uiMaxBitRate; /* kbit/s */
  uint32_t uiSendBitRate;
  uint32_t uiMaxPktLen; /* bytes, also the MTU */
  int32_t bRtpExtHeader;
  int32_t isInConf;
  int32_t eAntiPktLoss; /* _LVX_V_ANTI_PKT_LOSS or a retransmit/NetATE mode */
} _LVX_V_ENC_PARAMS;

#ifdef __cplusplus
static_assert(sizeof(_LVX_V_RESOLUTION) == 16, "_LVX_V_RESOLUTION is 16 bytes");
static_assert(sizeof(_LVX_V_ENC_PARAMS) == 208, "_LVX_V_ENC_PARAMS is 208 bytes");
#else
_Static_assert(sizeof(_LVX_V_RESOLUTION) == 16, "_LVX_V_RESOLUTION is 16 bytes");
_Static_assert(sizeof(_LVX_V_ENC_PARAMS) == 208, "_LVX_V_ENC_PARAMS is 208 bytes");
#endif

#ifdef __cplusplus
}
#endif

#endif
