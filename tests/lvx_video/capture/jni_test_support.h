// Steering the Java doubles from a test.
#pragma once

#include <jni.h>

#include "jvm_fixture.h"

namespace capture_test {

inline void SetStaticBoolean(const char *className, const char *field, bool value)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(className);
  ASSERT_NE(cls, nullptr) << className;
  jfieldID id = env->GetStaticFieldID(cls, field, "Z");
  ASSERT_NE(id, nullptr) << field;
  env->SetStaticBooleanField(cls, id, value ? JNI_TRUE : JNI_FALSE);
  env->DeleteLocalRef(cls);
}

// A new object of a class with a no-argument constructor, as a global reference.
inline jobject NewGlobalObject(const char *className)
{
  JNIEnv *env = corvane_test::Env();
  jclass cls = env->FindClass(className);
  jmethodID init = env->GetMethodID(cls, "<init>", "()V");
  jobject local = env->NewObject(cls, init);
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  env->DeleteLocalRef(cls);
  return global;
}

}  // namespace capture_test
