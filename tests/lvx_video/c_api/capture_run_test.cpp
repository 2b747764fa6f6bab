// Starting and stopping capture handles and their connections to encoder
// channels.
#include <gtest/gtest.h>

#include <string>

#include "capture_api_fixture.h"
#include "lvx_v_encoder_handle.h"
#include "vie_capture.h"

namespace capture_test {
namespace {

// Repeated calls return 0, so a caller learns of them only from the log. bStarted follows the last
// call that had an effect, and the cycle can be run again after a stop.
TEST_F(CaptureApiTest, StartingTwiceAndStoppingTwiceAreWarnedOnly)
{
  LVX_V_HANDLE h = External();
  EXPECT_EQ(0, LVX_V_Capture_Stop(h));
  EXPECT_EQ(0, LVX_V_Capture_Start(h));
  EXPECT_EQ(1, Record(h).bStarted);
  EXPECT_EQ(0, LVX_V_Capture_Start(h));
  EXPECT_EQ(0, LVX_V_Capture_Stop(h));
  EXPECT_EQ(0, Record(h).bStarted);
  // A start after a stop runs the device again.
  EXPECT_EQ(0, LVX_V_Capture_Start(h));
  EXPECT_EQ(1, Record(h).bStarted);
  const std::string api = LogFile(LVX_V_LOG_API);
  EXPECT_NE(std::string::npos, api.find("has not started before!"));
  EXPECT_NE(std::string::npos, api.find("has started already!"));
}

TEST_F(CaptureApiTest, FiveEncodersAtMostAndNeverAnRtcpOnlyOne)
{
  LVX_V_HANDLE h = External();
  LVX_V_HANDLE rtcpOnly = Encoder(LVX_V_DATATYPE_ONLY_RTCP);
  // The refusal takes no slot: all kLvxCaptureConnectCount encoders still fit afterwards.
  EXPECT_EQ(LVX_V_ERR_HANDLE, LVX_V_Capture_Connect(h, rtcpOnly));
  LVX_V_HANDLE encoders[kLvxCaptureConnectCount] = {};
  for (LVX_V_HANDLE &e : encoders) {
    // e is a reference into the array, which starts out all null. On the first pass e is
    // encoders[0], so the comparison holds and the encoder is RTP only. From the second pass on
    // encoders[0] is set while e is still null, so the rest carry RTP and RTCP. Both kinds must be
    // able to connect.
    e = Encoder(e == encoders[0] ? LVX_V_DATATYPE_ONLY_RTP : LVX_V_DATATYPE_RTP_RTCP);
    ASSERT_EQ(0, LVX_V_Capture_Connect(h, e));
    EXPECT_EQ(h, static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(e)->pstCapHandle);
  }
  EXPECT_EQ(kLvxCaptureConnectCount, Record(h).iConnectCount);
  // encoders[0] is already connected to h, yet the answer is about the full table.
  EXPECT_EQ(LVX_V_ERR_NO_SLOT, LVX_V_Capture_Connect(h, encoders[0]));
  const std::string api = LogFile(LVX_V_LOG_API);
  EXPECT_NE(std::string::npos, api.find("is LVX_V_ONLY_RTCP status channel!"));
  EXPECT_NE(std::string::npos, api.find("just support connect 5!"));
}

TEST_F(CaptureApiTest, DisconnectingFreesTheSlotAndTheEncodersLink)
{
  LVX_V_HANDLE h = External();
  LVX_V_HANDLE encoder = Encoder();
  // This code comes from the engine and is handed through to the caller, unlike the interface's
  // own error codes in the other tests.
  EXPECT_EQ(lvx_engine::kViECaptureDeviceNotConnected, LVX_V_Capture_Disconnect(h, encoder));
  EXPECT_NE(std::string::npos, LogFile(LVX_V_LOG_API).find("is not connect with capHandle("));
  ASSERT_EQ(0, LVX_V_Capture_Connect(h, encoder));
  ASSERT_EQ(0, LVX_V_Capture_Disconnect(h, encoder));
  EXPECT_EQ(0, Record(h).iConnectCount);
  EXPECT_EQ(nullptr, static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(encoder)->pstCapHandle);
  EXPECT_EQ(lvx_engine::kViECaptureDeviceNotConnected, LVX_V_Capture_Disconnect(h, encoder));

  // Deleting a connected capture disconnects it: the encoder is free for another.
  ASSERT_EQ(0, LVX_V_Capture_Connect(h, encoder));
  // Delete is called on a running handle with an encoder attached; neither a stop nor a disconnect
  // is needed first.
  ASSERT_EQ(0, LVX_V_Capture_Start(h));
  EXPECT_EQ(0, LVX_V_Capture_Delete(h));
  EXPECT_EQ(nullptr, static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(encoder)->pstCapHandle);
  LVX_V_HANDLE next = External();
  EXPECT_EQ(0, LVX_V_Capture_Connect(next, encoder));
}

}  // namespace
}  // namespace capture_test
