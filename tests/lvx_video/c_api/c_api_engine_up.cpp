/*
 * Fills the global engine context and settings that the exports work on, then empties them again.
 * Bring-up goes from the trace and mutexes to the engine, its interfaces and the log files, and
 * raises the inited flag last. Take-down deletes the handles first, while the engine behind them
 * still exists, then lets go of the interfaces, the engine and the trace.
 */
#include "c_api_engine_up.h"

#include <stdio.h>
#include <string.h>

#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_trace_callback_impl.h"
#include "video_engine.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_codec.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"

namespace capture_test {
namespace {

TraceCallbackImpl g_sink{LVX_Video_Trace};

}  // namespace

bool BringUpEngine(const std::string &logDirectory)
{
  lvx_engine::Trace::CreateTrace();
  lvx_engine::Trace::SetLevelFilter(4);
  lvx_engine::Trace::SetTraceCallback(&g_sink);
  LVX_Video_MakeMutexes();
  // Leaves both handle tables and the interface pointers null, which TakeDownEngine's loops and
  // null check rely on.
  memset(&g_stVideoEngineCtx, 0, sizeof(g_stVideoEngineCtx));
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  ctx.pVideoEngine = lvx_engine::VideoEngine::Create();
  if (ctx.pVideoEngine == nullptr) {
    return false;
  }
  ctx.pViEBase = lvx_engine::ViEBase::GetInterface(ctx.pVideoEngine);
  ctx.pViECapture = lvx_engine::ViECapture::GetInterface(ctx.pVideoEngine);
  ctx.pViERtpRtcp = lvx_engine::ViERTP_RTCP::GetInterface(ctx.pVideoEngine);
  ctx.pViECodec = lvx_engine::ViECodec::GetInterface(ctx.pVideoEngine);
  ctx.pViENetwork = lvx_engine::ViENetwork::GetInterface(ctx.pVideoEngine);
  if (ctx.pViEBase->Init() != 0) {
    return false;
  }
  gstGlobalInfo.uiLogLevel = 4;
  gstGlobalInfo.uiH263SwEnabled = 1;
  gstGlobalInfo.uiH264SwEnabled = 1;
  gstGlobalInfo.uiH265SwEnabled = 1;
  snprintf(gstGlobalInfo.szLogDir, sizeof(gstGlobalInfo.szLogDir), "%s", logDirectory.c_str());
  LVX_Video_SplitLogBudget(4, 8u << 20);
  LVX_Video_OpenLogFiles(logDirectory.c_str());
  LVX_Video_SetInited(1);
  return true;
}

void TakeDownEngine()
{
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  // An export waiting here has already passed its first look at the inited flag; clearing the flag
  // before the mutex is given back makes its second look refuse the call.
  gstGlobalInfo.pApiMutex->Enter();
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
  gstGlobalInfo.pApiMutex->Leave();
  lvx_engine::Trace::Flush();
  // Null when Create failed: bring-up then returned before fetching any interface.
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

}  // namespace capture_test
