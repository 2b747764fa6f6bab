/* The media control service: the MEDIA_ exports of libcorvane_call_mediaservice and the
 * records the application hands them or receives from them. On 64-bit targets the byte
 * offsets the application relies on are asserted below. */
#ifndef MEDIA_API_H
#define MEDIA_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define MEDIA_API __attribute__((visibility("default")))
#else
#define MEDIA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of every MEDIA_ export; some pass the service's 0xFFFFFFFF through. */
#define MEDIA_OK 0u
#define MEDIA_ERR_FAILED 1u
#define MEDIA_ERR_UNINIT 2u /* "media has not init!" */
#define MEDIA_ERR_NULL_PARAM 3u
#define MEDIA_ERR_INTERNAL 0xFFFFFFFFu

/* Notification types of a raw video event. */
#define MEDIA_NOTIFY_MAIN_VIDEO 101u
#define MEDIA_NOTIFY_SECOND_VIDEO 102u

/* Record of MEDIA_Init. */
typedef struct MEDIA_INIT_PARAMS {
  uint32_t uiReserved;    /* not read */
  uint32_t bMainVideo;    /* non-zero: bind the video call interface, initialise video */
  uint32_t bSecondVideo;  /* second video enabled */
  uint32_t uiThirdSwitch; /* kept in the configuration with the two above */
  char acText1[128];      /* not read */
  char acText2[128];      /* not read */
} MEDIA_INIT_PARAMS;

/* The application's log output function (log mode 1): syslog level 3 error, 4 warning,
 * 6 info, 7 debug. */
typedef void (*MEDIA_LOG_FUNC)(unsigned uiLevel, const char *pcModule, const char *pcFormat, ...);

/* Record of MEDIA_SetLog. */
typedef struct MEDIA_LOG_PARAMS {
  uint32_t uiSwitch; /* 0 off, non-zero on */
  uint8_t ucMode;    /* 1 the application's function, else the service's log file */
  MEDIA_LOG_FUNC pfnLogFunc;
  char acLogDir[256]; /* NUL-terminated, at most 255 characters */
  uint8_t ucLevel;    /* 0 error .. 3 debug; larger: no level given */
  uint32_t uiSizeMB;  /* 0 keeps the default */
  uint32_t uiFileNum; /* 0 keeps the default */
} MEDIA_LOG_PARAMS;

/* Record of MEDIA_SetSupportLog: the video call library's logs. */
typedef struct MEDIA_SUPPORT_LOG_PARAMS {
  char acVideoLogDir[264];
  int32_t iVideoLogLevel;
  int32_t iVideoLogSize;
} MEDIA_SUPPORT_LOG_PARAMS;

/* Raw video event as the application receives it (types 101 and 102). */
typedef struct MEDIA_RAW_NOTIFY {
  uint64_t ulHandle;  /* the video call instance */
  uint32_t uiEventId; /* MMV_EVENT */
  uint32_t uiReserved20;
  uint64_t ulUserData; /* the instance's user data */
  uint64_t ulParam;    /* the event's parameter block, valid during the call */
  uint32_t uiParamLen;
} MEDIA_RAW_NOTIFY;

/* Translated event: the MEDIA event code in uiNotifyType. */
typedef struct MEDIA_EVENT_NOTIFY {
  uint32_t uiSessionId;
  uint8_t aucData[300]; /* from byte 12 of the record */
} MEDIA_EVENT_NOTIFY;

/* The 312-byte record handed to the notification function; zero where not written. */
typedef struct MEDIA_NOTIFY_INFO {
  uint32_t uiNotifyType; /* 101, 102, or a MEDIA event code */
  uint32_t uiReserved4;
  union {
    MEDIA_RAW_NOTIFY stRaw;
    MEDIA_EVENT_NOTIFY stEvent;
  } u;
} MEDIA_NOTIFY_INFO;

/* The application's notification function: its user data and the record. */
typedef void (*MEDIA_NOTIFY_FN)(uint64_t ulUserData, MEDIA_NOTIFY_INFO *pstInfo);

/* Life cycle and notifications. */
MEDIA_API uint32_t MEDIA_Init(MEDIA_INIT_PARAMS *pstMediaInit);
MEDIA_API uint32_t MEDIA_Uninit(void);
MEDIA_API uint32_t MEDIA_SetNotifyCallback(MEDIA_NOTIFY_FN pfnNotify, void *pUserData);
MEDIA_API uint32_t MEDIA_SetNotifyCallbackEx(MEDIA_NOTIFY_FN pfnNotify, void *pUserData);

/* Logging. */
MEDIA_API uint32_t MEDIA_SetLog(MEDIA_LOG_PARAMS *pstLogParams);
MEDIA_API uint32_t MEDIA_SetSupportLog(MEDIA_SUPPORT_LOG_PARAMS *pstSetLog);

#if UINTPTR_MAX == UINT64_MAX
#ifdef __cplusplus
#define MEDIA_API_ASSERT static_assert
#else
#define MEDIA_API_ASSERT _Static_assert
#endif
MEDIA_API_ASSERT(sizeof(MEDIA_NOTIFY_INFO) == 312, "MEDIA_NOTIFY_INFO is 312 bytes");
MEDIA_API_ASSERT(offsetof(MEDIA_NOTIFY_INFO, u.stRaw.ulHandle) == 8, "handle at 8");
MEDIA_API_ASSERT(offsetof(MEDIA_NOTIFY_INFO, u.stRaw.uiEventId) == 16, "event at 16");
MEDIA_API_ASSERT(offsetof(MEDIA_NOTIFY_INFO, u.stRaw.ulUserData) == 24, "user data at 24");
MEDIA_API_ASSERT(offsetof(MEDIA_NOTIFY_INFO, u.stRaw.ulParam) == 32, "parameters at 32");
MEDIA_API_ASSERT(offsetof(MEDIA_NOTIFY_INFO, u.stRaw.uiParamLen) == 40, "length at 40");
MEDIA_API_ASSERT(offsetof(MEDIA_NOTIFY_INFO, u.stEvent.aucData) == 12, "event data at 12");
MEDIA_API_ASSERT(offsetof(MEDIA_LOG_PARAMS, pfnLogFunc) == 8, "log function at 8");
MEDIA_API_ASSERT(offsetof(MEDIA_LOG_PARAMS, acLogDir) == 16, "log directory at 16");
MEDIA_API_ASSERT(offsetof(MEDIA_LOG_PARAMS, ucLevel) == 272, "log level at 272");
MEDIA_API_ASSERT(offsetof(MEDIA_LOG_PARAMS, uiSizeMB) == 276, "log size at 276");
MEDIA_API_ASSERT(offsetof(MEDIA_LOG_PARAMS, uiFileNum) == 280, "file count at 280");
MEDIA_API_ASSERT(offsetof(MEDIA_SUPPORT_LOG_PARAMS, iVideoLogLevel) == 264, "level at 264");
MEDIA_API_ASSERT(offsetof(MEDIA_SUPPORT_LOG_PARAMS, iVideoLogSize) == 268, "size at 268");
MEDIA_API_ASSERT(offsetof(MEDIA_INIT_PARAMS, acText1) == 16, "first text at 16");
#undef MEDIA_API_ASSERT
#endif

/* wt-mssession: the records of a session's addresses and of the service configuration. */

/* An address of a channel (52 bytes). */
typedef struct MEDIA_NET_ADDR {
  uint32_t enAddrType; /* 2 IPv4, 23 IPv6 */
  union {
    char addrIpV4[16];
    char addrIpV6[40];
  } unAddrIP;           /* NUL-terminated text */
  uint32_t uiAddrValue; /* IPv6 only */
  uint16_t usRtpPort;
  uint16_t usRtcpPort;
} MEDIA_NET_ADDR;

/* Record of MEDIA_Config (232 bytes): each field is taken when its bit is set in the
 * mask of its group (main video, second video) or in the top mask. */
typedef struct MEDIA_CONFIG_PARAMS {
  uint16_t usVideoPortMin;      /* main 0x1 */
  uint16_t usVideoPortMax;      /* main 0x1 */
  uint32_t uiVideoQos;          /* main 0x2 */
  uint32_t uiVideoWordA;        /* main 0x4 */
  uint32_t uiVideoWordC;        /* main 0x10 */
  uint32_t uiVideoWordD;        /* main 0x20 */
  uint32_t auiVideoSwitches[7]; /* main 0x40 */
  uint32_t uiVideoWordE;        /* main 0x80 */
  uint32_t uiVideoWordF;        /* main 0x100 */
  uint32_t uiVideoWordG;        /* main 0x200 */
  uint32_t uiVideoWordH;        /* main 0x400 */
  uint32_t uiVideoMtu;          /* main 0x800 */
  uint32_t uiVideoWordI;        /* main 0x1000 */
  uint32_t uiVideoWordB;        /* main 0x2000 */
  float fVideoFrameRate;        /* main 0x4000 */
  uint32_t uiVideoMask;
  uint8_t aucPacketSettings[2]; /* main 0x8000 */
  uint8_t aucReserved86[2];
  uint32_t uiVideoWordJ;       /* main 0x80000 */
  uint32_t uiVideoWordK;       /* main 0x100000 */
  uint16_t usDataPortMin;      /* second 0x1 */
  uint16_t usDataPortMax;      /* second 0x1 */
  uint32_t uiDataQos;          /* second 0x2 */
  uint32_t uiDataWordA;        /* second 0x4 */
  uint32_t uiDataEncOption;    /* second 0x10 */
  uint32_t uiDataDecOption;    /* second 0x20 */
  uint32_t auiDataSwitches[7]; /* second 0x40 */
  uint32_t uiDataEncSetting;   /* second 0x80 */
  uint32_t uiDataWordF;        /* second 0x100 */
  uint32_t uiDataWordG;        /* second 0x200 */
  uint32_t uiDataWordH;        /* second 0x400 */
  uint32_t uiDataMtu;          /* second 0x800 */
  uint32_t uiDataWordI;        /* second 0x1000 */
  float fDataEncFrameRate;     /* second 0x4000 */
  uint32_t uiDataMask;
  uint32_t auiDataIdrFlags[2]; /* second 0x20000, 0x40000 */
  uint16_t usPortPairFirst;    /* top 0x20 */
  uint16_t usPortPairSecond;   /* top 0x20 */
  uint32_t uiForceIdr;         /* top 0x8000 */
  uint32_t uiTransOptionX;     /* top 0x8 */
  uint8_t aucReserved196[16];
  uint32_t uiTransOptionY;    /* top 0x1000 */
  uint32_t uiTransWord;       /* top 0x2000 */
  uint32_t uiKeepAlivePeriod; /* top 0x10 */
  uint32_t uiTransSetting;    /* top 0x4000 */
  uint32_t uiTopMask;
} MEDIA_CONFIG_PARAMS;

/* The crypto settings of a channel (160 bytes): SRTP or SECS by the crypto type. */
#define MEDIA_CRYPTO_SECS 1u
#define MEDIA_CRYPTO_SRTP 2u
typedef struct MEDIA_SRTP_INFO {
  uint32_t uiCryptoSuite;
  uint8_t aucKey[64];
  uint32_t uiKeyLen; /* at most 64 */
  uint32_t auiValues[2];
} MEDIA_SRTP_INFO;
typedef struct MEDIA_SECS_INFO {
  uint32_t uiFirstValue;
  uint32_t uiSecondValue;
  uint8_t aucFirstKey[64];
  uint32_t uiFirstKeyLen;
  uint32_t auiValues[2];
  uint8_t aucSecondKey[64];
  uint32_t uiSecondKeyLen;
  uint32_t uiMode;
} MEDIA_SECS_INFO;
typedef struct MEDIA_CRYPTO_INFO {
  uint32_t enCryptoType; /* MEDIA_CRYPTO_SECS or MEDIA_CRYPTO_SRTP */
  union {
    MEDIA_SRTP_INFO stSrtp;
    MEDIA_SECS_INFO stSecs;
  } u;
} MEDIA_CRYPTO_INFO;

#if UINTPTR_MAX == UINT64_MAX
#ifdef __cplusplus
#define MEDIA_SESSION_ASSERT static_assert
#else
#define MEDIA_SESSION_ASSERT _Static_assert
#endif
MEDIA_SESSION_ASSERT(sizeof(MEDIA_NET_ADDR) == 52, "MEDIA_NET_ADDR is 52 bytes");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_NET_ADDR, uiAddrValue) == 44, "address value at 44");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_NET_ADDR, usRtpPort) == 48, "RTP port at 48");
MEDIA_SESSION_ASSERT(sizeof(MEDIA_CONFIG_PARAMS) == 232, "MEDIA_CONFIG_PARAMS is 232 bytes");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, auiVideoSwitches) == 20, "switches at 20");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, uiVideoMtu) == 64, "main MTU at 64");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, fVideoFrameRate) == 76, "frame rate at 76");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, aucPacketSettings) == 84, "packets at 84");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, usDataPortMin) == 96, "second ports at 96");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, auiDataSwitches) == 116, "switches at 116");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, uiDataMtu) == 160, "second MTU at 160");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, uiDataMask) == 172, "second mask at 172");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, usPortPairFirst) == 184, "port pair at 184");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, uiTransOptionY) == 212, "option Y at 212");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CONFIG_PARAMS, uiTopMask) == 228, "top mask at 228");
MEDIA_SESSION_ASSERT(sizeof(MEDIA_CRYPTO_INFO) == 160, "MEDIA_CRYPTO_INFO is 160 bytes");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CRYPTO_INFO, u.stSrtp.uiKeyLen) == 72, "SRTP key length at 72");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CRYPTO_INFO, u.stSecs.aucFirstKey) == 12, "first key at 12");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CRYPTO_INFO, u.stSecs.uiFirstKeyLen) == 76, "length at 76");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CRYPTO_INFO, u.stSecs.aucSecondKey) == 88, "second key at 88");
MEDIA_SESSION_ASSERT(offsetof(MEDIA_CRYPTO_INFO, u.stSecs.uiMode) == 156, "mode at 156");
#undef MEDIA_SESSION_ASSERT
#endif

/* wt-msservice: sessions, channels, the second video's capabilities and the picture input. */

/* Media types and directions of a channel. */
#define MEDIA_TYPE_SECOND_VIDEO 2u
#define MEDIA_DIR_IN 0u
#define MEDIA_DIR_OUT 1u /* the channel sends */
#define MEDIA_DIR_IN_OUT 2u
#define MEDIA_DIR_BUTT 3u

/* A channel as the application describes it (1508 bytes); reserved bytes are not read. */
typedef struct MEDIA_CHANNEL_PARAMS {
  uint32_t enMediaType; /* MEDIA_TYPE_SECOND_VIDEO */
  uint32_t enMediaDir;  /* MEDIA_DIR_* */
  uint32_t uiReserved8;
  uint32_t bSecs;
  uint32_t bSrtp;
  uint32_t uiBandwidth; /* encoder bit rate */
  uint32_t uiCodecWord;
  uint32_t uiEncryptBandwidth;
  uint32_t auiReserved32[2];
  uint32_t StreamSrcType;
  uint32_t protocolType; /* 0 H264, 1 mouse, 2 H264 hardware, 3 none */
  uint32_t uiCodecType;  /* names the codec when StreamSrcType is 4 */
  uint32_t pt;
  uint32_t uiFirstCodecWord;
  uint8_t profile;
  uint8_t ucReserved61;
  uint16_t level;
  uint32_t width;
  uint32_t height;
  uint32_t uiMinDataRate;
  uint32_t uiMaxDataRate;
  uint32_t rate;
  uint32_t uiMinFrameRate;
  uint32_t m_bUseRtcpFir;
  uint32_t m_bUseRtcpPli;
  uint32_t m_bUseRtcpNack;
  uint32_t uiReserved100;
  uint32_t auiKeyWords[2]; /* the encoder's key setting and the word after it */
  uint32_t uiTransWord;    /* written back only */
  MEDIA_NET_ADDR stRemoteAddr;
  MEDIA_NET_ADDR stLocalAddr; /* written back only */
  uint8_t aucReserved220[868];
  uint32_t resolutionNum;
  uint8_t aucResolutions[128];
  uint32_t uiPacketMode;
  uint8_t aucReserved1224[44];
  uint32_t nRfcNum; /* written back only */
  uint8_t aucReserved1272[8];
  uint32_t linebw;
  uint32_t bVideoRateSubAux;
  uint32_t auiPeerWords[2];
  uint32_t bSvc;
  uint32_t uiSvcLayerNum;
  uint8_t aucSvcLayers[112]; /* seven layers of 16 bytes */
  uint32_t auiOpenSettings1416[2];
  uint8_t aucPeerTail[16];
  uint32_t uiTailSetting1440;
  uint32_t bTmmbrEnabled;
  uint32_t uiReserved1448;
  uint32_t uiSetting1452;
  uint32_t uiFrmHeightForLimitedStg;
  uint32_t uiFrmWidthForLimitedStg;
  uint32_t uiLimitedFrameRate;
  uint32_t uiLimitedMinFrameRate;
  uint32_t uiSvcSetting;
  uint32_t uiSetting1476;
  uint32_t uiTailSetting1480;
  uint32_t uiSetting1484;
  uint32_t auiSettings1488[4];
  uint32_t uiSetting1504;
} MEDIA_CHANNEL_PARAMS;

/* 20 bytes handed with every air-aux frame. */
typedef struct MEDIA_AIR_AUX_FRAME_INFO {
  uint32_t uiReserved1;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiReserved2;
  uint32_t uiTimeStamp; /* 0 for the first frame, then 9000 more for each */
} MEDIA_AIR_AUX_FRAME_INFO;

/* The application's air-aux send function: (frame, length, frame record, always null);
 * 0 for success. The frame is lent for the call only. */
typedef int (*MEDIA_AIR_AUX_SEND_FUNC)(const uint8_t *pucData, uint32_t uiDataLen,
                                       MEDIA_AIR_AUX_FRAME_INFO *pstInfo, void *pReserved);
/* Size query of the application's data source. */
typedef void (*MEDIA_RESOLUTION_FUNC)(int64_t *plWidth, int64_t *plHeight);

/* A render of the second video (280 bytes). */
typedef struct MEDIA_RENDER_PARAMS {
  void *pRender; /* window handle, render bit 0x1 */
  uint8_t aucReserved8[8];
  uint8_t uiDisplayType; /* render bit 0x4 */
  uint8_t uiMirrorType;  /* render bit 0x10 */
  uint8_t ucReserved18;
  char acStartImage[257]; /* NUL-terminated path, render bit 0x8 */
  uint32_t uiParamMask;
} MEDIA_RENDER_PARAMS;

/* Device bits of MEDIA_SECOND_VIDEO_DEVICE.uiParamMask. */
#define MEDIA_DEV_LOCAL_RENDER 0x10u
#define MEDIA_DEV_REMOTE_RENDER 0x20u
#define MEDIA_DEV_CAPTURE_FUNC 0x40u
#define MEDIA_DEV_AIR_AUX_SEND 0x80u
#define MEDIA_DEV_RESOLUTION_FUNC 0x100u
#define MEDIA_DEV_AIR_MOUSE_SEND 0x200u
#define MEDIA_DEV_AIR_FR_MV_STATE 0x400u
/* Render bits of MEDIA_RENDER_PARAMS.uiParamMask. */
#define MEDIA_RENDER_WINDOW 0x1u
#define MEDIA_RENDER_DISPLAY 0x4u
#define MEDIA_RENDER_START_IMAGE 0x8u
#define MEDIA_RENDER_MIRROR 0x10u
/* Bit of MEDIA_SECOND_VIDEO_CAPS.uiParamMask: the device part is given. */
#define MEDIA_CAPS_DEVICE 0x1u

typedef struct MEDIA_SECOND_VIDEO_DEVICE {
  void *pCaptureFunc; /* the application's capture function */
  MEDIA_RENDER_PARAMS stLocalRender;
  MEDIA_RENDER_PARAMS stRemoteRender;
  MEDIA_AIR_AUX_SEND_FUNC pAirAuxSendFunc;
  MEDIA_RESOLUTION_FUNC pResolutionFunc;
  uint32_t uiParamMask; /* MEDIA_DEV_* */
  uint32_t m_uiNoCap;
  void *pAirMouseSendFunc;
  void *pAirFrMvStateFn;
} MEDIA_SECOND_VIDEO_DEVICE;

/* Record of MEDIA_SetSecondVideoCaps (624 bytes). */
typedef struct MEDIA_SECOND_VIDEO_CAPS {
  uint32_t m_uiSsd; /* 0: the service's own second-video parameters */
  uint32_t uiReserved4;
  MEDIA_SECOND_VIDEO_DEVICE stSecondVideoDevice;
  uint32_t uiParamMask; /* MEDIA_CAPS_DEVICE */
} MEDIA_SECOND_VIDEO_CAPS;

MEDIA_API uint32_t MEDIA_CreateSession(uint32_t uiCallId, uint32_t uiCallPro,
                                       uint32_t bRtpRedirection, uint32_t *puiSessionId);
MEDIA_API uint32_t MEDIA_DeleteSession(uint32_t uiSessionId);
MEDIA_API uint32_t MEDIA_SetSecondVideoCaps(MEDIA_SECOND_VIDEO_CAPS *pstSecondVideoCaps);
/* The channel operations work also before MEDIA_Init and may give 0xFFFFFFFF. */
MEDIA_API uint32_t MEDIA_OpenChannel(uint32_t uiSessionId, MEDIA_CHANNEL_PARAMS *pstChannel);
MEDIA_API uint32_t MEDIA_StartChannel(uint32_t uiSessionId, uint32_t uiMediaType,
                                      uint32_t uiDirection);
MEDIA_API uint32_t MEDIA_StopChannel(uint32_t uiSessionId, uint32_t uiMediaType,
                                     uint32_t uiDirection);
MEDIA_API uint32_t MEDIA_CloseChannel(uint32_t uiSessionId, uint32_t uiMediaType,
                                      uint32_t uiDirection);
/* An RGB24 picture (rows without padding) for the data capture. */
MEDIA_API uint32_t MEDIA_SetBitmap(const uint8_t *pucBitmap, uint64_t ulLength, uint32_t uiWidth,
                                   uint32_t uiHeight);

#if UINTPTR_MAX == UINT64_MAX
#ifdef __cplusplus
#define MEDIA_CHANNEL_ASSERT static_assert
#else
#define MEDIA_CHANNEL_ASSERT _Static_assert
#endif
MEDIA_CHANNEL_ASSERT(sizeof(MEDIA_CHANNEL_PARAMS) == 1508, "MEDIA_CHANNEL_PARAMS is 1508 bytes");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, bSecs) == 12, "SECS at 12");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, StreamSrcType) == 40, "source at 40");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, profile) == 60, "profile at 60");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, level) == 62, "level at 62");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, m_bUseRtcpNack) == 96, "NACK at 96");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, auiKeyWords) == 104, "key words at 104");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, stRemoteAddr) == 116, "remote at 116");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, stLocalAddr) == 168, "local at 168");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, resolutionNum) == 1088, "count at 1088");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, uiPacketMode) == 1220, "mode at 1220");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, nRfcNum) == 1268, "RFC at 1268");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, linebw) == 1280, "line at 1280");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, aucSvcLayers) == 1304, "layers at 1304");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, auiOpenSettings1416) == 1416, "at 1416");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, uiTailSetting1440) == 1440, "at 1440");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, bTmmbrEnabled) == 1444, "TMMBR at 1444");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, uiSetting1452) == 1452, "at 1452");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, uiSvcSetting) == 1472, "SVC at 1472");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, auiSettings1488) == 1488, "at 1488");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_CHANNEL_PARAMS, uiSetting1504) == 1504, "at 1504");
MEDIA_CHANNEL_ASSERT(sizeof(MEDIA_AIR_AUX_FRAME_INFO) == 20, "frame record is 20 bytes");
MEDIA_CHANNEL_ASSERT(sizeof(MEDIA_RENDER_PARAMS) == 280, "render record is 280 bytes");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_RENDER_PARAMS, uiDisplayType) == 16, "display at 16");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_RENDER_PARAMS, acStartImage) == 19, "image at 19");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_RENDER_PARAMS, uiParamMask) == 276, "render mask at 276");
MEDIA_CHANNEL_ASSERT(sizeof(MEDIA_SECOND_VIDEO_CAPS) == 624, "caps record is 624 bytes");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.pCaptureFunc) == 8,
                     "capture function at 8");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.stLocalRender) == 16,
                     "local render at 16");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.stRemoteRender) == 296,
                     "remote render at 296");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.pAirAuxSendFunc) == 576,
                     "air-aux send at 576");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.pResolutionFunc) == 584,
                     "resolution at 584");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.uiParamMask) == 592,
                     "device bits at 592");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.m_uiNoCap) == 596,
                     "no-capture at 596");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.pAirMouseSendFunc) ==
                         600,
                     "mouse send at 600");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, stSecondVideoDevice.pAirFrMvStateFn) == 608,
                     "move state at 608");
MEDIA_CHANNEL_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CAPS, uiParamMask) == 616, "caps bits at 616");
#undef MEDIA_CHANNEL_ASSERT
#endif

/* wt-msexports: the rest of the interface: second-video control, key frames, run-time
 * settings, statistics, the configuration and the H.264 helpers. */

/* Record of MEDIA_SecondVideoControl (12 bytes). */
typedef struct MEDIA_SECOND_VIDEO_CONTROL {
  uint32_t uiSsd;
  uint8_t ucOption;
  uint8_t ucModule;
  uint8_t aucReserved6[2];
  uint32_t bSync; /* non-zero: the control runs synchronously */
} MEDIA_SECOND_VIDEO_CONTROL;

/* Record of MEDIA_SecondVideoOperate (8 bytes). */
typedef struct MEDIA_SECOND_VIDEO_OPERATE {
  uint32_t uiSsd;
  uint8_t ucDirection;
  uint8_t ucSwitch;
  uint8_t aucReserved6[2];
} MEDIA_SECOND_VIDEO_OPERATE;

/* One video's statistics (208 bytes); the run-time numbers are counted as the video call
 * library's run-time record fills them. Texts are NUL-terminated, empty when too long. */
typedef struct MEDIA_VIDEO_STAT_PART {
  char acEncName[31];
  char acDecName[31];
  char acInfoText1[32];
  char acInfoText3[32];
  uint8_t aucReserved126[2];
  uint32_t auiNumbers[4]; /* numbers 3, 11, 5 and the first word of the 16-byte member */
  char acInfoText2[8];
  char acInfoText4[8];
  uint64_t ulNumbers67; /* numbers 6 and 7 */
  uint32_t uiNumber8;
  uint32_t auiWords34[2]; /* words 3 and 4 of the 16-byte member, one 64-bit value */
  uint32_t uiNumber13;
  /* 1: the channel record or its crypto settings asked for SRTP. The video call library
   * refuses SRTP (its refusal is logged at ERROR), so 1 does not mean the media is
   * encrypted. */
  uint32_t m_bSrtp;
  uint8_t aucReserved188[20];
} MEDIA_VIDEO_STAT_PART;

/* Record of MEDIA_GetSessVideoStatistic (6112 bytes); bytes not named are not written. */
typedef struct MEDIA_VIDEO_STATISTIC {
  MEDIA_VIDEO_STAT_PART stMain;
  uint64_t ulMainClosing;         /* the main video's closing 64-bit run-time value */
  uint8_t aucMainClosing[16];     /* and its closing 16 bytes */
  MEDIA_VIDEO_STAT_PART stSecond; /* no closing values */
  uint8_t aucReserved440[5592];
  char acMainRemoteAddr[40];
  char acSecondRemoteAddr[40];
} MEDIA_VIDEO_STATISTIC;

/* Entries of the application's video detail record, as MEDIA_GetVideoDetail finds them. */
typedef struct MEDIA_VIDEO_CODEC_DETAIL {
  uint8_t ucFlags; /* bit 0: the entry is present */
  uint8_t aucData[71];
} MEDIA_VIDEO_CODEC_DETAIL;
typedef struct MEDIA_H264_DETAIL {
  uint8_t bPresent;
  uint8_t ucProfile; /* 'B', 'M', 'd' or 'P' */
  uint8_t aucData[106];
} MEDIA_H264_DETAIL;
/* The record goes on after the further entry's first byte; only that byte is read there. */
typedef struct MEDIA_VIDEO_DETAIL {
  uint8_t aucReserved0[124];
  MEDIA_VIDEO_CODEC_DETAIL astCodecs[5]; /* kinds 18, 16, 13, 11 and 10 in this order */
  MEDIA_H264_DETAIL astH264[4];          /* tried in order for kinds 1 to 4 */
  uint8_t aucReserved916[5892];
  uint8_t ucFurther; /* kind 21: present when non-zero */
} MEDIA_VIDEO_DETAIL;

/* Configuration and the second video. */
MEDIA_API uint32_t MEDIA_Config(MEDIA_CONFIG_PARAMS *pstMediaConfig);
MEDIA_API uint32_t MEDIA_UpdateChannel(uint32_t uiSessionId, MEDIA_CHANNEL_PARAMS *pstChannel);
MEDIA_API uint32_t MEDIA_SecondVideoControl(MEDIA_SECOND_VIDEO_CONTROL *pstSecondVideoControl);
MEDIA_API uint32_t MEDIA_SecondVideoOperate(MEDIA_SECOND_VIDEO_OPERATE *pstSecondVideoOperate);
/* Hands a raw second-video event (type 102) back for translation: the handle, event and
 * parameter block of its MEDIA_RAW_NOTIFY. The translated record reaches the notification
 * function on this thread, under the service's recursive mutex. A code 112 record carries
 * at byte 16 the address of a 440-byte copy of the statistics that the service never
 * frees: the receiver releases it with XPAL_MemTypeFreeD(pCopy, 0, line, file). */
MEDIA_API uint32_t MEDIA_DoSecondVideoCallBack(uint64_t ulHandle, uint32_t uiEventId, void *pParam);
MEDIA_API uint32_t MEDIA_SetAirAuxMTU(uint32_t uiSessionId, uint32_t uiMtu);
MEDIA_API uint32_t MEDIA_SetAirConfState(uint32_t uiState);
MEDIA_API uint32_t MEDIA_SendIdr(uint32_t uiSessionId, uint32_t uiStreamType);
MEDIA_API uint32_t MEDIA_SendMouseHiddenState(uint32_t uiSessionId, uint32_t uiState);

/* Run-time settings of the main video, posted to the library: 0 once posted; 1 without
 * the main video or when the post is refused. */
MEDIA_API uint32_t MEDIA_SetSporadicAntiPkt(uint32_t bSporadicAntiPkt);
MEDIA_API uint32_t MEDIA_SetH264CifEncFmt(uint32_t bH264CifEnc);
MEDIA_API uint32_t MEDIA_SetRtpBandWidthLimitMode(uint32_t uiMode);
MEDIA_API uint32_t MEDIA_SetDecArtifactFreezeCtrlMode(uint32_t uiMode);
MEDIA_API uint32_t MEDIA_SetSecCloseTime(uint32_t uiCloseTime);
MEDIA_API uint32_t MEDIA_SetAuxDelayPktMode(uint32_t bAuxDelayPktMode);

/* Other settings and queries; several pass the service's 0xFFFFFFFF through. */
MEDIA_API uint32_t MEDIA_GetSessVideoStatistic(uint32_t uiSessionId,
                                               MEDIA_VIDEO_STATISTIC *pstStatistic);
MEDIA_API uint32_t MEDIA_SetNeedRemainFrame(uint32_t uiSessionId, uint32_t uiValue1,
                                            uint32_t uiValue2);
MEDIA_API void MEDIA_EnableVideoNetAte(uint32_t uiValue);
/* pstLinkInfo: an MMV_LINK_INFO of the video call library (mmv_api.h). */
MEDIA_API uint32_t MEDIA_SetVideoLinkedInfo(uint32_t uiSessionId, void *pstLinkInfo,
                                            uint32_t uiValue);
MEDIA_API uint32_t MEDIA_ResetOutputDevice(void);
MEDIA_API uint32_t MEDIA_GetVideoIndex(uint32_t uiSessionId, uint32_t *puiIndex);
MEDIA_API uint32_t MEDIA_SetEncoderMaxCap(uint32_t uiSessionId, uint32_t uiValue1,
                                          uint32_t uiValue2, uint32_t uiValue3, uint32_t uiValue4);
MEDIA_API uint32_t MEDIA_GetIsSupportH264HW(uint32_t *puiResult);
MEDIA_API uint32_t MEDIA_GetLvxvPolicy(void);
MEDIA_API uint32_t MEDIA_SetWindowsDesktopCapturePort(uint32_t uiPort);
/* A null pointer gives 3. */
MEDIA_API uint32_t MEDIA_GetEncoderCap(uint32_t *puiEncoderCap);
MEDIA_API uint32_t MEDIA_SetDesktopCaptureMouseShape(uint32_t uiShape);
/* Checks the pointer and writes nothing. */
MEDIA_API uint32_t MEDIA_GetMicInputLevel(void *pstLevel);
MEDIA_API uint32_t MEDIA_DoAudioCallBack(void);
/* Does nothing: the Java objects reach the video call library through its own entry. */
MEDIA_API uint32_t MEDIA_SetAndroidObjects(void *pJavaVm, void *pContext, void *pCodecCallback);

/* H.264 levels (level codes: ten times the level, and 211, 212, 301 of the system's own). */
MEDIA_API void MEDIA_GetH264ParamByLevel(uint16_t usLevel, uint32_t *pnCustomMaxMBPS,
                                         uint32_t *pnCustomMaxFS);
MEDIA_API uint32_t MEDIA_GetH264PixByLevel(uint16_t usLevel, uint32_t *puiWidth,
                                           uint32_t *puiHeight);
/* The entry of the kind (1-4 H.264 profiles, 10, 11, 13, 16, 18, 21), or null. */
MEDIA_API void *MEDIA_GetVideoDetail(MEDIA_VIDEO_DETAIL *pstDetail, uint32_t uiKind);
MEDIA_API uint16_t MEDIA_GetH264LevelByParam(uint16_t usLevel, uint32_t uiSwitch, uint32_t uiMaxFs);
MEDIA_API void MEDIA_GetH264ParamByFrameRate(uint8_t ucH264FrameRate, uint16_t usH264CustomMaxFS,
                                             uint32_t *pnCustomMaxMBPS);
/* a / b rounded half up; 0 when b is 0. */
MEDIA_API uint32_t MEDIA_CalcH264FrameRate(uint32_t uiA, uint32_t uiB);
MEDIA_API uint32_t MEDIA_Divider(uint32_t uiA, uint32_t uiB);

/* These records have the same bytes on every target. */
#ifdef __cplusplus
#define MEDIA_EXPORTS_ASSERT static_assert
#else
#define MEDIA_EXPORTS_ASSERT _Static_assert
#endif
MEDIA_EXPORTS_ASSERT(sizeof(MEDIA_SECOND_VIDEO_CONTROL) == 12, "control record is 12 bytes");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CONTROL, ucModule) == 5, "module at 5");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_SECOND_VIDEO_CONTROL, bSync) == 8, "sync flag at 8");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_SECOND_VIDEO_OPERATE, ucSwitch) == 5, "switch at 5");
MEDIA_EXPORTS_ASSERT(sizeof(MEDIA_VIDEO_STAT_PART) == 208, "statistics part is 208 bytes");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.acDecName) == 31, "at 31");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.acInfoText1) == 62, "at 62");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.acInfoText3) == 94, "at 94");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.auiNumbers) == 128, "at 128");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.acInfoText2) == 144, "at 144");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.acInfoText4) == 152, "at 152");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.ulNumbers67) == 160, "at 160");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.uiNumber8) == 168, "at 168");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.auiWords34) == 172, "at 172");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.uiNumber13) == 180, "at 180");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stMain.m_bSrtp) == 184, "at 184");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, ulMainClosing) == 208, "at 208");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, aucMainClosing) == 216, "at 216");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stSecond) == 232, "second part at 232");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stSecond.acInfoText1) == 294, "at 294");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stSecond.auiNumbers) == 360, "at 360");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stSecond.ulNumbers67) == 392, "at 392");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stSecond.auiWords34) == 404, "at 404");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, stSecond.m_bSrtp) == 416, "at 416");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, acMainRemoteAddr) == 6032, "at 6032");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_STATISTIC, acSecondRemoteAddr) == 6072, "at 6072");
MEDIA_EXPORTS_ASSERT(sizeof(MEDIA_VIDEO_STATISTIC) == 6112, "statistics are 6112 bytes");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_DETAIL, astCodecs[4]) == 412, "codec entry at 412");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_DETAIL, astH264[3]) == 808, "H.264 entry at 808");
MEDIA_EXPORTS_ASSERT(offsetof(MEDIA_VIDEO_DETAIL, ucFurther) == 6808, "further entry at 6808");
#undef MEDIA_EXPORTS_ASSERT

/* H.264 levels: MEDIA_GetH264LevelByParam takes level codes in level order
 * (21 < 211 < 212 < 22 < 30 < 301 < 31 < 32 < 40), so with its switch on the result is never
 * below the given level nor below the level the frame size needs. Level codes 43 and above
 * other than 211, 212 and 301 have no picture size of their own: MEDIA_GetH264PixByLevel
 * gives 352 x 288 for them. */

/* wt-msnotify: a second-video event handed back for translation.
 *
 * MEDIA_DoSecondVideoCallBack takes a raw record of type 102 back: its handle
 * (u.stRaw.ulHandle), event (u.stRaw.uiEventId) and parameter pointer (u.stRaw.ulParam). The
 * parameter block belongs to the video call library and is valid only while the raw
 * notification runs: call MEDIA_DoSecondVideoCallBack from inside the notification
 * function, never later and never from another thread with a saved pointer. No length
 * travels with it; the service reads only the words the event carries.
 *
 * The translated record goes to the same notification function, on the caller's thread,
 * with the service's recursive mutex held: the function may call MEDIA_ exports again.
 * uiNotifyType holds the MEDIA event code, u.stEvent.uiSessionId the session (for code
 * 46 the record's own word), u.stEvent.aucData the event data from byte 12. A record is
 * valid only during the call.
 *
 * Code 112 (CHR statistics) carries at byte 16 the address of a 440-byte copy of the
 * statistics (a pointer of this process widened to 64 bits: read it through uintptr_t)
 * and at byte 24 its length. The copy belongs to the application, which
 * must release it once, on any thread, with the OS adapter's typed free of
 * libcorvane_os_adapter (xpal_mem.h), which the service itself links:
 *   XPAL_MemTypeFreeD(pCopy, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
 * free() is not a match for it. The service keeps no reference to the copy. */
#ifdef __cplusplus
}
#endif

#endif
