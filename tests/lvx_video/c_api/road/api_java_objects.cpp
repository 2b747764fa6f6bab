/*
 * Gives the engine what it needs before its first init: the process's Java VM with a context
 * object made once and reused, and a filled init record.
 */
#include "api_java_objects.h"

#include <jni.h>
#include <stdio.h>

#include "jvm_fixture.h"

namespace lvx_test {

int SetJavaObjects()
{
  // The application keeps its context for the life of the process.
  static const jobject context = [] {
    JNIEnv *env = corvane_test::Env();
    jclass cls = env->FindClass("android/content/Context");
    if (cls == nullptr) {
      return jobject{};
    }
    jobject local = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    // The static outlives this call, so it needs a global reference; the local one is released
    // right after.
    jobject global = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    return global;
  }();
  return context == nullptr ? -2 : LVX_V_Engine_SetAndroidObjects(corvane_test::Jvm(), context);
}

_LVX_V_INIT_PARAMS InitParams(uint32_t logLevel, const std::string &dir)
{
  _LVX_V_INIT_PARAMS params{};
  params.eLogLevel = logLevel;
  params.uiLogSize = 8u << 20;
  snprintf(params.szLogPath, sizeof(params.szLogPath), "%s", dir.c_str());
  params.uiCpuLoadThreshold = 80;
  return params;
}

}  // namespace lvx_test
