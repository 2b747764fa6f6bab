// One video call instance and the node that keeps it in the instance list.
#ifndef MMV_INSTANCE_H
#define MMV_INSTANCE_H

#include <pthread.h>
#include <stdint.h>

#include "lvx_v_engine_api.h"
#include "mmv_api.h"
#include "xpal_sem.h"

// Picture source of picture and data capture: (buffer or null, width out, height out)
// gives the bytes copied, the picture size.
typedef uint64_t (*MMV_GET_DATA_FUNC)(uint8_t *pucBuffer, uint64_t *pulWidth, uint64_t *pulHeight);

enum MMV_IDR_INFO : uint32_t {
  MMV_IDR_INFO_AUTO = 0,
  MMV_IDR_INFO_FORCE_OPEN = 1,
  MMV_IDR_INFO_FORCE_CLOSE = 2,
};

// Display types of the renders.
enum : uint32_t { MMV_DISPLAY_NONE = 0, MMV_DISPLAY_PAD = 1, MMV_DISPLAY_CROP = 2 };

// Zero-filled at creation; uiMtu 1500 and uiCabac 255 are set by the creation.
struct MMV_INSTANCE {
  uint32_t uiId;
  LVX_V_HANDLE hCapture;
  uint32_t bCaptureConnected;
  uint32_t bCapFirstFrame;
  uint32_t enCaptureType;  // MMV_CAPTURE_TYPE; 0 until the first open
  uint32_t uiCaptureId;
  uint32_t uniDeviceId;
  uint32_t uiCamWidth;
  uint32_t uiCamHeight;
  uint32_t uiCamFrameRate;
  uint32_t uiCaptureWidth;
  uint32_t uiCaptureHeight;
  uint32_t uiCaptureFrameRate;
  char acCaptureFile[256];
  uint32_t bCaptureThreadExit;
  pthread_t hCaptureThread;
  MMV_GET_DATA_FUNC fnGetData;
  MMV_RESOLUTION_FUNC pResolutionFunc;
  LVX_V_HANDLE hLclRender;  // never set
  void *pLclWindow;
  MMV_RECT stLclRenderRect;
  uint32_t uiLclDisplayType;
  uint32_t uiLclMirror;
  uint32_t uiLclRotate;
  char acLclRenderName[256];
  void *pRmtWindow;
  MMV_RECT stRmtRenderRect;
  uint32_t uiRmtDisplayType;
  uint32_t uiRmtMirror;
  uint32_t uiRmtRotate;
  char acRmtRenderName[256];
  LVX_V_HANDLE hEncChannel;
  int32_t iEncCodNo;  // 0 "H264", 4 "H264_HW", -1 any other name
  uint32_t uiEncFrameRate;
  uint32_t uiBitRate;
  uint32_t uiEncMinBitrate;
  uint32_t uiEncMaxBitrate;
  uint32_t uiEncWidth;
  uint32_t uiEncHeight;
  uint32_t uiMinWidth;
  uint32_t uiMinHeight;
  uint32_t uiPayloadType;
  uint32_t bIsVirtual;
  uint32_t uiAirAuxEncQuality;
  uint32_t bClarity;
  uint32_t uiMinFramerate;
  MMV_AIR_AUX_SEND_FUNC fnAirAuxSendFunc;
  uint32_t uiAirAuxTimeStamp;
  uint32_t uiAirAuxFrameCount;
  uint64_t ulAuxFormatCap;
  uint32_t uiProfileLevel;
  uint32_t bPeerIsMCU;
  uint32_t bPeerIsVqX0;
  uint32_t uiComplexityCtrl;
  uint32_t uiFirResponeInterval;
  uint32_t bInsertSkipFrame;
  uint32_t bEnableEmptyFrame;
  uint32_t eResizeMode;
  LVX_V_HANDLE hDecChannel;  // never set
  uint32_t uiProfile;
  uint8_t ucPacketMode;
  char acLocalIp[40];
  char acRemoteIp[40];
  uint16_t usLocalPort;
  uint16_t usRemotePort;
  uint64_t ulRtpSendCount;
  uint64_t ulRtcpSendCount;
  uint64_t ulRtpSendErrCount;
  uint64_t ulOption;
  uint32_t uiMtu;
  uint32_t bEnableRtcpIFrame;
  MMV_EVENT_CALLBACK fnEventCallback;
  uint64_t ulUserData;
  uint64_t ulIdrRequestCount;
  uint32_t bNeedIFrame;
  uint32_t bIFrameThreadExit;
  uint32_t uiCallId;
  uint32_t uiLineBandwidth;
  uint32_t enMediaType;  // 1 video, 2 aux, 4 air-aux
  uint64_t ulOpenSwitch;
  uint64_t ulStartSwitch;
  uint64_t ulOpenedStatus;
  uint64_t ulStartedStatus;
  pthread_t hNetThread;
  pthread_t hIFrameThread;
  uint32_t bNetThreadExit;
  XpalSem *hIFrameThreadSem;
  XpalSem *hNetThreadSem;
  uint32_t uiKeyFrameInterval;  // 0xFFFFFFFF when the record gives 0
  uint32_t uiKeyFrameType;
  uint32_t bPliIdr;
  uint32_t bSupportNack;
  uint32_t bRmtLyncGate;
  uint32_t enForceIdrInfo;  // MMV_IDR_INFO
  uint32_t bSendIdrBySipInfo;
  uint32_t bIsEnableARQ;
  uint32_t uiArsMaxBrReduce;
  uint32_t uiArqPktStoreTime;
  uint32_t uiSendFecType;
  uint32_t uiFecPayloadType2;
  uint32_t uiFecPayloadType1;
  uint8_t ucFecIRedRate;
  uint8_t ucFecXRedRate;
  float fFecLossRate;
  uint32_t bEnableArs;
  uint32_t bPreview;
  uint32_t bArsCtrlFec;
  uint32_t bArsCtrlFrameSize;
  uint32_t bArsCtrlFrameRate;
  uint32_t bArsDataShaping;
  uint32_t bHDEncoder;
  uint32_t uiRotation;
  uint32_t uiQos;
  MMV_MEDIA_SOCKET *pstMediaSocket;
  uint64_t bSocketByCaller;
  uint32_t uiResolutionAdjNum;
  MMV_RESOLUTION astResolution[MMV_MAX_RESOLUTION_NUM];
  uint32_t uiLocalStgMode;
  uint32_t uiRemoteStgMode;
  uint32_t bEnableTmmbr;
  uint32_t bSrtpSend;
  uint32_t bSrtpRecv;
  uint32_t uiRtpHdrExtId;
  float fDataOverAdjRate;
  uint32_t uiLastFlowCtrlRate;
  uint32_t bEnableCrop;
  pthread_t hKeepAliveThread;
  uint32_t bKeepAliveExit;
  uint32_t uiKeepAliveTimer;
  uint32_t uiCabac;  // 255 = not set
  uint32_t bUseRTP;
  uint32_t uiNoCap;
  uint32_t bVideoRateSubAux;  // 1: basic encoder set-up before the adaptive-rate one
  // The close's bookkeeping: worker threads that hold the instance (a late one
  // keeps it until its end) and an own socket record a later open replaced.
  uint32_t uiThreadHolds;
  MMV_MEDIA_SOCKET *pstRetiredSocket;
};

// A node of the instance list.
struct MMV_LIST_NODE {
  MMV_INSTANCE *pstMmv;
  MMV_LIST_NODE *pstNext;
};

// The instance list: nodes from the typed allocator, appended at the tail.
struct MMV_LIST {
  MMV_LIST_NODE *pstHead;
};

#endif
