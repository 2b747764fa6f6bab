/*
 * Brings the engine up for a test and takes it down again. The constructor hands over the Java VM
 * and a context, then calls init; the first nonzero code stops it and is kept as text for Failure.
 * The destructor calls exit only when init returned 0.
 */
#include "api_inited_engine.h"

#include <gtest/gtest.h>
#include <jni.h>
#include <stdio.h>

#include "api_road.h"
#include "jvm_fixture.h"

namespace lvx_test {

int SetJavaObjects()
{
  // The application keeps its context for the life of the process.
  static const jobject context = [] {
    // Runs once per process, so later engines reuse the same context object.
    JNIEnv *env = corvane_test::Env();
    jclass cls = env->FindClass("android/content/Context");
    if (cls == nullptr) {
      return jobject{};
    }
    jobject local = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    // A local reference is not valid beyond its native frame or on other threads, so the stored
    // one has to be global.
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
  // A path too long for the field is cut to fit and still terminated.
  snprintf(params.szLogPath, sizeof(params.szLogPath), "%s", dir.c_str());
  params.uiCpuLoadThreshold = 80;
  return params;
}

InitedEngine::InitedEngine(uint32_t logLevel, const std::string &logDir)
{
  int code = SetJavaObjects();
  if (code != 0) {
    failure_ = "LVX_V_Engine_SetAndroidObjects returned " + CodeText(code);
    return;
  }
  const _LVX_V_INIT_PARAMS init = InitParams(logLevel, logDir);
  code = LVX_V_Engine_Init(&init);
  inited_ = code == 0;
  if (!inited_) {
    failure_ = "LVX_V_Engine_Init returned " + CodeText(code);
  }
}

InitedEngine::~InitedEngine()
{
  if (inited_) {
    EXPECT_EQ(0, LVX_V_Engine_Exit());
  }
}

const std::string &InitedEngine::Failure() const
{
  return failure_;
}

}  // namespace lvx_test
