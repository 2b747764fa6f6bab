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

TEST(RealVideoChannel, ALifeCycleThroughWorkers)
{
  mstest::LogCapture log;
  ASSERT_EQ(MediaLoadVideo(), 0u) << log.All();
  ASSERT_EQ(mstest::HandOverJavaObjects(), 0);
  corvane_test::ScratchDir dir;
  std::string logDir = dir.path();
  MMV_INIT_PARAMS init = {&logDir[0]};
  ASSERT_EQ(MEDIA_MMV(MMVInit)(&init), 0u) << log.All();
  CVideo::SetSendMsgToSelfCallBack(MediaSendAsynMsgToSelfCallBack);
  CMediaMsg &msg = *MediaServiceGlobal()->m_pMediaMsg;
  ASSERT_EQ(msg.Start(), 0u);
  ASSERT_TRUE(
      mstest::WaitUntil([] { return g_uiMainMediaPhase.load() == MEDIA_MSG_THREAD_SERVING; }));

  CVideo data(1);
  MMV_HANDLE h = nullptr;
  ASSERT_EQ(data.OpenVideoHandle(&h), 0u) << log.All();
  ASSERT_NE(h, nullptr);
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
  EXPECT_EQ(msg.Finish(), 0u);
  CVideo::SetSendMsgToSelfCallBack(nullptr);
  if (auto pfnExit = MEDIA_MMV(MMVExit))
    pfnExit();
  EXPECT_EQ(MediaUnloadVideo(), 0u);
}

}  // namespace
