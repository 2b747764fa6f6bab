// Applying log settings: the service's own log file or the application's output
// function now, and the saved settings for the video call library's next start.
#include "media_log_switch.h"

#include <string.h>

#include "checked_string.h"
#include "logone.h"
#include "media_global.h"
#include "media_service.h"

#define MEDIA_LOG_SOURCE "MediaServiceImpl"

MediaLogParams g_stMediaLogParams = {};

std::string MediaLogDirWithSlash(const char *pcDir, size_t uiMaxLen)
{
  std::string strDir(pcDir, strnlen(pcDir, uiMaxLen));
  if (!strDir.empty() && strDir.back() != '/')
    strDir += '/';
  return strDir;
}

uint32_t OnLogSwitch(const CMediaLogSwitch &stSwitch)
{
  // Saved for the video call library's logs at the next start.
  MediaLogParams &stSaved = g_stMediaLogParams;
  stSaved.uiSwitch = stSwitch.m_uiSwitch != 0 ? 1u : 0u;
  stSaved.uiMaxSizeKB = stSwitch.m_uiLogSizeKB;
  stSaved.iPause = stSwitch.m_iPause;
  stSaved.uiFileCount = stSwitch.m_uiFileCount;
  stSaved.iLevel = stSwitch.m_iLevel;
  stSaved.pfnLogFunc = stSwitch.m_pfnLogFunc;
  stSaved.uiLogMode = stSwitch.m_uiLogMode;
  if (strcpy_s(stSaved.acLogDir, sizeof(stSaved.acLogDir), stSwitch.m_strLogDir.c_str()) != 0) {
    MEDIA_LOGE("strcpy_s fail!");
    stSaved.acLogDir[0] = '\0';
  }

  CMediaServiceGlobal *pGlobal = MediaServiceGlobal();
  if (stSwitch.m_uiSwitch == 0) {
    if (LogOne *pLog = MediaLogFile()) {
      MEDIA_LOGI("Close log");
      LogOne_Close(pLog);
      MediaLogSetFile(nullptr);
    }
    pGlobal->m_pfnLogFunc.store(nullptr);
    return 0;
  }
  if (stSwitch.m_uiLogMode == 1) {
    // An open log file stays open; it receives nothing while the function is set.
    pGlobal->m_pfnLogFunc.store(stSwitch.m_pfnLogFunc);
    pGlobal->m_uiLogMode.store(1);
    return 0;
  }
  pGlobal->m_uiLogMode.store(0);
  if (LogOne *pLog = MediaLogFile()) {
    // Size and file count of an open log stay as they are.
    MEDIA_LOGI("Change log param");
    if (stSwitch.m_iLevel != -1)
      pLog->SetPrintLevel(static_cast<tagE_LOG_LEVEL>(stSwitch.m_iLevel));
    return 0;
  }
  LogOne *pLog = LogOne_Open(stSwitch.m_strLogPath.c_str());
  if (pLog == nullptr) {
    MEDIA_LOGE("CMediaServiceManager::LogOne_Open Failed!");
    return MEDIA_ERR_INTERNAL;
  }
  pLog->SetMaxSizeKB(static_cast<int>(stSwitch.m_uiLogSizeKB));
  pLog->SetFileCount(static_cast<int>(stSwitch.m_uiFileCount));
  pLog->SetPrintTag("MediaService");
  MediaLogSetFile(pLog);
  if (stSwitch.m_iLevel == -1) {
    MEDIA_LOGI("CMediaServiceManager::E_LOG_INFO");
    pLog->SetPrintLevel(E_LOG_INFO);
  } else {
    pLog->SetPrintLevel(static_cast<tagE_LOG_LEVEL>(stSwitch.m_iLevel));
  }
  CMediaServiceGlobal *(*pfnGlobal)() = &MediaServiceGlobal;
  MEDIA_LOGI("Open log sucess! MediaServiceGlobal(%p)", reinterpret_cast<void *>(pfnGlobal));
  return 0;
}

uint32_t OnSupportLogSwitch(CMediaService *pService, const CMediaLogSwitch &stSwitch)
{
  if (pService != nullptr)
    pService->m_strVideoLogDir = stSwitch.m_strLogDir;
  MEDIA_LOGE("pPrs is#### %d", g_LVXLogParams.iVideoLogLevel);
  g_LVXLogParams.iVideoLogLevel = stSwitch.m_iVideoLogLevel;
  g_LVXLogParams.iVideoMaxSize = stSwitch.m_iVideoLogSize;
  return 0;
}
