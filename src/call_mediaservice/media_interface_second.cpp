// The second-video exports: control and operation of a session's second video, its
// air-aux MTU and conference state, key frames and the mouse state.
#define MEDIA_LOG_SOURCE "KebMediaInterface"
#include "media_api.h"
#include "media_command.h"
#include "media_global.h"
#include "media_interface.h"
#include "media_service.h"

extern "C" {

MEDIA_API uint32_t MEDIA_SecondVideoControl(MEDIA_SECOND_VIDEO_CONTROL *pstSecondVideoControl)
{
  MEDIA_TRACE();
  MEDIA_REQUIRE_INITIAL("media has not init!");
  MEDIA_REQUIRE_PARAM(pstSecondVideoControl, "pstSecondVideoControl is null!");
  CVideoControl stCmd;
  stCmd.m_uiSsd = pstSecondVideoControl->uiSsd;
  stCmd.m_uiOption = pstSecondVideoControl->ucOption;
  stCmd.m_uiModule = pstSecondVideoControl->ucModule;
  stCmd.m_bSync = pstSecondVideoControl->bSync;
  MEDIA_LOGI("DataControl ssd: %u, option: %u, module: %u, Sync: %u", stCmd.m_uiSsd,
             stCmd.m_uiOption, stCmd.m_uiModule, stCmd.m_bSync);
  CMediaService *pService = MediaServiceObject();
  if (pService == nullptr || pService->DataControl(&stCmd) != 0) {
    MEDIA_LOGE("DataControl fail");
    return MEDIA_ERR_FAILED;
  }
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SecondVideoOperate(MEDIA_SECOND_VIDEO_OPERATE *pstSecondVideoOperate)
{
  MEDIA_TRACE();
  MEDIA_REQUIRE_INITIAL("media has not init!");
  MEDIA_REQUIRE_PARAM(pstSecondVideoOperate, "pstSecondVideoOperate is null!");
  CGetDataOperation stCmd;
  stCmd.m_uiSsd = pstSecondVideoOperate->uiSsd;
  stCmd.m_uiDirection = pstSecondVideoOperate->ucDirection;
  stCmd.m_uiSwitch = pstSecondVideoOperate->ucSwitch;
  MEDIA_LOGI("DataOperate ssD: %u, direction: %d, switch: %d", stCmd.m_uiSsd,
             static_cast<int>(stCmd.m_uiDirection), static_cast<int>(stCmd.m_uiSwitch));
  CMediaService *pService = MediaServiceObject();
  if (pService == nullptr || pService->DataOperate(&stCmd) != 0) {
    MEDIA_LOGE("DataOperate fail");
    return MEDIA_ERR_FAILED;
  }
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SetAirAuxMTU(uint32_t uiSessionId, uint32_t uiMtu)
{
  MEDIA_REQUIRE_INITIAL("g_bInitial false ");
  CMediaService *pService = MediaServiceObject();
  if (pService == nullptr || pService->SetAirAuxMTU(uiSessionId, uiMtu) != 0) {
    MEDIA_LOGE("SetAirAuxMTU fail");
    return MEDIA_ERR_FAILED;
  }
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SetAirConfState(uint32_t uiState)
{
  CMediaService *pService = MediaServiceObject();
  if (pService == nullptr || pService->SetAirConfState(uiState) != 0) {
    MEDIA_LOGE("MEDIA_SetAirConfState fail");
    return MEDIA_ERR_FAILED;
  }
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SendIdr(uint32_t uiSessionId, uint32_t uiStreamType)
{
  CMediaService *pService = MediaServiceObject();
  if (pService == nullptr || pService->SendKeyFrame(uiSessionId, uiStreamType) != 0) {
    MEDIA_LOGE("SendKeyFrame fail");
    return MEDIA_ERR_FAILED;
  }
  return MEDIA_OK;
}

MEDIA_API uint32_t MEDIA_SendMouseHiddenState(uint32_t uiSessionId, uint32_t uiState)
{
  CMediaService *pService = MediaServiceObject();
  if (pService == nullptr || pService->SetMouseHiddenState(uiSessionId, uiState) != 0) {
    MEDIA_LOGE("Send Mouse state fail");
    return MEDIA_ERR_FAILED;
  }
  return MEDIA_OK;
}

}  // extern "C"
