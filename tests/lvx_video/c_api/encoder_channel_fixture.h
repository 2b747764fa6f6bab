// A real engine behind the C interface's context, its api file in a scratch
// directory, and the engine calls the encoder exports make that a test needs
// to see or to make fail.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lvx_v_trace_callback_impl.h"
#include "lvx_v_encoder_handle.h"
#include "test_dir.h"
#include "video_engine_impl.h"

namespace lvx_capi {

class SpyEngine : public lvx_engine::VideoEngineImpl {
 public:
  using lvx_engine::VideoEngineImpl::CreateChannel;
  int CreateChannel(int &videoChannel, lvx_engine::_LVX_V_CHANNEL_DATATYPE_INSIDE type) override;
  int StopSend(int videoChannel) override;
  int SetConferenceStatus(int videoChannel, int status) override;
  int SetCaptureScale(int captureId, float scale) override;

  int createFailure = 0;    // returned by CreateChannel when non-zero
  int stopSendFailure = 0;  // returned by StopSend when non-zero
  std::vector<int> conferenceStatus;
  std::vector<std::pair<int, float>> captureScales;
  int stopSends = 0;
};

class EncoderChannelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string ApiFile();
  // A new handle; fails the test when refused.
  LVX_V_HANDLE Create(_LVX_V_CHANNEL_DATATYPE type = LVX_V_DATATYPE_RTP_RTCP);
  STRU_ENCODER_CHANNEL_HANDLE *Record(LVX_V_HANDLE handle)
  {
    return static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(handle);
  }
  // What the RTCP and packet-output families would have left on the handle.
  void SetRtcpAndTransport(LVX_V_HANDLE handle);

  SpyEngine engine_;
  lvx_test::ScratchDir dir_;
  TraceCallbackImpl sink_{LVX_Video_Trace};  // the engine's own sink, as init installs it
};

}  // namespace lvx_capi
