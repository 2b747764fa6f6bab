// The life-cycle exports and the registration of the notification function.
#define MEDIA_LOG_SOURCE "KebMediaInterface"
#include "media_api.h"
#include "media_global.h"
#include "media_interface.h"
#include "media_notify.h"
#include "media_service.h"

extern "C" {

MEDIA_API uint32_t MEDIA_Init(MEDIA_INIT_PARAMS *pstMediaInit)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  if (g_bInitial) {
    return MEDIA_OK;
  }
  if (pstMediaInit == nullptr) {
    MEDIA_LOGE("pstMediaInit is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  uint32_t uiResult = MEDIA_OK;
  CMediaService *pService = MediaServiceGlobal()->m_pMediaService;
  // Without a service object nothing can start: reported like a failed start.
  if (pService == nullptr || pService->MediaServiceInit(pstMediaInit) != 0) {
    MEDIA_LOGE("MediaServiceInit fail");
    uiResult = MEDIA_ERR_FAILED;
  }
  // Set also after a failed start, so that MEDIA_Uninit stops what was started.
  g_bInitial = true;
  return uiResult;
}

MEDIA_API uint32_t MEDIA_Uninit(void)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  if (!g_bInitial) {
    MEDIA_LOGE("media has not init!");
    return MEDIA_OK;
  }
  if (CMediaService *pService = MediaServiceGlobal()->m_pMediaService) {
    pService->MediaServiceUnInit();
  }
  g_bInitial = false;
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SetNotifyCallback(MEDIA_NOTIFY_FN pfnNotify, void *pUserData)
{
  MEDIA_GLOBAL_LOCK();
  MediaUpdateNotifyTarget(pfnNotify, 0, pUserData);
  MediaSetServiceCallback(Media_NotifyCallback);
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SetNotifyCallbackEx(MEDIA_NOTIFY_FN pfnNotify, void *pUserData)
{
  MEDIA_GLOBAL_LOCK();
  MediaUpdateNotifyTarget(pfnNotify, 1, pUserData);
  MediaSetServiceCallback(Media_NotifyCallback);
  return MEDIA_OK;
}

}  // extern "C"

// wt-msexports: the flag test of the exports that work without the global mutex.
bool MediaInitialUnderLock()
{
  MEDIA_GLOBAL_LOCK();
  return g_bInitial;
}
