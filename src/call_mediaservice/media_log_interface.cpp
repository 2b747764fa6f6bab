// MEDIA_SetLog and MEDIA_SetSupportLog: they work before MEDIA_Init, and what they set
// for the video call library reaches it at the next start.
#include <string.h>

#include <limits>

#include "media_api.h"
#include "media_global.h"
#include "media_log_switch.h"

#define MEDIA_LOG_SOURCE "KebMediaInterface"

namespace {

constexpr size_t kLogDirMax = 255;

// The maximum size in KB for a size in MB; a size whose KB do not fit the log's int
// stays at the largest it takes.
uint32_t SizeMBToKB(uint32_t uiSizeMB)
{
  const uint64_t ulKB = static_cast<uint64_t>(uiSizeMB) * 1024u;
  const uint64_t ulMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  return static_cast<uint32_t>(ulKB < ulMax ? ulKB : ulMax);
}

}  // namespace

extern "C" MEDIA_API uint32_t MEDIA_SetLog(MEDIA_LOG_PARAMS *pstLogParams)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  if (pstLogParams == nullptr)
    return MEDIA_ERR_NULL_PARAM;
  const size_t uiDirLen = strnlen(pstLogParams->acLogDir, sizeof(pstLogParams->acLogDir));
  if (pstLogParams->uiSwitch != 0) {
    if (pstLogParams->ucMode == 0 && uiDirLen > kLogDirMax)
      return MEDIA_ERR_NULL_PARAM;
    if (pstLogParams->ucMode == 1 && pstLogParams->pfnLogFunc == nullptr)
      return MEDIA_ERR_NULL_PARAM;
  }

  CMediaLogSwitch stSwitch;
  stSwitch.m_uiSwitch = pstLogParams->uiSwitch;
  stSwitch.m_uiLogMode = pstLogParams->ucMode;
  stSwitch.m_pfnLogFunc = pstLogParams->pfnLogFunc;
  const std::string strDir =
      MediaLogDirWithSlash(pstLogParams->acLogDir, sizeof(pstLogParams->acLogDir));
  if (!strDir.empty()) {
    stSwitch.m_strLogDir = strDir;
    stSwitch.m_strLogPath = strDir + MEDIA_LOG_FILE_NAME;
  }
  if (pstLogParams->uiSizeMB != 0)
    stSwitch.m_uiLogSizeKB = SizeMBToKB(pstLogParams->uiSizeMB);
  if (pstLogParams->uiFileNum != 0)
    stSwitch.m_uiFileCount = pstLogParams->uiFileNum;
  if (pstLogParams->ucLevel <= E_LOG_DEBUG)
    stSwitch.m_iLevel = pstLogParams->ucLevel;

  uint32_t uiResult = MEDIA_OK;
  if (OnLogSwitch(stSwitch) != 0) {
    MEDIA_LOGE("OnLogSwitch fail");
    uiResult = MEDIA_ERR_FAILED;
  }
  MEDIA_LOGI("switch:%u, mode:%d, func:%p, size:%u, file num:%u, level:%d", stSwitch.m_uiSwitch,
             static_cast<int>(stSwitch.m_uiLogMode),
             reinterpret_cast<void *>(stSwitch.m_pfnLogFunc), stSwitch.m_uiLogSizeKB,
             stSwitch.m_uiFileCount, stSwitch.m_iLevel);
  return uiResult;
}

extern "C" MEDIA_API uint32_t MEDIA_SetSupportLog(MEDIA_SUPPORT_LOG_PARAMS *pstSetLog)
{
  MEDIA_TRACE();
  MEDIA_GLOBAL_LOCK();
  if (pstSetLog == nullptr) {
    MEDIA_LOGE("pstSetLog is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  CMediaLogSwitch stSwitch;
  stSwitch.m_strLogDir =
      MediaLogDirWithSlash(pstSetLog->acVideoLogDir, sizeof(pstSetLog->acVideoLogDir));
  stSwitch.m_iVideoLogLevel = pstSetLog->iVideoLogLevel;
  if (pstSetLog->iVideoLogLevel >= 1 && pstSetLog->iVideoLogSize >= 1)
    stSwitch.m_iVideoLogSize = pstSetLog->iVideoLogSize;
  MEDIA_LOGI("video(level:%d, size:%d)", stSwitch.m_iVideoLogLevel, stSwitch.m_iVideoLogSize);
  return OnSupportLogSwitch(MediaServiceGlobal()->m_pMediaService, stSwitch);
}
