// Start-up and shut-down of a CVideo on the video call interface, and the callbacks the
// main video registers with it.
#define MEDIA_LOG_SOURCE "MediaVideo"
#include "media_video.h"

#include <atomic>
#include <new>

#include "checked_string.h"
#include "media_bind.h"
#include "media_global.h"
#include "media_notify.h"
#include "xpal_mem.h"

namespace {

constexpr uint32_t kLogDirSize = 256;

// Null until SetSendMsgToSelfCallBack runs. It is atomic so that one thread can set the hook while
// another reads it, without a lock.
std::atomic<MediaSendMsgToSelfFn> g_pfnSendMsgToSelf{nullptr};

// The library stores these and never calls them here: the application functions they
// would forward to are never set in this system.
void OnCoderHandleActionCallback() {}
void OnAirIFrameCallBack() {}
void OnDataIAuxEncCodecCallBack() {}
void OnAirSecCapsCallBack() {}
void OnAirMtuCallBack() {}
void OnExRenderCallBack1() {}
void OnExRenderCallBack2() {}
void OnExRenderCallBack3() {}
void OnTakePictureCallBack() {}

// One registration: the slot's result, logged when not 0; false with the slot empty.
template <typename F, typename... A>
bool Register(F pfn, const char *pcName, uint32_t *puiStatus, A... args)
{
  // An empty slot leaves *puiStatus untouched, so the result of an earlier call still stands in
  // it.
  if (pfn == nullptr) {
    MEDIA_LOGE("function: [%s] not found", pcName);
    return false;
  }
  *puiStatus = pfn(args...);
  if (*puiStatus != 0) {
    MEDIA_LOGE("%s return failed.[%u].", pcName, *puiStatus);
  }
  return true;
}

}  // namespace

// The nothrow new leaves m_pMediaVideoMutex null when memory runs out; the destructor's delete
// accepts that.
CVideo::CVideo(uint32_t bIsDataVideo)
    : m_bIsDataVideo(bIsDataVideo),
      m_uiLogLevel(0),
      m_uiLogSize(0),
      m_pMediaVideoMutex(new (std::nothrow) mediamutex())
{
}

CVideo::~CVideo()
{
  // The handle and the thread id are only forgotten here: no socket is closed and no thread
  // joined, so PostClose has to come first.
  m_pPreOpenHandle = nullptr;
  m_hKeepAliveThread = 0;
  delete m_pMediaVideoMutex;
}

void CVideo::SetSendMsgToSelfCallBack(MediaSendMsgToSelfFn pfnSend)
{
  g_pfnSendMsgToSelf.store(pfnSend);
}

// Returns a snapshot. Test and call the same local copy, because a second load may give a
// different pointer.
MediaSendMsgToSelfFn CVideo::SendMsgToSelfCallBack()
{
  return g_pfnSendMsgToSelf.load();
}

uint32_t CVideo::Init()
{
  MEDIA_TRACE();
  char *pcLogDir = static_cast<char *>(
      XPAL_MemTypeMallocD(kLogDirSize, XPAL_MEM_TYPE_DYN, __LINE__, MEDIA_LOG_SOURCE));
  if (pcLogDir == nullptr) {
    MEDIA_LOGE("malloc fail!");
    return 1;
  }
  memset_s(pcLogDir, kLogDirSize, 0, kLogDirSize);
  MEDIA_LOGI("log length:%u log level:%u, log size:%u", static_cast<uint32_t>(m_strLogDir.size()),
             m_uiLogLevel, m_uiLogSize);
  // strncpy_s needs room for the terminator: a directory of 255 characters fits the 256 bytes, one
  // of 256 is refused. Init then carries on with an empty path instead of failing.
  if (!m_strLogDir.empty() &&
      strncpy_s(pcLogDir, kLogDirSize, m_strLogDir.c_str(), m_strLogDir.size()) != 0) {
    MEDIA_LOGE("strncpy_s failed!");
    memset_s(pcLogDir, kLogDirSize, 0, kLogDirSize);
  }

  // Each bound Register call overwrites this value. If MMVInit gives 5 and the registrations after
  // it give 0, Init returns 0 and the 5 appears only in the log.
  uint32_t uiStatus = 0;
  MMV_INIT_PARAMS stInit = {};
  stInit.pcLogPath = pcLogDir;
  if (auto pfnInit = MEDIA_MMV(MMVInit)) {
    uiStatus = pfnInit(&stInit);
    if (uiStatus != 0) {
      MEDIA_LOGE("MMVInit failed:%u", uiStatus);
    } else {
      MEDIA_LOGI("MMVInit succeeded");
    }
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVInit");
  }

  // Only the main video registers for events. Its address travels as a 64-bit number, so the
  // object must stay alive for as long as the library may use it.
  if (m_bIsDataVideo == 0) {
    Register(MEDIA_MMV(MMVSetCallback), "MMVSetCallback", &uiStatus, &Media_VideoEventCallback,
             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
  }
  Register(MEDIA_MMV(MMVSetCodecActionResCallback), "MMVSetCodecActionResCallback", &uiStatus,
           &OnCoderHandleActionCallback);
  Register(MEDIA_MMV(MMVSetAirIFrameCallBack), "MMVSetAirIFrameCallBack", &uiStatus,
           &OnAirIFrameCallBack);
  Register(MEDIA_MMV(MMVSetDataAuxEncCodecCallBack), "MMVSetDataAuxEncCodecCallBack", &uiStatus,
           &OnDataIAuxEncCodecCallBack);
  Register(MEDIA_MMV(MMVSetAirSecCapsCallBack), "MMVSetAirSecCapsCallBack", &uiStatus,
           &OnAirSecCapsCallBack);
  Register(MEDIA_MMV(MMVSetMTUCallBack), "MMVSetMTUCallBack", &uiStatus, &OnAirMtuCallBack);
  // This call and the next bypass Register and take no result, so neither can change what Init
  // returns.
  if (auto pfnRender = MEDIA_MMV(MMVSetExRenderCallBack)) {
    pfnRender(&OnExRenderCallBack1, &OnExRenderCallBack2, &OnExRenderCallBack3);
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVSetExRenderCallBack");
  }
  if (auto pfnPicture = MEDIA_MMV(MMVSetTakePictureCallBack)) {
    pfnPicture(&OnTakePictureCallBack);
  } else {
    MEDIA_LOGE("function: [%s] not found", "MMVSetTakePictureCallBack");
  }
  // stInit.pcLogPath points into this buffer, so it may be freed only after MMVInit has returned.
  XPAL_MemTypeFreeD(pcLogDir, XPAL_MEM_TYPE_DYN, __LINE__, MEDIA_LOG_SOURCE);
  return uiStatus;
}

uint32_t CVideo::Finish()
{
  auto pfnExit = MEDIA_MMV(MMVExit);
  if (pfnExit == nullptr) {
    MEDIA_LOGE("function: [%s] not found", "MMVExit");
    return 0;
  }
  return pfnExit();
}

uint32_t CVideo::OpenLog(uint32_t uiLevel, uint32_t uiSize)
{
  // Stored before the slot is checked, so the values are kept even when MMVSetLog is not bound.
  // Init only logs them and does not pass them on.
  m_uiLogLevel = uiLevel;
  m_uiLogSize = uiSize;
  auto pfnSetLog = MEDIA_MMV(MMVSetLog);
  if (pfnSetLog == nullptr) {
    MEDIA_LOGE("function: [%s] not found", "MMVSetLog");
    return 0;
  }
  return pfnSetLog(uiLevel, uiSize);
}
