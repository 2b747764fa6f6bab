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
  } unAddrIP; /* NUL-terminated text */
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

#ifdef __cplusplus
}
#endif

#endif
