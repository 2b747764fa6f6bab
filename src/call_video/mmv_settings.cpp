// Switches and queries that act on the whole library rather than on one instance.
// None of them needs MMVInit: the media service calls some before it.
#include <jni.h>

#include "lvx_v_engine_api.h"
#include "mmv_api.h"
#include "mmv_log.h"
#include "mmv_state.h"

namespace {

constexpr int32_t kHwH264EncoderType = 1001;
constexpr uint32_t kAndroidObjectsRefused = 0xFFFFFFFFu;

// The caller's reference is released only when it is a local one: a global or weak
// reference handed in is the caller's to delete, and deleting it as local is an error.
void ReleaseCallerContext(JNIEnv *env, jobject context)
{
  if (context != nullptr && env->GetObjectRefType(context) == JNILocalRefType)
    env->DeleteLocalRef(context);
}

}  // namespace

uint32_t MMVSetBackgrounded(uint32_t uiState)
{
  g_bBackground = uiState;
  MMV_LOGI("MMVSetBackgrounded", "MMVSetBackground : %d", static_cast<int>(uiState));
  return 0;
}

uint32_t MMVSetConfState(uint32_t uiConfState)
{
  g_uiConfState.store(uiConfState);
  return 0;
}

uint32_t MMVGetIsSupportH264HW(uint32_t *puiIsSupport)
{
  if (puiIsSupport == nullptr) {
    MMV_LOGE("MMVGetIsSupportH264HW", "err>input error!");
    return 2;
  }
  *puiIsSupport = g_bH264HwEncoder.load();
  MMV_LOGI("MMVGetIsSupportH264HW", "MMVGetIsSupportH264HW IsSupport: %d",
           static_cast<int>(*puiIsSupport));
  return 0;
}

uint32_t MMVVideoGetLvxvPolicy(void)
{
  uint32_t uiCount = 0;
  (void)LVX_V_Engine_GetCodecCount(&uiCount);
  // One record per look, zeroed each time: a codec the engine fails to describe reads as
  // none, and a list of any length is read to its end.
  for (uint32_t uiIndex = 0; uiIndex < uiCount; ++uiIndex) {
    _LVX_V_CODEC_CAPABILITY stCodec = {};
    (void)LVX_V_Engine_EnumCodec(uiIndex, &stCodec);
    MMV_LOGD("MMVVideoGetLvxvPolicy", "CodecCapbility = ");
    if (stCodec.eCodecType == kHwH264EncoderType)
      return 1;
  }
  return 0;
}

int32_t MMVGetEncoderCap(uint32_t *puiCap)
{
  if (puiCap == nullptr) {
    MMV_LOGE("MMVGetEncoderCap", "err>input error!");
    return 2;
  }
  uint32_t uiCap = 0;
  const int32_t iRet = LVX_V_Engine_GetEncoderCapability(&uiCap);
  *puiCap = uiCap;
  return iRet;
}

uint32_t MMVSetAndroidObjects(void *pEnv, void *pReserved, void *pContext)
{
  (void)pReserved;
  JNIEnv *env = static_cast<JNIEnv *>(pEnv);
  if (env == nullptr) {
    MMV_LOGE("MMVSetAndroidObjects", "err>input error!");
    return kAndroidObjectsRefused;
  }
  const jobject context = static_cast<jobject>(pContext);
  JavaVM *vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK)
    vm = nullptr;
  // The engine keeps what it accepts, so it gets a reference of its own.
  const jobject ref = context != nullptr ? env->NewGlobalRef(context) : nullptr;
  MMV_LOGI("MMVSetAndroidObjects", "SetAndroidObjectsForVideo, java vm: %p, java obj: %p",
           static_cast<void *>(vm), static_cast<void *>(ref));
  if (LVX_V_Engine_SetAndroidObjects(vm, ref) != 0) {
    MMV_LOGI("MMVSetAndroidObjects", "SetAndroidObjectsForVideo fail");
    ReleaseCallerContext(env, context);
    return kAndroidObjectsRefused;
  }
  KebMediaSetChangeVideoCodec(vm, env, ref);
  ReleaseCallerContext(env, context);
  return 0;
}

int32_t MMVSetDesktopCaptureMouseShape(uint32_t uiShape)
{
  MMV_LOGI("MMVSetDesktopCaptureMouseShape", "MMVSetDesktopCaptureMouseShape : %d",
           static_cast<int>(uiShape));
  // The shape is the engine's show flag; the desktop capture has no handle here.
  return LVX_V_Capture_SetWindowsDesktopCaptureMouseShape(nullptr, static_cast<int32_t>(uiShape));
}

int32_t MMVVideoSetWindowsDesktopCapturePort(void *pCapture, int32_t iX, int32_t iY,
                                             uint32_t uiWidth, uint32_t uiHeight)
{
  return LVX_V_Capture_SetWindowsDesktopCapturePort(pCapture, iX, iY, uiWidth, uiHeight);
}

uint32_t MMVGetHdEncoderMaxCount(uint32_t *puiCount)
{
  if (puiCount == nullptr) {
    MMV_LOGE("MMVGetHdEncoderMaxCount", "err>input error!");
    return 2;
  }
  *puiCount = 0;
  return 0;
}
