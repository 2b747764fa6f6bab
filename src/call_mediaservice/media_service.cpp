// The service object as far as start and stop need it: the switches of MEDIA_Init, the
// two CVideo objects and the video log directory.
#define MEDIA_LOG_SOURCE "MediaServiceImpl"
#include "media_service.h"

#include <new>

#include "logone.h"
#include "media_bind.h"
#include "media_config.h"
#include "media_global.h"
#include "media_log_switch.h"
#include "media_msg.h"
#include "media_session.h"
#include "media_video.h"
#include "media_video_params.h"
#include "xpal_process.h"

namespace {

constexpr uint32_t kServeWaitMs = 11000;

}  // namespace

CMediaService::CMediaService()
    : m_pSessionManager(new (std::nothrow) CMediaSessionManager()),
      m_pConfig(new (std::nothrow) CMediaServiceConfig()),
      m_pVideo(new (std::nothrow) CVideo(0)),
      m_pData(new (std::nothrow) CVideo(1))
{
  m_pVideoParams = new (std::nothrow) CMediaVideoParams();
  m_pDataParams = new (std::nothrow) CMediaVideoParams();
}

CMediaService::~CMediaService()
{
  // The sessions give their sockets and sub-tunnels back through the two CVideo.
  delete m_pSessionManager;
  m_pSessionManager = nullptr;
  delete m_pConfig;
  m_pConfig = nullptr;
  delete m_pVideoParams;
  m_pVideoParams = nullptr;
  delete m_pDataParams;
  m_pDataParams = nullptr;
  delete m_pVideo;
  m_pVideo = nullptr;
  delete m_pData;
  m_pData = nullptr;
}

uint32_t CMediaService::MediaServiceInit(const MEDIA_INIT_PARAMS *pstMediaInit)
{
  MEDIA_TRACE();
  if (m_pVideo == nullptr) {
    MEDIA_LOGE("m_pVideo is NULL ");
    return 0xFFFFFFFFu;
  }
  const uint32_t bMainVideo = pstMediaInit->bMainVideo;
  if (m_pConfig != nullptr) {
    m_pConfig->m_bMainVideo = bMainVideo;
    m_pConfig->m_bSecondVideo = pstMediaInit->bSecondVideo;
    m_pConfig->m_uiThirdSwitch = pstMediaInit->uiThirdSwitch;
  }
  m_pVideo->SetLogDir(m_strVideoLogDir);
  if (m_pData != nullptr) {
    m_pData->SetLogDir(m_strVideoLogDir);
  }

  uint32_t uiStatus = 0;
  if (bMainVideo != 0) {
    // A library that cannot be bound leaves every slot empty; each step below then
    // logs the name it misses and goes on.
    MediaLoadVideo();
    if (auto pfnLogSwitch = MEDIA_MMV(MMVLogSwitch)) {
      const MediaLogParams &stLog = MediaSavedLogParams();
      if (pfnLogSwitch(stLog.uiSwitch, stLog.acLogDir, stLog.uiMaxSizeKB, stLog.uiFileCount,
                       stLog.iLevel, stLog.iPause, stLog.pfnLogFunc, stLog.uiLogMode) != 0) {
        MEDIA_LOGW("MMVLogSwitch fail");
      }
    } else {
      MEDIA_LOGE("function: [%s] not found", "MMVLogSwitch");
    }
    if (g_LVXLogParams.iVideoLogLevel < 0 || g_LVXLogParams.iVideoMaxSize < 1) {
      MEDIA_LOGE("g_LVXLogParams iVideoLogLevel or iVideoMaxSize is invalid!");
    } else if (m_pVideo->OpenLog(static_cast<uint32_t>(g_LVXLogParams.iVideoLogLevel),
                                 static_cast<uint32_t>(g_LVXLogParams.iVideoMaxSize)) != 0) {
      MEDIA_LOGW("MMVSetLog fail");
    }
    uiStatus = m_pVideo->Init();
    CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
  }
  // Also without video and after a failed start: MEDIA_Uninit stops it.
  if (CMediaMsg *pMsg = MediaServiceGlobal()->m_pMediaMsg) {
    pMsg->Start();
    // A channel operation right after the start posts to the thread's module: wait
    // (bounded; the bus attach itself gives up after 10 s) until the thread serves or
    // has ended, so that such a post is not refused.
    for (uint32_t uiWaited = 0;
         g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_STARTING && uiWaited < kServeWaitMs;
         uiWaited++) {
      (void)XPAL_SleepMs(1);
    }
    if (g_uiMainMediaPhase.load() != MEDIA_MSG_THREAD_SERVING) {
      MEDIA_LOGE("message thread not serving, phase:%u", g_uiMainMediaPhase.load());
    }
  }
  return uiStatus;
}

void CMediaService::MediaServiceUnInit()
{
  MEDIA_TRACE();
  if (m_pVideo == nullptr) {
    MEDIA_LOGE("m_pVideo is NULL ");
    return;
  }
  if (CMediaMsg *pMsg = MediaServiceGlobal()->m_pMediaMsg) {
    pMsg->Finish();
  }
  m_pVideo->Finish();
  if (auto pfnLogSwitch = MEDIA_MMV(MMVLogSwitch)) {
    if (pfnLogSwitch(0, nullptr, 0, 0, 0, 0, nullptr, 0) != 0) {
      MEDIA_LOGE("MMVLogSwitch fail");
    }
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVLogSwitch");
  }
  MediaUnloadVideo();
  LogOne *pLog = MediaLogFile();
  if (pLog != nullptr) {
    MEDIA_LOGI("UnInitialize Close log");
    LogOne_Close(pLog);
    MediaLogSetFile(nullptr);
  }
}
