// The reference-counted start and end of the engine: the first init builds
// the engine and its interfaces, the last exit tears down everything the
// interface holds.
#include <android/log.h>
#include <string.h>

#include <new>

#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_handle.h"
#include "lvx_v_engine_life.h"
#include "lvx_v_engine_version.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "lvx_v_hook_registration.h"
#include "lvx_v_message_adapters.h"
#include "lvx_v_send_sessions.h"
#include "lvx_v_trace_callback_impl.h"
#include "video_engine.h"
#include "vie_base.h"
#include "vie_capture.h"
#include "vie_codec.h"
#include "vie_encryption.h"
#include "vie_network.h"
#include "vie_rtp_rtcp.h"

namespace {

using lvx_engine::Trace;
using lvx_engine::VideoEngine;

// Takes the pointer by reference so that the context's own member becomes null. A second call is
// then a no-op, and a member that a stopped build never filled is skipped.
template <typename Interface>
void ReleaseInterface(Interface *&pointer)
{
  if (pointer != nullptr) {
    pointer->Release();
    pointer = nullptr;
  }
}

// Steps of the build that can fail, each with its line; false stops the init.
bool BuildEngine(_LVX_V_INIT_PARAMS &params, const char *tracePath)
{
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  // Clears the handle tables, counts and interface pointers before the first step that can fail.
  // The teardown after a stopped build relies on this: if ViECodec fails, pViENetwork and
  // pTraceCallback are still null and are passed over.
  memset(&ctx, 0, sizeof(ctx));
  ctx.pVideoEngine = VideoEngine::Create();
  if (ctx.pVideoEngine == nullptr) {
    LVX_TRACE_API(kTraceError, "VideoEngine::Create() failed!");
    return false;
  }
  ctx.pViEBase = lvx_engine::ViEBase::GetInterface(ctx.pVideoEngine);
  if (ctx.pViEBase == nullptr || ctx.pViEBase->Init() != 0) {
    LVX_TRACE_API(kTraceError, "ViEBase::GetInterface() failed!");
    return false;
  }
  // Clamps through the reference, so the caller of BuildEngine later traces the values in force
  // and not the ones it was given.
  LVX_Video_ApplyInitParams(params);
  char path[kLvxLogPathSize] = {};
  // strncpy adds no terminator when the source fills the limit. Copying at most 255 characters
  // into the zeroed 256 keeps the last byte as the terminator.
  strncpy(path, tracePath, sizeof(path) - 1);
  VideoEngine::SetLogFilePath(path);
  ctx.pViECapture = lvx_engine::ViECapture::GetInterface(ctx.pVideoEngine);
  if (ctx.pViECapture == nullptr) {
    LVX_TRACE_API(kTraceError, "ViECapture::GetInterface() failed!");
    return false;
  }
  ctx.pViERtpRtcp = lvx_engine::ViERTP_RTCP::GetInterface(ctx.pVideoEngine);
  if (ctx.pViERtpRtcp == nullptr) {
    LVX_TRACE_API(kTraceError, "ViERTP_RTCP::GetInterface() failed!");
    return false;
  }
  ctx.pViECodec = lvx_engine::ViECodec::GetInterface(ctx.pVideoEngine);
  if (ctx.pViECodec == nullptr) {
    LVX_TRACE_API(kTraceError, "ViECodec::GetInterface() failed!");
    return false;
  }
  ctx.pViENetwork = lvx_engine::ViENetwork::GetInterface(ctx.pVideoEngine);
  if (ctx.pViENetwork == nullptr) {
    LVX_TRACE_API(kTraceError, "ViENetwork::GetInterface() failed!");
    return false;
  }
  // The adapter is stored in the context before it is registered, so if SetTraceCallback refuses
  // it, the teardown still finds and deletes it. With nothrow, a failed allocation takes the same
  // error path.
  ctx.pTraceCallback = new (std::nothrow) TraceCallbackImpl(LVX_Video_Trace);
  if (ctx.pTraceCallback == nullptr || VideoEngine::SetTraceCallback(ctx.pTraceCallback) != 0) {
    LVX_TRACE_API(kTraceError, "Register internal trace callback failed!");
    return false;
  }
  VideoEngine::SetTraceFilter(gstGlobalInfo.uiLogLevel);
  LVX_Video_ClearSessionInfo();
  // Set only once the interfaces are stored. The trace threads read this flag without the API
  // mutex, and its release store paired with their acquire load makes those pointers visible to a
  // thread that sees 1.
  LVX_Video_SetInited(1);
  // A new engine starts without log encryption. An init that only raises the count does not come
  // here and leaves a registered callback in place.
  gstGlobalInfo.pfnLogEncrypt = nullptr;
  gstGlobalInfo.ullLogEncryptUserId = 0;
  return true;
}

// Writes the caller's record as input and the clamped one as configuration, so a changed value
// shows up as a difference between the two blocks. The level in force comes from gstGlobalInfo, so
// this runs while the API mutex is held.
void TraceInit(const _LVX_V_INIT_PARAMS &given, const _LVX_V_INIT_PARAMS &inForce)
{
  static const char kFive[] =
      "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n                "
      "%-37s%d\r\n                %-37s%d";
  Trace::FuncIn("LVX_V_Engine_Init");
  Trace::ParamInput(1, kFive, "bEnableOnlineDebug", given.bEnableOnlineDebug, "eLogLevel",
                    given.eLogLevel, "uiCpuLoadOptimization", given.uiCpuLoadOptimization,
                    "uiCpuLoadThreshold", given.uiCpuLoadThreshold, "uiLogSize", given.uiLogSize);
  Trace::ParamConfig(1, kFive, "bEnableOnlineDebug", inForce.bEnableOnlineDebug, "eLogLevel",
                     gstGlobalInfo.uiLogLevel, "uiCpuLoadOptimization",
                     inForce.uiCpuLoadOptimization, "uiCpuLoadThreshold",
                     inForce.uiCpuLoadThreshold, "uiLogSize", inForce.uiLogSize);
  Trace::ParamOutput(1, "%-37s%s %s %s", "OS and version", VIDEO_ENGINE_OS, VIDEO_ENGINE_VERSION,
                     kLvxBuildStamp);
}

// Capture handles first: their delete disconnects the encoders.
bool DeleteHandles()
{
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  bool captureFailed = false;
  for (STRU_CAPTURE_HANDLE *handle : ctx.apCaptureHandle) {
    if (handle == nullptr) {
      continue;
    }
    // Copied first because the handle may no longer be readable after the delete. The error line
    // then prints only the pointer's value.
    const int id = handle->iCaptureId;
    if (VideoCapture_Delete_Internal(handle) != 0) {
      LVX_TRACE_API(kTraceError, "Delete capture channel failed, ChannelID=%d, handle=%p!", id,
                    static_cast<void *>(handle));
      captureFailed = true;
    }
  }
  bool encoderFailed = false;
  for (STRU_ENCODER_CHANNEL_HANDLE *handle : ctx.apEncoderHandle) {
    // Started channels are all stopped in a pass of their own before the first encoder is deleted.
    // The session info is taken before the stop. A failure of either step is logged but does not
    // change the result; only a failed delete does.
    if (handle == nullptr || handle->bStarted == 0) {
      continue;
    }
    if (InsertSendSessionInfo(handle) != 0) {
      LVX_TRACE_API(kTraceError, "InsertSendSessionInfo err ChannelID=%d, handle=%p!",
                    handle->iChannelId, static_cast<void *>(handle));
    }
    if (EncoderChannel_Stop_Internal(handle) != 0) {
      LVX_TRACE_API(kTraceError, "EncoderChannel_Stop_Internal failed, ChannelID=%d, handle=%p!",
                    handle->iChannelId, static_cast<void *>(handle));
    }
  }
  for (STRU_ENCODER_CHANNEL_HANDLE *&slot : ctx.apEncoderHandle) {
    // The delete nulls the variable it is handed, so it gets a local copy and the error line reads
    // the table slot instead.
    STRU_ENCODER_CHANNEL_HANDLE *handle = slot;
    if (handle == nullptr) {
      continue;
    }
    const int id = handle->iChannelId;
    if (EncoderChannel_Delete_Internal(&handle) != 0) {
      LVX_TRACE_API(kTraceError, "Delete encoder channel failed, ChannelID=%d, handle=%p!", id,
                    static_cast<void *>(slot));
      encoderFailed = true;
    }
  }
  if (captureFailed) {
    LVX_TRACE_API(kTraceInfo, "LVX_VideoEngine exit failed!");
  }
  return !captureFailed && !encoderFailed;
}

}  // namespace

// Serves a full engine as well as a partly built one, hence the null checks. Handles go first
// because encoder handles reach the interfaces through the context. A failed step does not stop
// the later ones; -1 reports a failed handle delete or engine delete.
int VideoEngine_Exit_Internal()
{
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  bool ok = DeleteHandles();
  if (ctx.pViECapture != nullptr) {
    RegisterDeviceChange(*ctx.pViECapture, ctx.pDeviceChange, 0, nullptr);
  }
  ReleaseInterface(ctx.pViECapture);
  ReleaseInterface(ctx.pViERtpRtcp);
  ReleaseInterface(ctx.pViECodec);
  ReleaseInterface(ctx.pViENetwork);
  if (ctx.pViEEncryption != nullptr) {
    ctx.pViEEncryption->DeinitSrtp();
    ReleaseInterface(ctx.pViEEncryption);
  }
  ReleaseInterface(ctx.pViEBase);
  LVX_TRACE_API(kTraceInfo, "--> LVX_VideoEngine exit OK");
  if (ctx.pVideoEngine != nullptr && !VideoEngine::Delete(ctx.pVideoEngine)) {
    LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_ERROR, "LVX_VideoEngine_Exit! line:%d",
                    __LINE__);
    LVX_TRACE_API(kTraceError, "VideoEngine::Delete() failed!");
    ok = false;
  }
  delete ctx.pDeviceChange;
  ctx.pDeviceChange = nullptr;
  if (VideoEngine::SetAndroidObjects(nullptr, nullptr) != 0) {
    LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_ERROR, "free android object fail!! line:%d",
                    __LINE__);
  }
  LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_INFO, "LVX_VideoEngine_Exit exit !");
  LVX_Video_ClearSessionInfo();
  // The sink goes before its adapter whether or not the engine is still
  // there: the trace outlives the engine object.
  VideoEngine::SetTraceCallback(nullptr);
  delete ctx.pTraceCallback;
  ctx.pTraceCallback = nullptr;
  // Closes the log files, so it comes after the teardown's own trace lines.
  Reset_Global_Info();
  // The Java objects were given back above, so they must be set again before the next init, also
  // after an init that failed in the build.
  g_uiSetJavaObjFlag = 0;
  LVX_Video_SetInited(0);
  return ok ? 0 : -1;
}

// Locks by hand instead of through LvxApiScope, whose status is an error before init. Every return
// after Enter therefore needs its own Leave. The early refusals come before the count is raised,
// so they need no matching exit.
int LVX_V_Engine_Init(const _LVX_V_INIT_PARAMS *pstInitParams)
{
  LvxMirror(LvxMirror::kEnterEngineInit, LvxMirror::kLeaveResult)
      .WriteEnter(__FUNCTION__, __LINE__);
  if (g_uiSetJavaObjFlag == 0) {
    LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_ERROR,
                    "err! must set java obj first! func:%s, line:%d \n", __FUNCTION__, __LINE__);
    return -1;
  }
  if (pstInitParams == nullptr) {
    LVX_TRACE_API(kTraceError, "pstInitParams is NULL!");
    return LVX_V_ERR_PARAM;
  }
  eInitLogLevel = static_cast<int32_t>(pstInitParams->eLogLevel);
  // Works on a copy because the build clamps the record in place. The caller may have filled the
  // whole path array, so the last byte is forced to a terminator before the path is read as a
  // string.
  _LVX_V_INIT_PARAMS params = *pstInitParams;
  params.szLogPath[sizeof(params.szLogPath) - 1] = '\0';
  char canonical[kLvxLogDirSize] = {};
  const bool canonicalOk = LVX_RealPath(canonical, sizeof(canonical), params.szLogPath) == 0;
  if (!canonicalOk) {
    LVX_TRACE_API(kTraceError, "checkPath(CANONICAL_FILEPATH) failed");
  }
  // Must precede the first Enter, since before the first init there may be no mutex to take.
  LVX_Video_MakeMutexes();
  gstGlobalInfo.pApiMutex->Enter();
  // fetch_add returns the old value, so the first init gets 0 + 1 = 1. Relaxed order is enough:
  // init and exit change the count under the API mutex, and the reader outside it needs only a
  // whole value.
  const int32_t count = gstGlobalInfo.iInitCount.fetch_add(1, std::memory_order_relaxed) + 1;
  // A further init only adds a reference. Its record never reaches BuildEngine, so the settings of
  // the first init stay in force.
  if (LVX_Video_IsInited()) {
    LVX_TRACE_API(kTraceInfo, "Reference Count=%d!", count);
    gstGlobalInfo.pApiMutex->Leave();
    return 0;
  }
  // A path that cannot be resolved is not fatal: the engine's log path falls back to the text as
  // given.
  if (!BuildEngine(params, canonicalOk ? canonical : params.szLogPath)) {
    VideoEngine_Exit_Internal();
    // A failed init holds no reference: the next exit must not find one.
    gstGlobalInfo.iInitCount.fetch_sub(1, std::memory_order_relaxed);
    gstGlobalInfo.pApiMutex->Leave();
    return -1;
  }
  TraceInit(*pstInitParams, params);
  gstGlobalInfo.pApiMutex->Leave();
  Trace::FuncOut(__FUNCTION__);
  LvxMirror().WriteLeave(__FUNCTION__, __LINE__, 0);
  return 0;
}

// Gives back one reference. After two inits the first exit takes the count from 2 to 1 and returns
// 0; the second reaches 0 and tears the engine down.
int LVX_V_Engine_Exit(void)
{
  // The internal exit's result is mirrored whatever it is.
  LvxApiScope scope(__FUNCTION__, __LINE__,
                    LvxMirror(LvxMirror::kEnterNoComma, LvxMirror::kLeaveResult).AnyResult());
  // The Java objects can be set without an init following, so their flag is cleared even when
  // there is no engine to end. The mutex is not held here, so Leave is not called.
  if (scope.Status() != 0) {
    g_sceneMode = 0;
    g_uiSetJavaObjFlag = 0;
    return scope.Status();
  }
  int32_t count = gstGlobalInfo.iInitCount.load(std::memory_order_relaxed);
  // Keeps the count from going below 0.
  if (count > 0) {
    count = gstGlobalInfo.iInitCount.fetch_sub(1, std::memory_order_relaxed) - 1;
  }
  Trace::ParamOutput(1, "%-37s%d", "iReferenceCount", count);
  if (count > 0) {
    return scope.Leave(0);
  }
  // Even when this gives -1 the engine counts as not initialised afterwards, so a repeated exit is
  // refused rather than retried.
  const int result = VideoEngine_Exit_Internal();
  // Back to their values at process start, on the last exit only. g_camera2Mode and g_IsSTBTVMode
  // are not reset here.
  g_sceneMode = 0;
  g_bEnableNetATE.store(0, std::memory_order_relaxed);
  g_bIsVTConversation = 0;
  bHorizontal = 0;
  return scope.Leave(result);
}

// Takes no mutex, so it also works before the first init. The value is a snapshot that another
// thread's init or exit may change at once.
int LVX_V_Engine_GetInitCount(int32_t *piCount)
{
  Trace::FuncIn(__FUNCTION__);
  Trace::ParamInput(1, "%-37s%p", "piCount", static_cast<void *>(piCount));
  if (piCount == nullptr) {
    LVX_TRACE_API(kTraceError, "LVX_V_Engine_GetCountOfInit---INVALID PARAM:piCount:%p",
                  static_cast<void *>(piCount));
    return LVX_V_ERR_PARAM;
  }
  *piCount = gstGlobalInfo.iInitCount.load(std::memory_order_relaxed);
  Trace::ParamOutput(1, "%-37s%d", "*piCount", *piCount);
  Trace::FuncOut(__FUNCTION__);
  return 0;
}
