// The log channels and the one log statement: which way a line leaves, what the channel
// switch and update do to a channel's LogOne.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "log_fixture.h"

namespace call_video_test {
namespace {

// A LogOne that records the settings it is given.
class SettingsLog : public LogOne {
 public:
  // Counts the line in records and leaves calls alone, so comparisons of calls see settings,
  // pauses and flushes, not the lines logged through this object.
  int TraceOut(const char *, const char *, const char *, int, tagE_LOG_LEVEL, const char *,
               ...) override
  {
    ++records;
    return 0;
  }
  int TraceOut(const char *, const char *, const char *, int, tagE_LOG_LEVEL, const wchar_t *,
               ...) override
  {
    return 0;
  }
  int TraceOutV(const char *, const char *, const char *, int, tagE_LOG_LEVEL, const char *,
                va_list) override
  {
    return 0;
  }
  int TraceOutV(const char *, const char *, const char *, int, tagE_LOG_LEVEL, const wchar_t *,
                va_list) override
  {
    return 0;
  }
  int FTraceOut(const char *, const char *, const char *, int, bool) override
  {
    return 0;
  }
  void Pause() override
  {
    calls.push_back("Pause");
  }
  int Resume() override
  {
    calls.push_back("Resume");
    return 0;
  }
  void SetMaxSizeKB(int kb) override
  {
    calls.push_back("SetMaxSizeKB " + std::to_string(kb));
  }
  void SetFileCount(int count) override
  {
    calls.push_back("SetFileCount " + std::to_string(count));
  }
  int FlushLogToFile() override
  {
    calls.push_back("FlushLogToFile");
    // The result can be set per object, which lets a test with two logs tell whose flush result is
    // passed up.
    return flushResult;
  }
  void SetPrintLevel(tagE_LOG_LEVEL level) override
  {
    calls.push_back("SetPrintLevel " + std::to_string(level));
  }
  int SetPrintTag(const char *) override
  {
    return 0;
  }
  void SetPrintStrategy(int) override {}

  // Holds the calls in the order they came, arguments included, so a comparison also fails on a
  // wrong order or an extra call.
  std::vector<std::string> calls;
  int records = 0;
  int flushResult = 0;
};

using Calls = std::vector<std::string>;

// Video is opened with level -1 and trace with level 3, so the same kind of debug line must be
// missing from one file and present in the other.
TEST_F(LogChannels, FileModeOpensTheChannelFileAtInfoUnlessALevelIsGiven)
{
  ASSERT_EQ(MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, dir_.path().c_str(), 1024, 2, -1, -1,
                                nullptr, 0),
            0);
  // The directory gets its "/" once.
  ASSERT_EQ(MmvLogChannelSwitch(MMV_LOG_CHANNEL_TRACE, 1, (dir_.path() + "/").c_str(), 1024, 2, 3,
                                -1, nullptr, 0),
            0);
  MMV_LOGI("VideoStep", "an info line %d", 1);
  MMV_LOGD("VideoStep", "a debug line %d", 2);
  // 1 shifted left by 40 is 1099511627776, which needs more than 32 bits: the argument has to
  // reach the formatter at full width.
  MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_DEBUG, "TraceStep", "a trace debug line %llu",
          static_cast<unsigned long long>(1) << 40);
  const std::string video = File("keb_video.log");
  EXPECT_NE(video.find("an info line 1"), std::string::npos) << video;
  EXPECT_NE(video.find("VideoStep"), std::string::npos);
  EXPECT_EQ(video.find("a debug line"), std::string::npos);
  // The trace line must not turn up in the video file either: each channel writes to its own file.
  EXPECT_EQ(video.find("a trace debug line"), std::string::npos);
  EXPECT_NE(File("keb_videotrace.log").find("a trace debug line 1099511627776"), std::string::npos);

  // Switched on again with level -1: the open log keeps its level.
  ASSERT_EQ(
      MmvLogChannelSwitch(MMV_LOG_CHANNEL_TRACE, 1, dir_.path().c_str(), 1, 1, -1, -1, nullptr, 0),
      0);
  // A debug line passes only at the level 3 given at the first switch. Had -1 put the log back to
  // its info default, this line would be missing.
  MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_DEBUG, "TraceStep", "still debug");
  EXPECT_NE(File("keb_videotrace.log").find("still debug"), std::string::npos);
}

// The channel first gets a file and then an output function, so the test can show that the
// function takes the lines away from a log that is already open.
TEST_F(LogChannels, CallbackModeWritesThroughTheOutputFunction)
{
  ASSERT_EQ(MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, dir_.path().c_str(), 1024, 2, -1, -1,
                                nullptr, 0),
            0);
  ASSERT_EQ(MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, nullptr, 0, 0, -1, -1, RecordOutput,
                                MMV_LOG_MODE_CALLBACK),
            0);
  // The > in the text must arrive unchanged, and the %d must be filled in by the time the line is
  // recorded.
  MMV_LOGE("VideoStep", "err>failed %d", 7);
  MMV_LOGW("VideoStep", "warned");
  MMV_LOGI("VideoStep", "informed");
  MMV_LOGD("VideoStep", "RETURN");
  const std::vector<OutputLine> lines = TakeOutput();
  ASSERT_EQ(lines.size(), 4u);
  // The levels the function receives for error, warning, info and debug, in the order logged. The
  // debug line arrives as well, although a file opened with level -1 leaves such lines out.
  const unsigned levels[] = {3, 4, 6, 7};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].level, levels[i]);
    EXPECT_EQ(lines[i].module, "KebVideo");
    EXPECT_NE(lines[i].text.find("VideoStep"), std::string::npos) << lines[i].text;
  }
  EXPECT_NE(lines[0].text.find("err>failed 7"), std::string::npos);
  // The file stays open but gets nothing while the function takes the lines.
  EXPECT_EQ(File("keb_video.log").find("informed"), std::string::npos);

  // Off: the function is forgotten and the mode kept, so nothing is written anywhere.
  ASSERT_EQ(MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 0, nullptr, 0, 0, -1, -1, nullptr, 0), 0);
  // The mode outlives the switch-off, so a test that wants file mode afterwards has to set it back
  // itself, as ResetLogChannels does.
  EXPECT_EQ(g_auiMmvLogMode[MMV_LOG_CHANNEL_VIDEO].load(), MMV_LOG_MODE_CALLBACK);
  MMV_LOGI("VideoStep", "dropped");
  EXPECT_TRUE(TakeOutput().empty());
  EXPECT_EQ(File("keb_video.log").find("dropped"), std::string::npos);
}

TEST_F(LogChannels, SwitchRefusals)
{
  // Channel 3 is out of range and is refused for switching on and for switching off alike.
  EXPECT_EQ(MmvLogChannelSwitch(3, 1, dir_.path().c_str(), 1, 1, -1, -1, nullptr, 0), -1);
  EXPECT_EQ(MmvLogChannelSwitch(3, 0, nullptr, 0, 0, -1, -1, nullptr, 0), -1);
  // File mode needs a directory: an empty one and a null one are both refused, and the channel is
  // left without a log.
  EXPECT_EQ(MmvLogChannelSwitch(1, 1, "", 1, 1, -1, -1, nullptr, 0), -1);
  EXPECT_EQ(MmvLogChannelSwitch(1, 1, nullptr, 1, 1, -1, -1, nullptr, 0), -1);
  EXPECT_EQ(g_apMmvLog[1].load(), nullptr);
  // Neither an output function nor a log: the line is dropped without harm.
  MMV_LOGE("VideoStep", "err>nowhere %p", static_cast<void *>(nullptr));
  MMV_LOG(3, MMV_LOG_ERR, "VideoStep", "no channel");
}

TEST_F(LogChannels, SwitchAndUpdateOfAnOpenLog)
{
  SettingsLog log;
  // Puts the recording log straight into the channel's slot, so the switches below find a log
  // already open and change that one instead of creating a file.
  g_apMmvLog[MMV_LOG_CHANNEL_VIDEO] = &log;
  struct Step {
    int32_t level, pause;
    Calls calls;
  } const steps[] = {
      {-1, -1, {}},        {3, -1, {"SetPrintLevel 3"}},
      {-1, 1, {"Pause"}},  {0, 0, {"SetPrintLevel 0", "Resume"}},
      {-1, 7, {"Resume"}},
  };
  for (const Step &step : steps) {
    log.calls.clear();
    // The directory, the size 99 and the count 9 leave no trace in the calls: for an open log only
    // level and pause count. Level -1 and pause -1 mean no change, pause 1 pauses, and the other
    // values tried, 0 and 7, resume. With level 0 and pause 0 the level is set first.
    EXPECT_EQ(MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, "/nonexistent", 99, 9, step.level,
                                  step.pause, nullptr, 0),
              0);
    EXPECT_EQ(log.calls, step.calls) << step.level << " " << step.pause;
  }

  struct Update {
    int32_t level, size;
    Calls calls;
  } const updates[] = {
      {3, 20480, {"SetPrintLevel 3", "SetMaxSizeKB 10240"}},
      {2, 10240, {"SetPrintLevel 2", "SetMaxSizeKB 10240"}},
      {1, 10241, {"SetPrintLevel 1", "SetMaxSizeKB 10240"}},
      {0, 500, {"SetPrintLevel 0", "SetMaxSizeKB 500"}},
      {2, -5, {"SetPrintLevel 2", "SetMaxSizeKB -5"}},  // compared signed
  };
  for (const Update &update : updates) {
    log.calls.clear();
    // The level is set before the size, and sizes above 10240 are cut to it: 20480 and 10241 both
    // become 10240, while 10240 and 500 pass unchanged.
    EXPECT_EQ(MmvLogChannelUpdate(MMV_LOG_CHANNEL_VIDEO, update.level, update.size), 0);
    EXPECT_EQ(log.calls, update.calls) << update.size;
  }
  EXPECT_EQ(MmvLogChannelUpdate(MMV_LOG_CHANNEL_TRACE, 2, 10), -1);  // no log
  EXPECT_EQ(MmvLogChannelUpdate(3, 2, 10), -1);

  // In callback mode an update changes nothing.
  log.calls.clear();
  g_auiMmvLogMode[MMV_LOG_CHANNEL_VIDEO] = MMV_LOG_MODE_CALLBACK;
  // The call still returns 0 here, so a caller can't tell from the result that nothing was
  // changed.
  EXPECT_EQ(MmvLogChannelUpdate(MMV_LOG_CHANNEL_VIDEO, 3, 20480), 0);
  MMVUpdateLogParams(3, 20480);
  EXPECT_EQ(log.calls, Calls{});

  // Ours is no registered log: taken out before the fixture switches the channel off.
  g_apMmvLog[MMV_LOG_CHANNEL_VIDEO] = nullptr;
}

TEST_F(LogChannels, FlushGivesTheVideoTraceResult)
{
  EXPECT_EQ(MMVFlushLog(), 0u);  // no logs
  SettingsLog video;
  SettingsLog trace;
  // Video keeps the result 0 and trace gets 5, so the 5 from MMVFlushLog can only come from the
  // trace log. Both logs must still be flushed once.
  trace.flushResult = 5;
  g_apMmvLog[MMV_LOG_CHANNEL_VIDEO] = &video;
  g_apMmvLog[MMV_LOG_CHANNEL_TRACE] = &trace;
  EXPECT_EQ(MMVFlushLog(), 5u);
  EXPECT_EQ(video.calls, Calls{"FlushLogToFile"});
  EXPECT_EQ(trace.calls, Calls{"FlushLogToFile"});
  // Both logs live on this test's stack. The slots are emptied before they go out of scope,
  // because TearDown switches the channels and would otherwise find dangling pointers.
  g_apMmvLog[MMV_LOG_CHANNEL_VIDEO] = nullptr;
  g_apMmvLog[MMV_LOG_CHANNEL_TRACE] = nullptr;
}

// Instance threads and engine callbacks log while the media service switches the
// channel between its file, its output function and nothing.
TEST_F(LogChannels, StatementsOnOtherThreadsWhileTheChannelSwitches)
{
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // The flags are shared by reference, so the threads must be joined before this function
    // returns. The number t is copied because the loop goes on changing it.
    threads.emplace_back([&stop, &written, t] {
      while (!stop.load()) {
        MMV_LOGI("VideoInspectThread", "round of thread %d", t);
        written.fetch_add(1);
      }
    });
  }
  // Runs until both conditions are met: at least 100 switches and at least 300 lines logged. A
  // slow start of the writers therefore only adds rounds.
  for (int round = 0; round < 100 || written.load() < 300; ++round) {
    switch (round % 3) {
      case 0: {
        MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, dir_.path().c_str(), 1024, 2, -1, -1, nullptr,
                            0);
        // Let the writers reach the file before the next switch, however busy the machine.
        const int before = written.load();
        // The deadline bounds the wait to a second, so writers that get no processor time can't
        // hang the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (written.load() < before + 3 && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::yield();
        }
        break;
      }
      case 1:
        MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, nullptr, 0, 0, -1, -1, RecordOutput,
                            MMV_LOG_MODE_CALLBACK);
        break;
      default:
        MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 0, nullptr, 0, 0, -1, -1, nullptr, 0);
        // Switching off keeps callback mode, so the mode is reset by hand to let the writers also
        // run with file mode and no output function.
        g_auiMmvLogMode[MMV_LOG_CHANNEL_VIDEO] = 0;
        break;
    }
  }
  // The writers are stopped and joined before the output is taken, so no line can arrive during
  // the check.
  stop = true;
  for (std::thread &thread : threads)
    thread.join();
  // Each recorded line must have the right module and text, which would show a line damaged by a
  // switch in the middle of a statement.
  for (const OutputLine &line : TakeOutput()) {
    ASSERT_EQ(line.module, "KebVideo");
    ASSERT_NE(line.text.find("round of thread"), std::string::npos) << line.text;
  }
  // The file of the first round is the one a later switch-on reopens.
  ASSERT_EQ(MmvLogChannelSwitch(MMV_LOG_CHANNEL_VIDEO, 1, dir_.path().c_str(), 1024, 2, -1, -1,
                                nullptr, 0),
            0);
  EXPECT_NE(File("keb_video.log").find("round of thread"), std::string::npos);
}

}  // namespace
}  // namespace call_video_test
