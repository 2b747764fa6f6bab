// The channel control and the encoder-setting exports on instances of the
// instance list, against the real engine.
#include <pthread.h>

#include <string>

#include "encoder_engine_fixture.h"
#include "mmv_capture.h"
#include "mmv_encoder.h"
#include "mmv_instance_list.h"
#include "mmv_start_stop.h"
#include "mmv_state.h"

namespace mmv_test {
namespace {

// These bits are also the low part of a MMVVideoControl code. Above them, 0x100 opens, 0x200
// closes, 0x400 starts and 0x800 stops the chosen parts, so 0x204 closes the encoder.
constexpr uint64_t kCaptureBit = 0x01;
constexpr uint64_t kEncoderBit = 0x04;

class EncoderControlTest : public EncoderEngineTest {
 protected:
  void SetUp() override
  {
    EncoderEngineTest::SetUp();
    // Set by hand in place of the library's own initialisation; while it is 0 the exports return 2
    // before they look at the instance.
    g_bMmvInited = 1;
    mmv_ = NewInstance();
    mmv_.uiNoCap = 1;
    // The list keeps the address, as exports that search the list change mmv_ itself. The instance
    // must therefore be removed before it is destroyed.
    ASSERT_TRUE(mmv::InstanceListAppend(&mmv_));
  }
  void TearDown() override
  {
    // Both switches are cleared first because a close keeps what is still wanted. The encoder goes
    // before the capture it is connected to, and the engine is shut down last since both closes
    // call it.
    mmv_.ulOpenSwitch = 0;
    mmv_.ulStartSwitch = 0;
    mmv::CloseEncoder(&mmv_);
    mmv::CloseCapture(&mmv_);
    mmv::InstanceListRemove(&mmv_);
    g_bMmvInited = 0;
    // This flag is global and would carry over into the tests that follow.
    g_bShutDownCabac = 0;
    EncoderEngineTest::TearDown();
  }
  // Opened as the channel open leaves an air-aux instance: capture and
  // encoder open, its inspection thread running.
  void OpenAsTheChannelOpen()
  {
    mmv_.ulOpenSwitch = kCaptureBit | kEncoderBit;
    // The capture comes first so that the encoder open finds its handle and can connect it.
    ASSERT_EQ(mmv::OpenCapture(&mmv_), 1u);
    ASSERT_EQ(mmv::OpenEncoder(&mmv_), 1u);
    // The channel open gives the RTCP settings after the encoder open.
    _LVX_V_RTCP_PARAMS rtcp = {};
    rtcp.eRtcpType = LVX_V_RTCP_NOCOMPOUND;
    ASSERT_EQ(LVX_V_Encoder_SetRtcpParams(mmv_.hEncChannel, &rtcp), 0);
    // No thread is started. The field only has to be filled, because the control refuses a listed
    // instance without it and returns 1.
    mmv_.hNetThread = pthread_self();
  }
  // Position of the first call of name in the API log after position from.
  size_t CallAt(const std::string &name, size_t from) const
  {
    // The name is matched as a prefix, so "Encoder_" finds the first encoder call of whatever
    // kind. Without a match the result is npos, the largest size_t.
    return ApiLog().find("Fxn IN: LVX_V_" + name, from);
  }

  MMV_INSTANCE mmv_;
};

TEST_F(EncoderControlTest, ChecksComeFirst)
{
  EXPECT_EQ(MMVVideoControl(nullptr, 0x904), 4u);
  MMV_INSTANCE stranger = NewInstance();
  // The thread field is filled so that the missing list entry is the only reason left for the
  // refusal.
  stranger.hNetThread = pthread_self();
  EXPECT_EQ(MMVVideoControl(&stranger, 0x904), 1u);
  // In the list but never opened.
  EXPECT_EQ(MMVVideoControl(&mmv_, 0x904), 1u);
  EXPECT_EQ(MMVVideoControl(&mmv_, 0), 1u);
  // The initialisation check comes before the others. A null instance is a separate case: 4 from
  // the control, 3 from the setters.
  g_bMmvInited = 0;
  EXPECT_EQ(MMVVideoControl(&mmv_, 0x904), 2u);
  EXPECT_EQ(MMVEnableCabacEncode(&mmv_, 1), 2u);
  EXPECT_EQ(MMVSetCabacEnable(0), 2u);
  EXPECT_EQ(MMVSetEncoderResizeMode(&mmv_, 1), 2u);
  EXPECT_EQ(MMVSetAirAuxMTUValue(&mmv_, 1000), 2u);
  g_bMmvInited = 1;
  EXPECT_EQ(MMVEnableCabacEncode(nullptr, 1), 3u);
  EXPECT_EQ(MMVSetEncoderResizeMode(nullptr, 1), 3u);
  EXPECT_EQ(MMVSetAirAuxMTUValue(nullptr, 1000), 3u);
  EXPECT_EQ(MMVEnableCabacEncode(&stranger, 1), 1u);
  EXPECT_EQ(MMVSetEncoderResizeMode(&stranger, 1), 1u);
  EXPECT_EQ(MMVSetAirAuxMTUValue(&stranger, 1000), 1u);
}

TEST_F(EncoderControlTest, StopCloseOpenStartRunInThatOrder)
{
  OpenAsTheChannelOpen();
  mmv_.ulStartSwitch = kCaptureBit | kEncoderBit;
  ASSERT_EQ(mmv::StartEncoder(&mmv_), 1u);
  ASSERT_EQ(mmv::StartCapture(&mmv_), 1u);
  // Searches start at this offset, so the calls made by the setup above do not count.
  const size_t before = ApiLog().size();

  // The new channel gets the RTCP settings of the channel open before its
  // start: the engine takes the start and both run again.
  EXPECT_EQ(MMVVideoControl(&mmv_, 0xF05), 0u);
  EXPECT_EQ(ApiLog().find("Set rtcp first", before), std::string::npos);

  const size_t captureStop = CallAt("Capture_Stop", before);
  const size_t encoderStop = CallAt("Encoder_Stop", before);
  const size_t encoderDelete = CallAt("Encoder_Delete", before);
  const size_t captureDelete = CallAt("Capture_Delete", before);
  const size_t captureCreate = CallAt("Capture_Create", before);
  const size_t encoderCreate = CallAt("Encoder_Create", before);
  const size_t rtcp = CallAt("Encoder_SetRtcpParams", before);
  const size_t encoderStart = CallAt("Encoder_Start", before);
  const size_t captureStart = CallAt("Capture_Start", before);
  // The checks below compare positions, and npos would pass as the larger side. With the last
  // position known to be real, the chain of "less than" proves that the earlier ones were found
  // too.
  ASSERT_NE(encoderStart, std::string::npos);
  ASSERT_NE(captureStart, std::string::npos);
  // Going down, the capture stops before the encoder it feeds; coming up, the encoder is started
  // first, so frames find it running.
  EXPECT_LT(captureStop, encoderStop);
  EXPECT_LT(encoderStop, encoderDelete);
  EXPECT_LT(encoderDelete, captureDelete);
  EXPECT_LT(captureDelete, captureCreate);
  EXPECT_LT(captureCreate, encoderCreate);
  EXPECT_LT(encoderCreate, rtcp);
  EXPECT_LT(rtcp, encoderStart);
  EXPECT_LT(encoderStart, captureStart);
  EXPECT_EQ(mmv_.ulOpenedStatus, kCaptureBit | kEncoderBit);
  EXPECT_EQ(mmv::StartedStatus(&mmv_), kCaptureBit | kEncoderBit);
  EXPECT_EQ(mmv_.ulStartSwitch, kCaptureBit | kEncoderBit);
  EXPECT_EQ(mmv_.bCaptureConnected, 1u);
}

TEST_F(EncoderControlTest, CaptureRestartsUnderARunningEncoder)
{
  OpenAsTheChannelOpen();
  mmv_.ulStartSwitch = kCaptureBit | kEncoderBit;
  ASSERT_EQ(mmv::StartEncoder(&mmv_), 1u);
  ASSERT_EQ(mmv::StartCapture(&mmv_), 1u);
  const LVX_V_HANDLE encoder = mmv_.hEncChannel;
  const size_t before = ApiLog().size();

  // The same four operations, but with the capture bit alone.
  EXPECT_EQ(MMVVideoControl(&mmv_, 0xF01), 0u);
  const size_t captureStop = CallAt("Capture_Stop", before);
  const size_t captureDelete = CallAt("Capture_Delete", before);
  const size_t captureCreate = CallAt("Capture_Create", before);
  const size_t connect = CallAt("Capture_Connect", before);
  const size_t captureStart = CallAt("Capture_Start", before);
  ASSERT_NE(captureStart, std::string::npos);
  EXPECT_LT(captureStop, captureDelete);
  EXPECT_LT(captureDelete, captureCreate);
  // The new capture has a new handle, so it must be connected to the surviving encoder again
  // before it starts.
  EXPECT_LT(captureCreate, connect);
  EXPECT_LT(connect, captureStart);
  // Not a single encoder call may appear in the log: the channel keeps its handle and goes on
  // running while its source is replaced.
  EXPECT_EQ(CallAt("Encoder_", before), std::string::npos);
  EXPECT_EQ(mmv_.hEncChannel, encoder);
  EXPECT_EQ(mmv::StartedStatus(&mmv_), kCaptureBit | kEncoderBit);
  mmv_.ulStartSwitch = 0;
  mmv::StopCapture(&mmv_);
  mmv::StopEncoder(&mmv_);
}

TEST_F(EncoderControlTest, PartBitsChooseWhatChanges)
{
  OpenAsTheChannelOpen();
  const std::string log = ApiLog();
  // Only operation bits: nothing changes.
  EXPECT_EQ(MMVVideoControl(&mmv_, 0xF00), 0u);
  // An unchanged log proves that the engine was not called at all, as each logged call would
  // lengthen it.
  EXPECT_EQ(ApiLog(), log);
  EXPECT_EQ(mmv_.ulOpenSwitch, kCaptureBit | kEncoderBit);

  // The second and fourth parts change only their switch bits; the open
  // leaves the second part's bit.
  EXPECT_EQ(MMVVideoControl(&mmv_, 0x100 | 0x400 | 0x12), 0u);
  EXPECT_EQ(mmv_.ulOpenSwitch, kCaptureBit | kEncoderBit | 0x10);
  EXPECT_EQ(mmv_.ulStartSwitch, 0x12u);
  EXPECT_EQ(MMVVideoControl(&mmv_, 0x200 | 0x800 | 0x12), 0u);
  EXPECT_EQ(mmv_.ulOpenSwitch, kCaptureBit | kEncoderBit);
  EXPECT_EQ(mmv_.ulStartSwitch, 0u);
  EXPECT_EQ(ApiLog(), log);

  // Closing the encoder keeps the capture.
  const LVX_V_HANDLE capture = mmv_.hCapture;
  EXPECT_EQ(MMVVideoControl(&mmv_, 0x204), 0u);
  EXPECT_EQ(mmv_.hEncChannel, nullptr);
  EXPECT_EQ(mmv_.hCapture, capture);
  EXPECT_EQ(mmv_.ulOpenSwitch, kCaptureBit);
}

TEST_F(EncoderControlTest, FailedOpenStopsBeforeTheStart)
{
  mmv_.hNetThread = pthread_self();
  // Shutting the engine down makes the encoder open fail. The control returns 1 at once, before it
  // sets the start bit that the same code asks for.
  LVX_V_Engine_Exit();
  EXPECT_EQ(MMVVideoControl(&mmv_, 0x100 | 0x400 | 0x004), 1u);
  // The switch bit of the open stays set, the start never ran.
  EXPECT_EQ(mmv_.ulOpenSwitch, kEncoderBit);
  EXPECT_EQ(mmv_.ulStartSwitch, 0u);
  EXPECT_EQ(mmv_.hEncChannel, nullptr);
}

TEST_F(EncoderControlTest, CabacExportsReachTheNextH264Record)
{
  mmv_.uiProfile = 100;
  mmv_.enCaptureType = MMV_CAPTURE_TYPE_DEFAULT;
  mmv_.ulOpenSwitch = kEncoderBit;
  // The global flag has the opposite sense of the argument: enabling with 0 sets g_bShutDownCabac
  // to 1. It is set before the open so that the first H.264 record already carries it.
  EXPECT_EQ(MMVSetCabacEnable(0), 0u);
  EXPECT_EQ(g_bShutDownCabac, 1u);
  ASSERT_EQ(mmv::OpenEncoder(&mmv_), 1u);
  _LVX_V_H264_PARAMS read = {};
  ASSERT_EQ(LVX_V_Encoder_GetH264Params(mmv_.hEncChannel, &read), 0);
  EXPECT_EQ(read.bCabac, 0);

  const size_t sets = Calls("LVX_V_Encoder_SetH264Params");
  // The instance's own setting wins over the global flag, which is still 1 here, and is sent to
  // the open channel at once.
  EXPECT_EQ(MMVEnableCabacEncode(&mmv_, 1), 0u);
  ASSERT_EQ(LVX_V_Encoder_GetH264Params(mmv_.hEncChannel, &read), 0);
  EXPECT_EQ(read.bCabac, 1);
  EXPECT_EQ(mmv_.uiCabac, 1u);
  // The same value again changes nothing.
  EXPECT_EQ(MMVEnableCabacEncode(&mmv_, 1), 0u);
  EXPECT_EQ(Calls("LVX_V_Encoder_SetH264Params"), sets + 1);
  EXPECT_EQ(MMVSetCabacEnable(1), 0u);
  EXPECT_EQ(g_bShutDownCabac, 0u);

  // Not H.264 software: stored only.
  mmv_.iEncCodNo = 4;
  EXPECT_EQ(MMVEnableCabacEncode(&mmv_, 0), 0u);
  EXPECT_EQ(mmv_.uiCabac, 0u);
  EXPECT_EQ(Calls("LVX_V_Encoder_SetH264Params"), sets + 1);
}

TEST_F(EncoderControlTest, ResizeModeIsMappedAndSentAtOnce)
{
  // Without a channel there is nothing to send to, and the call returns 3.
  EXPECT_EQ(MMVSetEncoderResizeMode(&mmv_, 1), 3u);
  mmv_.ulOpenSwitch = kEncoderBit;
  mmv_.enCaptureType = MMV_CAPTURE_TYPE_DEFAULT;
  ASSERT_EQ(mmv::OpenEncoder(&mmv_), 1u);
  const struct {
    uint32_t mode;
    int32_t sent;
  } cases[] = {{1, 4}, {2, 5}, {0, 2}, {7, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(MMVSetEncoderResizeMode(&mmv_, c.mode), 0u);
    _LVX_V_PREPROCESS_PARAMS pre = {};
    ASSERT_EQ(LVX_V_Encoder_GetPreProcessParams(mmv_.hEncChannel, &pre), 0);
    EXPECT_EQ(pre.eResizeMode, c.sent);
    EXPECT_EQ(mmv_.eResizeMode, static_cast<uint32_t>(c.sent));
  }
  // The next encoder open sends it again.
  MMVSetEncoderResizeMode(&mmv_, 2);
  ASSERT_EQ(mmv::OpenEncoder(&mmv_), 1u);
  _LVX_V_PREPROCESS_PARAMS pre = {};
  ASSERT_EQ(LVX_V_Encoder_GetPreProcessParams(mmv_.hEncChannel, &pre), 0);
  EXPECT_EQ(pre.eResizeMode, 5);
}

TEST_F(EncoderControlTest, MtuIsStoredAndSent)
{
  // Without a channel the engine refuses the record; the MTU is kept for the open.
  EXPECT_EQ(MMVSetAirAuxMTUValue(&mmv_, 900), 1u);
  EXPECT_EQ(mmv_.uiMtu, 900u);
  mmv_.ulOpenSwitch = kEncoderBit;
  ASSERT_EQ(mmv::OpenEncoder(&mmv_), 1u);
  _LVX_V_ENC_PARAMS read = {};
  ASSERT_EQ(LVX_V_Encoder_GetParams(mmv_.hEncChannel, &read), 0);
  EXPECT_EQ(read.uiMaxPktLen, 900u);
  // 0 asks for the default: 1200 replaces it both in the instance and in the record sent.
  EXPECT_EQ(MMVSetAirAuxMTUValue(&mmv_, 0), 0u);
  ASSERT_EQ(LVX_V_Encoder_GetParams(mmv_.hEncChannel, &read), 0);
  EXPECT_EQ(read.uiMaxPktLen, 1200u);
  EXPECT_EQ(mmv_.uiMtu, 1200u);
}

TEST_F(EncoderControlTest, ClarityPolicyReachesInstancesOfItsMediaType)
{
  MMV_INSTANCE video = NewInstance();
  video.enMediaType = MMV_MEDIA_TYPE_VIDEO;
  ASSERT_TRUE(mmv::InstanceListAppend(&video));
  mmv_.ulOpenSwitch = kEncoderBit;
  ASSERT_EQ(mmv::OpenEncoder(&mmv_), 1u);
  // Taken after the open, which sends a parameter record of its own.
  const size_t sets = Calls("LVX_V_Encoder_SetParams");

  EXPECT_EQ(MMVSetClarityFluencyPolicy(MMV_MEDIA_TYPE_AIRAUX, 1), 0u);
  EXPECT_EQ(mmv_.bClarity, 1u);
  EXPECT_EQ(video.bClarity, 0u);
  EXPECT_EQ(Calls("LVX_V_Encoder_SetParams"), sets + 1);
  // Unchanged: no new record.
  EXPECT_EQ(MMVSetClarityFluencyPolicy(MMV_MEDIA_TYPE_AIRAUX, 1), 0u);
  EXPECT_EQ(Calls("LVX_V_Encoder_SetParams"), sets + 1);
  // Changed on an instance without a channel: stored only.
  EXPECT_EQ(MMVSetClarityFluencyPolicy(MMV_MEDIA_TYPE_VIDEO, 1), 0u);
  EXPECT_EQ(video.bClarity, 1u);
  EXPECT_EQ(Calls("LVX_V_Encoder_SetParams"), sets + 1);
  // video is a local variable whose address is in the list, so it has to be taken out before the
  // test returns.
  mmv::InstanceListRemove(&video);
}

}  // namespace
}  // namespace mmv_test
