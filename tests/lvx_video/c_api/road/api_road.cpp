/*
 * Sets up one capture and encoder pair for a test and takes it down again. The constructor runs
 * the whole set-up and cannot report an error itself: the first call that fails leaves its name
 * and code in failure_, so a test checks Failure() before it feeds pictures. Three flags record
 * how far the start came, and the destructor undoes just those steps, last one first.
 */
#include "api_road.h"

#include <gtest/gtest.h>
#include <stdio.h>

namespace lvx_test {
namespace {

void ToSink(uint64_t userId, int32_t kind, uint8_t *data, uint32_t length, int32_t)
{
  // The user id is the sink's address, put there by SetUp, so the sink has to outlive the encoder
  // that holds it.
  reinterpret_cast<PacketSink *>(static_cast<uintptr_t>(userId))->Packet(kind, data, length);
}

}  // namespace

std::string CodeText(int code)
{
  char text[16];
  // The cast makes a negative code print as eight digits: -1 gives 0xFFFFFFFF, ten characters and
  // the terminator.
  snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(code));
  return text;
}

_LVX_V_ENC_PARAMS EncParams(uint32_t width, uint32_t height, int32_t antiPktLoss)
{
  _LVX_V_ENC_PARAMS params{};
  params.eCodecType = LVX_V_ENCODER_H264_SW;
  params.uiPayloadType = 96;
  params.uiKeyInterval = 300;
  params.uiWidth = width;
  params.uiHeight = height;
  params.fFrameRate = 30.0f;
  params.eRCType = LVX_V_RC_VBR;
  // A width of 1920 gives 4000 with a maximum of 6000; 1280 gives 2000 and 3000.
  params.uiBitRate = width >= 1920 ? 4000 : 2000;
  params.uiMaxBitRate = params.uiBitRate * 3 / 2;
  params.uiSendBitRate = params.uiBitRate;
  params.uiMaxPktLen = 1200;
  params.eAntiPktLoss = antiPktLoss;
  return params;
}

ApiRoad::ApiRoad(const ApiRoadSettings &settings) : settings_(settings)
{
  SetUp();
}

bool ApiRoad::Call(const char *name, int code)
{
  // The call itself has already run as the argument. A later failure does not overwrite the first,
  // which is the one that explains the rest.
  if (code != 0 && failure_.empty()) {
    failure_ = std::string(name) + " returned " + CodeText(code);
  }
  return code == 0;
}

void ApiRoad::SetUp()
{
  if (!Call("LVX_V_Encoder_Create", LVX_V_Encoder_Create(&encoder_, 1, LVX_V_DATATYPE_RTP_RTCP))) {
    return;
  }
  _LVX_V_ENC_PARAMS enc = EncParams(settings_.width, settings_.height, settings_.antiPktLoss);
  _LVX_V_H264_PARAMS h264{};
  h264.eRtpType = LVX_V_H264_PACKET_NON_INTERLEAVED;
  h264.eProfile = LVX_V_H264_BP;
  h264.uiPeakRatio = 2;
  h264.uiShortTermRefFrmCnt = 1;
  _LVX_V_RTCP_PARAMS rtcp{};
  rtcp.eRtcpType = LVX_V_RTCP_COMPOUND;
  const uint64_t sink = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(settings_.sink));
  // The chain stops at the first failure; the destructor still deletes whichever handles were made
  // by then.
  if (!Call("LVX_V_Encoder_SetParams", LVX_V_Encoder_SetParams(encoder_, &enc)) ||
      !Call("LVX_V_Encoder_SetH264Params", LVX_V_Encoder_SetH264Params(encoder_, &h264)) ||
      !Call("LVX_V_Encoder_SetRtcpParams", LVX_V_Encoder_SetRtcpParams(encoder_, &rtcp)) ||
      !Call("LVX_V_Encoder_SetPktCallBack", LVX_V_Encoder_SetPktCallBack(encoder_, sink, ToSink)) ||
      !Call("LVX_V_Capture_Create", LVX_V_Capture_Create(&capture_, nullptr, 0))) {
    return;
  }
  if (settings_.preRecordUserId != 0 &&
      !Call("LVX_V_DFX_SetPreRecorde",
            LVX_V_DFX_SetPreRecorde(encoder_, settings_.preRecordUserId))) {
    return;
  }
  // Each step runs only if the one before it succeeded, so a set flag implies the earlier ones.
  connected_ = Call("LVX_V_Capture_Connect", LVX_V_Capture_Connect(capture_, encoder_));
  encoderStarted_ = connected_ && Call("LVX_V_Encoder_Start", LVX_V_Encoder_Start(encoder_));
  captureStarted_ = encoderStarted_ && Call("LVX_V_Capture_Start", LVX_V_Capture_Start(capture_));
}

ApiRoad::~ApiRoad()
{
  if (captureStarted_) {
    EXPECT_EQ(0, LVX_V_Capture_Stop(capture_));
  }
  if (encoderStarted_) {
    EXPECT_EQ(0, LVX_V_Encoder_Stop(encoder_));
  }
  if (connected_) {
    EXPECT_EQ(0, LVX_V_Capture_Disconnect(capture_, encoder_));
  }
  if (capture_ != nullptr) {
    EXPECT_EQ(0, LVX_V_Capture_Delete(capture_));
  }
  if (encoder_ != nullptr) {
    EXPECT_EQ(0, LVX_V_Encoder_Delete(encoder_));
  }
}

const std::string &ApiRoad::Failure() const
{
  return failure_;
}

int ApiRoad::Feed(std::vector<uint8_t> &rgb)
{
  _LVX_V_FRAME frame{};
  frame.eFormat = LVX_V_IMAGE_RGB24;
  frame.uiWidth = settings_.width;
  frame.uiHeight = settings_.height;
  // The frame points into rgb without a copy, and its size comes from the settings, so the picture
  // has to match them: 1280 x 720 takes 2,764,800 bytes.
  frame.pcData = rgb.data();
  frame.uiDataLen = static_cast<uint32_t>(rgb.size());
  return LVX_V_Capture_InputData(capture_, &frame);
}

LVX_V_HANDLE ApiRoad::Encoder() const
{
  return encoder_;
}

LVX_V_HANDLE ApiRoad::Capture() const
{
  return capture_;
}

}  // namespace lvx_test
