// Start-up and shut-down of the video call library and its log-setting exports.
#include <string.h>

#include "checked_string.h"
#include "lvx_v_engine_api.h"
#include "mmv_api.h"
#include "mmv_close.h"
#include "mmv_log.h"
#include "mmv_media_socket.h"
#include "mmv_state.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"

namespace {

constexpr uint32_t kLogPathBufferSize = 260;
constexpr uint32_t kCpuLoadThreshold = 95;
// GetCodecCount sets g_bH264HwEncoder when the engine lists a codec of this type.
constexpr int32_t kHwEncoderCodecType = 1001;

// The engine's level for a library level 0..3; anything else (a negative level
// included) is 1.
uint32_t LvxLogLevel(int64_t iLevel)
{
  // Levels 0 and 1 both give 2, level 2 gives 3 and level 3 gives 4. The 64-bit parameter takes
  // both signed and unsigned callers: -1 stays negative and 0xFFFFFFFF becomes 4294967295, so both
  // miss the table and give 1.
  static constexpr uint32_t kMap[] = {2, 2, 3, 4};
  return iLevel >= 0 && iLevel <= 3 ? kMap[iLevel] : 1;
}

// n MiB as bytes for the engine, plus one.
uint32_t LvxLogSize(uint32_t uiSizeMB)
{
  // The mask keeps the shifted value within 32 bits: 5 gives 5242881 and 4095 gives 0xFFF00001,
  // while 4096 wraps to 0 MiB and gives 1.
  return ((uiSizeMB & 0xFFFu) << 20) | 1u;
}

// Common base of the init record and the later update records. The log path is left empty by the
// memset, so each caller has to fill it in afterwards.
_LVX_V_INIT_PARAMS LvxParams(uint32_t uiLevel, uint32_t uiSize)
{
  _LVX_V_INIT_PARAMS stParams;
  memset(&stParams, 0, sizeof(stParams));
  stParams.eLogLevel = uiLevel;
  stParams.uiLogSize = uiSize;
  stParams.bEnableOnlineDebug = 0;
  stParams.uiCpuLoadOptimization = 0;
  stParams.uiCpuLoadThreshold = kCpuLoadThreshold;
  return stParams;
}

// Allocated and initialised recursive when missing; false when it cannot be allocated.
bool MakeLock(XpalMutex *&pstLock)
{
  // An existing lock is kept, since replacing it would leak the old one and leave its holders on a
  // different mutex.
  if (pstLock != nullptr)
    return true;
  auto *pstNew =
      static_cast<XpalMutex *>(XPAL_MemTypeMallocD(sizeof(XpalMutex), 0, __LINE__, __FILE__));
  if (pstNew == nullptr)
    return false;
  XPAL_MutexInitRecursive(pstNew);
  // Stored only after the init call, so the global does not point at a mutex that has yet to be
  // set up.
  pstLock = pstNew;
  return true;
}

// Takes the global pointer by reference so that it can be nulled: a second drop then does nothing
// and a later MakeLock allocates afresh. No thread may hold or wait for the lock at this point.
void DropLock(XpalMutex *&pstLock)
{
  if (pstLock == nullptr)
    return;
  XPAL_MutexDestroy(pstLock);
  XPAL_MemTypeFreeD(pstLock, 0, __LINE__, __FILE__);
  pstLock = nullptr;
}

// Builds the engine's init record from the level and size that MMVSetLog stored and the path the
// caller passes. A missing or overlong path does not stop the start; it is logged and the engine
// gets an empty path.
_LVX_V_INIT_PARAMS SetLogInitParams(const MMV_INIT_PARAMS *pstInitParams)
{
  MMV_LOGI("SetLogInitParams", "log level for LVX:%d", static_cast<int>(g_uiLvxLogLevel));
  _LVX_V_INIT_PARAMS stParams =
      LvxParams(LvxLogLevel(static_cast<int32_t>(g_uiLvxLogLevel)), LvxLogSize(g_uiLvxLogSize));
  const char *pcPath = pstInitParams->pcLogPath;
  // The bounded length check reads at most 260 bytes, so a path of 259 characters passes and one
  // of 260 is refused.
  if (pcPath != nullptr && pcPath[0] != '\0' &&
      strnlen(pcPath, kLogPathBufferSize) < kLogPathBufferSize) {
    MMV_LOGI("SetLogInitParams", "LVX log path ok");
    char acPath[kLogPathBufferSize] = {};
    if (strcpy_s(acPath, sizeof(acPath), pcPath) != 0) {
      MMV_LOGE("SetLogInitParams", "strcpy_s fail!");
    }
    const size_t uiLen = strlen(acPath);
    // The engine is given the directory with a closing slash: "/data/log" becomes "/data/log/",
    // and a path that already ends in one is left alone.
    if (uiLen > 0 && acPath[uiLen - 1] != '/' && strcat_s(acPath, sizeof(acPath), "/") != 0) {
      MMV_LOGE("SetLogInitParams", "str cat fail!");
    }
    if (sprintf_s(stParams.szLogPath, sizeof(stParams.szLogPath), "%s", acPath) < 0) {
      MMV_LOGE("SetLogInitParams", "sprintf fail!");
      // A failed format must not leave part of a path in the record.
      stParams.szLogPath[0] = '\0';
    }
  } else {
    MMV_LOGE("SetLogInitParams", "err>LVX log path err");
  }
  // Kept for SetLvxLogParams, which has to repeat the directory in each update record. This copy
  // and the one there each use the size of their own destination, so g_acLvxLogPath and szLogPath
  // must stay equally long. An empty path is saved as well.
  memcpy(g_acLvxLogPath, stParams.szLogPath, sizeof(g_acLvxLogPath));
  return stParams;
}

uint32_t VideoEngineInit(const _LVX_V_INIT_PARAMS &stParams)
{
  MMV_LOGI("VideoEngineInit", "LVX log level:%d,size:%d", static_cast<int>(stParams.eLogLevel),
           static_cast<int>(stParams.uiLogSize));
  const int iRet = LVX_V_Engine_Init(&stParams);
  if (iRet != 0) {
    MMV_LOGE("VideoEngineInit", "err>LVX_V_Engine_Init:%d", iRet);
    MMV_LOGE("VideoEngineInit", "err>VideoEngineInit:ret(%d)", 1);
    return 1;
  }
  MMV_LOGI("VideoEngineInit", "LVX_V_Engine_Init ok");
  return 0;
}

// Logs the engine's codecs and, as its lasting effect, sets g_bH264HwEncoder when a hardware
// encoder is among them. It needs a started engine; its failures are only logged, and it does not
// reset the flag.
void GetCodecCount()
{
  uint32_t uiCount = 0;
  const int iRet = LVX_V_Engine_GetCodecCount(&uiCount);
  if (iRet != 0 || uiCount == 0) {
    MMV_LOGE("GetCodecCount", "err>LVX_V_Engine_GetCodecCount ret:%d, num:%u", iRet, uiCount);
    return;
  }
  MMV_LOGI("GetCodecCount", "LVX_V_Engine_GetCodecCount:%d", static_cast<int>(uiCount));
  _LVX_V_CODEC_CAPABILITY stCodec;
  memset(&stCodec, 0, sizeof(stCodec));
  for (uint32_t uiIndex = 0; uiIndex < uiCount; ++uiIndex) {
    const int iEnum = LVX_V_Engine_EnumCodec(uiIndex, &stCodec);
    if (iEnum != 0) {
      MMV_LOGE("GetCodecCount", "err>LVX_V_Engine_EnumCodec uiIndex(%u) ret(%d)", uiIndex, iEnum);
      // Skipping the rest matters because stCodec is shared by all rounds: after a failure it may
      // still hold the previous codec, which would be judged a second time.
      continue;
    }
    MMV_LOG(MMV_LOG_CHANNEL_TRACE, MMV_LOG_INFO, "GetCodecCount",
            "LVX_V_Engine_EnumCodec(%u) ok, type:%d, max:%u x %u @ %u fps HdEncoder(%d) "
            "HierarchicalLayer(%d)",
            uiIndex, stCodec.eCodecType, stCodec.uiMaxWidth, stCodec.uiMaxHeight, stCodec.uiMaxFps,
            static_cast<int>(stCodec.bHdEncoder), static_cast<int>(stCodec.uiHierarchicalLayer));
    if (stCodec.eCodecType == 2001 || stCodec.eCodecType == 2002) {
      MMV_LOGI("GetCodecCount", "This is H264 Hard-Decoder");
    } else if (stCodec.eCodecType == kHwEncoderCodecType) {
      MMV_LOGI("GetCodecCount", "This is H264 Hard-Encoder");
      g_bH264HwEncoder = 1;
    }
  }
}

// The engine record of the log updates: the directory given at init, 0, 0, 95.
int SetLvxLogParams(uint32_t uiLevel, uint32_t uiSize)
{
  _LVX_V_INIT_PARAMS stParams = LvxParams(uiLevel, uiSize);
  memcpy(stParams.szLogPath, g_acLvxLogPath, sizeof(stParams.szLogPath));
  stParams.szLogPath[sizeof(stParams.szLogPath) - 1] = '\0';
  return LVX_V_Engine_SetParams(&stParams);
}

// Guards both log updates: while the video channel logs through a callback, they return before
// changing a channel or the engine.
bool VideoLogInCallbackMode()
{
  return g_auiMmvLogMode[MMV_LOG_CHANNEL_VIDEO].load() == MMV_LOG_MODE_CALLBACK;
}

// Works after a start that stopped half way, as DropLock passes over locks that were not made.
void DropLocks()
{
  DropLock(g_hSvcHanderLock);
  DropLock(g_hSvcSendLock);
  DropLock(g_hSvcModifyMmv);
}

// Everything MMVInit does on a library not yet initialised.
uint32_t StartLibrary(const MMV_INIT_PARAMS *pstInitParams)
{
  // The locks are made before the parameter is checked, so even a null pstInitParams returns with
  // locks in place; MMVInit drops them on every failure.
  if (!MakeLock(g_hSvcHanderLock)) {
    MMV_LOGE("MMVInit", "g_hSvcHanderLock is null!");
    return MMV_ERR_FAILED;
  }
  if (!MakeLock(g_hSvcSendLock)) {
    MMV_LOGE("MMVInit", "g_hSvcSendLock is null!");
    return MMV_ERR_FAILED;
  }
  if (!MakeLock(g_hSvcModifyMmv)) {
    MMV_LOGE("MMVInit", "g_hSvcModifyMmv is null!");
    return MMV_ERR_FAILED;
  }
  if (pstInitParams == nullptr) {
    MMV_LOGE("MMVInit", "pstInitParams is null!");
    return MMV_ERR_NULL_PARAM;
  }
  // The socket layer is initialised only if it is not up yet, so a start after a failed one does
  // not repeat it.
  if (MediaSockIsInited(1) == 0 && MediaSockInit(1, 0, nullptr) != 0) {
    MMV_LOGE("MMVInit", "MediaSock Init fail!");
    return MMV_ERR_FAILED;
  }
  char acVersion[100] = {};
  // The version serves the log only, and a failure here does not stop the start.
  const int iVersion = LVX_V_Engine_GetVersion(acVersion, sizeof(acVersion));
  if (iVersion == 0) {
    MMV_LOGI("MMVInit", "LVX_V_Engine_GetVersion:%s", acVersion);
  } else {
    MMV_LOGE("MMVInit", "err>LVX_V_Engine_GetVersion err! ret(%d)", iVersion);
  }
  const _LVX_V_INIT_PARAMS stParams = SetLogInitParams(pstInitParams);
  if (VideoEngineInit(stParams) != 0)
    return MMV_ERR_FAILED;
  // A render failure is logged and the start goes on, unlike an engine failure just above.
  const int iRender = LVX_V_Render_UseIndex(nullptr);
  if (iRender == 0) {
    MMV_LOGI("MMVInit", "LVX_V_Render_UseIndex ok");
  } else {
    MMV_LOGE("MMVInit", "err>LVX_V_Render_UseIndex:ret(%d)", iRender);
  }
  KebMediaVideoCallbackInit();
  GetCodecCount();
  // Set last, because exports such as MMVOpenChannel and MMVEnableNetAte refuse to work until they
  // see it.
  g_bMmvInited = 1;
  MMV_LOGD("MMVInit", "RETURN");
  return MMV_OK;
}

}  // namespace

extern "C" {

// Only stores the values. SetLogInitParams reads both during MMVInit, and MMVUpdateLogParams reads
// the size again later, so call this before MMVInit for the level to reach the engine's start.
MMV_API uint32_t MMVSetLog(uint32_t uiLevel, uint32_t uiSizeMB)
{
  g_uiLvxLogLevel = uiLevel;
  g_uiLvxLogSize = uiSizeMB;
  return MMV_OK;
}

MMV_API uint32_t MMVInit(MMV_INIT_PARAMS *pstInitParams)
{
  // A repeated init succeeds without looking at its parameters; a new log path takes effect only
  // after MMVExit.
  if (g_bMmvInited == 1)
    return MMV_OK;
  // A start that fails keeps nothing it made: a caller that unloads the library
  // after it would lose the locks.
  const uint32_t uiRet = StartLibrary(pstInitParams);
  if (uiRet != MMV_OK)
    DropLocks();
  return uiRet;
}

// Undoes the start in an order that matters: instances are closed while the engine still runs,
// then the callbacks go, then the engine. Without a prior init it logs and still answers MMV_OK.
MMV_API uint32_t MMVExit(void)
{
  MMV_LOGI("MMVExit", "MMVExit()");
  if (g_bMmvInited != 1) {
    MMV_LOGE("MMVExit", "mmv is uninit!");
    return MMV_OK;
  }
  mmv::CloseLeftInstances();
  KebMediaVideoCallbackUninit();
  const int iRet = LVX_V_Engine_Exit();
  if (iRet != 0) {
    MMV_LOGE("MMVExit", "err>LVX_V_Engine_Exit:ret(%d)", iRet);
    // The flag stays 1 and the locks stay alive here, so MMVExit can be called again.
    return MMV_ERR_FAILED;
  }
  MMV_LOGI("VideoClearQos", "socket qos clear");
  MediaSockClearQos(1);
  g_bMmvInited = 0;
  MMV_LOGI("MMVExit", "MMVExit() exit");
  // Dropped last, once the instances are closed and the flag is down.
  DropLocks();
  return MMV_OK;
}

// Sets the level of both library channels and of the engine. The size in KB goes to the channels
// only; the engine keeps the MiB size from MMVSetLog. Each step runs even if the one before it
// failed.
MMV_API void MMVUpdateLogParams(uint32_t uiLevel, uint32_t uiSizeKB)
{
  if (VideoLogInCallbackMode()) {
    MMV_LOGI("MMVUpdateLogParams", "video log mode is callback, so return!");
    return;
  }
  const auto iLevel = static_cast<int32_t>(uiLevel);
  const auto iSize = static_cast<int32_t>(uiSizeKB);
  if (MmvLogChannelUpdate(MMV_LOG_CHANNEL_VIDEO, iLevel, iSize) != 0) {
    MMV_LOGE("MMVUpdateLogParams", "update video log level fail");
  }
  if (MmvLogChannelUpdate(MMV_LOG_CHANNEL_TRACE, iLevel, iSize) != 0) {
    MMV_LOGE("MMVUpdateLogParams", "update video trace log level fail");
  }
  const int iRet = SetLvxLogParams(LvxLogLevel(uiLevel), LvxLogSize(g_uiLvxLogSize));
  if (iRet != 0)
    MMV_LOGE("MMVUpdateLogParams", "err>LVX_V_Engine_SetParams:%d", iRet);
}

// Changes the engine alone. The size is not stored, so a later MMVUpdateLogParams returns the
// engine to the size from MMVSetLog.
MMV_API void MMVUpdateLvxLogParams(int32_t iLevel, uint32_t uiSizeMB)
{
  if (VideoLogInCallbackMode()) {
    MMV_LOGI("MMVUpdateLvxLogParams", "video log mode is callback, so return!");
    return;
  }
  const int iRet = SetLvxLogParams(LvxLogLevel(iLevel), LvxLogSize(uiSizeMB));
  if (iRet != 0)
    MMV_LOGE("MMVUpdateLvxLogParams", "err>LVX_V_Engine_SetParams:%d", iRet);
}

MMV_API uint32_t MMVFlushLog(void)
{
  MmvLogChannelFlush(MMV_LOG_CHANNEL_VIDEO);
  // Both channels are flushed, but the caller gets the result of the trace channel only.
  return static_cast<uint32_t>(MmvLogChannelFlush(MMV_LOG_CHANNEL_TRACE));
}

// Has no result to return, so a refusal by the engine shows only in the log.
MMV_API void MMVEnableNetAte(uint32_t uiMode)
{
  if (g_bMmvInited != 1) {
    MMV_LOGE("MMVEnableNetAte", "mmv is uninit!");
    return;
  }
  const int iRet = LVX_V_Engine_SetNetATEMode(static_cast<int32_t>(uiMode));
  if (iRet != 0) {
    MMV_LOGE("MMVEnableNetAte", "err>LVX_V_Engine_SetNetATEMode:%d", iRet);
  } else {
    MMV_LOGI("MMVEnableNetAte", "LVX_V_Engine_SetNetATEMode(netATE:%d) ok",
             static_cast<int>(uiMode));
  }
}

MMV_API uint32_t MMVTraceSample(void)
{
  return MMV_OK;
}

}  // extern "C"
