// The application's context handed to the video call library's JNI entry in the test's
// Java VM; loading the class loads the library from the library path, the one the
// service bound. The entry's result.
#pragma once

#include "jvm_fixture.h"

namespace mstest {

inline int HandOverJavaObjects()
{
  JNIEnv *env = corvane_test::Env();
  jclass contextClass = env->FindClass("android/content/Context");
  jobject context = env->NewObject(contextClass, env->GetMethodID(contextClass, "<init>", "()V"));
  jclass sdk = env->FindClass("com/zelvor/mivo/corvanesdk/jni/CorvaneSdkJni");
  if (sdk == nullptr) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    return -1;
  }
  jobject caller = env->NewObject(sdk, env->GetMethodID(sdk, "<init>", "()V"));
  jint result = env->CallIntMethod(
      caller, env->GetMethodID(sdk, "corvaneSetAndroidObject", "(Landroid/content/Context;)I"),
      context);
  env->DeleteLocalRef(caller);
  env->DeleteLocalRef(sdk);
  env->DeleteLocalRef(contextClass);
  return result;
}

}  // namespace mstest
