// Run-time settings of a video channel: the posted ones reach the instance on the
// message thread in the order posted, between the open and the close; the direct ones
// call the library on the caller's thread.
#define MEDIA_LOG_SOURCE "MediaVideo"
#include "media_bind.h"
#include "media_global.h"
#include "media_video.h"

namespace {

// Calls a handle-only setting and logs its failure.
template <typename F>
void RunHandleSetting(F pfn, const char *pcName, void *pBlock)
{
  if (pfn == nullptr) {
    MEDIA_LOGE("function: [%s] not found", pcName);
    return;
  }
  uint32_t uiResult = pfn(VideoBlockHandle(pBlock));
  if (uiResult != 0) {
    MEDIA_LOGE("%s return failed.[%u].", pcName, uiResult);
  }
}

void vidDisableSRTPSend(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  RunHandleSetting(MEDIA_MMV(MMVDisableSrtpSend), "MMVDisableSrtpSend", pBlock);
}

void vidDisableSRTPRecv(uint32_t, uint32_t, void *pBlock)
{
  MEDIA_TRACE();
  RunHandleSetting(MEDIA_MMV(MMVDisableSrtpRecv), "MMVDisableSrtpRecv", pBlock);
}

void PostHandleOnly(MediaAsynFunc pfnWorker, MMV_HANDLE hMmv)
{
  if (VideoPostHandle(pfnWorker, 0, hMmv) != 0) {
    MEDIA_LOGE("err>video Asyn msg send fail!");
  }
}

}  // namespace

uint32_t CVideo::DisableSrtpSend(MMV_HANDLE hMmv)
{
  MEDIA_TRACE();
  PostHandleOnly(vidDisableSRTPSend, hMmv);
  return 0;
}

uint32_t CVideo::DisableSrtpRecv(MMV_HANDLE hMmv)
{
  MEDIA_TRACE();
  PostHandleOnly(vidDisableSRTPRecv, hMmv);
  return 0;
}

uint32_t CVideo::VideoSetBitmap(const uint8_t *pucBitmap, uint64_t ulLength, uint32_t uiWidth,
                                uint32_t uiHeight)
{
  if (auto pfnBitmap = MEDIA_MMV(MMVSetBitmap)) {
    return pfnBitmap(pucBitmap, ulLength, uiWidth, uiHeight);
  }
  MEDIA_LOGE("function: [%s] not found", "MMVSetBitmap");
  return 0;
}
