// Switching the video and the video-trace log channels together.
#include "mmv_api.h"
#include "mmv_log.h"

// Applies one set of log settings to the video channel and then to the trace channel. A failure of
// the first does not keep the second from being switched, and the result is 1 when either failed.
// The lines logged here go to the video channel in its new state, so after switching off they are
// dropped.
uint32_t MMVLogSwitch(uint32_t uiOn, const char *pcLogPath, uint32_t uiSizeKB, uint32_t uiFileCount,
                      int32_t iLevel, int32_t iPause, MMV_LOG_FUNC pfnLog, uint32_t uiMode)
{
  const uint32_t on = uiOn != 0 ? 1 : 0;
  uint32_t result = 0;
  if (MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, on, pcLogPath, uiSizeKB, uiFileCount, iLevel,
                          iPause, pfnLog, uiMode) != 0) {
    MMV_LOGW("MMVLogSwitch", "MediaLogSwitch MEDIA_LOG_VIDEO fail");
    result = 1;
  }
  if (MmvLogChannelSwitch(MMV_LOG_CHANNEL_TRACE, on, pcLogPath, uiSizeKB, uiFileCount, iLevel,
                          iPause, pfnLog, uiMode) != 0) {
    MMV_LOGW("MMVLogSwitch", "MediaLogSwitch MEDIA_LOG_VIDEOTRACE fail");
    result = 1;
  }
  MMV_LOGD("MMVLogSwitch", "RETURN");
  return result;
}
