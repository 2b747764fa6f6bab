// How device information reaches the Java device-information object that a
// camera back end binds: the thread's environment and the class-wide references.
#pragma once

#include <jni.h>

namespace lvx_engine {

// The class-wide references of one camera back end.
struct CameraDeviceInfoRefs {
  JavaVM *jvm;
  jclass devInfoClass;
  jobject devInfoObject;
  jclass capabilityClass;
};

// 0 with the environment and references handed out (attached 1 when this call
// attached the thread), or -1 with nothing written when no VM is bound or the
// thread cannot be attached.
int AttachCameraDeviceInfo(const CameraDeviceInfoRefs &refs, JNIEnv *&env, jclass &devInfoClass,
                           jobject &devInfoObject, jclass &capabilityClass, int &attached);
// Detaches the thread when attached is 1 and the VM is bound; 0, or -1 when
// the detach fails.
int ReleaseCameraDeviceInfo(JavaVM *jvm, int attached);

}  // namespace lvx_engine
