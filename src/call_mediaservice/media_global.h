// The one global object of the service, the initialised flag, the notification target,
// and the log statement and scope trace every source of the service uses.
#ifndef MEDIA_GLOBAL_H
#define MEDIA_GLOBAL_H

#include <stdint.h>

#include <atomic>

#include "function_trace.h"
#include "logone.h"
#include "media_api.h"
#include "media_mutex.h"
#include "write_log.h"

class CMediaService;
class CMediaMsg;

// Exists from load to unload; the application calls MEDIA_Uninit before unloading.
class CMediaServiceGlobal {
 public:
  CMediaServiceGlobal();
  virtual ~CMediaServiceGlobal();
  CMediaServiceGlobal(const CMediaServiceGlobal &) = delete;
  CMediaServiceGlobal &operator=(const CMediaServiceGlobal &) = delete;

  CMediaService *m_pMediaService;
  CMediaMsg *m_pMediaMsg;
  mediamutex m_mutex;
  // The service log; null while none is open. Written under the global mutex with
  // MediaLogSetFile, read by log statements on any thread.
  LogOne *m_pLog;
  std::atomic<MEDIA_LOG_FUNC> m_pfnLogFunc;
  std::atomic<uint32_t> m_uiLogMode;  // 1: lines go to m_pfnLogFunc through WriteLog
};

// The address of this function is what "Open log sucess!" names.
CMediaServiceGlobal *MediaServiceGlobal();

// Set by MEDIA_Init, cleared by MEDIA_Uninit, read under the global mutex.
extern bool g_bInitial;

// Video call library log settings of MEDIA_SetSupportLog.
struct MediaLvxLogParams {
  int32_t iVideoLogLevel;
  int32_t iVideoMaxSize;
};
extern MediaLvxLogParams g_LVXLogParams;

// The application's notification target (selector 0) and the pair that
// MEDIA_SetNotifyCallbackEx stores (selector 1), which nothing reads.
extern std::atomic<MEDIA_NOTIFY_FN> g_pfnMEDIACallback;
extern std::atomic<uint64_t> g_ulMEDIAUserData;
void MediaUpdateNotifyTarget(MEDIA_NOTIFY_FN pfnNotify, uint32_t uiSelector, void *pUserData);

// Service log state, read without the global mutex.
inline LogOne *MediaLogFile()
{
  return __atomic_load_n(&MediaServiceGlobal()->m_pLog, __ATOMIC_ACQUIRE);
}
inline void MediaLogSetFile(LogOne *pLog)
{
  __atomic_store_n(&MediaServiceGlobal()->m_pLog, pLog, __ATOMIC_RELEASE);
}
inline MEDIA_LOG_FUNC MediaLogOutput()
{
  CMediaServiceGlobal *pGlobal = MediaServiceGlobal();
  return pGlobal->m_uiLogMode.load() == 1 ? pGlobal->m_pfnLogFunc.load() : nullptr;
}

enum MEDIA_LOG_LEVEL : uint32_t {
  MEDIA_LOG_ERR = 0,
  MEDIA_LOG_WARN = 1,
  MEDIA_LOG_INFO = 2,
  MEDIA_LOG_DEBUG = 3
};
constexpr uint32_t MediaLogSyslogLevel(uint32_t uiLevel)
{
  return uiLevel == MEDIA_LOG_ERR    ? 3
         : uiLevel == MEDIA_LOG_WARN ? 4
         : uiLevel == MEDIA_LOG_INFO ? 6
                                     : 7;
}

// MEDIA_LOG(level, format, ...): one log statement, written once: through the
// application's function in log mode 1, else to the service log, else nowhere. Each
// source defines MEDIA_LOG_SOURCE (its source name, such as "MediaServiceImpl") first.
#define MEDIA_LOG(level, format, ...)                                                     \
  do {                                                                                    \
    static const _LogBasicInfo mediaLogInfo_ = {format, "", __func__, __LINE__,           \
                                                MediaLogSyslogLevel(level)};              \
    if (MEDIA_LOG_FUNC mediaLogOut_ = MediaLogOutput()) {                                 \
      WriteLog(mediaLogOut_, &mediaLogInfo_, ##__VA_ARGS__);                              \
    } else if (LogOne *mediaLogFile_ = MediaLogFile()) {                                  \
      mediaLogFile_->TraceOut("", __func__, MEDIA_LOG_SOURCE, __LINE__,                   \
                              static_cast<tagE_LOG_LEVEL>(level), format, ##__VA_ARGS__); \
    }                                                                                     \
  } while (0)
#define MEDIA_LOGE(format, ...) MEDIA_LOG(MEDIA_LOG_ERR, format, ##__VA_ARGS__)
#define MEDIA_LOGW(format, ...) MEDIA_LOG(MEDIA_LOG_WARN, format, ##__VA_ARGS__)
#define MEDIA_LOGI(format, ...) MEDIA_LOG(MEDIA_LOG_INFO, format, ##__VA_ARGS__)
#define MEDIA_LOGD(format, ...) MEDIA_LOG(MEDIA_LOG_DEBUG, format, ##__VA_ARGS__)

// MEDIA_TRACE(): the scope trace of the enclosing function (enter and leave records).
#define MEDIA_TRACE()                                                                      \
  FunctionTrace mediaTrace_(&MediaServiceGlobal()->m_pLog, "", __func__, MEDIA_LOG_SOURCE, \
                            __LINE__, MediaServiceGlobal()->m_pfnLogFunc.load(),           \
                            static_cast<int>(MediaServiceGlobal()->m_uiLogMode.load()),    \
                            const_cast<char *>(""))

// MEDIA_GLOBAL_LOCK(): holds the global recursive mutex to the end of the scope.
#define MEDIA_GLOBAL_LOCK() MediaScopedLock mediaGlobalLock_(&MediaServiceGlobal()->m_mutex)

#endif
