// JNI steps that every camera back end takes around its Java calls, with the
// trace records of their failures.
#pragma once

#include <jni.h>
#include <stdint.h>

#include "jni_env_scope.h"
#include "trace.h"

namespace lvx_engine {

// The scope's environment, or null with the failed attach traced.
inline JNIEnv *AttachedEnv(const JniEnvScope &scope, int32_t id)
{
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_TRACE(kTraceError, id, "Could not attach thread to JVM (%d, %p)", -1,
              static_cast<void *>(env));
  }
  return env;
}

}  // namespace lvx_engine
