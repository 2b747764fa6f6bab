// The one log statement of the library. A channel in mode 1 with an output function
// writes through WriteLog; otherwise its LogOne writes the record; otherwise the line
// is dropped.
#ifndef MMV_LOG_H
#define MMV_LOG_H

#include <stdint.h>

#include "logone.h"
#include "mmv_state.h"
#include "write_log.h"

enum MMV_LOG_LEVEL : uint32_t {
  MMV_LOG_ERR = 0,
  MMV_LOG_WARN = 1,
  MMV_LOG_INFO = 2,
  MMV_LOG_DEBUG = 3
};

// Module name of a channel; none above channel 2.
constexpr const char *MmvLogModule(uint32_t uiChannel)
{
  return uiChannel == MMV_LOG_CHANNEL_AUDIO   ? "KebAudio"
         : uiChannel == MMV_LOG_CHANNEL_VIDEO ? "KebVideo"
         : uiChannel == MMV_LOG_CHANNEL_TRACE ? "KebVideoTrace"
                                              : "";
}
// The output function's level: 3 error, 4 warning, 6 info, 7 debug.
constexpr uint32_t MmvLogSyslogLevel(uint32_t uiLevel)
{
  return uiLevel == MMV_LOG_ERR ? 3 : uiLevel == MMV_LOG_WARN ? 4 : uiLevel == MMV_LOG_INFO ? 6 : 7;
}
constexpr const char *MmvLogBaseName(const char *pcPath)
{
  const char *pcName = pcPath;
  for (const char *p = pcPath; *p != '\0'; ++p) {
    if (*p == '/')
      pcName = p + 1;
  }
  return pcName;
}

// Which way a statement on this channel goes now.
inline LogCallback MmvLogOutput(uint32_t uiChannel)
{
  if (uiChannel >= MMV_LOG_CHANNEL_NUM)
    return nullptr;
  if (g_auiMmvLogMode[uiChannel].load() != MMV_LOG_MODE_CALLBACK)
    return nullptr;
  return g_apfnMmvLogFunc[uiChannel].load();
}
inline LogOne *MmvLogFile(uint32_t uiChannel)
{
  return uiChannel < MMV_LOG_CHANNEL_NUM ? g_apMmvLog[uiChannel].load() : nullptr;
}

// MMV_LOG(channel, level, "FunctionName", format, ...): level one of MMV_LOG_ERR,
// MMV_LOG_WARN, MMV_LOG_INFO, MMV_LOG_DEBUG; failure texts begin with "err>".
#define MMV_LOG(channel, level, function, format, ...)                                     \
  do {                                                                                     \
    static constexpr _LogBasicInfo mmvLogInfo_ = {format, MmvLogModule(channel), function, \
                                                  __LINE__, MmvLogSyslogLevel(level)};     \
    if (LogCallback mmvLogOut_ = MmvLogOutput(channel)) {                                  \
      WriteLog(mmvLogOut_, &mmvLogInfo_, ##__VA_ARGS__);                                   \
    } else if (LogOne *mmvLogFile_ = MmvLogFile(channel)) {                                \
      mmvLogFile_->TraceOut("", function, MmvLogBaseName(__FILE__), __LINE__,              \
                            static_cast<tagE_LOG_LEVEL>(level), format, ##__VA_ARGS__);    \
    }                                                                                      \
  } while (0)

// Shorthands on the video channel.
#define MMV_LOGE(function, format, ...) \
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_ERR, function, format, ##__VA_ARGS__)
#define MMV_LOGW(function, format, ...) \
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_WARN, function, format, ##__VA_ARGS__)
#define MMV_LOGI(function, format, ...) \
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_INFO, function, format, ##__VA_ARGS__)
#define MMV_LOGD(function, format, ...) \
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_DEBUG, function, format, ##__VA_ARGS__)

// The channel operations; indexes above 2 give -1.
// Switch: on 0 closes the channel's LogOne and clears its output function; on with mode 1
// routes the channel to pfnLog; other modes open "<dir>/<file>" (level -1 gives INFO,
// pause -1 leaves an open log running, 1 pauses it, other values resume it).
int MmvLogChannelSwitch(uint32_t uiChannel, uint32_t uiOn, const char *pcDir, uint32_t uiSizeKB,
                        uint32_t uiFileCount, int32_t iLevel, int32_t iPause, LogCallback pfnLog,
                        uint32_t uiMode);
// Update: level and size (clamped to 10240 KB) of a channel in file mode; 0 without
// change in callback mode, -1 without a LogOne.
int MmvLogChannelUpdate(uint32_t uiChannel, int32_t iLevel, int32_t iSizeKB);
// Flush: the LogOne's flush result, 0 when there is none.
int MmvLogChannelFlush(uint32_t uiChannel);

#endif
