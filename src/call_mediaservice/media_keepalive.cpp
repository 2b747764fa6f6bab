// The RTP keep-alive thread of a CVideo: while its encoder is stopped or closed, an
// empty RTP packet goes through the pre-opened sockets once a second for the first 30
// seconds, then once per keep-alive period, so that bindings on the way stay alive.
#define MEDIA_LOG_SOURCE "MediaVideo"
#include "media_bind.h"
#include "media_global.h"
#include "media_video.h"
#include "xpal_process.h"
#include "xpal_thread.h"

namespace {

constexpr uint32_t kTickMs = 50;
constexpr uint32_t kFirstPhaseTicks = 600;  // 30 s
constexpr uint32_t kFirstPhaseEvery = 20;   // 1 s

void KeepAliveSleep(uint32_t uiMs)
{
  (void)XPAL_SleepMs(uiMs);
}

void KeepAliveSend(MMV_MEDIA_SOCKET *pstSocket)
{
  if (auto pfnSend = MEDIA_MMV(MMVSendEmptyPacket)) {
    pfnSend(pstSocket);
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVSendEmptyPacket");
  }
}

}  // namespace

void (*g_pfnKeepAliveTick)(uint32_t uiMs) = KeepAliveSleep;

void CVideo::vidStartRTPKeepAliveThread()
{
  uint32_t uiPeriod = m_uiKeepAliveTime.load();
  if (m_hKeepAliveThread != 0 || uiPeriod == 0 || m_pPreOpenHandle == nullptr) {
    return;
  }
  m_bKeepAliveStop.store(0);
  MEDIA_LOGD("keepalive timer=%u", uiPeriod);
  if (XPAL_PthreadCreate(&m_hKeepAliveThread, nullptr, vidEmptySendThreadProcess, this) != 0) {
    // No thread: the handle must not name one, or the stop would join it.
    m_hKeepAliveThread = 0;
  }
}

void CVideo::vidStopRTPKeepAliveThread()
{
  MEDIA_TRACE();
  m_bKeepAliveStop.store(1);
  if (m_hKeepAliveThread != 0) {
    (void)XPAL_PthreadJoin(m_hKeepAliveThread, nullptr);
    m_hKeepAliveThread = 0;
  }
}

void *CVideo::vidEmptySendThreadProcess(void *pvParam)
{
  MEDIA_TRACE();
  auto *pVideo = static_cast<CVideo *>(pvParam);
  if (pVideo == nullptr) {
    MEDIA_LOGE("%s PTR is Null.", "pvParam");
    return nullptr;
  }
  // Ticks per period, the product taken modulo 2^32; 0 sends nothing after the
  // first phase.
  const uint32_t uiPeriodTicks = (pVideo->m_uiKeepAliveTime.load() * 1000u) / kTickMs;
  uint32_t uiTick = 0;
  bool bFirstPhase = true;
  while (pVideo->m_bKeepAliveStop.load() == 0) {
    if (bFirstPhase) {
      if (uiTick % kFirstPhaseEvery == 0) {
        KeepAliveSend(pVideo->m_pPreOpenHandle);
      }
      if (uiTick == kFirstPhaseTicks) {
        bFirstPhase = false;
        uiTick = 0;
      }
    } else {
      if (uiPeriodTicks != 0 && uiTick % uiPeriodTicks == 0) {
        KeepAliveSend(pVideo->m_pPreOpenHandle);
      }
      if (uiTick == 0xFFFFFFFFu) {
        uiTick = 0;
      }
    }
    ++uiTick;
    g_pfnKeepAliveTick(kTickMs);
  }
  return nullptr;
}
