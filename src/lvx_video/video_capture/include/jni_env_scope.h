// The calling thread's JNI environment for one operation: attached when the
// thread has none, detached again at the end unless told to stay attached.
#pragma once

#include <jni.h>

#include "jvm_attach.h"

namespace lvx_engine {

class JniEnvScope {
 public:
  explicit JniEnvScope(JavaVM *vm, bool stayAttached = false) : _vm(vm), _stay(stayAttached)
  {
    if (_vm == nullptr) {
      return;
    }
    if (_vm->GetEnv(reinterpret_cast<void **>(&_env), kLvxJniVersion) == JNI_OK) {
      return;
    }
    _env = nullptr;
    if (AttachCurrentThreadToJvm(_vm, &_env) < 0 || _env == nullptr) {
      _env = nullptr;
      return;
    }
    _attached = true;
  }
  ~JniEnvScope()
  {
    if (_attached && !_stay) {
      _vm->DetachCurrentThread();
    }
  }
  JniEnvScope(const JniEnvScope &) = delete;
  JniEnvScope &operator=(const JniEnvScope &) = delete;

  // Null when there is no VM or the thread could not be attached.
  JNIEnv *Env() const
  {
    return _env;
  }
  bool Attached() const
  {
    return _attached;
  }
  // Detaches now; false when the detach fails.
  bool Detach()
  {
    if (!_attached) {
      return true;
    }
    _attached = false;
    return _vm->DetachCurrentThread() >= 0;
  }

 private:
  JavaVM *_vm;
  bool _stay;
  JNIEnv *_env = nullptr;
  bool _attached = false;
};

// After a Java call: a pending exception is described, cleared and counts as
// a failure of the call.
inline bool JavaCallFailed(JNIEnv *env)
{
  if (!env->ExceptionCheck()) {
    return false;
  }
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

// Lookups that fail leave no exception pending.
inline jmethodID JniMethod(JNIEnv *env, jclass cls, const char *name, const char *signature)
{
  jmethodID id = cls == nullptr ? nullptr : env->GetMethodID(cls, name, signature);
  if (id == nullptr) {
    env->ExceptionClear();
  }
  return id;
}

inline jmethodID JniStaticMethod(JNIEnv *env, jclass cls, const char *name, const char *signature)
{
  jmethodID id = cls == nullptr ? nullptr : env->GetStaticMethodID(cls, name, signature);
  if (id == nullptr) {
    env->ExceptionClear();
  }
  return id;
}

// A local class reference, or null.
inline jclass JniFindClass(JNIEnv *env, const char *name)
{
  jclass cls = env->FindClass(name);
  if (cls == nullptr) {
    env->ExceptionClear();
  }
  return cls;
}

// Deletes a global reference and clears it.
template <class T>
void DeleteJniGlobal(JNIEnv *env, T &ref)
{
  if (ref != nullptr) {
    env->DeleteGlobalRef(ref);
    ref = nullptr;
  }
}

}  // namespace lvx_engine
