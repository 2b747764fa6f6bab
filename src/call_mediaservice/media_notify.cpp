// Raw delivery of video events: the instance callbacks wrap an event into a service
// event record, and Media_NotifyCallback hands it to the application as the 312-byte
// MEDIA_NOTIFY_INFO. These run on the video call library's threads without a lock.
#define MEDIA_LOG_SOURCE "KebMediaInterface"
#include "media_notify.h"

#include <atomic>
#include <cstring>

#include "media_api.h"
#include "media_global.h"
#include "media_msg.h"

namespace {

// Null until a callback is set, and events raised meanwhile are dropped. It is atomic because it
// can be replaced while an event is being delivered.
std::atomic<MediaServiceCallback> g_pfnServiceCallback{nullptr};

// Calls the callback synchronously on the raising thread. The record lives on this stack and
// carries pParam as a bare address, so a receiver that keeps either past its return must copy it.
void Deliver(uint32_t uiMediaType, MMV_HANDLE hMmv, uint32_t uiEventId, uint64_t ulUserData,
             void *pParam, uint32_t uiParamLen)
{
  const MediaEventRecord stEvent = {
      uiMediaType, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hMmv)),   uiEventId,
      ulUserData,  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pParam)), uiParamLen};
  // Loaded once, so a callback cleared between the test and the call cannot turn into a null call.
  if (MediaServiceCallback pfnCallback = g_pfnServiceCallback.load()) {
    pfnCallback(&stEvent);
  }
}

}  // namespace

void MediaSetServiceCallback(MediaServiceCallback pfnCallback)
{
  g_pfnServiceCallback.store(pfnCallback);
}

int Media_DataEventCallback(MMV_HANDLE hMmv, uint32_t uiEventId, uint64_t ulUserData, void *pParam,
                            uint32_t uiParamLen)
{
  if (ulUserData == 0) {
    return 1;
  }
  Deliver(MEDIA_EVENT_SECOND_VIDEO, hMmv, uiEventId, ulUserData, pParam, uiParamLen);
  return 0;
}

int Media_VideoEventCallback(MMV_HANDLE hMmv, uint32_t uiEventId, uint64_t ulUserData, void *pParam,
                             uint32_t uiParamLen)
{
  if (ulUserData == 0) {
    return 1;
  }
  // Event 20 skips the service callback: its parameter block is copied into a message, and
  // ProcessXPALMsg later passes that copy to MMVDoLvxNotify on the message thread. The caller's
  // block therefore need not outlive this call.
  if (uiEventId == 20) {
    MediaMsgAsynSend(MEDIA_MSG_VIDEO_DO_LVX_NTF, 0, 0, uiEventId, 0, pParam, uiParamLen,
                     "keb_media", MEDIA_MID_SERVICE, "keb_media", MEDIA_MID_VIDEO, 3);
    return 0;
  }
  Deliver(MEDIA_EVENT_MAIN_VIDEO, hMmv, uiEventId, ulUserData, pParam, uiParamLen);
  return 0;
}

void Media_NotifyCallback(const MediaEventRecord *pstEvent)
{
  if (pstEvent == nullptr) {
    return;
  }
  MEDIA_NOTIFY_INFO stInfo;
  // Clears padding and the unused part of the union too, so no stale stack bytes reach the
  // application.
  memset(&stInfo, 0, sizeof(stInfo));
  if (pstEvent->uiMediaType == MEDIA_EVENT_MAIN_VIDEO) {
    stInfo.uiNotifyType = MEDIA_NOTIFY_MAIN_VIDEO;
  } else if (pstEvent->uiMediaType == MEDIA_EVENT_SECOND_VIDEO) {
    stInfo.uiNotifyType = MEDIA_NOTIFY_SECOND_VIDEO;
  } else {
    MEDIA_LOGE("unknown media type(%u)", pstEvent->uiMediaType);
    // An unknown type ends here, before the application is called.
    return;
  }
  stInfo.u.stRaw.ulHandle = pstEvent->ulHandle;
  stInfo.u.stRaw.uiEventId = pstEvent->uiEventId;
  stInfo.u.stRaw.ulUserData = pstEvent->ulUserData;
  stInfo.u.stRaw.ulParam = pstEvent->ulParam;
  stInfo.u.stRaw.uiParamLen = pstEvent->uiParamLen;
  if (MEDIA_NOTIFY_FN pfnNotify = g_pfnMEDIACallback.load()) {
    pfnNotify(g_ulMEDIAUserData.load(), &stInfo);
  }
}
