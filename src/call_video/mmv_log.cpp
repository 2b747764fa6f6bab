// The three log channels: switched by MMVLogSwitch, updated and flushed by the log
// exports.
#include <string.h>

#include <string>

#include "mmv_log.h"

namespace {

// Opens, retunes and closes the log output of each channel through three arrays indexed by
// channel: mode, output function and LogOne. The log macro reads the same arrays at each
// statement, so a switch here takes effect from the next statement on, and the order of the stores
// matters. MmvLogChannelUpdate and MmvLogChannelFlush work on the LogOne that MmvLogChannelSwitch
// has opened.
constexpr const char *kChannelFile[MMV_LOG_CHANNEL_NUM] = {"keb_audio.log", "keb_video.log",
                                                           "keb_videotrace.log"};
constexpr int32_t kMaxSizeKB = 10240;

}  // namespace

int MmvLogChannelSwitch(uint32_t uiChannel, uint32_t uiOn, const char *pcDir, uint32_t uiSizeKB,
                        uint32_t uiFileCount, int32_t iLevel, int32_t iPause, LogCallback pfnLog,
                        uint32_t uiMode)
{
  if (uiChannel >= MMV_LOG_CHANNEL_NUM)
    return -1;
  if (uiOn == 0) {
    // The pointer is swapped out before the close, so a statement that loads it afterwards finds
    // null. The mode is left as it is: mode 1 with a null function falls through to the file,
    // finds none and drops the line.
    LogOne *pLog = g_apMmvLog[uiChannel].exchange(nullptr);
    if (pLog != nullptr)
      LogOne_Close(pLog);
    g_apfnMmvLogFunc[uiChannel].store(nullptr);
    return 0;
  }
  if (uiMode == MMV_LOG_MODE_CALLBACK) {
    // The function first: a statement that sees mode 1 finds it set.
    g_apfnMmvLogFunc[uiChannel].store(pfnLog);
    g_auiMmvLogMode[uiChannel].store(MMV_LOG_MODE_CALLBACK);
    return 0;
  }
  // Leaves callback mode before the directory is checked, so the -1 for a missing directory still
  // ends the routing to the output function.
  g_auiMmvLogMode[uiChannel].store(0);
  if (pcDir == nullptr || pcDir[0] == '\0')
    return -1;
  LogOne *pLog = g_apMmvLog[uiChannel].load();
  // An open log keeps its file, size and file count; only level and pause are applied, and -1
  // leaves either unchanged.
  if (pLog != nullptr) {
    if (iLevel != -1)
      pLog->SetPrintLevel(static_cast<tagE_LOG_LEVEL>(iLevel));
    if (iPause != -1) {
      if (iPause == 1) {
        pLog->Pause();
      } else {
        pLog->Resume();
      }
    }
    return 0;
  }
  std::string path(pcDir);
  if (path.back() != '/')
    path += '/';
  path += kChannelFile[uiChannel];
  pLog = LogOne_Open(path.c_str());
  if (pLog != nullptr) {
    pLog->SetMaxSizeKB(static_cast<int>(uiSizeKB));
    pLog->SetFileCount(static_cast<int>(uiFileCount));
    pLog->SetPrintLevel(static_cast<tagE_LOG_LEVEL>(iLevel == -1 ? E_LOG_INFO : iLevel));
    g_apMmvLog[uiChannel].store(pLog);
  }
  return 0;
}

int MmvLogChannelUpdate(uint32_t uiChannel, int32_t iLevel, int32_t iSizeKB)
{
  if (uiChannel >= MMV_LOG_CHANNEL_NUM)
    return -1;
  if (g_auiMmvLogMode[uiChannel].load() == MMV_LOG_MODE_CALLBACK)
    return 0;
  LogOne *pLog = g_apMmvLog[uiChannel].load();
  if (pLog == nullptr)
    return -1;
  pLog->SetPrintLevel(static_cast<tagE_LOG_LEVEL>(iLevel));
  // Only the upper end is limited: 20480 becomes 10240, while 512 passes unchanged.
  pLog->SetMaxSizeKB(iSizeKB > kMaxSizeKB ? kMaxSizeKB : iSizeKB);
  return 0;
}

int MmvLogChannelFlush(uint32_t uiChannel)
{
  // An index out of range counts as nothing to flush and gives 0, not -1.
  if (uiChannel >= MMV_LOG_CHANNEL_NUM)
    return 0;
  LogOne *pLog = g_apMmvLog[uiChannel].load();
  return pLog != nullptr ? pLog->FlushLogToFile() : 0;
}
