// Settings of a running engine: its log parameters, the app state and the
// process-wide mode switches.
#include <string.h>
#include <unistd.h>

#include <new>

#include "lvx_v_engine_life.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "lvx_v_trace_callback_impl.h"
#include "video_engine.h"
#include "vie_base.h"

namespace {

using lvx_engine::Trace;

// Names are left-aligned in 37 columns; the first four values print as %d and the last as %s, so
// TraceFive must keep that argument order.
const char kFive[] =
    "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n                "
    "%-37s%d\r\n                %-37s%s";

// The trace function is a parameter so that the same rows serve as input in LVX_V_Engine_SetParams
// and as output in LVX_V_Engine_GetInitParams.
void TraceFive(int (*line)(int, const char *, ...), const _LVX_V_INIT_PARAMS &params)
{
  line(1, kFive, "eLogLevel", params.eLogLevel, "uiLogSize", params.uiLogSize,
       "uiCpuLoadOptimization", params.uiCpuLoadOptimization, "uiCpuLoadThreshold",
       params.uiCpuLoadThreshold, "szLogPath", params.szLogPath);
}

// The budget the files of the level in force share.
uint32_t SharesInForce()
{
  const uint32_t *share = gstGlobalInfo.auiLogFileSize;
  // Level 2, for example, adds API, ERROR and TRACE and leaves out IO and ALL; level 0 reaches the
  // default and gives 0.
  switch (gstGlobalInfo.uiLogLevel) {
    case 1:
      return share[LVX_V_LOG_API];
    case 2:
      return share[LVX_V_LOG_API] + share[LVX_V_LOG_ERROR] + share[LVX_V_LOG_TRACE];
    case 3:
      return share[LVX_V_LOG_API] + share[LVX_V_LOG_IO] + share[LVX_V_LOG_ERROR] +
             share[LVX_V_LOG_TRACE];
    case 4:
      return share[LVX_V_LOG_API] + share[LVX_V_LOG_ERROR] + share[LVX_V_LOG_IO] +
             share[LVX_V_LOG_ALL] + share[LVX_V_LOG_TRACE];
    default:
      return 0;
  }
}

}  // namespace

int LVX_V_Engine_SetParams(const _LVX_V_INIT_PARAMS *pstInitParams)
{
  LvxApiScope scope(__FUNCTION__, __LINE__,
                    LvxMirror(LvxMirror::kEnterPlain, LvxMirror::kLeavePlain));
  if (scope.Status() != 0) {
    return scope.Status();
  }
  if (pstInitParams == nullptr) {
    LVX_TRACE_API(kTraceError, "pstInitParams is NULL!");
    return LVX_V_ERR_PARAM;
  }
  // A local copy, because LVX_Video_ApplyInitParams clamps its argument in place. The forced
  // terminator bounds the trace, path and strcmp calls below.
  _LVX_V_INIT_PARAMS params = *pstInitParams;
  params.szLogPath[sizeof(params.szLogPath) - 1] = '\0';
  TraceFive(Trace::ParamInput, params);
  char canonical[kLvxLogDirSize] = {};
  if (LVX_RealPath(canonical, sizeof(canonical), params.szLogPath) != 0) {
    LVX_TRACE_API(kTraceError, "checkPath(CANONICAL_FILEPATH) failed");
    return -1;
  }
  if (access(canonical, R_OK) != 0) {
    return -1;
  }
  // Kept before the clamp below can change params, so LVX_V_Engine_GetInitParams works from the
  // level the caller asked for.
  eInitLogLevel = static_cast<int32_t>(params.eLogLevel);
  // The log files stay open when path, level and size all match. The level in force stays within
  // 0..4, so a request of 9 differs each time and is applied again.
  if (strcmp(params.szLogPath, gstGlobalInfo.szLogDir) != 0 ||
      params.eLogLevel != gstGlobalInfo.uiLogLevel || params.uiLogSize != gstGlobalInfo.uiLogSize) {
    LVX_Video_ApplyInitParams(params);
  } else {
    LVX_TRACE_API(kTraceError, "isSameDirectory");
  }
  STRU_VIDEO_ENGINE &ctx = g_stVideoEngineCtx;
  // Made once and reused by later calls; a failed nothrow allocation leaves null, which the next
  // check turns into -1.
  if (ctx.pTraceCallback == nullptr) {
    ctx.pTraceCallback = new (std::nothrow) TraceCallbackImpl(LVX_Video_Trace);
  }
  if (ctx.pTraceCallback == nullptr ||
      lvx_engine::VideoEngine::SetTraceCallback(ctx.pTraceCallback) != 0) {
    LVX_TRACE_API(kTraceError, "Register internal trace callback failed!");
    return -1;
  }
  lvx_engine::VideoEngine::SetTraceFilter(gstGlobalInfo.uiLogLevel);
  // Leave unlocks and writes the exit lines; the earlier returns depend on the destructor of scope
  // to give the mutex back.
  return scope.Leave(0);
}

// Assembles the record from three places: the level from eInitLogLevel, size and path from
// gstGlobalInfo, the rest from stInitParams. A null pointer is refused before the mutex is
// touched.
int LVX_V_Engine_GetInitParams(_LVX_V_INIT_PARAMS *pstInitParams)
{
  if (pstInitParams == nullptr) {
    LVX_TRACE_API(kTraceError, "pstInitParams is NULL");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%p", "pstInitParams", static_cast<void *>(pstInitParams));
  const _LVX_V_INIT_PARAMS &inForce = g_stVideoEngineCtx.stInitParams;
  const uint32_t given = static_cast<uint32_t>(eInitLogLevel);
  // The unsigned cast puts negative levels out of range too: 2 is reported as 2, while 7 and -1
  // (4294967295) both come back as 3.
  pstInitParams->eLogLevel = given < 5 ? given : 3;
  pstInitParams->uiLogSize = SharesInForce();
  pstInitParams->bEnableOnlineDebug = inForce.bEnableOnlineDebug;
  pstInitParams->uiCpuLoadOptimization = inForce.uiCpuLoadOptimization;
  pstInitParams->uiCpuLoadThreshold = inForce.uiCpuLoadThreshold;
  memcpy(pstInitParams->szLogPath, gstGlobalInfo.szLogDir, sizeof(pstInitParams->szLogPath));
  TraceFive(Trace::ParamOutput, *pstInitParams);
  return scope.Leave(0);
}

int LVX_V_Engine_SetAppState(_LVX_V_APP_STATE eAppState)
{
  // One unsigned comparison covers both bounds, since a negative state wraps to a huge value: -1
  // becomes 4294967295 and is refused.
  if (static_cast<uint32_t>(eAppState) > LVX_V_APPSTATE_BACKGROUND) {
    LVX_TRACE_API(kTraceError,
                  "LVX_V_APPSTATE_ACTIVE > eAppState or LVX_V_APPSTATE_BACKGROUND < eAppState");
    return LVX_V_ERR_PARAM;
  }
  LvxApiScope scope(__FUNCTION__, __LINE__);
  if (scope.Status() != 0) {
    return scope.Status();
  }
  Trace::ParamInput(1, "%-37s%d", "eAppState", eAppState);
  const int result =
      g_stVideoEngineCtx.pViEBase->SetAppState(static_cast<unsigned char>(eAppState));
  if (result != 0) {
    LVX_TRACE_API(kTraceError, "SetAppState failed!");
    return result;
  }
  return scope.Leave(0);
}

int LVX_V_Engine_OpenLogcat(int32_t bOpenLogcat)
{
  Trace::ParamInput(1, "%-37s%d", "bOpenLogcat", bOpenLogcat);
  // Set without a scope, so the switch also works before init. A nonzero argument is stored as 1,
  // the value at which the Android-log mirror is on.
  g_bOpenLogcat = bOpenLogcat != 0 ? 1 : 0;
  return 0;
}

// This system has the one scene mode.
int LVX_V_Engine_SetSceneMode(int32_t /*eSceneMode*/)
{
  g_sceneMode = 0;
  return 0;
}

int LVX_V_Engine_SetNetATEMode(int32_t bEnableNetATE)
{
  // Stored as given, not reduced to 0 or 1. Relaxed order is enough for a lone word that publishes
  // no other data.
  g_bEnableNetATE.store(bEnableNetATE, std::memory_order_relaxed);
  return 0;
}

int LVX_V_Engine_SetVTConversationMode(int32_t bIsVTConversation)
{
  Trace::FuncIn(__FUNCTION__);
  Trace::ParamInput(1, "%-37s%d", "bIsVTConversation", bIsVTConversation);
  g_bIsVTConversation = bIsVTConversation != 0 ? 1 : 0;
  Trace::FuncOut(__FUNCTION__);
  return 0;
}

int LVX_V_Engine_SetBWEParam(void * /*pParam*/)
{
  return 0;
}

int LVX_V_Engine_SetDllDirectory(const char * /*pszDirectory*/)
{
  LVX_TRACE_API(kTraceError, "not support on current platform");
  return LVX_V_ERR_NOT_SUPPORTED;
}

int LVX_V_Engine_DetectPerformance(void * /*pParam*/)
{
  LVX_TRACE_API(kTraceError, "fuc not support");
  return LVX_V_ERR_PARAM;
}
