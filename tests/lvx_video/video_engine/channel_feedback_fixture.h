// An initialised channel on real RTP/RTCP and coding modules, with a process
// thread and a send transport, for the loss-protection and feedback tests.
#pragma once

#include <memory>

#include "../trace_sink.h"
#include "process_thread.h"
#include "rtp_rtcp.h"
#include "sender_transport.h"
#include "vie_channel.h"

namespace lvx_test {

// Gives each test a fresh channel and lets it look past the channel at the RTP/RTCP module
// underneath. The process thread is created before the channel that refers to it and destroyed
// after it. Tests act through channel_ and check the result through Module, FecOn and SecOn, or
// through the trace records that Logged counts after a flush.
constexpr int32_t kFeedbackEngineId = 4;
constexpr int32_t kFeedbackChannelId = 7;

class ChannelFeedbackTest : public TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    processThread_ = lvx_engine::ProcessThread::CreateProcessThread();
    channel_ = std::make_unique<lvx_engine::ViEChannel>(kFeedbackChannelId, kFeedbackEngineId, 1,
                                                        *processThread_, 0,
                                                        lvx_engine::kViEChannelRtpRtcp);
    ASSERT_EQ(0, channel_->Init());
  }
  void TearDown() override
  {
    channel_.reset();
    lvx_engine::ProcessThread::DestroyProcessThread(processThread_);
    TracedTest::TearDown();
  }
  lvx_engine::RtpRtcp &Module()
  {
    return *channel_->GetDecRtprtcpModule();
  }
  int Logged(const char *text)
  {
    Flush();
    return sink_.Count(text, 1);
  }
  bool FecOn()
  {
    bool enable = false;
    uint8_t red = 0;
    uint8_t fec = 0;
    // A failed query fails the test but does not stop it; the answer is then whatever enable
    // holds, false unless the query wrote it.
    EXPECT_EQ(0, Module().GenericFECStatus(enable, red, fec));
    return enable;
  }
  bool SecOn()
  {
    bool enable = false;
    lvx_engine::FECMethod method{};
    uint32_t multiFrames = 0;
    EXPECT_EQ(0, Module().GenericSECStatus(enable, method, multiFrames));
    return enable;
  }

  lvx_engine::ProcessThread *processThread_ = nullptr;
  std::unique_ptr<lvx_engine::ViEChannel> channel_;
  // Not registered by SetUp; a test that needs it does so itself. Members are destroyed in reverse
  // order, so TearDown's reset of channel_ is what makes the channel go first.
  SenderTransport transport_;
};

}  // namespace lvx_test
