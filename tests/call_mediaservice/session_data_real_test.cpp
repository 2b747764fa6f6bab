// A session's second video on the real video call library, bound by its bare name and
// brought up in a Java VM: opened from a channel record of the application's data
// source, started, changed in its codec and its remote address, stopped and closed, every
// step taken by the library from a worker of the real message thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_video.h"
#include "java_objects.h"
#include "jvm_fixture.h"
#include "media_api.h"
#include "media_bind.h"
#include "media_msg.h"
#include "media_session.h"
#include "media_video.h"
#include "scratch_dir.h"
#include "wait_until.h"

namespace {

// A sending channel record of the application's data.
MEDIA_CHANNEL_PARAMS DataRecord()
{
  MEDIA_CHANNEL_PARAMS stRec;
  std::memset(&stRec, 0, sizeof(stRec));
  stRec.enMediaType = MEDIA_TYPE_SECOND_VIDEO;
  stRec.enMediaDir = MEDIA_DIR_OUT;
  stRec.StreamSrcType = 4;  // the application's data
  stRec.uiCodecType = 1;
  stRec.uiBandwidth = 2000;
  stRec.uiMinDataRate = 256;
  stRec.uiMaxDataRate = 4000;
  stRec.pt = 106;
  stRec.profile = 66;
  stRec.level = 31;
  stRec.width = 1280;
  stRec.height = 720;
  stRec.rate = 15;
  stRec.uiMinFrameRate = 5;
  stRec.stRemoteAddr.enAddrType = 2;
  std::strcpy(stRec.stRemoteAddr.unAddrIP.addrIpV4, "127.0.0.1");
  stRec.stRemoteAddr.usRtpPort = 40000;
  return stRec;
}

int SendFrame(const uint8_t *, uint32_t, MMV_AIR_AUX_FRAME_INFO *, void *)
{
  return 0;
}

// The real library brought up in a Java VM for each test, and taken down after it.
class RealSessionData : public ::testing::Test {
 protected:
  void SetUp() override
  {
    mstest::BringUpRealVideo(dir_.path(), log_);
    bUp_ = !HasFatalFailure();
  }
  void TearDown() override
  {
    if (bUp_) {
      mstest::TakeDownRealVideo();
    }
  }

  mstest::LogCapture log_;
  corvane_test::ScratchDir dir_;
  bool bUp_ = false;
};

TEST_F(RealSessionData, ASecondVideoOpenedStartedChangedStoppedAndClosed)
{
  CMediaSession session;
  MEDIA_CHANNEL_PARAMS stRec = DataRecord();
  ASSERT_EQ(session.OpenChannel(&stRec), 0u) << log_.All();
  ASSERT_NE(session.GetDataHandle(), nullptr);
  EXPECT_EQ(session.StartChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), 0u);
  stRec.rate = 30;
  stRec.stRemoteAddr.usRtpPort = 40002;
  EXPECT_EQ(session.UpdateChannel(&stRec), 0u) << log_.All();
  EXPECT_EQ(session.StopChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), 0u);
  EXPECT_EQ(session.CloseChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), 0u) << log_.All();
  EXPECT_EQ(session.GetDataHandle(), nullptr);
  EXPECT_EQ(session.m_uiDataChannelState, 3u);
  // Every step was bound and the library took each one.
  EXPECT_EQ(log_.Count("function: ["), 0u) << log_.All();
  EXPECT_EQ(log_.Count("return failed"), 0u) << log_.All();
  EXPECT_EQ(log_.Count("mmvRet"), 0u) << log_.All();
  EXPECT_EQ(log_.Count("Open data success"), 1u);
  EXPECT_EQ(log_.Count("iDirection:7"), 1u);  // the codec change, before the address
  EXPECT_EQ(log_.Count("Secondvideo param change type : 5"), 1u);
  EXPECT_EQ(log_.Count("Close data handle success !"), 1u);
}

// An air-aux channel (the application takes the encoded frames) has no sockets, so the
// library refuses a new remote address: the update answers with that refusal.
TEST_F(RealSessionData, AnAirAuxChannelRefusesANewRemoteAddressAndTheUpdateSaysSo)
{
  CMediaSession session;
  MEDIA_CHANNEL_PARAMS stRec = DataRecord();
  session.GetDataParams()->m_stDevice.m_pfnAirAuxSend = &SendFrame;
  ASSERT_EQ(session.OpenChannel(&stRec), 0u) << log_.All();
  EXPECT_EQ(session.StartChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), 0u);
  stRec.stRemoteAddr.usRtpPort = 40002;
  EXPECT_EQ(session.UpdateChannel(&stRec), 1u) << log_.All();
  EXPECT_EQ(log_.Count("MMVSetRemoteAddr return failed.[1]."), 1u) << log_.All();
  EXPECT_EQ(log_.Count(", 40002) fail", 3), 1u) << log_.All();
  EXPECT_EQ(session.GetDataParams()->m_uiChangeFlags, 0u);
  EXPECT_EQ(session.StopChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), 0u);
  EXPECT_EQ(session.CloseChannel(MEDIA_TYPE_SECOND_VIDEO, MEDIA_DIR_OUT), 0u) << log_.All();
  EXPECT_EQ(session.GetDataHandle(), nullptr);
}

}  // namespace
