// The init record in force: its clamps, the log budget split and the log
// files reopened under the caller's directory.
#include <string.h>

#include <initializer_list>

#include "lvx_v_engine_life.h"
#include "lvx_v_frame.h"
#include "qm_resolution.h"

namespace {

constexpr uint32_t kMinLogSize = 0x800000;   // 8 MiB
constexpr uint32_t kMaxLogSize = 0x1900000;  // 25 MiB
constexpr uint32_t kMinCpuThreshold = 30;
constexpr uint32_t kMaxCpuThreshold = 95;

uint32_t LevelInForce(uint32_t level)
{
  // Levels 0 to 4 stand; anything higher falls back to 3 and not to the nearest level, so 5 and
  // 100 both give 3.
  return level > 4 ? 3 : level;
}

bool KnownCpuLoadOptimization(uint32_t value)
{
  for (uint32_t known : {0u, 1u, 2u, 4u, 8u, 16u}) {
    if (value == known) {
      return true;
    }
  }
  return false;
}

}  // namespace

void LVX_Video_ApplyInitParams(_LVX_V_INIT_PARAMS &params)
{
  if (params.eLogLevel == 2) {
    params.eLogLevel = 3;
  }
  memset(g_stVideoEngineCtx.szLastErrorMsg, 0, sizeof(g_stVideoEngineCtx.szLastErrorMsg));
  if (params.uiCpuLoadThreshold < kMinCpuThreshold ||
      params.uiCpuLoadThreshold > kMaxCpuThreshold) {
    params.uiCpuLoadThreshold = kMaxCpuThreshold;
  }
  lvx_engine::VCMQmResolution::SetCpuThreshold(params.uiCpuLoadThreshold);
  if (!KnownCpuLoadOptimization(params.uiCpuLoadOptimization)) {
    params.uiCpuLoadOptimization = 0;
  }
  params.bEnableOnlineDebug = 0;
  params.szLogPath[sizeof(params.szLogPath) - 1] = '\0';
  g_stVideoEngineCtx.stInitParams = params;

  gstGlobalInfo.uiLogSize = params.uiLogSize;
  memcpy(gstGlobalInfo.szLogDir, params.szLogPath, sizeof(gstGlobalInfo.szLogDir));
  const uint32_t level = LevelInForce(params.eLogLevel);
  uint32_t size = params.uiLogSize;
  size = size < kMinLogSize ? kMinLogSize : size > kMaxLogSize ? kMaxLogSize : size;
  if (level == 0) {
    size = 0;
  }
  // The streams are swapped under the writer's mutex, so no line meets a
  // closed one.
  gstGlobalInfo.pLogMutex->Enter();
  gstGlobalInfo.uiLogLevel = level;
  LVX_Video_SplitLogBudget(level, size);
  LVX_Video_OpenLogFiles(params.szLogPath);
  gstGlobalInfo.pLogMutex->Leave();

  gstGlobalInfo.uiH263SwEnabled = 1;
  gstGlobalInfo.uiH264SwEnabled = 1;
  gstGlobalInfo.uiH265SwEnabled = 1;
}
