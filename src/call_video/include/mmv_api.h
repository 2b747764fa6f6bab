/* The video call interface: the MMV exports of libcorvane_call_video and every record
 * that crosses between this library and the media control service. One layout serves
 * both libraries; on 64-bit targets the byte offsets the service writes are asserted
 * below, on 32-bit targets the records keep their native layout. Reserved members hold
 * the places the service writes and this library does not read; they are named after
 * their byte offset (in their block, in the codec and transport blocks). */
#ifndef MMV_API_H
#define MMV_API_H

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define MMV_API __attribute__((visibility("default")))
#else
#define MMV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An instance of the video call interface, opaque to the caller. */
typedef void *MMV_HANDLE;

/* Return codes of every MMV export. */
#define MMV_OK 0u
#define MMV_ERR_FAILED 1u      /* failure, or a handle not in the instance list */
#define MMV_ERR_UNINIT 2u      /* library not initialised */
#define MMV_ERR_NULL_HANDLE 3u /* null instance handle */
#define MMV_ERR_NULL_PARAM 4u  /* null record or handle pointer */
#define MMV_ERR_NO_MEMORY 5u   /* the new instance could not be allocated */

/* Switch bits of the open, start, stop and close calls. */
#define MMV_SWITCH_CAPTURE 0x01u
#define MMV_SWITCH_ENCODER 0x04u /* send side: local video */
#define MMV_SWITCH_DECODER 0x08u /* receive side: remote video */

/* Switch word of MMVVideoControl. */
#define MMV_CTRL_CAPTURE 0x001u
#define MMV_CTRL_SECOND_PART 0x002u
#define MMV_CTRL_ENCODER 0x004u
#define MMV_CTRL_FOURTH_PART 0x010u
#define MMV_CTRL_OPEN 0x100u
#define MMV_CTRL_CLOSE 0x200u
#define MMV_CTRL_START 0x400u
#define MMV_CTRL_STOP 0x800u

typedef enum MMV_CAPTURE_TYPE {
  MMV_CAPTURE_TYPE_NONE = 0, /* the instance was never opened */
  MMV_CAPTURE_TYPE_DEFAULT = 1,
  MMV_CAPTURE_TYPE_EMPTY = 2,
  MMV_CAPTURE_TYPE_CAMERA = 3,
  MMV_CAPTURE_TYPE_PICTURE = 4,
  MMV_CAPTURE_TYPE_DATA = 5,
  MMV_CAPTURE_TYPE_AIRAUX = 6
} MMV_CAPTURE_TYPE;

/* Values of enMediaType. */
#define MMV_MEDIA_TYPE_VIDEO 1u
#define MMV_MEDIA_TYPE_AUX 2u
#define MMV_MEDIA_TYPE_AIRAUX 4u

/* Device kinds of uiFlag. */
#define MMV_DEVICE_CAMERA 1u
#define MMV_DEVICE_PICTURE 4u
#define MMV_DEVICE_DATA 16u

typedef enum MMV_EVENT {
  MMV_LOCAL_VIDEO_OPENED = 0,
  MMV_LOCAL_VIDEO_CLOSED = 1,
  MMV_SEND_STARTED = 2,
  MMV_SEND_STOPPED = 3,
  MMV_REMOTE_VIDEO_OPENED = 4,
  MMV_REMOTE_VIDEO_CLOSED = 5,
  MMV_RECV_STARTED = 6,
  MMV_RECV_STOPPED = 7,
  MMV_EVENT_8 = 8,
  MMV_EVENT_9 = 9,
  MMV_NEED_I_FRAME = 10,
  MMV_ERROR_START_SEND_ERROR = 11,
  MMV_ERROR_START_RECV_ERROR = 12,
  MMV_NET_QUALITY = 13,
  MMV_NET_INFO = 14,
  MMV_CODEC_INFO = 15,
  MMV_IDR_REQUEST_RECEIVED = 16,
  MMV_IDR_REQUEST_RESET = 17,
  MMV_NEED_REFRESH_CAMERA_VIEW = 18,
  MMV_EVENT_19 = 19,
  MMV_EVENT_20 = 20,
  MMV_NEED_REFRESH_CAMERA_VIEW_PREVIEW = 21,
  MMV_RUNTIME_PARAMS = 22,
  MMV_RECV_FLOWCTRL_REQ = 23,
  MMV_RECV_FLOWCTRL_IND = 24,
  MMV_RECV_REINVITE_REQ = 25,
  MMV_SEND_FLOWCTRL_REQ = 26,
  MMV_IDR_NORES_COUNT = 27,
  MMV_SENDER_TMMBR = 28,
  MMV_CHR_REPORT = 30,
  MMV_RECV_SVC_TMMBR = 31,
  MMV_LOCAL_TMMBR = 32,
  MMV_EVENT_35 = 35,
  MMV_EVENT_36 = 36,
  MMV_EVENT_37 = 37,
  MMV_EVENT_38 = 38,
  MMV_EVENT_39 = 39
} MMV_EVENT;

/* The event callback of an instance: (instance, event id, the instance's user data,
 * the event's record or null, its length). The record is the raiser's and is valid
 * only during the call; the result is not used. */
typedef int (*MMV_EVENT_CALLBACK)(MMV_HANDLE hMmv, uint32_t uiEventId, uint64_t ulUserData,
                                  void *pParam, uint32_t uiParamLen);

/* 20 bytes handed with every air-aux frame. */
typedef struct MMV_AIR_AUX_FRAME_INFO {
  uint32_t uiReserved1; /* 0 */
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiReserved2; /* 0 */
  uint32_t uiTimeStamp; /* 0 for the first frame, then 9000 more for each */
} MMV_AIR_AUX_FRAME_INFO;

/* The application's air-aux send function: (frame, length, frame record, always null);
 * 0 for success. The frame is lent for the call only. */
typedef int (*MMV_AIR_AUX_SEND_FUNC)(const uint8_t *pucData, uint32_t uiDataLen,
                                     MMV_AIR_AUX_FRAME_INFO *pstInfo, void *pReserved);

/* Size query of a data source: writes the picture's width and height. */
typedef void (*MMV_RESOLUTION_FUNC)(int64_t *plWidth, int64_t *plHeight);

/* Output function of a log channel in callback mode. */
typedef void (*MMV_LOG_FUNC)(unsigned uiLevel, const char *pcModule, const char *pcFormat, ...);

typedef struct MMV_INIT_PARAMS {
  char *pcLogPath; /* NUL-terminated video log directory */
} MMV_INIT_PARAMS;

/* One rung of the resolution ladder. */
typedef struct MMV_RESOLUTION {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiMaxFrameRate;
  uint32_t uiMinFrameRate;
  uint32_t uiMaxBitRate;
  uint32_t uiMinBitRate;
} MMV_RESOLUTION;

#define MMV_MAX_RESOLUTION_NUM 4
#define MMV_MAX_DEC_PAYLOAD_TYPES 18

/* Render geometry: x, y, width, height. */
typedef struct MMV_RECT {
  int64_t lX;
  int64_t lY;
  int64_t lWidth;
  int64_t lHeight;
} MMV_RECT;

/* Media sockets of an instance or of a pre-opened port pair (72 bytes). */
typedef struct MMV_MEDIA_SOCKET {
  int32_t iRtpSocket;  /* -1 when none */
  int32_t iRtcpSocket; /* -1 when none */
  struct sockaddr_in stLocalRtpAddr;
  struct sockaddr_in stLocalRtcpAddr; /* local port + 1 */
  struct sockaddr_in stRemoteRtpAddr;
  struct sockaddr_in stRemoteRtcpAddr; /* remote port + 1 */
} MMV_MEDIA_SOCKET;

/* A codec block: the record of MMVModifyCodec and the encoder part of the open record
 * (776 bytes). */
/* The members of a codec block, shared by MMV_CODEC and the two blocks of the open
 * record; reserved members are named by their byte in the block. */
#define MMV_CODEC_MEMBERS                                                                         \
  uint64_t ulModifyMask; /* 2 uiMinFrameRate, 0x10 acEncName and uiPayloadType, 0x20 usHdCodec */ \
  char acEncName[32];                                                                             \
  uint32_t uiPayloadType;                                                                         \
  uint32_t uiCodecType;                                                                           \
  uint8_t aucRsv48[332]; /* resolution arrays and the frame size code */                          \
  uint32_t uiWidth;                                                                               \
  uint32_t uiHeight;                                                                              \
  uint32_t uiCamWidth;                                                                            \
  uint32_t uiCamHeight;                                                                           \
  uint32_t uiCamFrameRate;                                                                        \
  uint32_t uiBitRate;                                                                             \
  uint32_t uiMinBitRate;                                                                          \
  uint32_t uiMaxBitRate;                                                                          \
  uint32_t auiRsv412[3];                                                                          \
  uint16_t usFrameRate;                                                                           \
  uint16_t usRsv426;                                                                              \
  uint32_t uiMinFrameRate;                                                                        \
  uint16_t usKeyInterval;                                                                         \
  uint16_t usProfile;                                                                             \
  uint32_t bClarity;                                                                              \
  uint16_t usHdCodec;                                                                             \
  uint16_t usRsv442;                                                                              \
  uint32_t uiArq;                                                                                 \
  uint32_t uiFecPayloadType1;                                                                     \
  uint32_t uiFecPayloadType2;                                                                     \
  uint32_t uiFecType;                                                                             \
  uint8_t ucFecIRedRate;                                                                          \
  uint8_t ucFecXRedRate;                                                                          \
  uint16_t usRsv462;                                                                              \
  float fFecLossRate;                                                                             \
  uint32_t uiRsv468;                                                                              \
  uint32_t uiMinWidth;                                                                            \
  uint32_t uiMinHeight;                                                                           \
  uint32_t uiProfileLevel;                                                                        \
  uint8_t ucPacketMode;                                                                           \
  uint8_t aucRsv485[3];                                                                           \
  uint64_t ulAuxFormatCap;                                                                        \
  uint32_t uiRsv496;                                                                              \
  uint32_t bEncNoPreview;                                                                         \
  uint32_t bIsVirtual;                                                                            \
  uint32_t uiLineBandwidth;                                                                       \
  uint32_t bSvc;                                                                                  \
  uint32_t auiRsv516[3]; /* SVC layer count, SVC setting, first peer word */                      \
  uint32_t bPeerIsMCU;                                                                            \
  uint32_t bPeerIsVqX0;                                                                           \
  uint32_t uiComplexityCtrl;                                                                      \
  uint32_t uiFirResponeInterval;                                                                  \
  uint8_t aucRsv544[120]; /* peer value and seven SVC layers */                                   \
  uint32_t uiResolutionAdjNum;                                                                    \
  MMV_RESOLUTION astResolution[MMV_MAX_RESOLUTION_NUM];                                           \
  uint32_t uiAirAuxEncQuality;                                                                    \
  uint32_t bEnableCrop;                                                                           \
  uint32_t uiRsv772;

typedef struct MMV_CODEC {
  MMV_CODEC_MEMBERS
} MMV_CODEC;

/* The transport block (176 bytes): the record of MMVSetRemoteAddr and MMVModifyTrans and
 * the transport part of the open record. */
/* The members of the transport block, shared by MMV_TRANS_PARAMS and the open record. */
#define MMV_TRANS_MEMBERS                       \
  uint64_t ulRsv0;                              \
  uint32_t uiIpType; /* 2 IPv4, 23 IPv6 */      \
  char acLocalIp[40];                           \
  char acRemoteIp[40];                          \
  uint16_t usLocalPort;                         \
  uint16_t usRemotePort;                        \
  uint16_t usRsv96; /* remote RTCP port */      \
  uint16_t usRsv98;                             \
  uint32_t uiQos;                               \
  uint64_t ulRsv104; /* local address value */  \
  uint64_t ulRsv112; /* remote address value */ \
  uint64_t ulOption;                            \
  uint32_t uiKeyFrameType;                      \
  uint32_t uiRsv132;                            \
  uint32_t uiForceIdrInfo;                      \
  uint32_t uiRsv140;                            \
  uint32_t uiMtu;                               \
  uint32_t bEnableRtcpIFrame;                   \
  uint32_t bPliIdr;                             \
  uint32_t bSupportNack;                        \
  uint32_t bRmtLyncGate;                        \
  uint32_t bInsertSkipFrame;                    \
  uint32_t bEnableEmptyFrame;                   \
  uint32_t uiRsv172;

typedef struct MMV_TRANS_PARAMS {
  MMV_TRANS_MEMBERS
} MMV_TRANS_PARAMS;

/* The channel-open record of MMVOpenWithSwitch (2952 bytes on 64-bit targets). */
typedef struct MMV_OPEN_PARAMS {
  /* Device part, bytes 0-319. */
  uint64_t uiFlag;     /* 1 camera, 4 picture file, 16 data source, else default capture */
  uint64_t uiDeviceId; /* camera index */
  uint32_t uiVideoOrient;
  uint32_t uiRsv20;
  MMV_AIR_AUX_SEND_FUNC fnAirAuxSendFunc;
  MMV_RESOLUTION_FUNC pResolutionFunc;
  char acFileInName[256]; /* "" default capture, "empty" empty capture */
  uint32_t uniDeviceId;
  uint32_t uiNoCap;
  void *pRsv304; /* air-mouse send function of the service */
  void *pRsv312; /* air frame-move state function of the service */

  /* Encoder codec block, bytes 320-1095 (the members of MMV_CODEC). */
  MMV_CODEC_MEMBERS

  /* Decoder codec block, bytes 1096-1871 (laid out as MMV_CODEC). */
  uint64_t ulRsv1096;
  char acDecName[32];
  uint32_t uiDecPayloadType;
  uint32_t uiRsv1140;
  uint16_t ausDecPayloadTypes[MMV_MAX_DEC_PAYLOAD_TYPES];
  uint16_t usDecPayloadTypeNum;
  uint8_t aucRsv1182[414];
  uint32_t bDecNoPreview; /* the codec block's no-preview word */
  uint32_t bNoDecoder;    /* the codec block's virtual-source word */
  uint8_t aucRsv1604[268];

  /* Transport part, bytes 1872-2047 (the members of MMV_TRANS_PARAMS). */
  MMV_TRANS_MEMBERS

  /* Local render part, bytes 2048-2399. */
  uint64_t ulRsv2048;
  void *pLclWindow;
  MMV_RECT stLclRenderRect;
  MMV_RECT stRsv2096;
  char acLclRenderName[256];
  uint32_t uiLclDisplayType;
  uint32_t uiLclMirror;
  uint32_t uiLclRotate;
  uint32_t uiRsv2396;

  /* Remote render part, bytes 2400-2751. */
  uint64_t ulRsv2400;
  void *pRmtWindow;
  MMV_RECT stRmtRenderRect;
  MMV_RECT stRsv2448;
  char acRmtRenderName[256];
  uint32_t uiRmtDisplayType;
  uint32_t uiRmtMirror;
  uint32_t uiRmtRotate;
  uint32_t uiRsv2748;

  /* Channel part, bytes 2752-2951. */
  MMV_MEDIA_SOCKET *pstMediaSocket;
  MMV_EVENT_CALLBACK fnEventCallback;
  uint64_t ulUserData;
  uint32_t uiCallId;
  uint32_t enMediaType; /* 1 video, 2 aux, 4 air-aux */
  uint32_t uiLocalStgMode;
  uint32_t uiRemoteStgMode;
  uint32_t bEnableTmmbr;
  uint32_t uiRsv2796;
  uint32_t uiRtpHdrExtId;
  uint8_t aucRsv2804[116]; /* SSRC and render pairs, OSD area */
  uint32_t uiKeepAliveTimer;
  uint32_t uiRsv2924;
  uint32_t uiRsv2928;
  uint32_t auiRsv2932[4];
  uint32_t bUseRTP;
} MMV_OPEN_PARAMS;

/* The record of MMVUpdateChanParams (240 bytes). */
typedef struct MMV_CHAN_PARAMS {
  char acCodecName[32];
  uint32_t uiPayloadType;
  uint32_t uiEncWidth;
  uint32_t uiEncHeight;
  uint16_t usFrameRate;
  uint16_t usRsv46;
  uint32_t uiBitRate;
  uint32_t uiMinBitRate;
  uint32_t uiMaxBitRate;
  uint32_t uiMinFrameRate;
  uint32_t uiRsv64;
  uint16_t usProfileLevel;
  uint16_t usRsv70;
  uint64_t ulAuxFormatCap;
  uint8_t aucRsv80[40];
  uint32_t bVideoRateSubAux;
  uint32_t bEnableTmmbr;
  uint32_t uiLineBandwidth;
  uint32_t uiResolutionAdjNum;
  MMV_RESOLUTION astResolution[MMV_MAX_RESOLUTION_NUM];
  uint32_t uiMode; /* 3 or 5 */
  uint32_t uiRsv236;
} MMV_CHAN_PARAMS;

/* The record of MMVSetFecSend and MMVSetFecRecv (12 bytes). */
typedef struct MMV_FEC_PARAMS {
  uint32_t uiFecPayloadType1; /* FEC packets */
  uint32_t uiFecPayloadType2; /* RED packets */
  uint32_t uiFecType;
} MMV_FEC_PARAMS;

/* The record of MMVEnableSrtpInfo (100 bytes). */
typedef struct MMV_SRTP_PARAMS {
  uint32_t uiSuite;
  uint8_t aucKey[64];
  uint32_t uiKeyLen; /* at most 32 */
  uint32_t auiRsv72[2];
  uint32_t bUpdate;
  uint8_t aucRsv84[16];
} MMV_SRTP_PARAMS;

/* The record of MMVEnableSecsInfo (156 bytes); only logged here. */
typedef struct MMV_SECS_PARAMS {
  uint8_t aucData[156];
} MMV_SECS_PARAMS;

/* The record of MMVPreOpen (88 bytes). */
typedef struct MMV_PREOPEN_PARAMS {
  char acLocalIp[40]; /* in stg mode overwritten with the bound address */
  uint16_t usPort;    /* in: first RTP port to try; out: the RTP port taken */
  uint16_t ausRsv42[3];
  uint64_t ulRsv48;   /* address value */
  uint64_t ulRsv56;   /* 127 */
  int32_t iPortRange; /* above 0; an odd value is lowered by one */
  uint32_t auiRsv68[3];
  uint32_t bMainVideo; /* 0 for the data video */
  uint32_t uiRsv84;
} MMV_PREOPEN_PARAMS;

/* Filled by MMVGetCaptureCaps (264 bytes). */
typedef struct MMV_DEVICE_CAPS {
  char acName[256];
  uint32_t uiDeviceId;
  uint32_t uiOrientation;
} MMV_DEVICE_CAPS;

/* Filled by MMVGetCodecCaps (24 bytes). */
typedef struct MMV_CODEC_CAPS {
  char acCodecName[16];
  uint32_t uiPayloadType;
  uint16_t usHardEncoder;
  uint16_t usHardDecoder;
} MMV_CODEC_CAPS;

/* Record of event 15 (36 bytes). */
typedef struct MMV_CODEC_INFO_PARAMS {
  uint32_t uiCodecType; /* 1 */
  char acCodecName[32]; /* "H264", "H264_HW" or "Unknown" */
} MMV_CODEC_INFO_PARAMS;

/* Record of event 22 (208 bytes). The decoder half is never filled here. */
typedef struct MMV_RUNTIME_INFO {
  char acResolution[32];
  char acProfile[4];
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;
  uint32_t uiSendBitRate; /* bit/s */
  uint32_t auiRsv52[4];
  uint32_t uiDecPayloadType;
  uint16_t usDecProfile;
  char acDecResolution[32];
  char acDecProfile[4];
  uint16_t usRsv110;
  uint32_t auiRsv112[3];
  uint8_t aucRsv124[16];
  uint32_t uiRsv140;
  uint32_t uiRsv144;
  uint16_t usDecProtocol;
  uint16_t usRsv150;
  uint32_t uiDecWidth;
  uint32_t uiDecHeight;
  uint32_t uiDecFrameRate;
  uint8_t aucRsv164[44];
} MMV_RUNTIME_INFO;

/* Record of event 30 (440 bytes). */
typedef struct MMV_CHR_INFO {
  uint32_t bMainVideo;
  uint32_t bSvc;
  uint32_t uiRsv8;
  uint16_t usCapWidth;
  uint16_t usCapHeight;
  uint8_t ucCapFrameRate;
  uint8_t ucRsv17;
  uint16_t usOutWidth;
  uint16_t usOutHeight;
  uint16_t usRsv22;
  uint32_t uiOutCapFrames;
  uint32_t uiCapOvertimeCnt;
  uint16_t usImageWidth;
  uint16_t usImageHeight;
  uint16_t usActualImageWidth;
  uint16_t usActualImageHeight;
  uint8_t ucActualImageFrameRate;
  uint8_t ucRsv41;
  uint16_t usEncMaxBitRateSet;
  uint16_t usEncMinBitRateSet;
  uint16_t usEncCurrentBitRateSet;
  uint16_t usMeanEncodeDelay;
  uint16_t usRsv50;
  uint32_t uiEncOverTimeCnt;
  uint32_t uiEncDelayOverTimeCnt;
  uint16_t usMeanChannelEncodeDelay;
  uint16_t usRsv62;
  uint64_t ulEncBytesOut;
  uint32_t uiSendFirRequestCount;
  uint32_t uiSndFirFrameCount;
  uint32_t uiEncFrameCounts;
  uint32_t uiSendFrameCounts;
  uint8_t aucRsv88[72];
  uint8_t aucPeriodRate[2];
  uint8_t aucRsv162[6];
  uint8_t ucRmtDisplayType;
  uint8_t ucRsv169;
  uint16_t usRmtRotate;
  uint8_t ucRmtMirrorBit1; /* uiRmtMirror AND 2 */
  uint8_t ucRmtMirrorBit0; /* uiRmtMirror AND 1 */
  uint8_t aucRsv174[2];
  uint64_t ulBufferData;
  uint64_t ulBytesSent;
  uint64_t ulPacketsSent;
  uint16_t usEstimateBitrate;
  uint8_t aucRsv202[6];
  uint64_t ulRedBytesOut;
  uint64_t ulNackBytesOut;
  uint16_t usMaxPacketRate;
  uint16_t usMaxSendRate;
  uint16_t usMinPacketRate;
  uint16_t usMinSendRate;
  uint8_t aucRsv232[72];
  uint8_t ucNackRatio;
  uint8_t ucPayloadRatio;
  uint16_t usChannelEncodeOverTimeCnt;
  uint8_t aucRsv308[20];
  uint32_t uiBeforePreProcessFrmCnt;
  uint32_t uiAfterPreProcessFrmCnt;
  uint32_t uiCurrentChannelEncodeDelay;
  uint8_t aucRsv340[20];
  uint16_t usRsv360; /* 0xFFFF */
  uint8_t aucRsv362[10];
  uint16_t usKeyRedundanceRate;
  uint16_t usRefRedundanceRate;
  uint16_t usNoRefRedundanceRate;
  uint8_t aucRsv378[38];
  uint64_t aulPeriodRate[2];
  uint8_t ucRsv432; /* 0xFF when bSvc is 0 */
  uint8_t ucRsv433;
  uint16_t usRsv434; /* 0xFFFF when bSvc is 0 */
  uint8_t ucRsv436;  /* 0xFF */
  uint8_t aucRsv437[3];
} MMV_CHR_INFO;

/* The device part of the open record: the record of MMVModifyDevice. */
typedef struct MMV_DEVICE {
  uint64_t uiFlag;     /* value 1 set camera, exactly 16 data source, 4 picture file */
  uint64_t uiDeviceId; /* camera index (low 32 bits used) */
  uint32_t uiVideoOrient;
  uint32_t uiRsv20;
  MMV_AIR_AUX_SEND_FUNC fnAirAuxSendFunc; /* not read by a device change */
  MMV_RESOLUTION_FUNC pResolutionFunc;    /* may be null */
  char acFileInName[256];                 /* picture file; "empty" the empty picture */
  uint32_t uniDeviceId;
} MMV_DEVICE;

/* The radio link of MMVSetLinkedInfo. */
#define MMV_LINK_BSSID_LEN 64
typedef struct MMV_LINK_INFO {
  int32_t iRssi;
  int32_t iLinkSpeed;
  int32_t iFrequency;
  char acWifiBssid[MMV_LINK_BSSID_LEN]; /* zero-terminated */
} MMV_LINK_INFO;

/* Read and filled by MMVGetCaptureCapsCount (1288 bytes). */
typedef struct MMV_CAPTURE_INFO {
  uint32_t uiIndex;       /* in: the camera asked about */
  char acName[256];       /* out: the engine's camera name */
  char acCaptureId[1024]; /* out: the engine's unique capture ID */
  uint32_t uiCapsCount;   /* out: at most MMV_MAX_CAPTURE_CAPS */
} MMV_CAPTURE_INFO;

#define MMV_MAX_CAPTURE_CAPS 60

/* One capability of a camera, filled by MMVEnumCaptureCaps. */
typedef struct MMV_CAPTURE_CAPS {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiFrameRate;
} MMV_CAPTURE_CAPS;

/* A callback the library is handed at registration and only stores or drops. */
typedef void (*MMV_CALLBACK_FUNC)(void);

/* Library state, initialisation and logs. */
MMV_API uint32_t MMVSetLog(uint32_t uiLevel, uint32_t uiSizeMB);
MMV_API uint32_t MMVInit(MMV_INIT_PARAMS *pstInitParams);
MMV_API uint32_t MMVExit(void);
MMV_API void MMVUpdateLogParams(uint32_t uiLevel, uint32_t uiSizeKB);
MMV_API void MMVUpdateLvxLogParams(int32_t iLevel, uint32_t uiSizeMB);
MMV_API uint32_t MMVFlushLog(void);
MMV_API void MMVEnableNetAte(uint32_t uiMode);
MMV_API uint32_t MMVTraceSample(void);
/* Switches the video and video-trace log channels; level and pause -1 leave them. */
MMV_API uint32_t MMVLogSwitch(uint32_t uiOn, const char *pcLogPath, uint32_t uiSizeKB,
                              uint32_t uiFileCount, int32_t iLevel, int32_t iPause,
                              MMV_LOG_FUNC pfnLog, uint32_t uiMode);

/* Instances, channel open, start and stop. */
MMV_API uint32_t MMVOpenChannel(MMV_HANDLE *phMmv);
MMV_API uint32_t MMVOpenWithSwitch(MMV_HANDLE hMmv, MMV_OPEN_PARAMS *pstParams, uint32_t uiSwitch);
MMV_API uint32_t MMVStartWithSwitch(MMV_HANDLE hMmv, uint64_t ulSwitch);
MMV_API uint32_t MMVStopWithSwitch(MMV_HANDLE hMmv, uint64_t ulSwitch);
MMV_API uint32_t MMVVideoControl(MMV_HANDLE hMmv, uint32_t uiChannelSwitch);

/* The picture of the picture and data captures (RGB24, rows without padding). */
MMV_API uint32_t MMVSetBitmap(const uint8_t *pucBitmap, uint64_t ulLength, uint32_t uiWidth,
                              uint32_t uiHeight);

/* Tunnels, pre-open, post-close. */
MMV_API uint32_t MMVInitTunnel(uint32_t uiType);
MMV_API uint32_t MMVPreOpen(MMV_MEDIA_SOCKET **ppstSocket, MMV_PREOPEN_PARAMS *pstParams);
MMV_API uint32_t MMVPostClose(MMV_MEDIA_SOCKET *pstSocket);
MMV_API void MMVSendEmptyPacket(MMV_MEDIA_SOCKET *pstSocket);
MMV_API uint32_t MMVStgInitSubTunnel(void);
MMV_API uint32_t MMVStgUninitSubTunnel(void);
MMV_API uint32_t MMVStgBindSubTunnel(uint32_t uiKind, uint32_t uiCount);

/* Encoder settings that run an encoder builder again. */
MMV_API uint32_t MMVEnableCabacEncode(MMV_HANDLE hMmv, uint32_t uiCabac);
/* 0 switches CABAC off for instances that did not choose (uiCabac 255). */
MMV_API uint32_t MMVSetCabacEnable(uint32_t uiEnable);
/* Mode 1 resizes with engine mode 4, 2 with 5, any other with 2. */
MMV_API uint32_t MMVSetEncoderResizeMode(MMV_HANDLE hMmv, uint32_t uiMode);
MMV_API uint32_t MMVSetClarityFluencyPolicy(uint32_t uiMediaType, uint32_t bClarity);
MMV_API uint32_t MMVSetAirAuxMTUValue(MMV_HANDLE hMmv, uint32_t uiMtu);

/* Channel close. */
MMV_API uint32_t MMVCloseWithSwitch(MMV_HANDLE hMmv, uint32_t uiSwitch);
MMV_API uint32_t MMVCloseChannel(MMV_HANDLE hMmv);

/* Conference and flow-control requests. */
MMV_API uint32_t MMVEncoderSendFlowCtrlInd(MMV_HANDLE hMmv, uint32_t uiValue);
MMV_API uint32_t MMVEncoderSendFlowCtrlReq(MMV_HANDLE hMmv, uint32_t uiValue);
MMV_API uint32_t MMVSetLocalLoopInConf(MMV_HANDLE hMmv, uint32_t uiValue);
MMV_API uint32_t MMVStartVQConf(void);
MMV_API uint32_t MMVEndVQConf(void);
MMV_API uint32_t MMVSetRemoteLoop(void);

/* Device, codec, channel-parameter and transport changes. */
MMV_API uint32_t MMVModifyDevice(MMV_HANDLE hMmv, MMV_DEVICE *pstDevice);
MMV_API uint32_t MMVModifyCodec(MMV_HANDLE hMmv, MMV_CODEC *pstCodec, uint64_t ulSwitch);
MMV_API uint32_t MMVUpdateChanParams(MMV_HANDLE hMmv, MMV_CHAN_PARAMS *pstChanParams,
                                     uint64_t ulSwitch);
MMV_API uint32_t MMVModifyTrans(MMV_HANDLE hMmv, MMV_TRANS_PARAMS *pstTrans);

/* Protection and rate settings. */
MMV_API int32_t MMVSetFecSend(MMV_HANDLE hMmv, MMV_FEC_PARAMS *pstFecParams);
MMV_API int32_t MMVSetFecRecv(MMV_HANDLE hMmv, MMV_FEC_PARAMS *pstFecParams);
MMV_API int32_t MMVSetARQCaps(MMV_HANDLE hMmv, uint32_t bIsEnableARQ);
MMV_API int32_t MMVSetHarqCap(MMV_HANDLE hMmv, uint32_t uiValue);
MMV_API int32_t MMVSetModifyARSMaxBR(MMV_HANDLE hMmv, uint32_t uiReduce);
MMV_API int32_t MMVSetTmmbrBandwidth(MMV_HANDLE hMmv, uint32_t uiTmmbrBandwidth);
MMV_API int32_t MMVSetLinkedInfo(MMV_HANDLE hMmv, uint32_t uiLinkType, MMV_LINK_INFO *pLinkInfo);
MMV_API int32_t MMVSetCHRCollectDuration(uint32_t uiDuration);
MMV_API int32_t MMVSetEnableECPkt(uint32_t bEnable);

/* Run-time settings and queries of the whole library. */
MMV_API uint32_t MMVSetBackgrounded(uint32_t bBackground);
MMV_API uint32_t MMVSetConfState(uint32_t uiConfState);
MMV_API uint32_t MMVGetIsSupportH264HW(uint32_t *puiIsSupport);
MMV_API uint32_t MMVVideoGetLvxvPolicy(void);
MMV_API int32_t MMVGetEncoderCap(uint32_t *puiEncoderCap);
/* (JNI environment, not read, Android context); 0xFFFFFFFF when the engine refuses. */
MMV_API uint32_t MMVSetAndroidObjects(void *pEnv, void *pRsv, void *pContext);
MMV_API int32_t MMVSetDesktopCaptureMouseShape(uint32_t uiMouseShape);
MMV_API int32_t MMVVideoSetWindowsDesktopCapturePort(void *hCapture, int32_t iX, int32_t iY,
                                                     uint32_t uiWidth, uint32_t uiHeight);
MMV_API uint32_t MMVGetHdEncoderMaxCount(uint32_t *puiCount);

/* Accepted for compatibility, without effect; each returns 0. */
MMV_API uint32_t MMVSetExtendRtpHeadId(void);
MMV_API uint32_t MMVSetBT2020(void);
MMV_API uint32_t MMVSetSporadicAntiPkt(uint32_t uiValue);
MMV_API uint32_t MMVSetH264CIFEncFmt(uint32_t uiValue);
MMV_API uint32_t MMVSetSecCloseTime(uint32_t uiTime);
MMV_API uint32_t MMVSetMultiSliceMode(void);
MMV_API uint32_t MMVSetRtpFlowCtrlMode(uint32_t uiMode);
MMV_API uint32_t MMVSetDelayedPktMode(void);
MMV_API uint32_t MMVSetReDecMode(void);
MMV_API uint32_t MMVSetSuperDecMode(void);
MMV_API uint32_t MMVSetDecArtifactFreezeCtrlMode(uint32_t uiMode);
MMV_API uint32_t MMVSetAuxDelayPktMode(uint32_t uiMode);
MMV_API uint32_t MMVSetAuxRemotePort(void);
MMV_API uint32_t MMVSetSendQos(void);
MMV_API uint32_t MMVSetReqIdrUpdateDataWin(uint32_t uiValue);
MMV_API uint32_t MMVSetAppState(uint32_t uiState);
MMV_API uint32_t MMVSetNeedRemainFrame(MMV_HANDLE hMmv, uint32_t uiValue1, uint32_t uiValue2);
MMV_API uint32_t MMVSetEncoderMaxCap(const char *pcText, uint32_t uiValue1, uint32_t uiValue2,
                                     uint32_t uiValue3, uint32_t uiValue4);
MMV_API uint32_t MMVSvcSetSsrcRange(void);
MMV_API uint32_t MMVSetLineBandWidth(uint32_t uiValue, uint32_t uiBandwidth);
MMV_API uint32_t MMVGetNoStream(uint32_t uiValue, void *pRsv);
MMV_API uint32_t MMVSetRmtAuxDetectAddr(void);
/* The touch-event words of the caller, whatever they are. */
MMV_API uint32_t MMVideoTouchEvent(int32_t iEvent, ...);

/* Capability queries. */
MMV_API uint32_t MMVGetCodecsCount(uint32_t *puiCodecsCount);
MMV_API uint32_t MMVGetCodecCaps(uint32_t uiCodecID, MMV_CODEC_CAPS *pstCodecCaps);
MMV_API uint32_t MMVGetCaptureCount(uint32_t *puiCaptureCount);
MMV_API uint32_t MMVGetCaptureCapsCount(MMV_CAPTURE_INFO *pstCaptureInfo);
MMV_API uint32_t MMVEnumCaptureCaps(uint32_t uiCameraIndex, uint32_t uiCapsIndex,
                                    MMV_CAPTURE_CAPS *pstCaps);
MMV_API uint32_t MMVGetCaptureCaps(uint32_t uiIndex, MMV_DEVICE_CAPS *pstDeviceCaps);

/* Callback registration. */
MMV_API uint32_t MMVSetCallback(MMV_EVENT_CALLBACK fnEventCallback, uint64_t ulUserData);
MMV_API uint32_t MMVSetCodecActionResCallback(MMV_CALLBACK_FUNC pfnCallback);
MMV_API uint32_t MMVSetDecDuccCallback(MMV_CALLBACK_FUNC pfnCallback);
MMV_API uint32_t MMVSetAirIFrameCallBack(MMV_CALLBACK_FUNC pfnCallback);
MMV_API uint32_t MMVSetDataAuxEncCodecCallBack(MMV_CALLBACK_FUNC pfnCallback);
MMV_API uint32_t MMVSetAirSecCapsCallBack(MMV_CALLBACK_FUNC pfnCallback);
MMV_API uint32_t MMVSetMTUCallBack(MMV_CALLBACK_FUNC pfnCallback);
MMV_API void MMVSetExRenderCallBack(MMV_CALLBACK_FUNC pfnRender1, MMV_CALLBACK_FUNC pfnRender2,
                                    MMV_CALLBACK_FUNC pfnRender3);
MMV_API void MMVSetTakePictureCallBack(MMV_CALLBACK_FUNC pfnCallback);

/* Key frames, TMMBR, SRTP and remote address. */
MMV_API uint32_t MMVSendKeyFrame(MMV_HANDLE hMmv);
MMV_API uint32_t MMVSetMouseHiddenState(MMV_HANDLE hMmv, uint32_t uiHidden);
MMV_API uint32_t MMVRecvTmmbr(MMV_HANDLE hMmv, uint32_t uiValue);
MMV_API uint32_t MMVEnableSecsInfo(MMV_HANDLE hMmv, uint8_t ucActualPT,
                                   MMV_SECS_PARAMS *pstSecsParams, uint32_t bIsSend);
MMV_API uint32_t MMVEnableSrtpInfo(MMV_HANDLE hMmv, MMV_SRTP_PARAMS *pstSrtpParams,
                                   uint32_t bIsSend);
MMV_API uint32_t MMVDisableSrtpSend(MMV_HANDLE hMmv);
MMV_API uint32_t MMVDisableSrtpRecv(MMV_HANDLE hMmv);
MMV_API uint32_t MMVSetRemoteAddr(MMV_HANDLE hMmv, MMV_TRANS_PARAMS *pstTrans);
MMV_API uint32_t MMVSetRecvMultiplexMode(void);
MMV_API uint32_t MMVSetClientKeepAlive(void);
MMV_API uint32_t MMVDoLvxNotify(void *pNotify);

#ifdef __cplusplus
}
#endif

/* The byte places the media service writes, on targets with 8-byte pointers. */
#if defined(__cplusplus)
#define MMV_LAYOUT_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define MMV_LAYOUT_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
MMV_LAYOUT_ASSERT(sizeof(MMV_OPEN_PARAMS) == 2952, "MMV_OPEN_PARAMS is 2952 bytes");
MMV_LAYOUT_ASSERT(offsetof(MMV_OPEN_PARAMS, acEncName) == 328, "encoder block at 320");
MMV_LAYOUT_ASSERT(offsetof(MMV_OPEN_PARAMS, acDecName) == 1104, "decoder block at 1096");
MMV_LAYOUT_ASSERT(offsetof(MMV_OPEN_PARAMS, uiIpType) == 1880, "transport part at 1872");
MMV_LAYOUT_ASSERT(offsetof(MMV_OPEN_PARAMS, pLclWindow) == 2056, "local render at 2048");
MMV_LAYOUT_ASSERT(offsetof(MMV_OPEN_PARAMS, pRmtWindow) == 2408, "remote render at 2400");
MMV_LAYOUT_ASSERT(offsetof(MMV_OPEN_PARAMS, enMediaType) == 2780, "enMediaType at 2780");
MMV_LAYOUT_ASSERT(offsetof(MMV_OPEN_PARAMS, bUseRTP) == 2948, "bUseRTP at 2948");
MMV_LAYOUT_ASSERT(sizeof(MMV_CODEC) == 776, "MMV_CODEC is 776 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_TRANS_PARAMS) == 176, "MMV_TRANS_PARAMS is 176 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_CHAN_PARAMS) == 240, "MMV_CHAN_PARAMS is 240 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_MEDIA_SOCKET) == 72, "MMV_MEDIA_SOCKET is 72 bytes");
MMV_LAYOUT_ASSERT(offsetof(MMV_DEVICE, uniDeviceId) == 296, "device part as in the open record");
MMV_LAYOUT_ASSERT(offsetof(MMV_OPEN_PARAMS, uniDeviceId) == 296, "unique device ID at 296");
#endif
MMV_LAYOUT_ASSERT(sizeof(MMV_FEC_PARAMS) == 12, "MMV_FEC_PARAMS is 12 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_SRTP_PARAMS) == 100, "MMV_SRTP_PARAMS is 100 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_SECS_PARAMS) == 156, "MMV_SECS_PARAMS is 156 bytes");
MMV_LAYOUT_ASSERT(offsetof(MMV_PREOPEN_PARAMS, bMainVideo) == 80, "main-video flag at 80");
MMV_LAYOUT_ASSERT(sizeof(MMV_DEVICE_CAPS) == 264, "MMV_DEVICE_CAPS is 264 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_CODEC_CAPS) == 24, "MMV_CODEC_CAPS is 24 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_CAPTURE_INFO) == 1288, "MMV_CAPTURE_INFO is 1288 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_CAPTURE_CAPS) == 12, "MMV_CAPTURE_CAPS is 12 bytes");
MMV_LAYOUT_ASSERT(offsetof(MMV_LINK_INFO, acWifiBssid) == 12, "BSSID after three numbers");
MMV_LAYOUT_ASSERT(sizeof(MMV_AIR_AUX_FRAME_INFO) == 20, "MMV_AIR_AUX_FRAME_INFO is 20 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_CODEC_INFO_PARAMS) == 36, "MMV_CODEC_INFO_PARAMS is 36 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_RUNTIME_INFO) == 208, "MMV_RUNTIME_INFO is 208 bytes");
MMV_LAYOUT_ASSERT(sizeof(MMV_CHR_INFO) == 440, "MMV_CHR_INFO is 440 bytes");
#undef MMV_LAYOUT_ASSERT

#endif
