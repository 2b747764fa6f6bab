// The class-wide binding of a camera back end to its Java classes: bind with a
// VM (replacing an earlier binding), unbind without one. The two back ends
// differ only in the steps and the log lines given here.
#pragma once

#include <jni.h>
#include <stdint.h>

namespace lvx_engine {

enum class CameraBindingFault { kGetEnv, kNoVm, kAttach, kDetach };

struct CameraJavaBinding {
  JavaVM *&jvm;
  void *&javaContext;
  // Binds the Java objects; on failure whatever it bound is released again.
  int32_t (*bind)(JNIEnv *env, void *javaContext);
  // Releases every reference before a new binding or after a failed one.
  void (*release)(JNIEnv *env);
  // What the unbinding releases.
  void (*unbindRelease)(JNIEnv *env);
  void (*logFault)(CameraBindingFault fault);
};

// SetAndroidObjects of a camera class: 0, or -1 with the fault logged.
int32_t SetCameraAndroidObjects(const CameraJavaBinding &binding, void *javaVM, void *javaContext);

}  // namespace lvx_engine
