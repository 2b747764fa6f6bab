// MEDIA_Config, which replaces the service configuration under the masks of its record,
// and MEDIA_GetSessVideoStatistic, which fills the application's statistics record.
#define MEDIA_LOG_SOURCE "KebMediaInterface"
#include <string.h>

#include <new>

#include "checked_string.h"
#include "media_api.h"
#include "media_command.h"
#include "media_config.h"
#include "media_global.h"
#include "media_interface.h"
#include "media_service.h"

namespace {

// A text into its field; false when it did not fit (the field is then empty).
template <size_t N>
bool CopyText(char (&acDest)[N], const std::string &strSrc)
{
  if (strcpy_s(acDest, N, strSrc.c_str()) != 0) {
    acDest[0] = '\0';
    return false;
  }
  return true;
}

// One video's statistics into its part; false when a text did not fit.
bool FillPart(const CSessVideoStatistic &stCmd, MEDIA_VIDEO_STAT_PART *pstPart,
              char (&acRemoteAddr)[40])
{
  bool bFit = CopyText(pstPart->acEncName, stCmd.m_strEncName);
  bFit = CopyText(pstPart->acDecName, stCmd.m_strDecName) && bFit;
  bFit = CopyText(pstPart->acInfoText1, stCmd.m_astrInfoTexts[0]) && bFit;
  bFit = CopyText(pstPart->acInfoText3, stCmd.m_astrInfoTexts[1]) && bFit;
  memcpy(pstPart->auiNumbers, stCmd.m_auiNumbers, sizeof(pstPart->auiNumbers));
  bFit = CopyText(pstPart->acInfoText2, stCmd.m_astrInfoTexts[2]) && bFit;
  bFit = CopyText(pstPart->acInfoText4, stCmd.m_astrInfoTexts[3]) && bFit;
  pstPart->ulNumbers67 = stCmd.m_aulValues[0];
  pstPart->uiNumber8 = static_cast<uint32_t>(stCmd.m_aulValues[1]);
  // One 64-bit value on a 4-byte boundary.
  memcpy(pstPart->auiWords34, &stCmd.m_aulValues[2], sizeof(pstPart->auiWords34));
  pstPart->uiNumber13 = static_cast<uint32_t>(stCmd.m_aulValues[3]);
  pstPart->m_bSrtp = static_cast<uint32_t>(stCmd.m_aulValues[4]);
  bFit = CopyText(acRemoteAddr, stCmd.m_strRemoteAddr) && bFit;
  return bFit;
}

}  // namespace

extern "C" {

MEDIA_API uint32_t MEDIA_Config(MEDIA_CONFIG_PARAMS *pstMediaConfig)
{
  MEDIA_REQUIRE_INITIAL("media has not init!");
  MEDIA_REQUIRE_PARAM(pstMediaConfig, "pstMediaConfig is null!");
  CMediaServiceConfig *pCopy = new (std::nothrow) CMediaServiceConfig();
  if (pCopy == nullptr) {
    MEDIA_LOGE("new CMediaServiceConfig fail");
    return MEDIA_ERR_FAILED;
  }
  uint32_t uiResult = MEDIA_OK;
  {
    // Copy, apply and store as one step: two calls at once keep each other's fields.
    MEDIA_GLOBAL_LOCK();
    CMediaService *pService = MediaServiceObject();
    if (pService != nullptr && pService->m_pConfig != nullptr) {
      *pCopy = *pService->m_pConfig;
    }
    const uint32_t uiApply = pCopy->ApplyConfig(pstMediaConfig);
    if (uiApply != 0) {
      uiResult = uiApply;
    } else if (pService == nullptr || pService->MediaServiceConfig(pCopy) != 0) {
      MEDIA_LOGE("MediaServiceConfig fail");
      uiResult = MEDIA_ERR_FAILED;
    }
  }
  delete pCopy;
  return uiResult;
}

MEDIA_API uint32_t MEDIA_GetSessVideoStatistic(uint32_t uiSessionId,
                                               MEDIA_VIDEO_STATISTIC *pstStatistic)
{
  MEDIA_REQUIRE_INITIAL("media has not init!");
  MEDIA_REQUIRE_PARAM(pstStatistic, "pstStatistic is null!");
  CMediaService *pService = MediaServiceObject();
  if (pService == nullptr) {
    MEDIA_LOGE("GetSessDataStatistic fail");
    return MEDIA_ERR_FAILED;
  }
  CSessVideoStatistic stMain;
  CSessVideoStatistic stSecond;
  stMain.m_ulSsd = uiSessionId;
  stSecond.m_ulSsd = uiSessionId;

  // Each copy is made under the mutex that a handed-back run-time event is stored
  // under: the session's texts must not change while they are copied.
  uint32_t uiMain = 0;
  {
    MEDIA_GLOBAL_LOCK();
    uiMain = pService->GetSessVideoStatistic(0, &stMain);
  }
  if (uiMain != 0) {
    MEDIA_LOGE("GetSessVideoStatistic fail, iRet %d", static_cast<int>(uiMain));
  } else {
    if (!FillPart(stMain, &pstStatistic->stMain, pstStatistic->acMainRemoteAddr)) {
      MEDIA_LOGE("strcpy_s fail!");
    }
    pstStatistic->ulMainClosing = stMain.m_aulValues[5];
    memcpy(pstStatistic->aucMainClosing, stMain.m_aucClosing, sizeof(pstStatistic->aucMainClosing));
  }

  uint32_t uiSecond = 0;
  {
    MEDIA_GLOBAL_LOCK();
    uiSecond = pService->GetSessVideoStatistic(1, &stSecond);
  }
  if (uiSecond != 0) {
    MEDIA_LOGE("GetSessDataStatistic fail");
    return MEDIA_ERR_FAILED;
  }
  if (!FillPart(stSecond, &pstStatistic->stSecond, pstStatistic->acSecondRemoteAddr)) {
    MEDIA_LOGE("strcpy_s fail!");
  }
  return MEDIA_OK;
}

}  // extern "C"
