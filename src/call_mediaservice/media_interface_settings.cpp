// The run-time settings of the main video and the other settings and queries; the
// pass-through ones give the service's result unchanged, 0xFFFFFFFF included.
#define MEDIA_LOG_SOURCE "KebMediaInterface"
#include "media_api.h"
#include "media_global.h"
#include "media_interface.h"
#include "media_service.h"
#include "media_video.h"

namespace {

CVideo *MainVideo()
{
  CMediaService *pService = MediaServiceObject();
  return pService == nullptr ? nullptr : pService->m_pVideo;
}

}  // namespace

// The frame of a main-video setting: 2 before MEDIA_Init, 1 without the main CVideo,
// else pVideo names it.
#define MEDIA_SETTING_VIDEO(pVideo)           \
  MEDIA_REQUIRE_INITIAL("g_bInitial false "); \
  CVideo *pVideo = MainVideo();               \
  if (pVideo == nullptr) {                    \
    MEDIA_LOGE("pVideo NULL ");               \
    return MEDIA_ERR_FAILED;                  \
  }

extern "C" {

// A setting the message bus refuses never reaches the library: that is reported as 1
// (the refusal itself is logged where it happens). What the library makes of a posted
// setting is not the export's answer.
MEDIA_API uint32_t MEDIA_SetSporadicAntiPkt(uint32_t bSporadicAntiPkt)
{
  MEDIA_SETTING_VIDEO(pVideo);
  MEDIA_LOGI("MEDIA_SetSporadicAntiPkt bSporadicAntiPkt: %u", bSporadicAntiPkt);
  return pVideo->SetSporadicAntiPkt(bSporadicAntiPkt) == 0 ? MEDIA_OK : MEDIA_ERR_FAILED;
}

MEDIA_API uint32_t MEDIA_SetH264CifEncFmt(uint32_t bH264CifEnc)
{
  MEDIA_SETTING_VIDEO(pVideo);
  MEDIA_LOGI("MEDIA_SetH264CifEncFmt bH264CifEnc: %u", bH264CifEnc);
  return pVideo->SetH264CifEncFmt(bH264CifEnc) == 0 ? MEDIA_OK : MEDIA_ERR_FAILED;
}

MEDIA_API uint32_t MEDIA_SetRtpBandWidthLimitMode(uint32_t uiMode)
{
  MEDIA_SETTING_VIDEO(pVideo);
  return pVideo->SetRtpFlowCtrlMode(uiMode) == 0 ? MEDIA_OK : MEDIA_ERR_FAILED;
}

MEDIA_API uint32_t MEDIA_SetDecArtifactFreezeCtrlMode(uint32_t uiMode)
{
  MEDIA_SETTING_VIDEO(pVideo);
  MEDIA_LOGI("MEDIA_SetDecArtifactFreezeCtrlMode mode: %u", uiMode);
  return pVideo->SetDecArtifactFreezeCtrlMode(uiMode) == 0 ? MEDIA_OK : MEDIA_ERR_FAILED;
}

MEDIA_API uint32_t MEDIA_SetSecCloseTime(uint32_t uiCloseTime)
{
  MEDIA_SETTING_VIDEO(pVideo);
  MEDIA_LOGI("MEDIA_SetSecCloseTime uiCloseTime: %u", uiCloseTime);
  return pVideo->SetSecCloseTime(uiCloseTime) == 0 ? MEDIA_OK : MEDIA_ERR_FAILED;
}

MEDIA_API uint32_t MEDIA_SetAuxDelayPktMode(uint32_t bAuxDelayPktMode)
{
  MEDIA_SETTING_VIDEO(pVideo);
  MEDIA_LOGI("MEDIA_SetAuxDelayPktMode bAuxDelayPktMode: %u", bAuxDelayPktMode);
  return pVideo->SetAuxDelayPktMode(bAuxDelayPktMode) == 0 ? MEDIA_OK : MEDIA_ERR_FAILED;
}

MEDIA_API uint32_t MEDIA_SetNeedRemainFrame(uint32_t uiSessionId, uint32_t uiValue1,
                                            uint32_t uiValue2)
{
  CMediaService *pService = MediaServiceObject();
  return pService == nullptr ? MEDIA_ERR_INTERNAL
                             : pService->SetNeedRemainFrame(uiSessionId, uiValue1, uiValue2);
}

MEDIA_API void MEDIA_EnableVideoNetAte(uint32_t uiValue)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  MEDIA_LOGI("MEDIA_EnableVideoNetAte:%u", uiValue);
  CVideo *pVideo = MainVideo();
  if (pVideo == nullptr) {
    MEDIA_LOGE("pVideo is NULL");
    return;
  }
  pVideo->EnableNetAte(uiValue);
}

MEDIA_API uint32_t MEDIA_SetVideoLinkedInfo(uint32_t uiSessionId, void *pstLinkInfo,
                                            uint32_t uiValue)
{
  CMediaService *pService = MediaServiceObject();
  return pService == nullptr ? MEDIA_ERR_INTERNAL
                             : pService->SetMainVideoLinkedInfo(
                                   uiSessionId, static_cast<MMV_LINK_INFO *>(pstLinkInfo), uiValue);
}

MEDIA_API uint32_t MEDIA_ResetOutputDevice(void)
{
  MEDIA_TRACE();
  MEDIA_REQUIRE_INITIAL("media has not init!");
  if (CMediaService *pService = MediaServiceObject()) {
    (void)pService->ResetOutputDevice();
  }
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_GetVideoIndex(uint32_t uiSessionId, uint32_t *puiIndex)
{
  MEDIA_TRACE();
  MEDIA_REQUIRE_INITIAL_QUIET();
  MEDIA_REQUIRE_PARAM(puiIndex, "puiIndex is null");
  uint32_t uiResult = MEDIA_ERR_INTERNAL;
  {
    // For session 0 the query writes the service's own block, which the session and
    // configuration exports change under the same mutex.
    MEDIA_GLOBAL_LOCK();
    CMediaService *pService = MediaServiceObject();
    if (pService != nullptr) {
      uiResult = pService->GetVideoIndex(uiSessionId, puiIndex);
    }
  }
  if (uiResult != 0) {
    MEDIA_LOGE("GetVideoIndex fail! iRet:%d", static_cast<int>(uiResult));
    return MEDIA_ERR_FAILED;
  }
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SetEncoderMaxCap(uint32_t uiSessionId, uint32_t uiValue1,
                                          uint32_t uiValue2, uint32_t uiValue3, uint32_t uiValue4)
{
  MEDIA_TRACE();
  MEDIA_REQUIRE_INITIAL_QUIET();
  CMediaService *pService = MediaServiceObject();
  const uint32_t uiResult =
      pService == nullptr
          ? MEDIA_ERR_INTERNAL
          : pService->SetEncoderMaxCap(uiSessionId, uiValue1, uiValue2, uiValue3, uiValue4);
  if (uiResult != 0) {
    MEDIA_LOGE("SetEncoderMaxCap fail! iRet:%d", static_cast<int>(uiResult));
    return MEDIA_ERR_FAILED;
  }
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_GetIsSupportH264HW(uint32_t *puiResult)
{
  if (puiResult == nullptr) {
    return MEDIA_ERR_FAILED;
  }
  CMediaService *pService = MediaServiceObject();
  return pService == nullptr ? MEDIA_ERR_INTERNAL : pService->GetIsSupportH264Hw(puiResult);
}

MEDIA_API uint32_t MEDIA_GetLvxvPolicy(void)
{
  CMediaService *pService = MediaServiceObject();
  return pService == nullptr ? MEDIA_ERR_INTERNAL : pService->VideoGetLvxvPolicy();
}

MEDIA_API uint32_t MEDIA_SetWindowsDesktopCapturePort(uint32_t uiPort)
{
  CMediaService *pService = MediaServiceObject();
  return pService == nullptr ? MEDIA_ERR_INTERNAL
                             : pService->VideoSetWindowsDesktopCapturePort(uiPort);
}

MEDIA_API uint32_t MEDIA_GetEncoderCap(uint32_t *puiEncoderCap)
{
  // The query writes through the pointer whatever it answers: a null one is refused.
  MEDIA_REQUIRE_PARAM(puiEncoderCap, "puiEncoderCap is null!");
  uint32_t uiCap = 0;
  CMediaService *pService = MediaServiceObject();
  const uint32_t uiResult =
      pService == nullptr ? MEDIA_ERR_INTERNAL : pService->VideoGetEncoderCap(&uiCap);
  *puiEncoderCap = uiCap;
  return uiResult;
}

MEDIA_API uint32_t MEDIA_SetDesktopCaptureMouseShape(uint32_t uiShape)
{
  MEDIA_TRACE();
  CMediaService *pService = MediaServiceObject();
  return pService == nullptr ? MEDIA_ERR_INTERNAL : pService->SetDesktopCaptureMouseShape(uiShape);
}

MEDIA_API uint32_t MEDIA_GetMicInputLevel(void *pstLevel)
{
  MEDIA_TRACE();
  MEDIA_REQUIRE_INITIAL("media has not init!");
  MEDIA_REQUIRE_PARAM(pstLevel, "pstLevel is null!");
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_DoAudioCallBack(void)
{
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SetAndroidObjects(void *pJavaVm, void *pContext, void *pCodecCallback)
{
  (void)pJavaVm;
  (void)pContext;
  (void)pCodecCallback;
  return MEDIA_OK;
}

}  // extern "C"
