// A real engine behind the C interface's context, with the api file in a
// scratch directory: the encoder exports run as an application calls them,
// and their refusals are read where the caller finds them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lvx_v_encoder_handle.h"
#include "lvx_v_trace_callback_impl.h"
#include "test_dir.h"
#include "video_engine.h"

namespace lvx_capi {

class EncoderExportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new handle of the engine; deleted with the test.
  LVX_V_HANDLE Create(_LVX_V_CHANNEL_DATATYPE type = LVX_V_DATATYPE_ONLY_RTP, int externalSend = 1);
  static STRU_ENCODER_CHANNEL_HANDLE *Record(LVX_V_HANDLE handle)
  {
    return static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(handle);
  }
  // The valid 720p record with the given protection, set on the handle.
  void SetParams(LVX_V_HANDLE handle, int32_t protection = 0);
  // RTCP on the engine channel and the handle marked, as the RTCP settings leave them.
  void EnableRtcp(LVX_V_HANDLE handle);
  // A media-only handle with parameters and a packet callback, started.
  LVX_V_HANDLE Started(int32_t protection = 0);

  // What the api file holds now; ClearApiFile starts it anew.
  std::string ApiFile();
  void ClearApiFile();

  lvx_engine::VideoEngine *engine_ = nullptr;
  lvx_test::ScratchDir dir_;

 private:
  TraceCallbackImpl sink_{LVX_Video_Trace};
  size_t apiFileSeen_ = 0;
};

// A packet callback that drops what it is handed.
void DropPackets(uint64_t userId, int32_t kind, uint8_t *data, uint32_t length, int32_t extra);

}  // namespace lvx_capi
