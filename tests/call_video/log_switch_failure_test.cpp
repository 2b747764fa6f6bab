// MMVLogSwitch when only the video-trace channel refuses its switch: the video channel
// is switched all the same and the result says a channel failed. The library's own
// channel switch cannot refuse one channel alone, so this program links it wrapped
// (-Wl,--wrap) and refuses the trace channel on request.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "log_fixture.h"
#include "mmv_api.h"

namespace {
std::atomic<bool> g_bRefuseTrace{false};
}  // namespace

// The wrapped channel switch under its linkage name.
extern "C" int __real__Z19MmvLogChannelSwitchjjPKcjjiiPFvjS0_S0_zEj(uint32_t, uint32_t,
                                                                    const char *, uint32_t,
                                                                    uint32_t, int32_t, int32_t,
                                                                    LogCallback, uint32_t);
extern "C" int __wrap__Z19MmvLogChannelSwitchjjPKcjjiiPFvjS0_S0_zEj(
    uint32_t uiChannel, uint32_t uiOn, const char *pcDir, uint32_t uiSizeKB, uint32_t uiFileCount,
    int32_t iLevel, int32_t iPause, LogCallback pfnLog, uint32_t uiMode)
{
  if (g_bRefuseTrace && uiChannel == MMV_LOG_CHANNEL_TRACE)
    return -1;
  return __real__Z19MmvLogChannelSwitchjjPKcjjiiPFvjS0_S0_zEj(
      uiChannel, uiOn, pcDir, uiSizeKB, uiFileCount, iLevel, iPause, pfnLog, uiMode);
}

namespace call_video_test {
namespace {

bool Holds(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

using LogSwitchFailure = LogChannels;

TEST_F(LogSwitchFailure, RefusedTraceChannelLeavesTheVideoChannelSwitched)
{
  const char *dir = dir_.path().c_str();
  g_bRefuseTrace = true;
  EXPECT_EQ(MMVLogSwitch(1, dir, 1024, 2, -1, -1, nullptr, 0), 1u);
  g_bRefuseTrace = false;
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_AUDIO].load(), nullptr);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_TRACE].load(), nullptr);
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_INFO, "LogSwitchFailure", "video mark");
  MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_INFO, "LogSwitchFailure", "trace mark");
  const std::string video = File("keb_video.log");
  EXPECT_TRUE(Holds(video, "video mark"));
  EXPECT_TRUE(Holds(video, "MediaLogSwitch MEDIA_LOG_VIDEOTRACE fail"));
  EXPECT_FALSE(Holds(video, "MediaLogSwitch MEDIA_LOG_VIDEO fail"));
  EXPECT_FALSE(Holds(video, "trace mark"));
  EXPECT_FALSE(Holds(File("keb_videotrace.log"), "trace mark"));

  // Off closes both, and a switch that both channels take answers 0.
  ASSERT_EQ(MMVLogSwitch(1, dir, 1024, 2, -1, -1, nullptr, 0), 0u);
  ASSERT_NE(g_apMmvLog[MMV_LOG_CHANNEL_TRACE].load(), nullptr);
  EXPECT_EQ(MMVLogSwitch(0, nullptr, 0, 0, -1, -1, nullptr, 0), 0u);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_VIDEO].load(), nullptr);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_TRACE].load(), nullptr);
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_INFO, "LogSwitchFailure", "after off");
  MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_INFO, "LogSwitchFailure", "after off");
  EXPECT_FALSE(Holds(ReadText(dir_.File("keb_video.log")), "after off"));
  EXPECT_FALSE(Holds(ReadText(dir_.File("keb_videotrace.log")), "after off"));
}

}  // namespace
}  // namespace call_video_test
