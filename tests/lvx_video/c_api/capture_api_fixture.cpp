#include "capture_api_fixture.h"

#include <string.h>

#include "lvx_v_encoder_handle.h"
#include "video_engine.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_codec.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"

namespace capture_test {

void CaptureApiTest::SetUp()
{
  lvx_engine::Trace::CreateTrace();
  lvx_engine::Trace::SetLevelFilter(4);
  lvx_engine::Trace::SetTraceCallback(&sink_);
  LVX_Video_MakeMutexes();
  memset(&g_stVideoEngineCtx, 0, sizeof(g_stVideoEngineCtx));
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  ctx.pVideoEngine = lvx_engine::VideoEngine::Create();
  ASSERT_NE(nullptr, ctx.pVideoEngine);
  ctx.pViEBase = lvx_engine::ViEBase::GetInterface(ctx.pVideoEngine);
  ctx.pViECapture = lvx_engine::ViECapture::GetInterface(ctx.pVideoEngine);
  ctx.pViERtpRtcp = lvx_engine::ViERTP_RTCP::GetInterface(ctx.pVideoEngine);
  ctx.pViECodec = lvx_engine::ViECodec::GetInterface(ctx.pVideoEngine);
  ctx.pViENetwork = lvx_engine::ViENetwork::GetInterface(ctx.pVideoEngine);
  ASSERT_EQ(0, ctx.pViEBase->Init());
  gstGlobalInfo.uiLogLevel = 4;
  snprintf(gstGlobalInfo.szLogDir, sizeof(gstGlobalInfo.szLogDir), "%s", dir_.path().c_str());
  LVX_Video_SplitLogBudget(4, 8u << 20);
  LVX_Video_OpenLogFiles(dir_.path().c_str());
  LVX_Video_SetInited(1);
}

void CaptureApiTest::TearDown()
{
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  pthread_mutex_lock(&gstGlobalInfo.stApiMutex);
  for (STRU_CAPTURE_HANDLE *handle : ctx.apCaptureHandle) {
    if (handle != nullptr) {
      VideoCapture_Delete_Internal(handle);
    }
  }
  for (STRU_ENCODER_CHANNEL_HANDLE *handle : ctx.apEncoderHandle) {
    if (handle != nullptr) {
      EncoderChannel_Delete_Internal(&handle);
    }
  }
  LVX_Video_SetInited(0);
  pthread_mutex_unlock(&gstGlobalInfo.stApiMutex);
  lvx_engine::Trace::Flush();
  if (ctx.pViEBase != nullptr) {
    ctx.pViENetwork->Release();
    ctx.pViECodec->Release();
    ctx.pViERtpRtcp->Release();
    ctx.pViECapture->Release();
    ctx.pViEBase->Release();
  }
  lvx_engine::VideoEngine::Delete(ctx.pVideoEngine);
  lvx_engine::Trace::SetTraceCallback(nullptr);
  lvx_engine::Trace::ReturnTrace();
  Reset_Global_Info();
  memset(&ctx, 0, sizeof(ctx));
}

std::string CaptureApiTest::LogFile(LVX_V_LOG_KIND kind)
{
  lvx_engine::Trace::Flush();
  const std::vector<unsigned char> bytes =
      lvx_test::ReadBytes(dir_.path() + kLvxLogFileNames[kind]);
  return std::string(bytes.begin(), bytes.end());
}

LVX_V_HANDLE CaptureApiTest::External()
{
  LVX_V_HANDLE handle = nullptr;
  EXPECT_EQ(0, LVX_V_Capture_Create(&handle, nullptr, 0));
  return handle;
}

LVX_V_HANDLE CaptureApiTest::Encoder(_LVX_V_CHANNEL_DATATYPE type)
{
  LVX_V_HANDLE handle = nullptr;
  EXPECT_EQ(0, LVX_V_Encoder_Create(&handle, 1, type));
  return handle;
}

}  // namespace capture_test
