// The service's log settings: what MEDIA_SetLog and MEDIA_SetSupportLog apply now, and
// what they save for the video call library's logs, which take them at the next start.
#ifndef MEDIA_LOG_SWITCH_H
#define MEDIA_LOG_SWITCH_H

#include <stdint.h>

#include <string>

#include "media_api.h"

class CMediaService;

#define MEDIA_LOG_DEFAULT_PATH "/log/corvane_call_mediaservice.log"
#define MEDIA_LOG_FILE_NAME "keb_mediaservice.log"

// The settings of one MEDIA_SetLog or MEDIA_SetSupportLog call, built fresh for the call.
class CMediaLogSwitch {
 public:
  virtual ~CMediaLogSwitch() = default;
  // wt-msparams2: like every command object it parses to 0.
  virtual uint32_t Parse(void *)
  {
    return 0;
  }

  uint32_t m_uiLogSizeKB = 5120;
  int32_t m_iPause = -1;  // none; the exports never change it
  uint32_t m_uiSwitch = 0;
  uint32_t m_uiFileCount = 2;
  int32_t m_iLevel = -1;  // no level given
  std::string m_strLogPath = MEDIA_LOG_DEFAULT_PATH;
  std::string m_strLogDir;
  int32_t m_iVideoLogLevel = -1;
  int32_t m_iVideoLogSize = 5;
  MEDIA_LOG_FUNC m_pfnLogFunc = nullptr;
  uint32_t m_uiLogMode = 0;
};

// The settings of the last MEDIA_SetLog, for the video call library's logs. All zero at
// load.
struct MediaLogParams {
  uint32_t uiMaxSizeKB;
  int32_t iPause;
  uint32_t uiSwitch;  // 0 or 1
  uint32_t uiFileCount;
  int32_t iLevel;
  char acLogDir[256];
  MEDIA_LOG_FUNC pfnLogFunc;
  uint32_t uiLogMode;
};
extern MediaLogParams g_stMediaLogParams;

// What the service start hands to MMVLogSwitch; read under the global mutex.
inline const MediaLogParams &MediaSavedLogParams()
{
  return g_stMediaLogParams;
}

// Saves the settings and switches the service's own log; 0, or 0xFFFFFFFF when the log
// file could not be opened.
uint32_t OnLogSwitch(const CMediaLogSwitch &stSwitch);
// Stores the video log directory in the service and the video log level and size; 0.
uint32_t OnSupportLogSwitch(CMediaService *pService, const CMediaLogSwitch &stSwitch);

// A directory with a "/" at its end; an empty one stays empty.
std::string MediaLogDirWithSlash(const char *pcDir, size_t uiMaxLen);

#endif
