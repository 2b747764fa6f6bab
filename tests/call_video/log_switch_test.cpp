// MMVLogSwitch moves the video and the video-trace channels together: into
// their files keb_video.log and keb_videotrace.log, to the application's
// output function, or off.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log_lines.h"
#include "mmv_api.h"
#include "mmv_log.h"
#include "mmv_report_names.h"
#include "scratch_dir.h"

namespace {

std::string Read(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void Flush()
{
  for (uint32_t channel : {MMV_LOG_CHANNEL_VIDEO, MMV_LOG_CHANNEL_TRACE}) {
    if (LogOne *log = g_apMmvLog[channel].load()) {
      log->FlushLogToFile();
    }
  }
}

bool Holds(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// One line on each channel at INFO and at DEBUG, each with its own mark.
void WriteMarks(const std::string &mark)
{
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_INFO, "LogSwitchTest", "video info %s", mark.c_str());
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_DEBUG, "LogSwitchTest", "video debug %s", mark.c_str());
  MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_INFO, "LogSwitchTest", "trace info %s", mark.c_str());
  Flush();
}

TEST(LogSwitch, ChannelsFollowTheSwitch)
{
  corvane_test::ScratchDir dir;
  const std::string video = dir.File("keb_video.log");
  const std::string trace = dir.File("keb_videotrace.log");

  // Files, at the default level INFO.
  ASSERT_EQ(MMVLogSwitch(1, dir.path().c_str(), 1024, 2, -1, -1, nullptr, 0), 0u);
  WriteMarks("m1");
  EXPECT_TRUE(Holds(Read(video), "video info m1"));
  EXPECT_FALSE(Holds(Read(video), "video debug m1")) << "a new channel prints from INFO up";
  EXPECT_FALSE(Holds(Read(video), "trace info m1"));
  EXPECT_TRUE(Holds(Read(trace), "trace info m1"));
  EXPECT_FALSE(Holds(Read(trace), "video info m1"));
  // The library's own lines land there too (a refused profile text).
  EXPECT_EQ(MMVGetProfileStr(66, nullptr), 1u);
  Flush();
  EXPECT_TRUE(Holds(Read(video), "err>input error!"));

  // Switched on again: the open files take the new level; pause stops them.
  ASSERT_EQ(MMVLogSwitch(7, dir.path().c_str(), 1024, 2, 3, -1, nullptr, 0), 0u);
  WriteMarks("m2");
  EXPECT_TRUE(Holds(Read(video), "video debug m2"));
  ASSERT_EQ(MMVLogSwitch(1, dir.path().c_str(), 1024, 2, -1, 1, nullptr, 0), 0u);
  WriteMarks("m3");
  EXPECT_FALSE(Holds(Read(video), "m3"));
  EXPECT_FALSE(Holds(Read(trace), "m3"));
  ASSERT_EQ(MMVLogSwitch(1, dir.path().c_str(), 1024, 2, -1, 0, nullptr, 0), 0u);
  WriteMarks("m4");
  EXPECT_TRUE(Holds(Read(video), "video info m4"));
  EXPECT_TRUE(Holds(Read(trace), "trace info m4"));

  // Mode 1: the application's function takes both channels, the files
  // nothing.
  call_video_test::DeliveredLines().clear();
  ASSERT_EQ(MMVLogSwitch(1, "", 0, 0, -1, -1, call_video_test::DeliverLine, 1), 0u);
  WriteMarks("m5");
  EXPECT_FALSE(Holds(Read(video), "m5"));
  EXPECT_FALSE(Holds(Read(trace), "m5"));
  bool videoSeen = false;
  bool traceSeen = false;
  for (const std::string &line : call_video_test::DeliveredLines()) {
    videoSeen = videoSeen || (Holds(line, "6 KebVideo ") && Holds(line, "video info m5"));
    traceSeen = traceSeen || (Holds(line, "6 KebVideoTrace ") && Holds(line, "trace info m5"));
  }
  EXPECT_TRUE(videoSeen);
  EXPECT_TRUE(traceSeen);

  // Off: nothing goes anywhere.
  ASSERT_EQ(MMVLogSwitch(0, nullptr, 0, 0, 0, 0, nullptr, 0), 0u);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_VIDEO].load(), nullptr);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_TRACE].load(), nullptr);
  call_video_test::DeliveredLines().clear();
  WriteMarks("m6");
  EXPECT_TRUE(call_video_test::DeliveredLines().empty());
  EXPECT_FALSE(Holds(Read(video), "m6"));
  EXPECT_FALSE(Holds(Read(trace), "m6"));
}

// Files need a directory: both channels refuse, and the result says so.
TEST(LogSwitch, FilesWithoutDirectoryFail)
{
  EXPECT_EQ(MMVLogSwitch(1, "", 1024, 2, -1, -1, nullptr, 0), 1u);
  EXPECT_EQ(MMVLogSwitch(1, nullptr, 1024, 2, -1, -1, nullptr, 0), 1u);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_VIDEO].load(), nullptr);
  EXPECT_EQ(MMVLogSwitch(0, nullptr, 0, 0, 0, 0, nullptr, 0), 0u);
}

}  // namespace
