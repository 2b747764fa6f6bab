// MMVLogSwitch moves the video and the video-trace channels together: into
// their files keb_video.log and keb_videotrace.log, to the application's
// output function, or off.
#include <gtest/gtest.h>

#include <string>

#include "log_fixture.h"
#include "mmv_api.h"
#include "mmv_report_names.h"

namespace call_video_test {
namespace {

bool Holds(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// One line on each channel at INFO and one at DEBUG, each with its mark.
void WriteMarks(const std::string &mark)
{
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_INFO, "LogSwitchTest", "video info %s", mark.c_str());
  MMV_LOG(MMV_LOG_CHANNEL_VIDEO, MMV_LOG_DEBUG, "LogSwitchTest", "video debug %s", mark.c_str());
  MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_INFO, "LogSwitchTest", "trace info %s", mark.c_str());
}

using LogSwitch = LogChannels;

TEST_F(LogSwitch, BothChannelsFollowTheSwitch)
{
  const char *dir = dir_.path().c_str();
  // Files, at INFO when no level is given.
  ASSERT_EQ(MMVLogSwitch(1, dir, 1024, 2, -1, -1, nullptr, 0), 0u);
  WriteMarks("m1");
  EXPECT_EQ(MMVGetProfileStr(66, nullptr), 1u);  // a line of the library itself
  std::string video = File("keb_video.log");
  std::string trace = File("keb_videotrace.log");
  EXPECT_TRUE(Holds(video, "video info m1"));
  EXPECT_TRUE(Holds(video, "err>input error!"));
  EXPECT_FALSE(Holds(video, "video debug m1"));
  EXPECT_FALSE(Holds(video, "trace info m1"));
  EXPECT_TRUE(Holds(trace, "trace info m1"));
  EXPECT_FALSE(Holds(trace, "video info m1"));

  // Any non-zero switch is on; the level and the pause selector reach the
  // open files of both channels.
  ASSERT_EQ(MMVLogSwitch(7, dir, 1024, 2, 3, -1, nullptr, 0), 0u);
  WriteMarks("m2");
  EXPECT_TRUE(Holds(File("keb_video.log"), "video debug m2"));
  ASSERT_EQ(MMVLogSwitch(1, dir, 1024, 2, -1, 1, nullptr, 0), 0u);
  WriteMarks("m3");
  EXPECT_FALSE(Holds(File("keb_video.log"), "m3"));
  EXPECT_FALSE(Holds(File("keb_videotrace.log"), "m3"));
  ASSERT_EQ(MMVLogSwitch(1, dir, 1024, 2, -1, 0, nullptr, 0), 0u);
  WriteMarks("m4");
  EXPECT_TRUE(Holds(File("keb_video.log"), "video info m4"));
  EXPECT_TRUE(Holds(File("keb_videotrace.log"), "trace info m4"));

  // Mode 1: the application's function takes both channels, the files
  // nothing.
  TakeOutput();
  ASSERT_EQ(MMVLogSwitch(1, "", 0, 0, -1, -1, RecordOutput, 1), 0u);
  WriteMarks("m5");
  EXPECT_FALSE(Holds(File("keb_video.log"), "m5"));
  EXPECT_FALSE(Holds(File("keb_videotrace.log"), "m5"));
  bool videoSeen = false;
  bool traceSeen = false;
  for (const OutputLine &line : TakeOutput()) {
    videoSeen = videoSeen ||
                (line.level == 6 && line.module == "KebVideo" && Holds(line.text, "video info m5"));
    traceSeen = traceSeen || (line.level == 6 && line.module == "KebVideoTrace" &&
                              Holds(line.text, "trace info m5"));
  }
  EXPECT_TRUE(videoSeen);
  EXPECT_TRUE(traceSeen);

  // Off: nothing goes anywhere.
  ASSERT_EQ(MMVLogSwitch(0, nullptr, 0, 0, 0, 0, nullptr, 0), 0u);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_VIDEO].load(), nullptr);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_TRACE].load(), nullptr);
  WriteMarks("m6");
  EXPECT_TRUE(TakeOutput().empty());
  EXPECT_FALSE(Holds(ReadText(dir_.File("keb_video.log")), "m6"));
  EXPECT_FALSE(Holds(ReadText(dir_.File("keb_videotrace.log")), "m6"));
}

// Files need a directory: both channels refuse, and the result says so.
TEST_F(LogSwitch, FilesWithoutDirectoryFail)
{
  EXPECT_EQ(MMVLogSwitch(1, "", 1024, 2, -1, -1, nullptr, 0), 1u);
  EXPECT_EQ(MMVLogSwitch(1, nullptr, 1024, 2, -1, -1, nullptr, 0), 1u);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_VIDEO].load(), nullptr);
  EXPECT_EQ(g_apMmvLog[MMV_LOG_CHANNEL_TRACE].load(), nullptr);
}

}  // namespace
}  // namespace call_video_test
