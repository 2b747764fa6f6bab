// A second-video channel of the real video call library, bound by its bare name: the
// instance is made on the caller's thread, opened, started, stopped and closed by
// workers on the real message thread, and freed again; the library's answers reach the
// service's log only.
#include <gtest/gtest.h>

#include <string>

#include "fake_video.h"
#include "java_objects.h"
#include "jvm_fixture.h"
#include "media_bind.h"
#include "media_msg.h"
#include "media_video.h"
#include "scratch_dir.h"
#include "wait_until.h"

namespace {

// The real library brought up with the message thread, and one second-video instance.
class RealVideoChannel : public ::testing::Test {
 protected:
  void SetUp() override
  {
    mstest::BringUpRealVideo(dir.path(), log);
    if (HasFatalFailure())
      return;
    up = true;
    ASSERT_EQ(data.OpenVideoHandle(&h), 0u) << log.All();
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override
  {
    if (!up)
      return;
    if (h != nullptr)
      EXPECT_EQ(data.CloseVideoHandle(&h), 0u);
    mstest::TakeDownRealVideo();
  }

  mstest::LogCapture log;
  corvane_test::ScratchDir dir;
  CVideo data{1};
  MMV_HANDLE h = nullptr;
  bool up = false;
};

TEST_F(RealVideoChannel, ALifeCycleThroughWorkers)
{
  CMediaVideoParams params;
  params.m_stDevice.m_uiDeviceKind = MMV_DEVICE_DATA;
  params.m_uiCaptureSrcFlag = 1;
  params.m_stEncoder.m_uiStreamSrcType = 4;  // the application's data: air-aux
  EXPECT_EQ(data.Open(h, &params, 0x5), 0u);
  EXPECT_EQ(data.Start(h, 0x5), 0u);
  EXPECT_EQ(data.Stop(h, 0x5), 0u);
  EXPECT_EQ(data.Close(h, 0x5), 0u);
  EXPECT_EQ(data.CloseVideoHandle(&h), 0u);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(log.Count("wait for close end ("), 1u);
  // Every step was bound and the library took each one.
  EXPECT_EQ(log.Count("function: ["), 0u) << log.All();
  EXPECT_EQ(log.Count("return failed"), 0u) << log.All();
  EXPECT_EQ(log.Count("mmvRet"), 0u) << log.All();
  EXPECT_EQ(log.Count("Video Encoder close !"), 1u);
}

// The library refuses SRTP keys (media would stay in clear) and takes SECS records; the
// post answers 0 either way, and the refusal reaches the log from the worker.
TEST_F(RealVideoChannel, SrtpIsRefusedByTheLibraryAfterThePostWasAnswered)
{
  MMV_SECS_PARAMS secs{};
  MMV_SRTP_PARAMS srtp{};
  srtp.uiSuite = 1;
  srtp.uiKeyLen = 30;
  EXPECT_EQ(data.SetSecsSend(h, &secs), 0u);
  EXPECT_EQ(data.SetSrtpSend(h, &srtp), 0u);
  EXPECT_EQ(data.SetSrtpRecv(h, &srtp), 0u);
  EXPECT_TRUE(mstest::WaitUntil([&log] {
    return log.Count("MMVEnableSrtpInfo return failed.[1].", 3) == 2;
  })) << log.All();
  EXPECT_EQ(log.Count("MMVEnableSecsInfo return failed"), 0u);
  // The desktop capture port is not offered on this platform: its answer comes back.
  EXPECT_EQ(data.VideoSetWindowsDesktopCapturePort(5), 0xF0000004u);
}

}  // namespace
