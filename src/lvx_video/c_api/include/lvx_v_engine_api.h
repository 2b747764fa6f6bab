/* The engine's flat C interface: return codes, enumerations, callback types
 * and records shared by every LVX_V_ export. Plain C. */
#ifndef LVX_V_ENGINE_API_H
#define LVX_V_ENGINE_API_H

#include <stdint.h>

#include "lvx_export.h"
#include "lvx_v_engine_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes; 0 is success, codes of the engine's interfaces pass unchanged. */
#define LVX_V_SUCCESS 0
#define LVX_V_ERR_PARAM ((int)0xF0000001)           /* null pointer, range, enumerator */
#define LVX_V_ERR_HANDLE ((int)0xF0000002)          /* null, unknown or wrong-kind handle */
#define LVX_V_ERR_NOT_INITED ((int)0xF0000003)      /* engine not initialised */
#define LVX_V_ERR_NOT_SUPPORTED ((int)0xF0000004)   /* not on this platform */
#define LVX_V_ERR_ALLOC ((int)0xF0000005)           /* allocation failed */
#define LVX_V_ERR_PREREQUISITE ((int)0xF0000006)    /* an earlier call is missing */
#define LVX_V_ERR_NO_SLOT ((int)0xF0000007)         /* handle or connection table full */
#define LVX_V_ERR_NOT_STARTED ((int)0xF0000008)     /* handle not started */
#define LVX_V_ERR_ALREADY_STARTED ((int)0xF0000009) /* call must come before start */
#define LVX_V_ERR_SLOT_CONFLICT ((int)0xF000000A)   /* connection slot or state conflict */
#define LVX_V_ERR_CAMERA_IN_USE ((int)0xFF000001)
#define LVX_V_ERR_CAPTURE_ALLOC ((int)0xFF000002)
#define LVX_V_ERR_CAMERA_OPEN ((int)0xFF000003)

/* The enumerations are int-sized in C; in C++ they get that base explicitly,
 * so any value a C caller stores in a field of theirs stays a defined value. */
#ifdef __cplusplus
#define LVX_V_ENUM_BASE : int32_t
#else
#define LVX_V_ENUM_BASE
#endif

/* Capture and encoder handles; opaque to the caller, checked against the
 * engine's tables before use. */
typedef void *LVX_V_HANDLE;

typedef enum _LVX_V_IMAGE_FORMAT LVX_V_ENUM_BASE {
  LVX_V_IMAGE_I420 = 100,
  LVX_V_IMAGE_YV12 = 101,
  LVX_V_IMAGE_YUY2 = 102,
  LVX_V_IMAGE_UYVY = 103,
  LVX_V_IMAGE_NV12 = 104,
  LVX_V_IMAGE_NV21 = 105,
  LVX_V_IMAGE_ARGB = 200,
  LVX_V_IMAGE_RGB24 = 201,
  LVX_V_IMAGE_RGB565 = 202,
  LVX_V_IMAGE_BGRA = 203,
  LVX_V_IMAGE_ARGB4444 = 204,
  LVX_V_IMAGE_ARGB1555 = 205,
  LVX_V_IMAGE_JPEG = 300,
  LVX_V_IMAGE_H264 = 301,
  LVX_V_IMAGE_UNKNOWN = 999
} _LVX_V_IMAGE_FORMAT;

typedef enum _LVX_V_CODEC_TYPE LVX_V_ENUM_BASE {
  LVX_V_ENCODER_H264_SW = 1000,
  LVX_V_ENCODER_H264_HW = 1001,
  LVX_V_ENCODER_H263_SW = 1010,
  LVX_V_ENCODER_SVC_SW = 1020,
  LVX_V_ENCODER_H265_SW = 1030,
  LVX_V_ENCODER_H265_HW = 1031
} _LVX_V_CODEC_TYPE;

typedef enum _LVX_V_H264_RTP_TYPE LVX_V_ENUM_BASE {
  LVX_V_H264_PACKET_SINGLE = 0,
  LVX_V_H264_PACKET_NON_INTERLEAVED = 1,
  LVX_V_H264_PACKET_INTERLEAVED = 2
} _LVX_V_H264_RTP_TYPE;
typedef _LVX_V_H264_RTP_TYPE _LVX_V_H264_PACKET_MODE; /* the earlier name */

typedef enum _LVX_V_CHANNEL_DATATYPE LVX_V_ENUM_BASE {
  LVX_V_DATATYPE_RTP_RTCP = 0, /* media and RTCP on one channel */
  LVX_V_DATATYPE_ONLY_RTP = 1,
  LVX_V_DATATYPE_ONLY_RTCP = 2 /* an RTCP status channel, no media */
} _LVX_V_CHANNEL_DATATYPE;

/* Encoder parameters: the caller's encoder description, checked, corrected and
 * turned into the engine's send codec by LVX_V_Encoder_SetParams. */
typedef enum LVX_V_ENUM_BASE { LVX_V_RC_VBR = 1, LVX_V_RC_ABR = 2 } _LVX_V_RC_TYPE;

/* Protection modes; 20..23 retransmit, 30..34 need NetATE. */
typedef enum LVX_V_ENUM_BASE {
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

/* H.264 options of an encoder channel; the send codec takes its profile,
 * packetisation, slices and references from here once they are set. */
typedef enum LVX_V_ENUM_BASE {
  LVX_V_H264_BP = 66,
  LVX_V_H264_MP = 77,
  LVX_V_H264_HP = 100
} _LVX_V_H264_PROFILE;

typedef struct {
  int32_t eRtpType; /* _LVX_V_H264_RTP_TYPE */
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

/* Output buffer of the log-encrypt callback; the last byte is the terminator. */
#define LVX_V_LOG_ENCRYPT_OUT_SIZE 1073

/* Called with every log line before it is written; 0 means success and
 * *outLength bytes of out are written in place of the line. */
typedef int (*LVX_V_LOG_ENCRYPT_CALLBACK)(uint64_t userId, const char *line, int lineLength,
                                          char *out, int *outLength);

/* Pictures, packets and notices handed to the caller's callbacks. */

typedef enum _LVX_V_MSG_TYPE LVX_V_ENUM_BASE {
  LVX_V_MSG_DEVICE_CHANGE = 100,
  LVX_V_MSG_CAPTURE_FIRST_FRAME = 101,
  LVX_V_MSG_ENCODER_UP_RESAMPLE = 300,
  LVX_V_MSG_SENDER_TMMBR = 409,
  LVX_V_MSG_BITRATE_REPORT = 620
} _LVX_V_MSG_TYPE;

typedef enum _LVX_V_DATA_HOOK_PID LVX_V_ENUM_BASE {
  LVX_V_HOOK_CAPTURE_INPUT = 0,
  LVX_V_HOOK_CAPTURE_OUTPUT = 1,
  LVX_V_HOOK_ENCODER_INPUT = 2,
  LVX_V_HOOK_ENCODER_OUTPUT = 3,
  LVX_V_HOOK_SEND = 4 /* packets after the RTP layer */
} _LVX_V_DATA_HOOK_PID;

/* A picture or packet; in a hook, lent for the call only. */
typedef struct _LVX_V_FRAME {
  _LVX_V_IMAGE_FORMAT eFormat;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint8_t *pcData;
  uint32_t uiDataLen;
} _LVX_V_FRAME;

/* iType 0 RTP, 1 RTCP; the packet is the engine's, valid during the call. */
typedef void (*LVX_V_PKT_CALLBACK)(uint64_t uiUserID, int32_t iType, uint8_t *pucData,
                                   uint32_t uiLength, int32_t iExtra);
/* What the caller still holds unsent. */
typedef int32_t (*LVX_V_UNSENT_PKT_CALLBACK)(uint64_t uiUserID);
typedef void (*LVX_V_MSG_CALLBACK)(uint64_t uiUserID, _LVX_V_MSG_TYPE eMsgType, void *pMsgData);
typedef void (*LVX_V_HOOK_CALLBACK)(uint64_t uiUserID, _LVX_V_DATA_HOOK_PID ePid,
                                    _LVX_V_FRAME *pstFrame);

/* Encoder channels: one engine send channel per handle; the marker exports them. */

LVX_API int LVX_V_Encoder_Create(LVX_V_HANDLE *phEncHandle, int bExternalSend,
                                 _LVX_V_CHANNEL_DATATYPE enChannelDataType);
LVX_API int LVX_V_Encoder_Delete(LVX_V_HANDLE hEncHandle);
/* Needs the parameters, the RTCP settings (unless media only) and a packet
 * callback; an RTCP-only channel needs the packet callback alone. */
LVX_API int LVX_V_Encoder_Start(LVX_V_HANDLE hEncHandle);
LVX_API int LVX_V_Encoder_Stop(LVX_V_HANDLE hEncHandle);
LVX_API int LVX_V_Encoder_Connect(LVX_V_HANDLE hEncHandle, LVX_V_HANDLE hDecHandle);
LVX_API int LVX_V_Encoder_Disconnect(LVX_V_HANDLE hEncHandle);
LVX_API int LVX_V_Encoder_SetConnectMode(LVX_V_HANDLE hEncHandle, uint32_t eConnectMode);
LVX_API int LvxvEncoderSetConferenceStatus(LVX_V_HANDLE hEncHandle, uint32_t isInConf);
LVX_API int LVX_V_Encoder_AssociateRtxChannel(LVX_V_HANDLE phRtxChannel,
                                              LVX_V_HANDLE phOriEncHandle);
/* Corrections are written back into *pstParams. */
LVX_API int LVX_V_Encoder_SetParams(LVX_V_HANDLE hEncHandle, _LVX_V_ENC_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetParams(LVX_V_HANDLE hEncHandle, _LVX_V_ENC_PARAMS *pstParams);

/* Capture handles: a camera, a source the caller feeds picture by picture, or
 * the screen. */
typedef enum _LVX_V_CAPTURE_TYPE LVX_V_ENUM_BASE {
  LVX_V_CAPTURE_EXTERNAL = 10, /* pictures through LVX_V_Capture_InputData */
  LVX_V_CAPTURE_CAMERA = 11,
  LVX_V_CAPTURE_SCREEN = 20
} _LVX_V_CAPTURE_TYPE;

/* Android camera type of the camera2 interface; needs SDK level 26 or more. */
#define LVX_V_CAMERA2 201

#define LVX_V_CAMERA_NAME_SIZE 256
#define LVX_V_CAMERA_ID_SIZE 1024

/* One camera as the engine lists it; an empty id marks an invalid record. */
typedef struct {
  char szCameraName[LVX_V_CAMERA_NAME_SIZE];
  char szCameraID[LVX_V_CAMERA_ID_SIZE];
} LVX_V_CAMERA_INFO;

typedef struct {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;    /* 1..60 */
  uint32_t eRotationType;  /* 0, 90, 180 or 270 degrees */
  uint32_t eCaptureSource; /* 1: the camera's alternative source */
} _LVX_V_CAPTURE_PARAMS;

/* The parameters in force on the handle and the device's current format. */
typedef struct {
  uint32_t uiCapWidth;
  uint32_t uiCapHeight;
  uint32_t uiCapFrameRate;
  uint32_t eCapFormat; /* _LVX_V_IMAGE_FORMAT */
  uint32_t uiOutWidth;
  uint32_t uiOutHeight;
  uint32_t uiOutFrameRate;
} LVX_V_CAPTURE_STATE;

/* As LVX_V_CAPTURE_STATE; a screen handle fills it from the engine's capture
 * state. */
typedef struct {
  uint32_t uiCapWidth;
  uint32_t uiCapHeight;
  uint32_t uiCapFrameRate;
  uint32_t eCapFormat;
  uint32_t uiOutWidth;
  uint32_t uiOutHeight;
  uint32_t uiOutExtValue;
  uint32_t uiOutFrameRate;
  uint8_t bOutFlag;
} LVX_V_CAPTURE_STATE_EX;

typedef struct {
  uint32_t eCapFormat; /* _LVX_V_IMAGE_FORMAT */
  uint32_t uiCapWidth;
  uint32_t uiCapHeight;
  uint32_t uiCapFrameRate;
  uint32_t uiOutWidth;
  uint32_t uiOutHeight;
  uint64_t uiOutCapFrames;   /* captured frames put out */
  uint64_t uiCapOvertimeCnt; /* arrival gaps above uiCapOverTimeInterval */
} LVX_V_CAP_VIE_CHR_STATISTICS;

typedef struct {
  uint32_t uiCapOverTimeInterval; /* ms */
} _LVX_V_CAP_CHR_PARAMS;

typedef struct {
  uint32_t bDenoise;
  uint32_t bContrastEnhancement;
  uint32_t bMultFrameDenoise;
} LVX_V_CAPTURE_PROCESS_PARAMS;

typedef int (*LVX_V_MOVE_STATE_CALLBACK)(unsigned int uiState);
/* The cursor of a screen capture sent on its own: position and visibility. */
typedef int (*LVX_V_MOUSE_CALLBACK)(int32_t iX, int32_t iY, int32_t bVisible);

#ifdef __cplusplus
static_assert(sizeof(LVX_V_CAMERA_INFO) == 1280, "LVX_V_CAMERA_INFO is 1280 bytes");
static_assert(sizeof(_LVX_V_CAPTURE_PARAMS) == 20, "_LVX_V_CAPTURE_PARAMS is 20 bytes");
static_assert(sizeof(LVX_V_CAP_VIE_CHR_STATISTICS) == 40,
              "LVX_V_CAP_VIE_CHR_STATISTICS is 40 bytes");
#else
_Static_assert(sizeof(LVX_V_CAMERA_INFO) == 1280, "LVX_V_CAMERA_INFO is 1280 bytes");
_Static_assert(sizeof(_LVX_V_CAPTURE_PARAMS) == 20, "_LVX_V_CAPTURE_PARAMS is 20 bytes");
_Static_assert(sizeof(LVX_V_CAP_VIE_CHR_STATISTICS) == 40,
               "LVX_V_CAP_VIE_CHR_STATISTICS is 40 bytes");
#endif

/* The capture exports are the library's own; the marker makes them visible. */

/* pstCameraInfo null: an external handle. */
LVX_API int LVX_V_Capture_Create(LVX_V_HANDLE *phCapHandle, const LVX_V_CAMERA_INFO *pstCameraInfo,
                                 uint32_t uiAndroidCameraType);
LVX_API int LVX_V_Capture_Delete(LVX_V_HANDLE hCapHandle);
/* Camera and screen handles; corrections are written back into *pstCapParams. */
LVX_API int LVX_V_Capture_SetParams(LVX_V_HANDLE hCapHandle, _LVX_V_CAPTURE_PARAMS *pstCapParams);
LVX_API int LVX_V_Capture_GetParams(LVX_V_HANDLE hCapHandle, _LVX_V_CAPTURE_PARAMS *pstCapParams);
/* Turns an unconnected external handle into the screen-capture handle. */
LVX_API int LVX_V_Capture_SetWindowsDesktopGdi(LVX_V_HANDLE hCapHandle, uint32_t uiCapFps);

LVX_API int LVX_V_Capture_Start(LVX_V_HANDLE hCapHandle);
LVX_API int LVX_V_Capture_Stop(LVX_V_HANDLE hCapHandle);
/* Up to five encoder channels per capture handle. */
LVX_API int LVX_V_Capture_Connect(LVX_V_HANDLE hCapHandle, LVX_V_HANDLE hEncHandle);
LVX_API int LVX_V_Capture_Disconnect(LVX_V_HANDLE hCapHandle, LVX_V_HANDLE hEncHandle);
/* One picture of a started external handle; the engine copies it before the
 * call returns. */
LVX_API int LVX_V_Capture_InputData(LVX_V_HANDLE hCapHandle, const _LVX_V_FRAME *pstFrame);
LVX_API int LVX_V_Capture_GetState(LVX_V_HANDLE hCapHandle, LVX_V_CAPTURE_STATE *pstState);
LVX_API int LVX_V_Capture_GetStateEx(LVX_V_HANDLE hCapHandle, LVX_V_CAPTURE_STATE_EX *pstState);
LVX_API int LVX_V_Capture_GetChrStatistics(LVX_V_HANDLE hCapHandle,
                                           LVX_V_CAP_VIE_CHR_STATISTICS *pstState);
LVX_API int LVX_V_Capture_SetChrParams(LVX_V_HANDLE hCapHandle,
                                       const _LVX_V_CAP_CHR_PARAMS *pstCapParams);
LVX_API int LVX_V_Capture_SetProcessParams(LVX_V_HANDLE hCapHandle,
                                           const LVX_V_CAPTURE_PROCESS_PARAMS *pstParams);
LVX_API int LVX_V_Capture_FixLayout(LVX_V_HANDLE hCapHandle, int32_t bFixed,
                                    int32_t bRotatePreview);
LVX_API int LVX_V_Capture_OpenFlashLight(LVX_V_HANDLE hCapHandle, int32_t bOpenFlashLight);
LVX_API int LVX_V_Capture_SetMouseTransportMode(LVX_V_HANDLE hCapHandle, int32_t isIndependent,
                                                uint32_t mouseCapRate,
                                                LVX_V_MOUSE_CALLBACK pfnCallback);
LVX_API int LVX_V_Capture_SetMoveSateCallback(LVX_V_HANDLE hCapHandle,
                                              LVX_V_MOVE_STATE_CALLBACK pfnMoveStateCallback);
LVX_API int LVX_V_Capture_SetMouseState(LVX_V_HANDLE hCapHandle, int32_t isHide);
/* Inert on this platform. */
LVX_API int LVX_V_Capture_SetStartImage(LVX_V_HANDLE hCapHandle, const _LVX_V_FRAME *pstFrame);
LVX_API int LVX_V_Capture_GetSnapshot(LVX_V_HANDLE hCapHandle, _LVX_V_FRAME *pstFrame);
LVX_API int LVX_V_Capture_TouchEvent(LVX_V_HANDLE hCapHandle, int32_t iX, int32_t iY);
LVX_API int LVX_V_Capture_SetVideoPreview(LVX_V_HANDLE hCapHandle, void *pView);
LVX_API int LVX_V_Capture_ShowSettingsDialogBox(LVX_V_HANDLE hCapHandle, void *pParentWindow);
LVX_API int LVX_V_Capture_SetWindowsDesktopCapturePort(LVX_V_HANDLE hCapHandle, int32_t iX,
                                                       int32_t iY, uint32_t uiWidth,
                                                       uint32_t uiHeight);
LVX_API int LVX_V_Capture_SetWindowsDesktopCaptureMouseShape(LVX_V_HANDLE hCapHandle,
                                                             int32_t bShow);
LVX_API int LVX_V_Capture_GetWindowsDesktopCaptureInfo(LVX_V_HANDLE hCapHandle, void *pInfo);
LVX_API int LVX_V_Capture_SetDeinterleave(LVX_V_HANDLE hCapHandle, int32_t bDeinterleave);
LVX_API int LVX_V_Capture_SetPreviewDisplayMode(LVX_V_HANDLE hCapHandle, int32_t iMode);

/* Engine start-up and exit, engine-wide queries, settings and callbacks. */

#define LVX_V_LOG_PATH_SIZE 236

/* Copied by LVX_V_Engine_Init; the engine clamps its own copy. */
typedef struct {
  uint32_t eLogLevel;                  /* 0 nothing, 1 api file only, 3 four files, 4 all five */
  uint32_t uiLogSize;                  /* total budget in bytes, 8..25 MiB */
  char szLogPath[LVX_V_LOG_PATH_SIZE]; /* directory, NUL-terminated */
  uint32_t bEnableOnlineDebug;         /* always 0 in force */
  uint32_t uiCpuLoadOptimization;      /* 0, 1, 2, 4, 8 or 16 */
  uint32_t uiCpuLoadThreshold;         /* percent, 30..95 */
  uint32_t uiReserved;
} _LVX_V_INIT_PARAMS;

typedef enum _LVX_V_APP_STATE LVX_V_ENUM_BASE {
  LVX_V_APPSTATE_ACTIVE = 0,
  LVX_V_APPSTATE_INACTIVE = 1,
  LVX_V_APPSTATE_BACKGROUND = 2
} _LVX_V_APP_STATE;

typedef struct {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiCapFps;
  int32_t eFormat; /* _LVX_V_IMAGE_FORMAT */
} LVX_V_CAMERA_CAPABILITY;

typedef struct {
  int32_t eCodecType; /* _LVX_V_CODEC_TYPE */
  uint32_t uiMaxWidth;
  uint32_t uiMaxHeight;
  uint32_t uiMaxFps;
  uint32_t bHdEncoder;
  uint32_t uiHierarchicalLayer;
} _LVX_V_CODEC_CAPABILITY;

#ifdef __cplusplus
static_assert(sizeof(_LVX_V_INIT_PARAMS) == 260, "_LVX_V_INIT_PARAMS is 260 bytes");
static_assert(sizeof(LVX_V_CAMERA_CAPABILITY) == 16, "LVX_V_CAMERA_CAPABILITY is 16 bytes");
static_assert(sizeof(_LVX_V_CODEC_CAPABILITY) == 24, "_LVX_V_CODEC_CAPABILITY is 24 bytes");
#else
_Static_assert(sizeof(_LVX_V_INIT_PARAMS) == 260, "_LVX_V_INIT_PARAMS is 260 bytes");
_Static_assert(sizeof(LVX_V_CAMERA_CAPABILITY) == 16, "LVX_V_CAMERA_CAPABILITY is 16 bytes");
_Static_assert(sizeof(_LVX_V_CODEC_CAPABILITY) == 24, "_LVX_V_CODEC_CAPABILITY is 24 bytes");
#endif

/* The version text's parts. */
LVX_API extern const char *const VIDEO_ENGINE_OS;
LVX_API extern const char *const VIDEO_ENGINE_VERSION;
#define LVX_V_VERSION_SIZE 100

/* Java VM and application context first; both null releases them. */
LVX_API int LVX_V_Engine_SetAndroidObjects(void *javaVM, void *javaContext);
LVX_API int LVX_V_Engine_GetVersion(char *pszVersion, uint32_t uiVersionLength);
/* Counted: one LVX_V_Engine_Exit per successful LVX_V_Engine_Init. */
LVX_API int LVX_V_Engine_Init(const _LVX_V_INIT_PARAMS *pstInitParams);
LVX_API int LVX_V_Engine_Exit(void);
LVX_API int LVX_V_Engine_GetInitCount(int32_t *piCount);
LVX_API int LVX_V_Engine_GetInitParams(_LVX_V_INIT_PARAMS *pstInitParams);
LVX_API int LVX_V_Engine_SetParams(const _LVX_V_INIT_PARAMS *pstInitParams);
LVX_API int LVX_V_Engine_OpenLogcat(int32_t bOpenLogcat);
LVX_API int LVX_V_Engine_SetSceneMode(int32_t eSceneMode);
LVX_API int LVX_V_Engine_SetNetATEMode(int32_t bEnableNetATE);
LVX_API int LVX_V_Engine_SetVTConversationMode(int32_t bIsVTConversation);
LVX_API int LVX_V_Engine_SetAppState(_LVX_V_APP_STATE eAppState);
LVX_API int LVX_V_Engine_SetBWEParam(void *pParam);
LVX_API int LVX_V_Engine_SetDllDirectory(const char *pszDirectory);
LVX_API int LVX_V_Engine_DetectPerformance(void *pParam);

LVX_API int LVX_V_Engine_GetCodecCount(uint32_t *puiCount);
LVX_API int LVX_V_Engine_EnumCodec(uint32_t uiIndex, _LVX_V_CODEC_CAPABILITY *pstCodec);
LVX_API int LVX_V_Engine_GetEncoderCapability(void *pParam);
LVX_API int LVX_V_Engine_GetCameraCount(uint32_t *puiCount);
LVX_API int LVX_V_Engine_EnumCamera(uint32_t uiIndex, LVX_V_CAMERA_INFO *pstCamera);
LVX_API int LVX_V_Engine_GetCapabilityCount(const LVX_V_CAMERA_INFO *pstCamera,
                                            int32_t *piCapabilityCount);
LVX_API int LVX_V_Engine_EnumCapability(const LVX_V_CAMERA_INFO *pstCamera, uint32_t uiIndex,
                                        LVX_V_CAMERA_CAPABILITY *pstCaptureCapbility);
LVX_API int LVX_V_Engine_QueryCameraCapability(const LVX_V_CAMERA_INFO *pstCamera, uint32_t uiWidth,
                                               uint32_t uiHeight, uint32_t *puiFrameRate);
LVX_API int LVX_V_Engine_GetOrientation(const LVX_V_CAMERA_INFO *pstCamera, int32_t *piOrientation);
/* Types 100 and 620 take no handle; 409 and 620 are accepted and ignored. */
LVX_API int LVX_V_Engine_SetMsgCallback(uint64_t uiUserID, _LVX_V_MSG_TYPE eType,
                                        LVX_V_HANDLE hHandle, LVX_V_MSG_CALLBACK fxnMsg);
/* A null function removes the hook. */
LVX_API int LVX_V_DFX_SetHookCallback(LVX_V_HANDLE hHandle, uint64_t uiUserID,
                                      _LVX_V_DATA_HOOK_PID ePID, LVX_V_HOOK_CALLBACK fxnHook);
/* Arms the dumps into the log directory; before start only. */
LVX_API int LVX_V_DFX_SetPreRecorde(LVX_V_HANDLE hHandle, uint64_t uiUserID);
#define LVX_V_LAST_ERROR_SIZE 400
LVX_API int LVX_V_DFX_GetLastErrorMsg(char *pszMsg, uint32_t uiLength);
LVX_API int LVX_V_DFX_SetChannelSnapshot(void *pSnapshotArg);
/* Set after LVX_V_Engine_Init: the first init clears it. */
LVX_API int LVX_V_Engine_SetLogEncryptCallback(uint64_t uiUserID,
                                               LVX_V_LOG_ENCRYPT_CALLBACK fxnEncrypt);
LVX_API int LVX_V_Engine_SetNetErrCallbackSensitive(void *pParam);
LVX_API int LVX_V_Engine_SetCHRCallback(void *pParam);
/* Adaptive rate and protection of an encoder channel. */

/* ARS limits; bit rates in kbit/s. Stored whole in the handle once enabled. */
typedef struct _LVX_V_ARS_PARAMS {
  int32_t bCtrlResolution; /* ARS may change the picture size */
  int32_t bMotiondetect;
  int32_t bCtrlFrameRate;
  int32_t bCtrlFec;
  int32_t bDateTrafficShaping; /* written back as 0 or 1; kept, not applied */
  uint32_t uiMaxBitRate;       /* 12..10240 */
  uint32_t uiMinBitRate;       /* 12..uiMaxBitRate */
  uint32_t uiMaxFrameRate;     /* uiMinFrameRate..60 */
  uint32_t uiMinFrameRate;     /* 1..60 */
} LVX_V_ARS_PARAMS;

typedef struct {
  float fLossRate;   /* expected packet loss, percent, at most 100 */
  int32_t bMultiFrm; /* redundancy groups may span several frames */
} _LVX_V_FEC_PARAMS;

/* Quality-report thresholds, ms; the third is only traced. */
typedef struct _LVX_V_ENC_CHR_PARAMS {
  uint32_t uiEncOverTimeInterval;
  uint32_t uiEncDelayOverTimeInterval;
  uint32_t uiSecPackOverTimeInterval;
} LVX_V_ENC_CHR_PARAMS;

/* Quality report of an encoder channel, gathered from the coding module's and
 * the RTP sender's records. */
typedef struct _LVX_V_ENC_CHR_STATISTICS {
  uint32_t uiImageWidth;
  uint32_t uiImageHeight;
  uint32_t uiActualImageWidth;
  uint32_t uiActualImageHeight;
  uint32_t uiActualImageFrameRate;
  uint32_t uiFirstSendSeq;
  uint32_t fKeyRedundanceRate; /* FEC code rates as the sender reports them */
  uint32_t fRefRedundanceRate;
  uint32_t fNoRefRedundanceRate;
  uint32_t uiEncMaxBitRateSet;
  uint32_t uiEncMinBitRateSet;
  uint32_t uiEncCurrentBitRateSet;
  uint32_t uiMaxEncodeDelay;
  uint32_t uiMinEncodeDelay;
  uint32_t uiMeanEncodeDelay;
  uint32_t uiCurrentEncodeDelay;
  uint32_t uiBufferData;
  uint32_t uiSendFirRequestCount;
  uint32_t auiReserved[3]; /* always 0 */
  uint32_t uiSndFirFrameCount;
  uint32_t uiMaxChannelEncodeDelay;
  uint32_t uiMinChannelEncodeDelay;
  uint32_t uiMeanChannelEncodeDelay;
  uint32_t uiCurrentChannelEncodeDelay;
  uint64_t uiEncFrameCounts;
  uint64_t uiSendFrameCounts;
  uint64_t uiEncBytesOut;
  uint64_t uiBytesSent;
  uint64_t uiPacketsSent;
  uint64_t uiEstimateBitrate;
  uint64_t uiRedBytesOut;
  uint64_t uiNackBytesOut;
  uint64_t uiEncOverTimeCnt;
  uint64_t uiEncDelayOverTimeCnt;
  uint64_t uiChannelEncodeOverTimeCnt;
  uint64_t uiBeforePreProcessFrmCnt;
  uint64_t uiAfterPreProcessFrmCnt;
} LVX_V_ENC_CHR_STATISTICS;

#ifdef __cplusplus
static_assert(sizeof(LVX_V_ARS_PARAMS) == 36, "LVX_V_ARS_PARAMS is 36 bytes");
static_assert(sizeof(_LVX_V_FEC_PARAMS) == 8, "_LVX_V_FEC_PARAMS is 8 bytes");
static_assert(sizeof(LVX_V_ENC_CHR_PARAMS) == 12, "LVX_V_ENC_CHR_PARAMS is 12 bytes");
static_assert(sizeof(LVX_V_ENC_CHR_STATISTICS) == 208, "LVX_V_ENC_CHR_STATISTICS is 208 bytes");
static_assert(sizeof(_LVX_V_ENC_STATISTICS) == 44, "_LVX_V_ENC_STATISTICS is 44 bytes");
#else
_Static_assert(sizeof(LVX_V_ARS_PARAMS) == 36, "LVX_V_ARS_PARAMS is 36 bytes");
_Static_assert(sizeof(_LVX_V_FEC_PARAMS) == 8, "_LVX_V_FEC_PARAMS is 8 bytes");
_Static_assert(sizeof(LVX_V_ENC_CHR_PARAMS) == 12, "LVX_V_ENC_CHR_PARAMS is 12 bytes");
_Static_assert(sizeof(LVX_V_ENC_CHR_STATISTICS) == 208, "LVX_V_ENC_CHR_STATISTICS is 208 bytes");
_Static_assert(sizeof(_LVX_V_ENC_STATISTICS) == 44, "_LVX_V_ENC_STATISTICS is 44 bytes");
#endif

LVX_API int LVX_V_Encoder_SetArsParams(LVX_V_HANDLE hEncHandle, int bEnable,
                                       LVX_V_ARS_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetArsParams(LVX_V_HANDLE hEncHandle, int *pbEnable,
                                       LVX_V_ARS_PARAMS *pstParams);
/* Checks the range against a running ARS; the range itself is not applied. */
LVX_API int LVX_V_Encoder_SetSendBitrateRange(LVX_V_HANDLE hEncHandle, unsigned int uiMaxBitrate,
                                              unsigned int uiMinBitrate);
LVX_API int LVX_V_Encoder_SetFecParams(LVX_V_HANDLE hEncHandle, const _LVX_V_FEC_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetFecParams(LVX_V_HANDLE hEncHandle, _LVX_V_FEC_PARAMS *pstParams);
/* Not supported: always 0xF0000001. */
LVX_API int LVX_V_Encoder_SetPrivateFecParams(LVX_V_HANDLE hEncHandle, void *pstParams);
LVX_API int LVX_V_Encoder_GetPrivateFecParams(LVX_V_HANDLE hEncHandle, void *pstParams);
LVX_API int LVX_V_Encoder_ForceRedundance(LVX_V_HANDLE hEncHandle, int bForceRedundance);
/* Store time in ms, at most 1000. */
LVX_API int LVX_V_Encoder_SetArqParams(LVX_V_HANDLE hEncHandle, unsigned int uiPktStoreTime);
LVX_API int LVX_V_Encoder_GetArqParams(LVX_V_HANDLE hEncHandle, unsigned int *puiPktStoreTime);

/* Packet output and statistics of an encoder channel. */

/* Only on an external-send channel that is stopped; a null function removes it. */
LVX_API int LVX_V_Encoder_SetPktCallBack(LVX_V_HANDLE hEncHandle, uint64_t uiUserID,
                                         LVX_V_PKT_CALLBACK fxnPktCallback);
/* Rides on the packet callback's transport: set that first. */
LVX_API int LVX_V_Encoder_SetUnsentPktCallBack(
    LVX_V_HANDLE hEncHandle, uint64_t uiUserID,
    LVX_V_UNSENT_PKT_CALLBACK fxnSetUnsentPktCountCallback);
LVX_API int LVX_V_Encoder_ForceKeyFrame(LVX_V_HANDLE hEncHandle);
LVX_API int LVX_V_Encoder_ForceHQKeyFrame(LVX_V_HANDLE hEncHandle);
/* eType is the engine's statistics window, 0..3. */
LVX_API int LVX_V_Encoder_GetStatistics(LVX_V_HANDLE hEncHandle, int32_t eType,
                                        _LVX_V_ENC_STATISTICS *pstStatistics);
LVX_API int LVX_V_Encoder_SetChrParams(LVX_V_HANDLE hEncHandle,
                                       const LVX_V_ENC_CHR_PARAMS *pstEncParams);
LVX_API int LVX_V_Encoder_GetChrStatistics(LVX_V_HANDLE hEncHandle,
                                           LVX_V_ENC_CHR_STATISTICS *pstStatistics);
/* Wall-clock ms of the last printed statistics, 0 at load. */
LVX_API extern int64_t iGetEncStateTime;
LVX_API extern int64_t iGetEncChrStateTime;

/* Encoder codec options: quality-mode rate table, pre-processing and the
 * extended attributes. */

#define LVX_V_MAX_QM_RATE_LEVEL 7

/* kbit/s */
typedef struct {
  uint16_t uiMinQmRate;
  uint16_t uiMaxQmRate;
} _LVX_V_QM_RATE;

/* The first uiResolutionLevel pairs are read. */
typedef struct {
  uint16_t uiResolutionLevel;
  _LVX_V_QM_RATE qmRateArch[LVX_V_MAX_QM_RATE_LEVEL];
} _LVX_V_QM_PARAMS;

typedef struct {
  int32_t bDenoise;
  int32_t bColorEnhance;
  int32_t eResizeMode; /* 0..5 */
} _LVX_V_PREPROCESS_PARAMS;

typedef enum _LVX_V_ENCODER_HIGH_EXT_ATTR LVX_V_ENUM_BASE {
  LVX_V_ENCODER_RTPHEADEXT_HARQ_ID = 101,
  LVX_V_ENCODER_OVERADJ_RATE = 102,
  LVX_V_ENCODER_STG_MODE = 103,
  LVX_V_ENCODER_16BIT_CROP = 105 /* pInParam: one signed byte, non-zero crops */
} _LVX_V_ENCODER_HIGH_EXT_ATTR;

#ifdef __cplusplus
static_assert(sizeof(_LVX_V_QM_PARAMS) == 30, "_LVX_V_QM_PARAMS is 30 bytes");
static_assert(sizeof(_LVX_V_PREPROCESS_PARAMS) == 12, "_LVX_V_PREPROCESS_PARAMS is 12 bytes");
#else
_Static_assert(sizeof(_LVX_V_QM_PARAMS) == 30, "_LVX_V_QM_PARAMS is 30 bytes");
_Static_assert(sizeof(_LVX_V_PREPROCESS_PARAMS) == 12, "_LVX_V_PREPROCESS_PARAMS is 12 bytes");
#endif

LVX_API int LVX_V_Encoder_SetH264Params(LVX_V_HANDLE hEncHandle, _LVX_V_H264_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetH264Params(LVX_V_HANDLE hEncHandle, _LVX_V_H264_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_SetQulityModeParams(LVX_V_HANDLE hEncHandle, int bEnable,
                                              const _LVX_V_QM_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_SetPreProcessParams(LVX_V_HANDLE hEncHandle,
                                              const _LVX_V_PREPROCESS_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetPreProcessParams(LVX_V_HANDLE hEncHandle,
                                              _LVX_V_PREPROCESS_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_SetHighExtAttribute(LVX_V_HANDLE hEncHandle, unsigned int enType,
                                              void *pInParam);
/* Codec options this system refuses or ignores; no argument is read. */
LVX_API int LVX_V_Encoder_EnableH264EncFastMode(LVX_V_HANDLE hEncHandle, int bEnable);
LVX_API int LVX_V_Encoder_Enable_ComplexityControlQP(LVX_V_HANDLE hEncHandle, int bEnable);
LVX_API int LVX_V_Encoder_SetH264EncThreadNumber(LVX_V_HANDLE hEncHandle, int iThreadNum);
LVX_API int LVX_V_Encoder_GetH264SpsPps(LVX_V_HANDLE hEncHandle, uint8_t *pucSpsPps,
                                        uint32_t *puiLength);
LVX_API int LVX_V_Encoder_SetH263Params(LVX_V_HANDLE hEncHandle, void *pstParams);
LVX_API int LVX_V_Encoder_GetH263Params(LVX_V_HANDLE hEncHandle, void *pstParams);
LVX_API int LVX_V_Encoder_SetH265Params(LVX_V_HANDLE hEncHandle, void *pstParams);
LVX_API int LVX_V_Encoder_GetH265Params(LVX_V_HANDLE hEncHandle, void *pstParams);

/* Encoder RTP/RTCP and network settings. */

typedef enum _LVX_V_RTCP_TYPE LVX_V_ENUM_BASE {
  LVX_V_RTCP_COMPOUND = 0,
  LVX_V_RTCP_NOCOMPOUND = 1
} _LVX_V_RTCP_TYPE;

#define LVX_V_RTCP_CNAME_SIZE 256

typedef struct {
  int32_t eRtcpType; /* _LVX_V_RTCP_TYPE */
  int32_t bEnableTmmbr;
  char szRtcpCName[LVX_V_RTCP_CNAME_SIZE]; /* empty: "LVX-video" is filled in */
} _LVX_V_RTCP_PARAMS;

/* The engine counts 1 as a 3G network and treats the others alike. */
typedef enum _LVX_V_NET_TYPE LVX_V_ENUM_BASE {
  LVX_V_NET_ADSL = 0,
  LVX_V_NET_3G = 1,
  LVX_V_NET_WIFI = 2,
  LVX_V_NET_4G = 3,
  LVX_V_NET_2G = 4 /* named, not accepted */
} _LVX_V_NET_TYPE;

typedef struct {
  int32_t eLocalNetType;  /* _LVX_V_NET_TYPE */
  int32_t eRemoteNetType; /* _LVX_V_NET_TYPE */
} _LVX_V_NET_TYPE_PARAMS;

#define LVX_V_IP_ADDR_SIZE 64

typedef struct {
  int32_t bEnableIPV6;
  char szLocalIp[LVX_V_IP_ADDR_SIZE];
  char szRemoteIp[LVX_V_IP_ADDR_SIZE];
  uint32_t uiLocalPort;
  uint32_t uiRemotePort;
  int32_t iTos;
} _LVX_V_SEND_PARAMS;

/* SRTP or SRTCP keying of one direction. */
typedef struct {
  int32_t eCipherType;
  uint32_t uiCipherKeyLen;
  int32_t eAuthType;
  uint32_t uiAuthKeyLen;
  uint32_t uiAuthTagLen;
  uint32_t uiMkiLen;
  uint8_t aucMki[16];
  char szKey[40];
} _LVX_V_SRTP_PARAMS;

typedef struct {
  uint32_t uiRtpPriorityId; /* 0..63 */
  uint32_t uiRtpLocalSSRC;
  uint32_t uiRtcpLocalSSRC; /* the channel's one local SSRC */
} _LVX_V_LOCAL_SSRC_PARAMS;

#define LVX_V_LINK_NAME_SIZE 64

typedef struct {
  uint32_t uiLinkType;
  int32_t iSignalStrength;
  uint32_t uiLinkSpeed;
  uint32_t uiFrequency;
  char szNetworkName[LVX_V_LINK_NAME_SIZE];
} _LVX_V_LINK_PARAMS;

#ifdef __cplusplus
static_assert(sizeof(_LVX_V_RTCP_PARAMS) == 264, "_LVX_V_RTCP_PARAMS is 264 bytes");
static_assert(sizeof(_LVX_V_SEND_PARAMS) == 144, "_LVX_V_SEND_PARAMS is 144 bytes");
static_assert(sizeof(_LVX_V_SRTP_PARAMS) == 80, "_LVX_V_SRTP_PARAMS is 80 bytes");
static_assert(sizeof(_LVX_V_LOCAL_SSRC_PARAMS) == 12, "_LVX_V_LOCAL_SSRC_PARAMS is 12 bytes");
#else
_Static_assert(sizeof(_LVX_V_RTCP_PARAMS) == 264, "_LVX_V_RTCP_PARAMS is 264 bytes");
_Static_assert(sizeof(_LVX_V_SEND_PARAMS) == 144, "_LVX_V_SEND_PARAMS is 144 bytes");
_Static_assert(sizeof(_LVX_V_SRTP_PARAMS) == 80, "_LVX_V_SRTP_PARAMS is 80 bytes");
_Static_assert(sizeof(_LVX_V_LOCAL_SSRC_PARAMS) == 12, "_LVX_V_LOCAL_SSRC_PARAMS is 12 bytes");
#endif

/* The last EnableCVO switch; nothing reads it back. */
LVX_API extern int32_t bEnableCVO;

LVX_API int LVX_V_Encoder_SetRtcpParams(LVX_V_HANDLE hEncHandle, _LVX_V_RTCP_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetRtcpParams(LVX_V_HANDLE hEncHandle, _LVX_V_RTCP_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_SetNetTypeParams(LVX_V_HANDLE hEncHandle,
                                           const _LVX_V_NET_TYPE_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetNetTypeParams(LVX_V_HANDLE hEncHandle,
                                           _LVX_V_NET_TYPE_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_SetSendParams(LVX_V_HANDLE hEncHandle,
                                        const _LVX_V_SEND_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetSendParams(LVX_V_HANDLE hEncHandle, _LVX_V_SEND_PARAMS *pstParams);
/* Media cannot be encrypted through this interface: the setters refuse. */
LVX_API int LVX_V_Encoder_SetSrtpParams(LVX_V_HANDLE hEncHandle, int bEnable,
                                        const _LVX_V_SRTP_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_SetSrtcpParams(LVX_V_HANDLE hEncHandle, int bEnable,
                                         const _LVX_V_SRTP_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetSrtpParams(LVX_V_HANDLE hEncHandle, int *pbEnable,
                                        _LVX_V_SRTP_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_GetSrtcpParams(LVX_V_HANDLE hEncHandle, int *pbEnable,
                                         _LVX_V_SRTP_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_AssociateRtxSSRC(LVX_V_HANDLE hEncHandle, int pt);
LVX_API int LVX_V_Encoder_SetAssignedTMMBR(LVX_V_HANDLE hEncHandle, uint32_t uiBitRate);
LVX_API int LVX_V_Encoder_GetAssignedTMMBR(LVX_V_HANDLE hEncHandle, uint32_t *puiBitRate);
LVX_API int LVX_V_Encoder_EnableCVO(LVX_V_HANDLE hEncHandle, int bEnable, int CVOID);
LVX_API int LVX_V_Encoder_SetRtcpBwParams(LVX_V_HANDLE hEncHandle, int rs, int rr);
LVX_API int LVX_V_Encoder_SetRtcpMinInterval(LVX_V_HANDLE hEncHandle, int interval);
LVX_API int LVX_V_Encoder_SetFirResponseInterval(LVX_V_HANDLE hEncHandle, unsigned int interval);
LVX_API int LVX_V_Encoder_SetLocalSSRC(LVX_V_HANDLE hEncHandle,
                                       const _LVX_V_LOCAL_SSRC_PARAMS *pstParams);
LVX_API int LVX_V_Encoder_SetLinkedParam(LVX_V_HANDLE hEncHandle, unsigned int eLinkType,
                                         const _LVX_V_LINK_PARAMS *pstParams, uint64_t ullSocket);

/* Receive side, local display and recording. No video is decoded, rendered or
 * recorded here: each member returns at once and reads none of its arguments,
 * so a caller passes whatever its own interface gives. */

/* Inert: 0. */
LVX_API int LVX_V_Decoder_Create(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_Delete(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_Start(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_Stop(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetCVOID(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetFixedDelay(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetAssignedTMMBR(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetPostProcessParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetPostProcessParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetNetQualityThreshold(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetNetQualityThreshold(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetCloseVideoThreshold(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetCloseVideoThreshold(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_InputPacket(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetRecvParam(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetRecvParam(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_RequestIDR(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_EnablePLI(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetVideoProfileInfo(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetFirParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetFirParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetSrtpParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetSrtpParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetSrtcpParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetSrtcpParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetArqParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetArqParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetJBParam(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetSTGParam(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetAudioBitrateCallback(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetBufPtrCallback(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetRemoteInfo(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_AssociateRtxSSRC(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_AssociateRtxChannel(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetChrParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_Pause(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_Resume(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_SetHighExtAttribute(LVX_V_HANDLE hDecHandle, ...);
/* 0, or 0xF0000003 before init; they take the API mutex like every export. */
LVX_API int LVX_V_Decoder_EnableIpPortFilter(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetSendStatistics(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetRecvStatistics(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetChrStatistics(LVX_V_HANDLE hDecHandle, ...);
/* Refused: 0xF0000001. */
LVX_API int LVX_V_Decoder_SetPrivateFecParams(LVX_V_HANDLE hDecHandle, ...);
LVX_API int LVX_V_Decoder_GetPrivateFecParams(LVX_V_HANDLE hDecHandle, ...);

/* Inert: 0. */
LVX_API int LVX_V_Render_UseIndex(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_Create(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_Delete(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_SetSurface(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_SetMode(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_AddStream(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_Start(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_RemoveStream(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_Stop(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_SetParams(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_GetParams(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_SetStartImage(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_DisplayImage(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_SetTimeOutImage(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_GetSnapshot(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_SetFrameCallBack(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_SetHighExtAttribute(LVX_V_HANDLE hRenderHandle, ...);
/* Refused: SetRegion and STBSetLayer 0xF0000001, the rest 0xF0000004. */
LVX_API int LVX_V_Render_SetRegion(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_GetRegion(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_FixLayout(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_STBSetLayer(LVX_V_HANDLE hRenderHandle, ...);
LVX_API int LVX_V_Render_SetScaleRate(LVX_V_HANDLE hRenderHandle, float fScaleRate);

/* Inert: 0. */
LVX_API int LVX_V_Recorder_Create(LVX_V_HANDLE hRecHandle, ...);
LVX_API int LVX_V_Recorder_Delete(LVX_V_HANDLE hRecHandle, ...);
LVX_API int LVX_V_Recorder_Start(LVX_V_HANDLE hRecHandle, ...);
LVX_API int LVX_V_Recorder_Pause(LVX_V_HANDLE hRecHandle, ...);
LVX_API int LVX_V_Recorder_Stop(LVX_V_HANDLE hRecHandle, ...);
LVX_API int LVX_V_Recorder_InputAudioData(LVX_V_HANDLE hRecHandle, ...);
LVX_API int LVX_V_Recorder_SetParams(LVX_V_HANDLE hRecHandle, ...);
LVX_API int LVX_V_Recorder_GetParams(LVX_V_HANDLE hRecHandle, ...);
LVX_API int LVX_V_Recorder_GetStatistics(LVX_V_HANDLE hRecHandle, ...);

/* Fit a destination to the source's aspect ratio (by its height when it is
 * relatively taller, else by its width), or crop the source to the
 * destination's. 0, or 0xF0000001 for a null pointer; sizes left unchanged
 * when a size is 0 or the ratios match. */
LVX_API int SetDstStrideWidth(uint32_t uiSrcWidth, uint32_t uiSrcHeight, uint32_t *puiDstWidth,
                              uint32_t *puiDstHeight);
LVX_API int SetSrcStrideWidth(uint32_t *puiSrcWidth, uint32_t *puiSrcHeight, uint32_t uiDstWidth,
                              uint32_t uiDstHeight);

#ifdef __cplusplus
}
#endif

#endif /* LVX_V_ENGINE_API_H */
