// The stack's own log file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "logone_capi.h"
#include "rtp_util.h"

namespace {

// Checks that log lines reach the file only while the log is open, by writing before, during and
// after and then reading the file back as one string.
std::string ReadFile(const std::string &path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RtpLog, WritesOnlyBetweenStartAndStop)
{
  // mkdtemp replaces the six X's in place, so this has to be a writable array.
  char dir[] = "/tmp/rtp_log_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string prefix = std::string(dir) + "/";
  RTPLogPrintf("rtp", 2, "fn", "file.c", 1, "before %d", 1);  // no log yet
  const int handle = RtpSetLog(3, 1024, 2, prefix.c_str());
  ASSERT_GT(handle, 0);
  RTPLogPrintf("rtp", 2, "fn", "file.c", 2, "during %d", 2);
  RTPLogStop();
  RTPLogPrintf("rtp", 2, "fn", "file.c", 3, "after %d", 3);
  const std::string text = ReadFile(prefix + "media_process.log");
  EXPECT_EQ(text.find("before 1"), std::string::npos);
  // A missing file reads as empty text, which would satisfy both absence checks; this one proves
  // that the file was found and written.
  EXPECT_NE(text.find("during 2"), std::string::npos);
  EXPECT_EQ(text.find("after 3"), std::string::npos);
  std::system(("rm -rf " + prefix).c_str());
}

TEST(RtpLog, PathThatDoesNotFitStartsNothing)
{
  const std::string longDir(250, 'd');
  EXPECT_NE(RTPLogStart(3, 0, 0, longDir.c_str()), 0);  // the string library's code
  EXPECT_NE(RTPLogStart(3, 0, 0, nullptr), 0);
  RTPLogPrintf("rtp", 2, "fn", "file.c", 1, "nowhere");
}

}  // namespace
