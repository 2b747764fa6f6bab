// Raw delivery of video events to the application and the callbacks the main CVideo
// registers with the video call library.
#ifndef MEDIA_NOTIFY_H
#define MEDIA_NOTIFY_H

#include <stdint.h>

#include "mmv_api.h"

#define MEDIA_EVENT_MAIN_VIDEO 2u
#define MEDIA_EVENT_SECOND_VIDEO 3u

// An instance event on its way to Media_NotifyCallback, in memory only.
struct MediaEventRecord {
  uint32_t uiMediaType;
  uint64_t ulHandle;
  uint32_t uiEventId;
  uint64_t ulUserData;
  uint64_t ulParam;
  uint32_t uiParamLen;
};
typedef void (*MediaServiceCallback)(const MediaEventRecord *pstEvent);

// The service callback both instance callbacks call; set by the notify exports.
void MediaSetServiceCallback(MediaServiceCallback pfnCallback);

// The instance event callbacks: second video (the session's) and main video.
int Media_DataEventCallback(MMV_HANDLE hMmv, uint32_t uiEventId, uint64_t ulUserData, void *pParam,
                            uint32_t uiParamLen);
int Media_VideoEventCallback(MMV_HANDLE hMmv, uint32_t uiEventId, uint64_t ulUserData, void *pParam,
                             uint32_t uiParamLen);
// Builds the raw MEDIA_NOTIFY_INFO and calls the application's function.
void Media_NotifyCallback(const MediaEventRecord *pstEvent);

#endif
