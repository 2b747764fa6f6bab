// Attaching native threads to the Java VM. The JDK's AttachCurrentThread takes
// void** where Android's takes JNIEnv**; this is the one place that knows.
#pragma once

#include <jni.h>

namespace lvx_engine {

inline jint AttachCurrentThreadToJvm(JavaVM *vm, JNIEnv **env)
{
#if defined(__ANDROID__)
  return vm->AttachCurrentThread(env, nullptr);
#else
  return vm->AttachCurrentThread(reinterpret_cast<void **>(env), nullptr);
#endif
}

constexpr jint kLvxJniVersion = 0x00010004;  // JNI 1.4

}  // namespace lvx_engine
