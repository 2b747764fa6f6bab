// The library's log channels for tests: every channel off before and after each test, a
// recording output function, the text of a channel's log file.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "mmv_log.h"
#include "scratch_dir.h"

namespace call_video_test {

// Lines handed to the output function of a channel in callback mode.
struct OutputLine {
  unsigned level;
  std::string module;
  std::string text;
};
std::vector<OutputLine> TakeOutput();
void RecordOutput(unsigned level, const char *module, const char *format, ...);

inline std::string ReadText(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void ResetLogChannels()
{
  for (uint32_t channel = 0; channel < MMV_LOG_CHANNEL_NUM; ++channel) {
    MmvLogChannelSwitch(channel, 0, nullptr, 0, 0, -1, -1, nullptr, 0);
    g_auiMmvLogMode[channel] = 0;
  }
  TakeOutput();
}

class LogChannels : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ResetLogChannels();
  }
  void TearDown() override
  {
    ResetLogChannels();
  }
  // The channel's file after a flush.
  std::string File(const char *name)
  {
    MmvLogChannelFlush(MMV_LOG_CHANNEL_VIDEO);
    MmvLogChannelFlush(MMV_LOG_CHANNEL_TRACE);
    return ReadText(dir_.File(name));
  }

  corvane_test::ScratchDir dir_;
};

}  // namespace call_video_test
