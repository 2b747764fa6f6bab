// The session, channel, second-video capability and picture exports.
#define MEDIA_LOG_SOURCE "KebMediaInterface"
#include <string.h>

#include <new>

#include "media_api.h"
#include "media_command.h"
#include "media_global.h"
#include "media_interface.h"
#include "media_service.h"

namespace {

CMediaService *Service()
{
  return MediaServiceObject();
}

// A render record of the application onto the command's render, with the command's own
// render bits.
void TakeRenderCaps(const MEDIA_RENDER_PARAMS &stRender, bool bRemote, CMediaVideoRender *pDest)
{
  const uint32_t uiMask = stRender.uiParamMask;
  if (bRemote) {
    MEDIA_LOGI("pstSecondVideoCaps->stSecondVideoDevice.stRemoteRender.uiParamMask:0x%x", uiMask);
  } else {
    MEDIA_LOGI("pstSecondVideoCaps->stSecondVideoDevice.stLocalRender.uiParamMask:0x%x", uiMask);
  }
  if ((uiMask & MEDIA_RENDER_WINDOW) != 0) {
    if (bRemote) {
      MEDIA_LOGI("RemotepRender:%p", stRender.pRender);
    } else {
      MEDIA_LOGI("LocalpRender:%p", stRender.pRender);
    }
    pDest->m_ulWindowHandle = reinterpret_cast<uintptr_t>(stRender.pRender);
    pDest->m_uiParamMask |= 0x1;
  }
  if ((uiMask & MEDIA_RENDER_DISPLAY) != 0) {
    MEDIA_LOGI("uiDisplayType:%d", stRender.uiDisplayType);
    pDest->m_uiDisplayType = stRender.uiDisplayType;
    pDest->m_uiParamMask |= 0x2;
  }
  if ((uiMask & MEDIA_RENDER_MIRROR) != 0) {
    MEDIA_LOGI("uiMirrorType:%d", stRender.uiMirrorType);
    pDest->m_uiMirrorType = stRender.uiMirrorType;
    pDest->m_uiParamMask |= 0x4;
  }
  if ((uiMask & MEDIA_RENDER_START_IMAGE) != 0) {
    // Read only within its field: a path that fills it without a zero is cut there.
    const size_t uiLen = strnlen(stRender.acStartImage, sizeof(stRender.acStartImage));
    pDest->m_strStartImage.assign(stRender.acStartImage, uiLen);
    if (bRemote) {
      MEDIA_LOGI("RemoteRenderStartImage:%s", pDest->m_strStartImage.c_str());
    } else {
      MEDIA_LOGI("LocalRenderStartImage:%s", pDest->m_strStartImage.c_str());
    }
    pDest->m_uiParamMask |= 0x10;
  }
}

void TakeDeviceCaps(const MEDIA_SECOND_VIDEO_DEVICE &stDev, CSetDataCaps *pCmd)
{
  CMediaVideoDevice &stDevice = pCmd->m_stCaps.m_stDevice;
  const uint32_t uiMask = stDev.uiParamMask;
  MEDIA_LOGI("pstSecondVideoCaps->stSecondVideoDevice.uiParamMask:0x%x", uiMask);
  if ((uiMask & MEDIA_DEV_CAPTURE_FUNC) != 0) {
    if (stDev.pCaptureFunc != nullptr) {
      MEDIA_LOGI("pCaptureFunc:%p", stDev.pCaptureFunc);
      stDevice.m_uiDeviceKind |= 0x10;
      stDevice.m_ulDeviceValue = reinterpret_cast<uintptr_t>(stDev.pCaptureFunc);
    }
    MEDIA_LOGI("m_uiNoCap:%u", stDev.m_uiNoCap);
    stDevice.m_uiNoCap = stDev.m_uiNoCap;
  }
  if ((uiMask & MEDIA_DEV_RESOLUTION_FUNC) != 0 && stDev.pResolutionFunc != nullptr) {
    MEDIA_LOGI("pResolutionFunc:%p", reinterpret_cast<void *>(stDev.pResolutionFunc));
    stDevice.m_pfnResolution = stDev.pResolutionFunc;
  }
  if ((uiMask & MEDIA_DEV_AIR_AUX_SEND) != 0 && stDev.pAirAuxSendFunc != nullptr) {
    MEDIA_LOGI("pAirAuxSendFunc:%p", reinterpret_cast<void *>(stDev.pAirAuxSendFunc));
    // The two frame records have one layout; the library hands its own to the function.
    stDevice.m_pfnAirAuxSend = reinterpret_cast<MMV_AIR_AUX_SEND_FUNC>(stDev.pAirAuxSendFunc);
  }
  if ((uiMask & MEDIA_DEV_AIR_MOUSE_SEND) != 0) {
    MEDIA_LOGI("pAirMouseSendFunc:%p", stDev.pAirMouseSendFunc);
    stDevice.m_pAirMouseSend = stDev.pAirMouseSendFunc;
  }
  if ((uiMask & MEDIA_DEV_AIR_FR_MV_STATE) != 0) {
    MEDIA_LOGI("pAirFrMvStateFn:%p", stDev.pAirFrMvStateFn);
    stDevice.m_pAirFrameMoveState = stDev.pAirFrMvStateFn;
  }
  if ((uiMask & MEDIA_DEV_LOCAL_RENDER) != 0) {
    TakeRenderCaps(stDev.stLocalRender, false, &pCmd->m_stCaps.m_stLocalRender);
  }
  if ((uiMask & MEDIA_DEV_REMOTE_RENDER) != 0) {
    TakeRenderCaps(stDev.stRemoteRender, true, &pCmd->m_stCaps.m_stRemoteRender);
  }
}

}  // namespace

static_assert(sizeof(MEDIA_AIR_AUX_FRAME_INFO) == sizeof(MMV_AIR_AUX_FRAME_INFO),
              "the application's frame record is the library's");

extern "C" {

MEDIA_API uint32_t MEDIA_CreateSession(uint32_t uiCallId, uint32_t uiCallPro,
                                       uint32_t bRtpRedirection, uint32_t *puiSessionId)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  if (!g_bInitial) {
    MEDIA_LOGE("media has not init!");
    return MEDIA_ERR_UNINIT;
  }
  if (puiSessionId == nullptr) {
    MEDIA_LOGE("puiSessionId is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  MEDIA_LOGI("Create session, CallId:%u, CallPro:%d, bRtpRedirection:%u", uiCallId,
             static_cast<int>(uiCallPro), bRtpRedirection);
  CMediaService *pService = Service();
  uint32_t uiSsd = 0;
  if (pService == nullptr ||
      pService->CreateSession(uiCallId, uiCallPro, bRtpRedirection, &uiSsd) != 0) {
    MEDIA_LOGE("CreateSession fail");
    return MEDIA_ERR_FAILED;
  }
  MEDIA_LOGI("SsD:%u", uiSsd);
  *puiSessionId = uiSsd;
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_DeleteSession(uint32_t uiSessionId)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  if (!g_bInitial) {
    MEDIA_LOGE("media has not init!");
    return MEDIA_ERR_UNINIT;
  }
  CMediaService *pService = Service();
  if (pService == nullptr) {
    MEDIA_LOGE("pService is null!");
    return MEDIA_ERR_FAILED;
  }
  if (pService->ReleaseRTPIndex(uiSessionId) != 0) {
    MEDIA_LOGE("ReleaseRTPIndex fail");
  }
  MEDIA_LOGI("deleteSession ssd %u", uiSessionId);
  pService->DeleteSession(uiSessionId);
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SetSecondVideoCaps(MEDIA_SECOND_VIDEO_CAPS *pstSecondVideoCaps)
{
  MEDIA_TRACE();
  MEDIA_REQUIRE_INITIAL("media has not init!");
  MEDIA_REQUIRE_PARAM(pstSecondVideoCaps, "pstSecondVideoCaps is null!");
  CSetDataCaps *pCmd = new (std::nothrow) CSetDataCaps();
  if (pCmd == nullptr) {
    MEDIA_LOGE("new CSetDataCaps fail");
    return MEDIA_ERR_FAILED;
  }
  pCmd->m_uiSsd = pstSecondVideoCaps->m_uiSsd;
  MEDIA_LOGI("m_uiSsd:%u", pstSecondVideoCaps->m_uiSsd);
  MEDIA_LOGI("pstSecondVideoCaps->uiParamMask:0x%x", pstSecondVideoCaps->uiParamMask);
  if ((pstSecondVideoCaps->uiParamMask & MEDIA_CAPS_DEVICE) != 0) {
    TakeDeviceCaps(pstSecondVideoCaps->stSecondVideoDevice, pCmd);
  }

  uint32_t uiResult = MEDIA_OK;
  {
    MEDIA_GLOBAL_LOCK();
    CMediaService *pService = Service();
    if (pService == nullptr || pService->SetDataCaps(pCmd) != 0) {
      MEDIA_LOGE("SetDataCaps fail");
      uiResult = MEDIA_ERR_FAILED;
    }
  }
  delete pCmd;
  return uiResult;
}

MEDIA_API uint32_t MEDIA_OpenChannel(uint32_t uiSessionId, MEDIA_CHANNEL_PARAMS *pstChannel)
{
  // A null record is the session's to refuse, as for MEDIA_UpdateChannel.
  CMediaService *pService = Service();
  return pService == nullptr ? MEDIA_ERR_INTERNAL : pService->OpenChannel(uiSessionId, pstChannel);
}

MEDIA_API uint32_t MEDIA_UpdateChannel(uint32_t uiSessionId, MEDIA_CHANNEL_PARAMS *pstChannel)
{
  CMediaService *pService = Service();
  return pService == nullptr ? MEDIA_ERR_INTERNAL
                             : pService->UpdateChannel(uiSessionId, pstChannel);
}

MEDIA_API uint32_t MEDIA_StartChannel(uint32_t uiSessionId, uint32_t uiMediaType,
                                      uint32_t uiDirection)
{
  CMediaService *pService = Service();
  return pService == nullptr ? MEDIA_ERR_INTERNAL
                             : pService->StartChannel(uiSessionId, uiMediaType, uiDirection);
}

MEDIA_API uint32_t MEDIA_StopChannel(uint32_t uiSessionId, uint32_t uiMediaType,
                                     uint32_t uiDirection)
{
  CMediaService *pService = Service();
  return pService == nullptr ? MEDIA_ERR_INTERNAL
                             : pService->StopChannel(uiSessionId, uiMediaType, uiDirection, 1);
}

MEDIA_API uint32_t MEDIA_CloseChannel(uint32_t uiSessionId, uint32_t uiMediaType,
                                      uint32_t uiDirection)
{
  CMediaService *pService = Service();
  return pService == nullptr ? MEDIA_ERR_INTERNAL
                             : pService->CloseChannel(uiSessionId, uiMediaType, uiDirection);
}

MEDIA_API uint32_t MEDIA_SetBitmap(const uint8_t *pucBitmap, uint64_t ulLength, uint32_t uiWidth,
                                   uint32_t uiHeight)
{
  CMediaService *pService = Service();
  return pService == nullptr ? MEDIA_ERR_INTERNAL
                             : pService->VideoSetBitmap(pucBitmap, ulLength, uiWidth, uiHeight);
}

}  // extern "C"
