/*
 * Gives a caller the JNI environment of its thread together with the Java references of one camera
 * back end, and later undoes the attachment. Both back ends keep their own static references and
 * pass them through the same two helpers. The attached flag links the two calls: the value from
 * the attach call must be handed to the release call on the same thread, because detaching acts on
 * the calling thread.
 */
#include "camera_device_info_access.h"

#include "jvm_attach.h"
#include "video_capture2_android.h"
#include "video_capture_android.h"
#include "trace.h"

namespace lvx_engine {

int AttachCameraDeviceInfo(const CameraDeviceInfoRefs &refs, JNIEnv *&env, jclass &devInfoClass,
                           jobject &devInfoObject, jclass &capabilityClass, int &attached)
{
  LVX_TRACE(kTraceInfo, -1, " ");
  if (refs.jvm == nullptr) {
    LVX_TRACE(kTraceError, -1, "SetAndroidObjects not called with a valid JVM.");
    return -1;
  }
  // Stays 0 when GetEnv succeeds, so that the release does not detach a thread that was attached
  // before this call.
  attached = 0;
  if (refs.jvm->GetEnv(reinterpret_cast<void **>(&env), kLvxJniVersion) != JNI_OK) {
    // Cleared so that the check below sees only what the attach call delivers.
    env = nullptr;
    const jint result = AttachCurrentThreadToJvm(refs.jvm, &env);
    if (result < 0 || env == nullptr) {
      LVX_TRACE(kTraceError, -1, "Could not attach thread to JVM (%d, %p)", result,
                static_cast<void *>(env));
      return -1;
    }
    attached = 1;
  }
  // Handed out as stored, without a null check and without creating new JNI references.
  devInfoClass = refs.devInfoClass;
  devInfoObject = refs.devInfoObject;
  capabilityClass = refs.capabilityClass;
  return 0;
}

// Does nothing for a thread that was already attached. With attached set but no VM, it also
// returns 0.
int ReleaseCameraDeviceInfo(JavaVM *jvm, int attached)
{
  LVX_TRACE(kTraceInfo, -1, "attached:%d", attached);
  if (attached == 0) {
    return 0;
  }
  if (jvm != nullptr && jvm->DetachCurrentThread() < 0) {
    LVX_TRACE(kTraceError, -1, "Could not detach thread from JVM");
    return -1;
  }
  return 0;
}

// While g_jvm is null, AttachAndUseAndroidDeviceInfoObjects returns -1.
JavaVM *VideoCaptureAndroid::g_jvm = nullptr;
jclass VideoCaptureAndroid::g_javaCmDevInfoClass = nullptr;
jobject VideoCaptureAndroid::g_javaCmDevInfoObject = nullptr;
jclass VideoCaptureAndroid::g_javaCmCapabilityClass = nullptr;

int32_t VideoCaptureAndroid::AttachAndUseAndroidDeviceInfoObjects(JNIEnv *&env,
                                                                  jclass &javaCmDevInfoClass,
                                                                  jobject &javaCmDevInfoObject,
                                                                  jclass &javaCmCapabilityClass,
                                                                  int &attached)
{
  // The values are matched to the fields by position. The two jclass fields could be swapped
  // without a compile error, so keep the order of CameraDeviceInfoRefs.
  const CameraDeviceInfoRefs refs = {g_jvm, g_javaCmDevInfoClass, g_javaCmDevInfoObject,
                                     g_javaCmCapabilityClass};
  return AttachCameraDeviceInfo(refs, env, javaCmDevInfoClass, javaCmDevInfoObject,
                                javaCmCapabilityClass, attached);
}

int32_t VideoCaptureAndroid::ReleaseAndroidDeviceInfoObjects(int attached)
{
  return ReleaseCameraDeviceInfo(g_jvm, attached);
}

// Separate from the statics of VideoCaptureAndroid, so that binding one back end does not change
// the other.
JavaVM *VideoCapture2Android::g_jvm = nullptr;
jclass VideoCapture2Android::g_jclass_camera2Charac = nullptr;
jobject VideoCapture2Android::g_jobject_camera2Charac = nullptr;
jclass VideoCapture2Android::g_javaCmCapabilityClass = nullptr;

int32_t VideoCapture2Android::AttachAndUseAndroidDeviceInfoObjects(JNIEnv *&env,
                                                                   jclass &javaCmDevInfoClass,
                                                                   jobject &javaCmDevInfoObject,
                                                                   jclass &javaCmCapabilityClass,
                                                                   int &attached)
{
  // The Camera2 characteristics class and object take the device-information slots, so callers use
  // both back ends in the same way.
  const CameraDeviceInfoRefs refs = {g_jvm, g_jclass_camera2Charac, g_jobject_camera2Charac,
                                     g_javaCmCapabilityClass};
  return AttachCameraDeviceInfo(refs, env, javaCmDevInfoClass, javaCmDevInfoObject,
                                javaCmCapabilityClass, attached);
}

int32_t VideoCapture2Android::ReleaseAndroidDeviceInfoObjects(int attached)
{
  return ReleaseCameraDeviceInfo(g_jvm, attached);
}

}  // namespace lvx_engine
