// The coding module's periodic jobs: when they run, the sent statistics they
// report and the watchdog over an encoder that gives no output.
#include <gtest/gtest.h>

#include <vector>

#include "facade_fixture.h"
#include "trace_sink.h"

namespace lvx_engine {
namespace {

// Runs the coding module on a fake clock and checks its periodic work through two outputs: the
// rates pushed to a registered callback and the lines left in the trace. RunFor stands in for the
// process thread, calling Process only when the module says it is due. The constructor's second
// argument, 2 or 1 here, decides whether the jobs run. Trace lines are counted after Flush.
struct StatisticsSink : VCMSendStatisticsCallback {
  int32_t SendStatistics(uint32_t bitRate, uint32_t frameRate) override
  {
    reports.push_back({bitRate, frameRate});
    return 0;
  }
  std::vector<std::vector<uint32_t>> reports;
};

class ProcessJobs : public lvx_test::TracedTest {
 protected:
  // Runs Process whenever it is due over the given span, in 10 ms steps.
  void RunFor(int64_t ms)
  {
    // The check comes before the clock moves, so a job due exactly at the end of the span waits
    // for the next call.
    for (int64_t t = 0; t < ms; t += 10) {
      if (module->TimeUntilNextProcess() < 1) {
        module->Process();
      }
      clock.AdvanceMs(10);
    }
  }

  GlobalSwitches switches;
  FakeClock clock;
  RecordingEncoder encoder;
  std::unique_ptr<VideoCodingModuleImpl> module;
};

TEST_F(ProcessJobs, NoOutputForFivePeriodsIsReportedOnce)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  StatisticsSink sink;
  module->RegisterSendStatisticsCallback(&sink);
  // 5005 makes 501 steps with the last check at 5000 ms, so the fifth report is included; 5000
  // would stop checking at 4990.
  RunFor(5005);
  Flush();
  EXPECT_EQ(sink_.Count("ENC_ERROR:No encoder data in 5s", 1), 1);
  EXPECT_EQ(sink.reports.size(), 5u);
  // These checks run from 5010 to 9000 ms, four silent periods after the first record; the next
  // 1000 ms reach 10000 and complete the fifth.
  RunFor(4000);
  Flush();
  EXPECT_EQ(sink_.Count("ENC_ERROR:No encoder data in 5s", 1), 1);  // the count restarted
  RunFor(1000);
  Flush();
  EXPECT_EQ(sink_.Count("ENC_ERROR:No encoder data in 5s", 1), 2);
  for (const std::vector<uint32_t> &report : sink.reports) {
    EXPECT_EQ(report, (std::vector<uint32_t>{0, 0}));
  }
}

TEST_F(ProcessJobs, TheWatchdogIsOffInNetTestModeAndScreenMode)
{
  for (int mode : {0, 1}) {
    module.reset(new VideoCodingModuleImpl(1, 2));
    if (mode == 0) {
      g_bEnableNetATE = 1;
    } else {
      // The net switch is cleared so that the scene mode alone has to keep the watchdog quiet.
      g_bEnableNetATE = 0;
      g_sceneMode = 3;
    }
    RunFor(6000);
  }
  Flush();
  EXPECT_EQ(sink_.Count("ENC_ERROR:No encoder data"), 0);
}

TEST_F(ProcessJobs, OnlyTheEncoderChannelRunsTheJobs)
{
  module.reset(new VideoCodingModuleImpl(1, 1));
  StatisticsSink sink;
  module->RegisterSendStatisticsCallback(&sink);
  RunFor(3000);
  Flush();
  EXPECT_TRUE(sink.reports.empty());
  EXPECT_EQ(sink_.Count("Enc_Status"), 0);
}

TEST_F(ProcessJobs, TheStatusLineNamesTheInputSize)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  ASSERT_EQ(module->RegisterExternalEncoder(&encoder, kTestPayloadType, 0), 0);
  VideoCodec codec = TestCodec();
  ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);
  ASSERT_EQ(module->SetSessionStarting(1), 0);
  VideoFrame frame;
  FillFrame(frame, nullptr);
  for (int i = 0; i < 30; ++i) {
    module->AddVideoFrame(frame, nullptr, nullptr);
    RunFor(30);
  }
  RunFor(200);
  Flush();
  EXPECT_GE(sink_.Count("codec width=320 codec height=240 width=320 height=240"), 1);
}

TEST_F(ProcessJobs, TheProcessCadenceFollowsTheReceiverNackMode)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  EXPECT_EQ(module->TimeUntilNextProcess(), 500);
  clock.AdvanceMs(200);
  EXPECT_EQ(module->TimeUntilNextProcess(), 300);
  module->SetVideoProtection(kProtectionNackReceiver, 1);
  // The period falls from 500 to 10 ms while 200 ms have already passed, so Process is due at
  // once, and the answer is 0 rather than a negative number.
  EXPECT_EQ(module->TimeUntilNextProcess(), 0);
  module->Process();
  EXPECT_EQ(module->TimeUntilNextProcess(), 10);
}

}  // namespace
}  // namespace lvx_engine
