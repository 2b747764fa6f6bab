// JNI steps shared by the camera back ends. A failed lookup leaves no
// exception pending.
#pragma once

#include <jni.h>

#include "jni_env_scope.h"

namespace lvx_engine {

inline jmethodID CameraMethod(JNIEnv *env, jclass cls, const char *name, const char *signature)
{
  jmethodID id = cls == nullptr ? nullptr : env->GetMethodID(cls, name, signature);
  if (id == nullptr) {
    env->ExceptionClear();
  }
  return id;
}

inline jmethodID CameraStaticMethod(JNIEnv *env, jclass cls, const char *name,
                                    const char *signature)
{
  jmethodID id = cls == nullptr ? nullptr : env->GetStaticMethodID(cls, name, signature);
  if (id == nullptr) {
    env->ExceptionClear();
  }
  return id;
}

// A local class reference, or null.
inline jclass CameraFindClass(JNIEnv *env, const char *name)
{
  jclass cls = env->FindClass(name);
  if (cls == nullptr) {
    env->ExceptionClear();
  }
  return cls;
}

// Deletes a global reference and clears it.
template <class T>
void DeleteCameraGlobal(JNIEnv *env, T &ref)
{
  if (ref != nullptr) {
    env->DeleteGlobalRef(ref);
    ref = nullptr;
  }
}

}  // namespace lvx_engine
