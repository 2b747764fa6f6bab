// The sub-tunnels and pre-opened sockets of a CVideo, called on the caller's thread.
#define MEDIA_LOG_SOURCE "MediaVideo"
#include "media_bind.h"
#include "media_global.h"
#include "media_video.h"

uint32_t CVideo::StgInitSubTunnel()
{
  if (auto pfn = MEDIA_MMV(MMVStgInitSubTunnel)) {
    return pfn();
  }
  MEDIA_LOGE("function: [%s] not found", "MMVStgInitSubTunnel");
  return 0;
}

uint32_t CVideo::StgUninitSubTunnel()
{
  if (auto pfn = MEDIA_MMV(MMVStgUninitSubTunnel)) {
    return pfn();
  }
  MEDIA_LOGE("function: [%s] not found", "MMVStgUninitSubTunnel");
  return 0;
}

// Returns the library's result, or 0 when the function is missing.
uint32_t CVideo::PostClose(MMV_MEDIA_SOCKET *pHandle)
{
  // Comes before the close so that keep-alive work does not run on while the library closes the
  // handle.
  vidStopRTPKeepAliveThread();
  uint32_t uiResult = 0;
  if (auto pfn = MEDIA_MMV(MMVPostClose)) {
    uiResult = pfn(pHandle);
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVPostClose");
  }
  // Cleared on both paths, so the object does not hold on to a handle after its close.
  m_pPreOpenHandle = nullptr;
  return uiResult;
}
