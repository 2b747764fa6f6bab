// Handing the Java VM and the application context to the engine, which binds
// its Java-backed components with them; the init refuses to run without.
#include <android/log.h>

#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "video_engine.h"

int LVX_V_Engine_SetAndroidObjects(void *javaVM, void *javaContext)
{
  const LvxMirror mirror(LvxMirror::kEnterJavaObjects, LvxMirror::kLeavePlain, javaVM, javaContext);
  mirror.WriteEnter(__FUNCTION__, __LINE__);
  if ((javaVM == nullptr) != (javaContext == nullptr)) {
    LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_ERROR,
                    "LVX_VideoEngine_SetAndroidObjects javaVM:%p, javaContext:%p!", javaVM,
                    javaContext);
    return -1;
  }
  if (javaVM != nullptr) {
    if (lvx_engine::VideoEngine::SetAndroidObjects(javaVM, javaContext) != 0) {
      g_uiSetJavaObjFlag = 0;
      LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_ERROR,
                      "SetAndroidObjects set fail in LVX_VideoEngine_SetAndroidObjects!\n");
      return -1;
    }
    // Only a VM the engine could bind to is kept; it outlives a release, as
    // the engine's threads may still detach from it.
    g_JavaVM = static_cast<JavaVM *>(javaVM);
    g_uiSetJavaObjFlag = 1;
  } else if (g_uiSetJavaObjFlag == 0) {
    LVX_ANDROID_LOG(kAndroidLogAlways, ANDROID_LOG_INFO,
                    "java obj not config in LVX_VideoEngine_SetAndroidObjects! line:%d \n",
                    __LINE__);
    return 0;
  } else {
    const int result = lvx_engine::VideoEngine::SetAndroidObjects(nullptr, nullptr);
    if (result != 0) {
      LVX_TRACE_API(kTraceError, "free android object fail!");
      return result;
    }
    g_uiSetJavaObjFlag = 0;
  }
  lvx_engine::Trace::FuncOut(__FUNCTION__);
  mirror.WriteLeave(__FUNCTION__, __LINE__, 0);
  return 0;
}
