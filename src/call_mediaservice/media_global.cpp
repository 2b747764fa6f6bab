// The global object of the service, built while the library loads, and the
// process-wide state beside it.
#define MEDIA_LOG_SOURCE "KebMediaInterface"
#include "media_global.h"

#include <new>

#include "media_msg.h"
#include "media_service.h"

namespace {
// The flag and the atomics below have constant initial values, so they are already set when this
// object's constructor runs.
CMediaServiceGlobal g_MediaServiceGlobal;
}

bool g_bInitial = false;
MediaLvxLogParams g_LVXLogParams = {0, 0};
std::atomic<MEDIA_NOTIFY_FN> g_pfnMEDIACallback{nullptr};
std::atomic<uint64_t> g_ulMEDIAUserData{0};

namespace {
// The pair of MEDIA_SetNotifyCallbackEx: kept, never read.
MEDIA_NOTIFY_FN g_pfnMEDIACallbackEx = nullptr;
uint64_t g_ulMEDIAUserDataEx = 0;
}  // namespace

CMediaServiceGlobal *MediaServiceGlobal()
{
  return &g_MediaServiceGlobal;
}

// The log members are set before the body, so a log statement reached while the two objects are
// built goes nowhere. A failed allocation leaves a null pointer, which MEDIA_Init reports as a
// failed start.
CMediaServiceGlobal::CMediaServiceGlobal()
    : m_pMediaService(nullptr),
      m_pMediaMsg(nullptr),
      m_pLog(nullptr),
      m_pfnLogFunc(nullptr),
      m_uiLogMode(0)
{
  m_pMediaService = new (std::nothrow) CMediaService();
  m_pMediaMsg = new (std::nothrow) CMediaMsg();
}

// The log is closed last, so that it is still open while the service and message objects are
// destroyed.
CMediaServiceGlobal::~CMediaServiceGlobal()
{
  delete m_pMediaService;
  m_pMediaService = nullptr;
  delete m_pMediaMsg;
  m_pMediaMsg = nullptr;
  if (m_pLog != nullptr) {
    LogOne_Close(m_pLog);
    m_pLog = nullptr;
  }
  m_pfnLogFunc.store(nullptr);
}

void MediaUpdateNotifyTarget(MEDIA_NOTIFY_FN pfnNotify, uint32_t uiSelector, void *pUserData)
{
  const uint64_t ulUserData = reinterpret_cast<uintptr_t>(pUserData);
  if (uiSelector == 0) {
    // The user data goes first: a reader that loads the function first and gets the new one then
    // finds data at least as new.
    g_ulMEDIAUserData.store(ulUserData);
    g_pfnMEDIACallback.store(pfnNotify);
  } else {
    g_pfnMEDIACallbackEx = pfnNotify;
    g_ulMEDIAUserDataEx = ulUserData;
  }
}
