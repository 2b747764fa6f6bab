// A video channel of the service (main video or second video) and the video call
// interface behind it. Start-up and shut-down come first in the slot order; the channel
// operations follow them.
#ifndef MEDIA_VIDEO_H
#define MEDIA_VIDEO_H

#include <stdint.h>

#include <string>

#include "media_msg.h"
// wt-msthread: the keep-alive thread.
#include <pthread.h>

#include <atomic>

#include "mmv_api.h"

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

  // wt-mssession: what a session takes and gives back. Each returns the MMV result, 0
  // with the slot empty; PostClose stops the keep-alive thread before the sockets close.
  uint32_t StgInitSubTunnel();
  uint32_t StgUninitSubTunnel();
  uint32_t PostClose(MMV_MEDIA_SOCKET *pHandle);
};

// wt-msthread: one tick of the keep-alive thread, a sleep of the given milliseconds;
// tests replace it.
extern void (*g_pfnKeepAliveTick)(uint32_t uiMs);

#endif
