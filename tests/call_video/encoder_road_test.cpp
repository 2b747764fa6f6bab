// The encoder exports on an instance opened as the media service opens an
// air-aux channel: MMVInit, MMVOpenChannel and MMVOpenWithSwitch on the real
// engine, then the settings and the channel control, read back from the engine.
#include <gtest/gtest.h>

#include "lvx_v_engine_api.h"
#include "mmv_api.h"
#include "mmv_instance.h"
#include "mmv_start_stop.h"
#include "open_fixture.h"

namespace {

constexpr uint64_t kEncoderBit = 0x04;

_LVX_V_ENC_PARAMS EncoderRecord(const MMV_INSTANCE *pstMmv)
{
  _LVX_V_ENC_PARAMS read = {};
  EXPECT_EQ(LVX_V_Encoder_GetParams(pstMmv->hEncChannel, &read), 0);
  return read;
}

TEST(EncoderRoad, AirAuxChannelTakesItsSettingsAndIsSwitchedWhileItRuns)
{
  open_test::Instance mmv;
  ASSERT_NE(mmv.get(), nullptr);
  EXPECT_EQ(MMVVideoControl(mmv.get(), 0x904), 1u);

  MMV_OPEN_PARAMS record = open_test::AirAuxRecord();
  ASSERT_EQ(MMVOpenWithSwitch(mmv.get(), &record, MMV_SWITCH_CAPTURE | MMV_SWITCH_ENCODER), 0u);
  ASSERT_NE(mmv->hEncChannel, nullptr);
  ASSERT_EQ(mmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_TYPE_AIRAUX));

  _LVX_V_ENC_PARAMS enc = EncoderRecord(mmv.get());
  EXPECT_EQ(enc.eCodecType, LVX_V_ENCODER_H264_SW);
  EXPECT_EQ(enc.uiKeyInterval, 0xFFFFFFFFu);
  EXPECT_EQ(enc.bDataChannel, 1);
  EXPECT_EQ(enc.uiWidth, 640u);
  EXPECT_EQ(enc.uiHeight, 360u);
  EXPECT_EQ(enc.uiMaxPktLen, 1400u);
  _LVX_V_H264_PARAMS h264 = {};
  ASSERT_EQ(LVX_V_Encoder_GetH264Params(mmv->hEncChannel, &h264), 0);
  EXPECT_EQ(h264.eRtpType, 0);
  EXPECT_EQ(h264.uiSliceBytes, 1200u);
  EXPECT_EQ(h264.uiPeakRatio, 4u);
  _LVX_V_PREPROCESS_PARAMS pre = {};
  ASSERT_EQ(LVX_V_Encoder_GetPreProcessParams(mmv->hEncChannel, &pre), 0);
  EXPECT_EQ(pre.eResizeMode, 0);

  EXPECT_EQ(MMVSetAirAuxMTUValue(mmv.get(), 1000), 0u);
  EXPECT_EQ(EncoderRecord(mmv.get()).uiMaxPktLen, 1000u);
  EXPECT_EQ(MMVSetEncoderResizeMode(mmv.get(), 2), 0u);
  ASSERT_EQ(LVX_V_Encoder_GetPreProcessParams(mmv->hEncChannel, &pre), 0);
  EXPECT_EQ(pre.eResizeMode, 5);
  EXPECT_EQ(MMVEnableCabacEncode(mmv.get(), 1), 0u);
  ASSERT_EQ(LVX_V_Encoder_GetH264Params(mmv->hEncChannel, &h264), 0);
  EXPECT_EQ(h264.bCabac, 1);

  // Stopped and started again by the control, on the channel the open made.
  ASSERT_EQ(MMVStartWithSwitch(mmv.get(), MMV_SWITCH_ENCODER), 0u);
  ASSERT_EQ(mmv::StartedStatus(mmv.get()) & kEncoderBit, kEncoderBit);
  EXPECT_EQ(MMVVideoControl(mmv.get(), MMV_CTRL_STOP | MMV_CTRL_ENCODER), 0u);
  EXPECT_EQ(mmv::StartedStatus(mmv.get()) & kEncoderBit, 0u);
  EXPECT_EQ(MMVVideoControl(mmv.get(), MMV_CTRL_START | MMV_CTRL_ENCODER), 0u);
  EXPECT_EQ(mmv::StartedStatus(mmv.get()) & kEncoderBit, kEncoderBit);

  // Closed and opened again: a new channel with the instance's settings.
  EXPECT_EQ(MMVVideoControl(mmv.get(), MMV_CTRL_STOP | MMV_CTRL_CLOSE | MMV_CTRL_ENCODER), 0u);
  EXPECT_EQ(mmv->hEncChannel, nullptr);
  EXPECT_EQ(mmv->ulOpenedStatus & kEncoderBit, 0u);
  EXPECT_EQ(MMVVideoControl(mmv.get(), MMV_CTRL_OPEN | MMV_CTRL_ENCODER), 0u);
  ASSERT_NE(mmv->hEncChannel, nullptr);
  EXPECT_EQ(EncoderRecord(mmv.get()).uiMaxPktLen, 1000u);
  EXPECT_EQ(mmv->bCaptureConnected, 1u);
}

}  // namespace
