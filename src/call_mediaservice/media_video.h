// A video channel of the service (main video or second video) and the video call
// interface behind it. Start-up and shut-down come first in the slot order; the channel
// operations follow them.
#ifndef MEDIA_VIDEO_H
#define MEDIA_VIDEO_H

#include <stdint.h>

#include <cstring>
#include <string>

#include "media_msg.h"
// wt-msthread: the keep-alive thread.
#include <pthread.h>

#include <atomic>
#include <type_traits>

#include "media_mutex.h"
#include "media_video_params.h"
#include "mmv_api.h"

// wt-msops: the address a running second video is moved to.
class CIpAddr {
 public:
  virtual ~CIpAddr() = default;

  uint32_t m_uiFamily = 2;
  std::string m_strAddr;
  uint16_t m_usRtpPort = 0;
  uint16_t m_usRtcpPort = 0;
};

// wt-mssettings: logs "function: [%s] not found" for an empty slot.
void VideoLogNotFound(const char *pcName);

class CVideo {
 public:
  explicit CVideo(uint32_t bIsDataVideo);
  virtual ~CVideo();
  CVideo(const CVideo &) = delete;
  CVideo &operator=(const CVideo &) = delete;

  // MMVInit with the video log directory, then the callback registrations: the
  // result of the last bound registration, 0 when none was bound.
  virtual uint32_t Init();
  // MMVExit's result; 0 with the slot empty.
  virtual uint32_t Finish();
  // Keeps level and size and hands them to MMVSetLog; 0 with the slot empty.
  virtual uint32_t OpenLog(uint32_t uiLevel, uint32_t uiSize);

  // Device and codec queries, on the caller's thread.
  virtual uint32_t GetDeviceNum(uint32_t *puiCount);
  virtual uint32_t GetDeviceCaps(CMediaVideoDeviceCapsList *pList);
  virtual uint32_t GetDeviceReserved();
  virtual uint32_t GetCodecsCaps(CMediaVideoCodecCapsList *pList);
  virtual uint32_t GetCodecReserved();

  // wt-mssession: what a session takes and gives back. Each returns the MMV result, 0
  // with the slot empty; PostClose stops the keep-alive thread before the sockets close.
  virtual uint32_t StgInitSubTunnel();
  virtual uint32_t StgUninitSubTunnel();
  virtual uint32_t MarkChannelStep(uint32_t uiDirection, uint32_t uiStep);
  // Binds the channel's sockets: 0 (also for a first port of 0, which does nothing)
  // or 0xFFFFFFFF; writes the handle, ports and bound address back.
  virtual uint32_t PreOpen(CMediaVideoParams *pParams);
  virtual uint32_t PostClose(MMV_MEDIA_SOCKET *pHandle);
  // The instance: created into *phMmv, freed with *phMmv cleared.
  virtual uint32_t OpenVideoHandle(MMV_HANDLE *phMmv);
  virtual uint32_t CloseVideoHandle(MMV_HANDLE *phMmv);

  // Posted to the message thread: 0 once the worker is queued, 0xFFFFFFFF when the
  // handle is null or the worker could not be queued. Close also waits for its worker.
  virtual uint32_t OpenDefault(MMV_HANDLE hMmv, const CMediaVideoParams *pParams);
  virtual uint32_t Open(MMV_HANDLE hMmv, const CMediaVideoParams *pParams, uint32_t uiSwitch);
  virtual uint32_t Close(MMV_HANDLE hMmv, uint32_t uiSwitch);
  virtual uint32_t Start(MMV_HANDLE hMmv, uint32_t uiSwitch);
  virtual uint32_t Stop(MMV_HANDLE hMmv, uint32_t uiSwitch);
  // Message 122 answered within 6000 ms when synchronous, else a posted worker.
  virtual uint32_t VideoControl(MMV_HANDLE hMmv, uint32_t uiOption, uint32_t uiModule,
                                uint32_t bSync);

  // Posted run-time settings: 0 once posted; those that check the handle answer
  // 0xFFFFFFFF for a null one and post nothing. A post the bus refuses is logged only.
  virtual uint32_t ModifyCodec(MMV_HANDLE hMmv, const CMediaVideoCodec *pCodec, uint32_t uiSwitch);
  virtual uint32_t SetFecSend(MMV_HANDLE hMmv, const CMediaVideoCodec *pCodec);
  virtual uint32_t SetFecRecv(MMV_HANDLE hMmv, const CMediaVideoCodec *pCodec);
  virtual uint32_t SetARQCaps(MMV_HANDLE hMmv, uint32_t bEnable);
  virtual uint32_t SetHARQCap(MMV_HANDLE hMmv, uint32_t uiValue);
  virtual uint32_t SendFlowCtrlInd(MMV_HANDLE hMmv, uint32_t uiValue);
  virtual uint32_t SendFlowCtrlReq(MMV_HANDLE hMmv, uint32_t uiValue);
  virtual uint32_t SetSporadicAntiPkt(uint32_t uiValue);
  virtual uint32_t SetH264CifEncFmt(uint32_t uiValue);
  virtual uint32_t SetSecCloseTime(uint32_t uiValue);
  virtual uint32_t SetAuxDelayPktMode(uint32_t uiValue);
  virtual uint32_t SetAirAuxMTU(MMV_HANDLE hMmv, uint32_t uiMtu);
  virtual uint32_t SetRtpFlowCtrlMode(uint32_t uiValue);
  virtual uint32_t SetDecArtifactFreezeCtrlMode(uint32_t uiValue);
  virtual uint32_t SetLineBandWidth(uint32_t uiValue, uint32_t uiBandwidth);
  virtual uint32_t SetAirConfState(uint32_t uiValue);
  // The SRTP and SECS records travel unchanged; a null handle is posted too.
  uint32_t SetSrtpSend(MMV_HANDLE hMmv, const MMV_SRTP_PARAMS *pstSrtp);
  uint32_t SetSrtpRecv(MMV_HANDLE hMmv, const MMV_SRTP_PARAMS *pstSrtp);
  uint32_t SetSecsSend(MMV_HANDLE hMmv, const MMV_SECS_PARAMS *pstSecs);
  uint32_t SetSecsRecv(MMV_HANDLE hMmv, uint32_t uiValue, const MMV_SECS_PARAMS *pstSecs);
  uint32_t SendKeyFrame(MMV_HANDLE hMmv);
  uint32_t RecvTmmbr(MMV_HANDLE hMmv, uint32_t uiValue);
  uint32_t SetMouseHiddenState(MMV_HANDLE hMmv, uint32_t uiState);
  void EnableNetAte(uint32_t uiValue);
  uint32_t SetCabacEnableEx(MMV_HANDLE hMmv, uint32_t uiValue);
  // Direct settings and getters on the caller's thread: the function's result, 0 with
  // the slot empty.
  uint32_t SetBackgrounded(uint32_t uiValue);
  uint32_t GetNoStream(uint32_t uiValue, void *pOut);
  uint32_t SetEncoderMaxCap(MMV_HANDLE hMmv, const uint32_t (&auiValues)[4]);
  uint32_t SetReqIdrUpdateDataWin(uint32_t uiValue);
  uint32_t SetLinkedInfo(MMV_HANDLE hMmv, MMV_LINK_INFO *pstLink, uint32_t uiValue);
  uint32_t SetVideoSendECPkt(uint32_t uiValue);
  uint32_t SetVideoAppState(uint32_t uiValue);
  uint32_t SetNeedRemainFrame(MMV_HANDLE hMmv, uint32_t uiValue1, uint32_t uiValue2);
  uint32_t SetCabacEnable(uint32_t uiValue);
  uint32_t GetIsSupportH264HW(uint32_t *puiResult);
  uint32_t VideoGetLvxvPolicy();
  uint32_t VideoSetAndroidObjects(void *pEnv, void *pRsv, void *pContext);
  uint32_t VideoGetEncoderCap(uint32_t *puiResult);
  uint32_t SetDesktopCaptureMouseShape(uint32_t uiValue);
  // The SRTP disables always answer 0; the picture goes straight to the library.
  uint32_t DisableSrtpSend(MMV_HANDLE hMmv);
  uint32_t DisableSrtpRecv(MMV_HANDLE hMmv);
  uint32_t VideoSetBitmap(const uint8_t *pucBitmap, uint64_t ulLength, uint32_t uiWidth,
                          uint32_t uiHeight);

  void SetKeepAliveTime(uint32_t uiSeconds)
  {
    m_uiKeepAliveTime.store(uiSeconds);
  }

  void SetLogDir(const std::string &strLogDir)
  {
    m_strLogDir = strLogDir;
  }

  // The process-wide hook through which every CVideo posts its workers.
  static void SetSendMsgToSelfCallBack(MediaSendMsgToSelfFn pfnSend);
  static MediaSendMsgToSelfFn SendMsgToSelfCallBack();

  uint32_t m_bIsDataVideo;  // 0 main video, 1 second video
  std::string m_strLogDir;
  uint32_t m_uiLogLevel;
  uint32_t m_uiLogSize;

  // wt-msthread: the RTP keep-alive thread of the pre-opened sockets. Starts when no
  // thread runs, a period is set and a socket-pair handle is kept; the stop joins it.
  void vidStartRTPKeepAliveThread();
  void vidStopRTPKeepAliveThread();
  static void *vidEmptySendThreadProcess(void *pvParam);
  pthread_t m_hKeepAliveThread{};                // 0 when none runs
  std::atomic<uint32_t> m_bKeepAliveStop{1};     // read by the thread at every tick
  MMV_MEDIA_SOCKET *m_pPreOpenHandle = nullptr;  // from MMVPreOpen
  std::atomic<uint32_t> m_uiKeepAliveTime{0};    // seconds; 0 = no keep-alive

  // The channel's lock, taken by Close for the whole wait.
  mediamutex *m_pMediaVideoMutex;

  // wt-msops: the codec change and the remote-address change of a running channel,
  // posted: 0 once posted, 0xFFFFFFFF for a null handle or block, a direction with
  // neither the encoder (0x4) nor the decoder (0x8) bit, or no memory.
  uint32_t UpdateCodec(MMV_HANDLE hMmv, const CMediaVideoParams *pParams, uint32_t uiDirection);
  uint32_t SetRemoteIpAddr(MMV_HANDLE hMmv, const CIpAddr &stAddr);

  // wt-mssettings: two workers no setting of the service posts. Each block begins with
  // the instance handle; the device change carries an MMV_DEVICE after it, the local
  // loop its value as ulParam2. Each logs a failing or unbound function.
  static void vidModifyDevice(uint32_t ulParam2, uint32_t ulParam3, void *pBlock);
  static void vidSetLocalLoopInConf(uint32_t ulParam2, uint32_t ulParam3, void *pBlock);
  // The desktop capture port, on the caller's thread: the library's result, 0 with the
  // slot empty. The service holds no capture handle, so the library gets a null one and
  // the value, bit for bit, as its first coordinate; the rest of the area is 0.
  uint32_t VideoSetWindowsDesktopCapturePort(uint32_t uiPort);
  // The caller's touch-event words go on unchanged, each as the variadic call passes
  // it (integers and pointers only; a class object cannot travel that way).
  template <typename... A>
  void VideoTouchEvent(int32_t iEvent, A... args)
  {
    static_assert(((std::is_arithmetic_v<A> || std::is_pointer_v<A>)&&...),
                  "a touch-event word is a number or a pointer");
    const TouchEventFn pfn = TouchEventSlot();
    if (pfn == nullptr) {
      VideoLogNotFound("MMVideoTouchEvent");
      return;
    }
    (void)pfn(iEvent, args...);
  }
  using TouchEventFn = decltype(&::MMVideoTouchEvent);
  static TouchEventFn TouchEventSlot();
};

// The control word of a module byte and an option.
uint32_t VideoControlWord(uint8_t ucModule, uint32_t uiOption);

// Posts a worker to the message thread's video MID: 0 posted, 1 not (also with no hook).
uint32_t VideoAsynMsgCall(MediaAsynFunc pfnWorker, uint32_t ulParam2, uint32_t ulParam3,
                          const void *pBlock, uint32_t ulBlockLen);

// A worker block whose first 8 bytes are the instance handle, read bytewise (message
// bodies are not aligned); and the post of such a block holding the handle alone.
MMV_HANDLE VideoBlockHandle(const void *pBlock);
uint32_t VideoPostHandle(MediaAsynFunc pfnWorker, uint32_t ulParam2, MMV_HANDLE hMmv);

// Calls one bound library function on the message thread and logs "%s return
// failed.[%u]." for a non-zero result when bLog is set (some workers ignore theirs);
// an empty slot is logged and not called.
void VideoLogNotFound(const char *pcName);
void VideoLogFailed(const char *pcName, uint32_t uiResult);
template <typename F, typename... A>
void VideoRunMmv(F pfn, const char *pcName, bool bLog, A... args)
{
  if (pfn == nullptr) {
    VideoLogNotFound(pcName);
    return;
  }
  if constexpr (std::is_void_v<decltype(pfn(args...))>) {
    pfn(args...);
  } else {
    const auto result = pfn(args...);
    if (bLog && result != 0) {
      VideoLogFailed(pcName, static_cast<uint32_t>(result));
    }
  }
}

// The defaults of an open record and of one codec block before the parameters are
// copied in.
void VideoOpenParamsDefaults(MMV_OPEN_PARAMS *pstParams);
void VideoCodecDefaults(unsigned char *pucCodecBlock, bool bZero = false);

// Flipped by the close worker after each close; a waiting Close watches it.
extern std::atomic<uint8_t> g_bVideoCloseToggle;

// wt-msthread: one tick of the keep-alive thread, a sleep of the given milliseconds;
// tests replace it.
extern void (*g_pfnKeepAliveTick)(uint32_t uiMs);

// wt-msops: posts the handle followed by one record as one block: 0 posted, 1 not
// queued, 0xFFFFFFFF without memory (each failure logged).
uint32_t VideoPostRecord(MediaAsynFunc pfnWorker, MMV_HANDLE hMmv, const void *pRecord,
                         uint32_t ulRecordLen, uint32_t ulValue);

// wt-msops: the record that follows the handle in a worker block, copied out of the
// (unaligned) message body before the library reads it.
template <typename R>
R VideoBlockRecord(const void *pBlock)
{
  R stRecord;
  std::memcpy(&stRecord, static_cast<const unsigned char *>(pBlock) + sizeof(uint64_t),
              sizeof(stRecord));
  return stRecord;
}

#endif
