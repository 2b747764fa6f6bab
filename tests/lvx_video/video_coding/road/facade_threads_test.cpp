// The coding module's locks under the threads that meet in it: capture
// delivery, the encoder's output thread, the process thread and API threads.
// Run under the thread sanitizer with the threaded suites.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <thread>

#include "engine_harness.h"
#include "h264/h264_test_support.h"
#include "video_coding_impl.h"

namespace lvx_engine {
namespace {

// Runs three threads of the test's own against one module: one polls the periodic job, one keeps
// changing and reading settings, and the test thread delivers 60 pictures while the harness takes
// the output. Timing decides how many pictures get through, so the checks are loose: no delivery
// may return a negative value and at least one frame must come out. Callbacks, codec and session
// are set up before the threads start, and both threads are joined before the module is destroyed.
TEST(FacadeThreads, CaptureOutputProcessAndApiThreadsShareTheModule)
{
  VideoCodingModule *module = VideoCodingModule::Create(4, 2);
  EngineHarness harness(*module);
  ASSERT_EQ(module->RegisterTransportCallback(&harness), 0);
  ASSERT_EQ(module->RegisterProtectionCallback(&harness), 0);
  ASSERT_EQ(module->RegisterVideoQMCallback(&harness), 0);
  ASSERT_EQ(module->RegisterSendStatisticsCallback(&harness), 0);
  VideoCodec codec = {};
  ASSERT_EQ(VideoCodingModule::Codec(uint8_t{0}, &codec), 0);
  codec.width = 176;
  codec.height = 144;
  codec.codecSpecific.H264.maxWidth = 176;
  codec.codecSpecific.H264.maxHeight = 144;
  ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);
  ASSERT_EQ(module->SetSessionStarting(1), 0);

  std::atomic<bool> done{false};
  std::thread process([&] {
    while (!done) {
      if (module->TimeUntilNextProcess() < 1) {
        module->Process();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::thread api([&] {
    int i = 0;
    while (!done) {
      // The inputs cycle so that the module keeps seeing new values: the first argument runs from
      // 200 to 400 in steps of 50 and the second from 0 to 29. Round 7, for instance, passes 300
      // and 7.
      module->SetChannelParameters(200 + (i % 5) * 50, static_cast<uint8_t>(i % 30), 0, 1, 1, 1, 0,
                                   30, 1, 0);
      // The flag alternates between 0 and 1 each round, while the FEC call after it passes 1 every
      // time.
      module->SetVideoProtection(kProtectionNackReceiver, i % 2);
      module->SetVideoProtection(kProtectionFEC, 1);
      module->FrameTypeRequest(kVideoFrameKey);
      int32_t frameRate = 0;
      int32_t bitRate = 0;
      uint32_t period = 0;
      module->GetCurRate(kVieStatusCurrent, frameRate, bitRate, period);
      module->SetSocketUnsentDataLen(static_cast<uint32_t>(i % 3) * 20000);
      LVX_V_ENC_CHR_ENCODE_STATISTICS stats = {};
      module->GetChrEncoderStatistics(&stats);
      ++i;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  VideoFrame frame;
  // Sixty rounds with a 5 ms sleep keep the other two threads running beside the deliveries for at
  // least 300 ms.
  for (int i = 0; i < 60; ++i) {
    h264_test::Picture picture(176, 144, i);
    ASSERT_EQ(frame.VerifyAndAllocate(picture.image().length), 0);
    memcpy(frame._buffer, picture.image().buffer, picture.image().length);
    frame._bufferLength = picture.image().length;
    frame.SetSize(176, 144);
    EXPECT_GE(module->AddVideoFrame(frame, nullptr, nullptr), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Must be set before the joins, since both loops end only when they see it.
  done = true;
  process.join();
  api.join();
  EXPECT_TRUE(harness.WaitForFrames(1));
  VideoCodingModule::Destroy(module);
}

}  // namespace
}  // namespace lvx_engine
