/*
 * Runs the camera and screen-capture back end that is driven through JNI. SetAndroidObjects binds
 * the Java classes and registers two natives; after that Init creates the Java camera, stores the
 * screen context or sets up the pool, and StartCapture begins delivery. Java pictures arrive in a
 * native, which finds the live instance by its context and passes the bytes with
 * _captureCapability to IncomingFrame. Start, stop and the settings that change an instance hold
 * _apiCs. Some state is class-wide: the Java references, the screen-capture object with its owner,
 * the screen context and the flag that makes the camera native drop pictures.
 */
#include "video_capture_android.h"

#include <android/log.h>

#include "camera_device_name.h"
#include "camera_java_binding.h"
#include "camera_jni_steps.h"
#include "jni_env_scope.h"
#include "trace.h"
#include "checked_string.h"
#include "live_module_registry.h"
#include "engine_switches.h"
#include "critical_section_scoped.h"

namespace lvx_engine {

namespace {

using Live = LiveModuleRegistry<VideoCaptureAndroid>;

// JNI class names use slashes. InitJavaCamera also builds a method signature from this one, so it
// must match the Java package and class exactly.
const char kCameraClass[] = "com/corvane/videoengine/VideoCaptureAndroid";
const char kScreenCapClass[] = "com/corvane/videoengine/ScreenCaptureImageActivity";
const char kDevInfoClass[] = "com/corvane/videoengine/VideoCaptureDeviceInfoAndroid";
const char kCapabilityClass[] = "com/corvane/videoengine/CaptureCapabilityAndroid";
const char kRotationTag[] = "Dfx_0_Rotation_Cap";
// The mode value, given to Init, that selects screen projection. Init, StartCapture, StopCapture
// and SetCaptureRotation each branch on it.
const uint16_t kScreenCameraMode = 401;
const int kLogcatVersion = 50714;

// The instance whose start made the class-wide screen-capture object.
std::atomic<VideoCaptureAndroid *> g_screenCaptureOwner{nullptr};

// "([BIJ)V" stands for a byte array, an int and a long with no result. It must agree with the
// parameters of ProvideCameraFrame after the env and object, because JNI does not check the C++
// side. The long is the context that InitJavaCamera handed to Java.
const JNINativeMethod kCameraNatives[] = {
    {const_cast<char *>("provideCameraFrame"), const_cast<char *>("([BIJ)V"),
     reinterpret_cast<void *>(&VideoCaptureAndroid::ProvideCameraFrame)},
};
// This signature has no long, so a screen picture does not say which instance it belongs to.
// ProvideScreenFrame takes that from g_ScreenCapContext instead.
const JNINativeMethod kScreenNatives[] = {
    {const_cast<char *>("provideScreenFrame"), const_cast<char *>("([BI)V"),
     reinterpret_cast<void *>(&VideoCaptureAndroid::ProvideScreenFrame)},
};

// The Java side takes plain degrees, not the enum value. A value outside the three listed ones
// gives 0.
int RotationDegrees(VideoCaptureRotation rotation)
{
  switch (rotation) {
    case kCameraRotate270:
      return 270;
    case kCameraRotate180:
      return 180;
    case kCameraRotate90:
      return 90;
    default:
      return 0;
  }
}

// Detaches explicitly, so that a failure gets traced with the module's id. Call it after the last
// use of the env, since local references and the env itself are not usable once the thread is
// detached.
void DetachOrWarn(JniEnvScope &scope, int32_t id)
{
  if (!scope.Detach()) {
    LVX_TRACE(kTraceWarning, id, "Could not detach thread from JVM");
  }
}

// A global class reference with its natives registered; null on failure.
jclass BindNativeClass(JNIEnv *env, const char *name, const JNINativeMethod *natives)
{
  jclass local = JniFindClass(env, name);
  if (local == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "could not find java class Local in func:%s, line:%d", __FUNCTION__, __LINE__);
    return nullptr;
  }
  // The local reference ends with the native call or the detach, while the class is needed by
  // later calls on other threads, so a global one is kept.
  jclass global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (global == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "InitVideoEngineJava(): could not create(Java Camera class reference) in "
                    "func:%s, line:%d",
                    __FUNCTION__, __LINE__);
    return nullptr;
  }
  // The count of 1 matches the one-entry tables above; a table that grows needs a new count here.
  // On failure the global reference is given back, so the caller holds either a fully registered
  // class or null.
  if (env->RegisterNatives(global, natives, 1) != 0) {
    env->ExceptionClear();
    env->DeleteGlobalRef(global);
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "Failed to register native functions in func:%s, line:%d", __FUNCTION__,
                    __LINE__);
    return nullptr;
  }
  return global;
}

}  // namespace

void *VideoCaptureAndroid::g_javaContext = nullptr;
jclass VideoCaptureAndroid::g_javaCmClass = nullptr;
jclass VideoCaptureAndroid::g_javaScreenCapClass = nullptr;
// Created by StartScreenCapture, used by StopCapture and shared by the whole class.
// ReleaseJavaObjects does not touch it; the owning instance's destructor does.
jobject VideoCaptureAndroid::g_javaScreenCaptureObj = nullptr;
// Address of the instance that receives screen pictures, or 0 for none. A later Init in screen
// mode replaces the earlier value.
std::atomic<uint64_t> VideoCaptureAndroid::g_ScreenCapContext{0};
// While this is not 0, ProvideCameraFrame drops what Java delivers, for every instance.
// StartCamera sets it once the get-frame thread runs; StopCapture and the destructor clear it.
std::atomic<int> VideoCaptureAndroid::bReadFromH264Buffer{0};
char VideoCaptureAndroid::_packageName[256] = {};

// Looks the type up in a fixed table and falls back to NV21 for a type that is not in it. Both
// paths set javaType and return 0, so a caller cannot tell the fallback from a match by the
// result.
int32_t VideoCaptureAndroid::ChangeLocalTypeToJavaVRawType(RawVideoType localType,
                                                           JAVA_RawVideoType &javaType)
{
  struct TypePair {
    RawVideoType local;
    JAVA_RawVideoType java;
    const char *trace;
  };
  static const TypePair kPairs[] = {
      {kVideoNV21, JAVA_kVideoNV21, "change kVideoNV21 to java RawVideoType "},
      {kVideoYV12, JAVA_kVideoYV12, "change kVideoYV12 to java RawVideoType "},
      {kVideoYUY2, JAVA_kVideoYUY2, "change kVideoYUY2 to java RawVideoType "},
      {kVideoMJPEG, JAVA_kVideoJPEG, "change kVideoMJPEG to java RawVideoType "},
      {kVideoRGB565, JAVA_kVideoRGB565, "change kVideoRGB565 to java JAVA_kVideoRGB565 "},
  };
  for (const TypePair &pair : kPairs) {
    if (pair.local == localType) {
      LVX_TRACE(kTraceWarning, -1, "%s", pair.trace);
      javaType = pair.java;
      return 0;
    }
  }
  LVX_TRACE(kTraceWarning, -1, "not find iLocalType:%d, change it to NV21:%d", localType,
            JAVA_kVideoNV21);
  javaType = JAVA_kVideoNV21;
  return 0;
}

// ---- Class-wide binding ----

void VideoCaptureAndroid::ReleaseJavaObjects(JNIEnv *env)
{
  // The device info object goes before its class. The camera objects of the instances are not part
  // of this; each instance deletes its own in DeleteJavaCamera.
  DeleteJniGlobal(env, g_javaCmDevInfoObject);
  DeleteJniGlobal(env, g_javaCmDevInfoClass);
  DeleteJniGlobal(env, g_javaCmClass);
  DeleteJniGlobal(env, g_javaScreenCapClass);
  DeleteJniGlobal(env, g_javaCmCapabilityClass);
}

// Asks the static ActivityThread.currentPackageName for the name, so no Context is needed. Each
// failure path gives back the local references taken so far and returns -1, which makes
// BindJavaObjects fail too.
int32_t VideoCaptureAndroid::ReadPackageName(JNIEnv *env)
{
  jclass activityThread = JniFindClass(env, "android/app/ActivityThread");
  if (activityThread == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                       "FindClass android/app/ActivityThread fail");
    return -1;
  }
  jmethodID current =
      JniStaticMethod(env, activityThread, "currentPackageName", "()Ljava/lang/String;");
  if (current == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                       "GetStaticMethodID currentPackageName fail");
    env->DeleteLocalRef(activityThread);
    return -1;
  }
  jstring name = static_cast<jstring>(env->CallStaticObjectMethod(activityThread, current));
  // The call can fail by exception or by returning null, for instance in a process without an
  // application package. Both count as failure here.
  if (JavaCallFailed(env) || name == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_ERROR, "could not call java static method");
    env->DeleteLocalRef(activityThread);
    return -1;
  }
  const char *chars = env->GetStringUTFChars(name, nullptr);
  if (chars == nullptr) {
    // GetStringUTFChars returns null when memory runs out and leaves an exception pending, which
    // has to be cleared before further JNI calls.
    env->ExceptionClear();
    LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                       "could not get current package name!");
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(activityThread);
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_INFO, "packagename: %s", chars);
  // The buffer holds 256 bytes: at most 255 are copied and the last is left for the terminator. A
  // failed copy is traced, but the function still returns 0.
  memset_s(_packageName, sizeof(_packageName), 0, sizeof(_packageName));
  if (strncpy_s(_packageName, sizeof(_packageName), chars, sizeof(_packageName) - 1) != 0) {
    LVX_TRACE(kTraceError, -1, "strncpy_s fail!");
  }
  // The characters belong to the VM and have to be released while the string reference is still
  // valid, hence before DeleteLocalRef.
  env->ReleaseStringUTFChars(name, chars);
  env->DeleteLocalRef(name);
  env->DeleteLocalRef(activityThread);
  return 0;
}

// Fills the class-wide references in order: camera class, screen class, device info class, device
// info object, capability class. The first failure returns -1 and leaves the earlier ones set, so
// undoing a partial bind is up to ReleaseJavaObjects, which SetAndroidObjects passes along in the
// binding.
int32_t VideoCaptureAndroid::BindJavaObjects(JNIEnv *env)
{
  g_javaCmClass = BindNativeClass(env, kCameraClass, kCameraNatives);
  if (g_javaCmClass == nullptr) {
    return -1;
  }
  g_javaScreenCapClass = BindNativeClass(env, kScreenCapClass, kScreenNatives);
  if (g_javaScreenCapClass == nullptr) {
    return -1;
  }
  jclass devInfoLocal = JniFindClass(env, kDevInfoClass);
  if (devInfoLocal == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "could not find java class22 in func:%s, line:%d", __FUNCTION__, __LINE__);
    return -1;
  }
  g_javaCmDevInfoClass = static_cast<jclass>(env->NewGlobalRef(devInfoLocal));
  env->DeleteLocalRef(devInfoLocal);
  if (g_javaCmDevInfoClass == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "InitVideoEngineJava(): could not create Java(Camera Device info class "
                    "reference).in func:%s, line:%d",
                    __FUNCTION__, __LINE__);
    return -1;
  }
  jmethodID create = JniStaticMethod(
      env, g_javaCmDevInfoClass, "createVideoCaptureDeviceInfoAndroid",
      "(ILandroid/content/Context;)Lcom/corvane/videoengine/VideoCaptureDeviceInfoAndroid;");
  if (create == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "could not get java VideoCaptureDeviceInfoAndroid constructor ID in func:%s, "
                    "line:%d",
                    __FUNCTION__, __LINE__);
    return -1;
  }
  // The factory gets the id -1 and a null Context. The one object it returns is shared by all
  // instances, and InitJavaCamera calls allocateCamera on it.
  jobject devInfo = env->CallStaticObjectMethod(g_javaCmDevInfoClass, create, -1, nullptr);
  if (JavaCallFailed(env) || devInfo == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "could not create Java Capture Device info object in func:%s, line:%d",
                    __FUNCTION__, __LINE__);
    return -1;
  }
  g_javaCmDevInfoObject = env->NewGlobalRef(devInfo);
  env->DeleteLocalRef(devInfo);
  if (g_javaCmDevInfoObject == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "could not create Java cameradevinceinfo object reference in func:%s, "
                    "line:%d",
                    __FUNCTION__, __LINE__);
    return -1;
  }
  jclass capabilityLocal = JniFindClass(env, kCapabilityClass);
  if (capabilityLocal == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "Error javaCmDevInfoClassLocal is null! func:%s, line:%d", __FUNCTION__,
                    __LINE__);
    return -1;
  }
  g_javaCmCapabilityClass = static_cast<jclass>(env->NewGlobalRef(capabilityLocal));
  env->DeleteLocalRef(capabilityLocal);
  if (g_javaCmCapabilityClass == nullptr) {
    LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                    "Error g_javaCmCapabilityClass is null! func:%s, line:%d", __FUNCTION__,
                    __LINE__);
    return -1;
  }
  // The package name is read in scene modes 1 and 2 only. There a failure to read it makes the
  // whole binding fail, although all references are already set.
  if (SceneMode() == 1 || SceneMode() == 2) {
    return ReadPackageName(env);
  }
  return 0;
}

// Describes this class's binding as a set of callbacks and leaves the sequence to
// SetCameraAndroidObjects. The lambdas capture nothing; BindJavaObjects has no use for the context
// argument, so the first lambda drops it.
int32_t VideoCaptureAndroid::SetAndroidObjects(void *javaVM, void *javaContext)
{
  const CameraJavaBinding binding = {
      g_jvm,
      g_javaContext,
      [](JNIEnv *env, void *) { return BindJavaObjects(env); },
      ReleaseJavaObjects,
      ReleaseJavaObjects,
      [](CameraBindingFault fault) {
        // Inside a lambda __FUNCTION__ would name the lambda's call operator, so the method name
        // for the log is spelled out.
        const char *const kFunction = "SetAndroidObjects";
        switch (fault) {
          case CameraBindingFault::kGetEnv:
            LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                            "g_jvm->GetEnv failed in func:%s, line:%d", kFunction, __LINE__);
            break;
          case CameraBindingFault::kNoVm:
            LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                            "SetAndroidObjects not called with a valid JVM! func:%s, line:%d",
                            kFunction, __LINE__);
            break;
          case CameraBindingFault::kAttach:
            LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                            "Could not attach thread to JVM (%d, %p)! func:%s, line:%d", -1,
                            static_cast<void *>(nullptr), kFunction, __LINE__);
            break;
          case CameraBindingFault::kDetach:
            LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR,
                            "Could not detach thread from JVM! func:%s, line:%d", kFunction,
                            __LINE__);
            break;
        }
      }};
  return SetCameraAndroidObjects(binding, javaVM, javaContext);
}

// ---- Natives ----

int32_t VideoCaptureAndroid::DeliverJavaPicture(JNIEnv *env, jbyteArray picture, jint length)
{
  // The length must lie within the array that came with it.
  if (picture == nullptr || length <= 0 || length > env->GetArrayLength(picture)) {
    // Java supplies the length separately from the array, so a larger value would read past the
    // end. With an array of 1000 bytes, lengths 1 to 1000 pass, while 0 and 1001 are refused.
    LVX_TRACE(kTraceError, _id, "refused picture of length %d", length);
    return -1;
  }
  // May return a copy or the array itself, depending on the VM. The pointer is valid until
  // ReleaseByteArrayElements, so nothing in the frame path may keep it after IncomingFrame
  // returns.
  jbyte *bytes = env->GetByteArrayElements(picture, nullptr);
  if (bytes == nullptr) {
    env->ExceptionClear();
    LVX_TRACE(kTraceError, _id,
              "err!get cameraFrame fail in VideoCaptureAndroid::ProvideCameraFrame!!");
    return -1;
  }
  const int32_t result =
      IncomingFrame(reinterpret_cast<uint8_t *>(bytes), length, _captureCapability, 0, 0, 0);
  // JNI_ABORT frees the buffer without copying it back. The picture is input only, so writing it
  // back to the Java array would be wasted work.
  env->ReleaseByteArrayElements(picture, bytes, JNI_ABORT);
  return result;
}

// Entry point for camera pictures. A dropped or refused picture is at most traced; the native
// returns void, so Java learns nothing of it.
void JNICALL VideoCaptureAndroid::ProvideCameraFrame(JNIEnv *env, jobject,
                                                     jbyteArray javaCameraFrame, jint length,
                                                     jlong context)
{
  LVX_TRACE(kTraceDebug, -1, "capture preview YUV IncomingFrameLen:%d bReadFromH264Buffer %d",
            length, bReadFromH264Buffer.load());
  // Checked before the context, because the flag holds for the whole class: pictures then come
  // from the get-frame thread and the Java ones are ignored.
  if (bReadFromH264Buffer.load() != 0) {
    return;
  }
  if (context == 0) {
    LVX_TRACE(kTraceError, -1, "context:%ld", static_cast<long>(context));
    return;
  }
  // The context is a number that came back from Java and may outlast its instance. It is therefore
  // looked up in the registry and not simply cast to a pointer.
  if (!Live::WithLive(context, [&](VideoCaptureAndroid *module) {
        module->DeliverJavaPicture(env, javaCameraFrame, length);
      })) {
    LVX_TRACE(kTraceError, -1, "context:%ld names no live module", static_cast<long>(context));
  }
}

void JNICALL VideoCaptureAndroid::ProvideScreenFrame(JNIEnv *env, jobject,
                                                     jbyteArray javaScreenFrame, jint length)
{
  // Loaded once, so that the test, the lookup and the trace all use the same value even if another
  // thread changes it meanwhile.
  const uint64_t context = g_ScreenCapContext.load();
  if (context == 0 || !Live::WithLive(static_cast<jlong>(context), [&](VideoCaptureAndroid *m) {
        m->DeliverJavaPicture(env, javaScreenFrame, length);
      })) {
    LVX_TRACE(kTraceError, -1, "context:%ld", static_cast<long>(context));
  }
}

// ---- Construction and Init ----

VideoCaptureAndroid::VideoCaptureAndroid(int32_t id)
    : VideoCaptureImpl(id), _capInfo(id), _encoder(new VideoCaptureEncoderAndroid(this))
{
  _lastConfigTime = NowMs();
  // In this mode the camera id starts as 0 and not as the header's default 1. SetCaptureRotation
  // later tests the id against 0.
  if (StbTvMode() != 0) {
    _cameraId = 0;
    _metaDataMode = 1;
  }
  LVX_TRACE(kTraceInfo, id, "context:%p", static_cast<void *>(this));
  // Registered last, so a context cannot be found before the constructor body has set its fields.
  Live::Add(this);
}

// Has the shared device info object allocate a Java camera for _deviceUniqueId and keeps a global
// reference to it. Init must have set the name before, and SetAndroidObjects must have bound the
// classes.
int32_t VideoCaptureAndroid::InitJavaCamera(int32_t id, int *errorCode)
{
  if (g_jvm == nullptr) {
    LVX_TRACE(kTraceError, _id, "Not a valid Java VM pointer");
    return -1;
  }
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  if (env == nullptr) {
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id, "get method id");
  // For the camera class above this gives
  // "(IJLjava/lang/String;)Lcom/corvane/videoengine/VideoCaptureAndroid;", that is an int, a long
  // and a string in, a camera object out.
  char signature[256];
  if (snprintf_s(signature, sizeof(signature), sizeof(signature) - 1, "(IJLjava/lang/String;)L%s;",
                 kCameraClass) < 0) {
    LVX_TRACE(kTraceError, _id, "snprintf_s fail!");
    return -1;
  }
  jmethodID allocate = JniMethod(env, g_javaCmDevInfoClass, "allocateCamera", signature);
  if (allocate == nullptr || g_javaCmDevInfoObject == nullptr) {
    LVX_TRACE(kTraceError, _id, "could not get constructor ID");
    return -1;
  }
  jstring name = env->NewStringUTF(_deviceUniqueId);
  if (name == nullptr) {
    env->ExceptionClear();
    LVX_TRACE(kTraceError, _id, "could not create Java Capture object");
    return -1;
  }
  // The object's address travels as the long argument. It is the same value under which
  // ProvideCameraFrame looks the instance up.
  jobject camera = env->CallObjectMethod(g_javaCmDevInfoObject, allocate, id,
                                         reinterpret_cast<jlong>(this), name);
  // The outcome is taken before DeleteLocalRef, so that the name is given back on both the good
  // and the failing path.
  const bool failed = JavaCallFailed(env);
  env->DeleteLocalRef(name);
  if (failed || camera == nullptr) {
    // errorCode is optional and is written in this case alone; the other failures return -1 and
    // leave it as it was.
    if (errorCode != nullptr) {
      *errorCode = 111;
    }
    LVX_TRACE(kTraceError, _id, "could not create Java Capture object");
    return -1;
  }
  // StartCapture, StopCapture and the settings may run on other threads, where a local reference
  // would not be valid.
  _javaCaptureObj = env->NewGlobalRef(camera);
  env->DeleteLocalRef(camera);
  if (_javaCaptureObj == nullptr) {
    LVX_TRACE(kTraceError, _id, "could not create Java camera object reference");
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id, "creat camera obj:%p deviceId:%s",
            static_cast<void *>(_javaCaptureObj), _deviceUniqueId);
  DetachOrWarn(scope, _id);
  return 0;
}

// Stores the device name and mode, then takes one of three ways: scene modes 1 and 2 set up the
// pool, the screen mode just stores its context, and the rest create a Java camera. The scene mode
// is tested first, so it wins over the screen mode.
int32_t VideoCaptureAndroid::Init(int32_t id, const unsigned char *deviceUniqueIdUTF8,
                                  int *errorCode, int mode)
{
  LVX_TRACE(kTraceDebug, _id, "id:%d, cameraMode:%d", id, mode);
  const char *name = reinterpret_cast<const char *>(deviceUniqueIdUTF8);
  // A null name is given the limit as its length, so the test below refuses it together with names
  // that are too long.
  const size_t nameLength = name == nullptr ? kMaxCameraNameLength : strlen(name);
  if (nameLength >= kMaxCameraNameLength) {
    LVX_TRACE(kTraceError, _id, "nameLength(%d) is too long", static_cast<int>(nameLength));
    return -1;
  }
  // Init may run again on the same object, so the earlier name is freed first. The copy takes
  // nameLength + 1 bytes to include the terminator.
  delete[] _deviceUniqueId;
  _deviceUniqueId = new char[nameLength + 1];
  memcpy(_deviceUniqueId, name, nameLength + 1);
  cameraMode = static_cast<uint16_t>(mode);
  CameraDevicePosition(_deviceUniqueId, _currentDevicePosition, sizeof(_currentDevicePosition));
  if (_capInfo.Init() != 0) {
    LVX_TRACE(kTraceError, _id, "Failed to initialize CaptureDeviceInfo");
    return -1;
  }
  if (SceneMode() == 1 || SceneMode() == 2) {
    const int fallback = StbTvMode() != 0 ? 0 : 1;
    // The default of -1 lets a failed lookup be told from the valid id 0. The fallback is then 0
    // when StbTvMode is on and 1 otherwise.
    _cameraId = CameraIdFromName(_deviceUniqueId, -1);
    if (_cameraId < 0) {
      LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_ERROR, "Can't get camera id!");
      _cameraId = fallback;
    }
    LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_INFO,
                       "_currentDevicePosition:%s, _cameraId: %d", _currentDevicePosition,
                       _cameraId);
    return SetUpPool();
  }
  if (cameraMode == kScreenCameraMode) {
    // No Java object is made yet; StartScreenCapture does that. The destructor clears this value
    // if it still names the instance.
    g_ScreenCapContext.store(reinterpret_cast<uint64_t>(this));
    return 0;
  }
  if (InitJavaCamera(id, errorCode) != 0) {
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id, "Init exit");
  return 0;
}

// ---- Start and stop ----

int32_t VideoCaptureAndroid::StartScreenCapture(JNIEnv *env,
                                                const VideoCaptureCapability &capability)
{
  jmethodID parameters = JniMethod(env, g_javaScreenCapClass, "setScreenCapParameters", "(III)V");
  jmethodID constructor = JniMethod(env, g_javaScreenCapClass, "<init>", "()V");
  if (parameters == nullptr || constructor == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to find setScreenCapParameters id");
    return -1;
  }
  jobject screen = env->NewObject(g_javaScreenCapClass, constructor);
  if (JavaCallFailed(env) || screen == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to create ScreenCaptureImageActivity");
    return -1;
  }
  // The object of an earlier start is replaced, not leaked.
  DeleteJniGlobal(env, g_javaScreenCaptureObj);
  // StopCapture needs the object in a later call, so a global reference is kept. Ownership moves
  // to this instance, and the destructor of an earlier owner then leaves the object alone.
  g_javaScreenCaptureObj = env->NewGlobalRef(screen);
  g_screenCaptureOwner.store(this);
  LVX_TRACE(kTraceWarning, _id, "Call java StartCapture: width:%d height:%d fps:%d rawType:%d",
            capability.width, capability.height, capability.maxFPS, capability.rawType);
  // Width and height change places, both here and in the Java call below: a request for 1280x720
  // is captured as 720x1280. The record is filled before startProjection because
  // DeliverJavaPicture passes it to IncomingFrame with each picture.
  _captureCapability.width = capability.height;
  _captureCapability.height = capability.width;
  _captureCapability.maxFPS = capability.maxFPS;
  _captureCapability.rawType = kVideoARGB;
  _captureCapability.surfType = kSurfaceBytes;
  env->CallVoidMethod(screen, parameters, capability.height, capability.width, capability.maxFPS);
  // After a failed call the lookup is skipped, and a null id leads into the same failure branch as
  // a missing method.
  jmethodID start = JavaCallFailed(env)
                        ? nullptr
                        : JniMethod(env, g_javaScreenCapClass, "startProjection", "()V");
  if (start == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to find startProjection id");
    env->DeleteLocalRef(screen);
    return -1;
  }
  env->CallVoidMethod(screen, start);
  const bool failed = JavaCallFailed(env);
  env->DeleteLocalRef(screen);
  return failed ? -1 : 0;
}

// Matches the request to what the device offers, starts the Java camera with the result and
// records the state once Java reports 0. If the matching fails, Java is not called.
int32_t VideoCaptureAndroid::StartCamera(JNIEnv *env, const VideoCaptureCapability &capability)
{
  // The raw type as the Java side can deliver it; the caller's record stays as it is.
  VideoCaptureCapability requested = capability;
  // Converting to the Java type and back limits the request to types in the table. A type that is
  // not listed goes on as the local counterpart of Java's NV21.
  JAVA_RawVideoType javaType = JAVA_kVideoNV21;
  ChangeLocalTypeToJavaVRawType(requested.rawType, javaType);
  requested.rawType = _capInfo.ChangeJavaVRawTypeToLocalType(javaType);
  if (_capInfo.GetBestMatchedCapability(_deviceUniqueId, requested, _captureCapability) < 0) {
    LVX_TRACE(kTraceError, _id, "GetBestMatchedCapability failed. Req cap w%d h%d", requested.width,
              requested.height);
    return -1;
  }
  // The camera hands over plain picture bytes.
  _captureCapability.surfType = kSurfaceBytes;
  // The matched capability can have another raw type than the request, so the Java value is worked
  // out again from the match.
  ChangeLocalTypeToJavaVRawType(_captureCapability.rawType, javaType);
  int32_t javaRawType = javaType;
  if (requested.eCapSource == 1) {
    LVX_TRACE(kTraceWarning, _id,
              "#singlebox#Req cap w:%d h:%d change RawType from old(%d) to new(%d)",
              requested.width, requested.height, javaRawType, JAVA_kVideoSupportedReadH264buf);
    // With capture source 1 just the number passed to Java changes; _captureCapability keeps the
    // matched raw type.
    javaRawType = JAVA_kVideoSupportedReadH264buf;
  }
  // The rate can be lowered but not raised. A request for 15 with a match of 30 gives 15; a
  // request for 30 with a match of 15 stays at 15.
  if (requested.maxFPS < _captureCapability.maxFPS) {
    LVX_TRACE(kTraceDebug, _id, "Get matched fps:%d, change to config fps:%d !",
              _captureCapability.maxFPS, requested.maxFPS);
    _captureCapability.maxFPS = requested.maxFPS;
  }
  // Copied after the rate limit, so that _cfgCapability holds the rate that is really asked of
  // Java.
  _cfgCapability = _captureCapability;
  LVX_TRACE(kTraceDebug, _id, "_frameInfo w%d h%d", _captureCapability.width,
            _captureCapability.height);
  jmethodID start = JniMethod(env, g_javaCmClass, "startCapture", "(IIIII)I");
  if (start == nullptr || _javaCaptureObj == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to find StartCapture id");
    return -1;
  }
  LVX_TRACE(kTraceWarning, _id, "Call java StartCapture: width:%d height:%d fps:%d rawType:%d",
            _captureCapability.width, _captureCapability.height, _captureCapability.maxFPS,
            javaRawType);
  jint result = env->CallIntMethod(_javaCaptureObj, start, _captureCapability.width,
                                   _captureCapability.height, _captureCapability.maxFPS,
                                   javaRawType, static_cast<jint>(cameraMode));
  if (JavaCallFailed(env)) {
    result = -1;
  }
  if (result != 0) {
    LVX_TRACE(kTraceError, _id, "Failed to StartCapture result: %d", result);
    // Java's -2 is passed on as -3, so the caller can tell it apart; each other failure, an
    // exception included, becomes -1.
    return result == -2 ? -3 : -1;
  }
  // Stored after success alone, and with the converted raw type. CaptureSettings returns this
  // record, not the matched one.
  _requestedCapability = requested;
  _captureStarted = 1;
  LVX_TRACE(kTraceDebug, _id, "#singlebox# result:%d capSource %d bReadFromH264Buffer %d", result,
            requested.eCapSource, bReadFromH264Buffer.load());
  // The flag is set only if the thread really started. If it did not, the Java pictures are still
  // accepted and the start still counts as successful.
  if (requested.eCapSource == 1 && StartGetFrameThread() == 0) {
    bReadFromH264Buffer.store(1);
  }
  return 0;
}

// Holds _apiCs for the whole start, Java call included, so a stop or a rotation from another
// thread waits until it is done.
int32_t VideoCaptureAndroid::StartCapture(const VideoCaptureCapability &capability)
{
  CriticalSectionScoped lock(_apiCs);
  LVX_TRACE(kTraceDebug, _id, "StartCapture");
  LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_ERROR, "#single_box# logcat version is %d",
                  kLogcatVersion);
  JniEnvScope scope(g_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_TRACE(kTraceError, _id, "Could not attach thread to JVM env == NULL");
    return -1;
  }
  const int32_t result = cameraMode == kScreenCameraMode ? StartScreenCapture(env, capability)
                                                         : StartCamera(env, capability);
  DetachOrWarn(scope, _id);
  return result;
}

// Stops the projection or the Java camera and resets the capture state. The Java objects stay
// alive, so the same instance can be started again.
int32_t VideoCaptureAndroid::StopCapture()
{
  CriticalSectionScoped lock(_apiCs);
  LVX_TRACE(kTraceDebug, _id, "StopCapture");
  // Cleared before anything can fail, so CaptureSettings returns a zeroed record after a stop,
  // even if the stop itself returns -1.
  memset_s(&_requestedCapability, sizeof(_requestedCapability), 0, sizeof(_requestedCapability));
  memset_s(&_captureCapability, sizeof(_captureCapability), 0, sizeof(_captureCapability));
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  if (env == nullptr) {
    return -1;
  }
  int32_t result = 0;
  if (cameraMode == kScreenCameraMode) {
    jmethodID stop = JniMethod(env, g_javaScreenCapClass, "stopProjection", "()V");
    if (stop == nullptr || g_javaScreenCaptureObj == nullptr) {
      LVX_TRACE(kTraceError, _id, "Failed to find stopProjection id");
      result = -1;
    } else {
      LVX_TRACE(kTraceDebug, _id, "Call stopProjection");
      // The screen object is stopped but kept. It goes away when a later start replaces it or its
      // owner is destroyed.
      env->CallVoidMethod(g_javaScreenCaptureObj, stop);
      result = JavaCallFailed(env) ? -1 : 0;
    }
    DetachOrWarn(scope, _id);
  } else {
    jmethodID stop = JniMethod(env, g_javaCmClass, "stopCapture", "(I)I");
    if (stop == nullptr || _javaCaptureObj == nullptr) {
      LVX_TRACE(kTraceError, _id, "Failed to find StopCapture id");
      result = -1;
    } else {
      LVX_TRACE(kTraceDebug, _id, "Call StopCapture");
      result = env->CallIntMethod(_javaCaptureObj, stop, static_cast<jint>(cameraMode));
      if (JavaCallFailed(env)) {
        result = -1;
      }
    }
    DetachOrWarn(scope, _id);
    if (_getFrameThread != nullptr) {
      // The flag is cleared after StopGetFrameThread has returned. In the other order Java
      // pictures would be let in again before the thread was told to stop.
      StopGetFrameThread();
      bReadFromH264Buffer.store(0);
    }
  }
  // Reached also when the Java stop failed: the instance then counts as stopped, and the result
  // alone reports the failure.
  _captureStarted = 0;
  LVX_TRACE(kTraceDebug, _id, "result:%d in VideoCaptureAndroid::StopCapture!", result);
  return result;
}

// ---- Settings ----

int32_t VideoCaptureAndroid::SetCaptureRotation(VideoCaptureRotation rotation, unsigned char,
                                                unsigned char b)
{
  LVX_TRACE(kTraceDebug, _id, "rotation:%d", rotation);
  if (StbTvMode() != 0 || cameraMode == kScreenCameraMode) {
    LVX_TRACE(kTraceDebug, _id, "STB or Screencap does not support");
    return 0;
  }
  CriticalSectionScoped lock(_apiCs);
  // The base class gets the rotation as requested, before the fixed mode replaces it. The caller's
  // second argument is ignored; the base gets 1 for camera id 0 and 0 for other ids.
  VideoCaptureImpl::SetCaptureRotation(rotation, _cameraId == 0 ? 1 : 0, b);
  LVX_TRACE(kTraceInfo, _id, "_bFixedLayout:%d _bRotatePreview:%d _bRotateYet:%d", _bFixedLayout,
            _bRotatePreview, _bRotateYet);
  LVX_ANDROID_LOG(kAndroidLogWhileOn, ANDROID_LOG_INFO,
                  "_bFixedLayout:%d _bRotatePreview:%d _bRotateYet:%d", _bFixedLayout,
                  _bRotatePreview, _bRotateYet);
  const bool fixed = _bFixedLayout != 0 && _bRotatePreview != 0;
  if (fixed) {
    LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_INFO, "CameraOrientation:%d",
                       _cameraOrientation);
    rotation = _cameraOrientation;
  }
  // _rotationApplied is needed because the first request could equal the initial
  // _lastCapOrientation and would be skipped. In fixed mode with 270 applied, a request for 90
  // becomes 270 and returns here without a Java call.
  if (_rotationApplied && _lastCapOrientation == rotation) {
    return 0;
  }
  LVX_TRACE(kTraceDebug, _id, "_lastCapOrientation:%d, rotation:%d!", _lastCapOrientation,
            rotation);
  if (g_jvm == nullptr) {
    LVX_TRACE(kTraceError, _id, "%s g_jvm == NULL!", kRotationTag);
    return -1;
  }
  JniEnvScope scope(g_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_TRACE(kTraceError, _id, "%s Could not attach thread to JVM (%d, %p)", kRotationTag, -1,
              static_cast<void *>(env));
    return -1;
  }
  jmethodID setRotation = JniMethod(env, g_javaCmClass, "setPreviewRotation", "(II)I");
  if (setRotation == nullptr || _javaCaptureObj == nullptr) {
    LVX_TRACE(kTraceError, _id, "%s could not get java SetPreviewRotation ID", kRotationTag);
    return -1;
  }
  jint result = env->CallIntMethod(_javaCaptureObj, setRotation, RotationDegrees(rotation),
                                   static_cast<jint>(cameraMode));
  if (JavaCallFailed(env)) {
    result = -1;
  }
  DetachOrWarn(scope, _id);
  if (result != 0) {
    LVX_TRACE(kTraceError, _id, "%s set java rotate fail!", kRotationTag);
    return -1;
  }
  // Recorded after Java has accepted the value. After a failure the old state stays, so repeating
  // the same request tries again.
  _rotationApplied = true;
  _lastCapOrientation = rotation;
  if (fixed) {
    _bRotateYet = 1;
  }
  return 0;
}

// Just stores the two flags. They take effect at the next SetCaptureRotation; nothing is sent to
// Java here.
int32_t VideoCaptureAndroid::RotateCamera(int fixedLayout, int rotatePreview)
{
  CriticalSectionScoped lock(_apiCs);
  _bFixedLayout = fixedLayout;
  _bRotatePreview = rotatePreview;
  LVX_TRACE(kTraceDebug, _id, "bFixedLayout:%d  bRotatePreview:%d", fixedLayout, rotatePreview);
  return 0;
}

int32_t VideoCaptureAndroid::GetCameraOrientation(const unsigned char *deviceUniqueIdUTF8)
{
  CriticalSectionScoped lock(_apiCs);
  return CameraOrientationOf(_id, deviceUniqueIdUTF8, _cameraOrientation);
}

int32_t VideoCaptureAndroid::OpenFlashLight(int on)
{
  LVX_TRACE(kTraceDebug, _id, "bOpenFlashLight:%d ", on);
  CriticalSectionScoped lock(_apiCs);
  if (g_jvm == nullptr) {
    LVX_TRACE(kTraceError, _id, "VideoCaptureAndroid::g_jvm is NULL");
    return -1;
  }
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  if (env == nullptr) {
    return -1;
  }
  jmethodID flash = JniMethod(env, g_javaCmClass, "openFlashLight", "(Z)I");
  if (flash == nullptr || _javaCaptureObj == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to OpenFlashLight");
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id, "OpenFlashLight ");
  // A jboolean is 8 bits wide, so any non-zero value is first reduced to true; a plain cast of 256
  // could end up as 0.
  jint result = env->CallIntMethod(_javaCaptureObj, flash, static_cast<jboolean>(on != 0));
  if (JavaCallFailed(env)) {
    result = -1;
  }
  DetachOrWarn(scope, _id);
  if (result != 0) {
    LVX_TRACE(kTraceError, _id, "OpenFlashLight is finished!");
    return -1;
  }
  return 0;
}

// Does nothing and reports success, as do EnableMetaDataMode, UpdateSurface and RemoveSurface
// below, so a caller can use the common interface with this back end too.
int32_t VideoCaptureAndroid::SetCapturePreview(void *view)
{
  LVX_TRACE(kTraceWarning, _id, "SetCapturePreview %p", view);
  return 0;
}

bool VideoCaptureAndroid::CaptureStarted()
{
  CriticalSectionScoped lock(_apiCs);
  return _captureStarted != 0;
}

// Gives the request of the last successful camera start, which can differ from the size Java
// really uses. Before a start or after a stop it does not describe a running capture.
int32_t VideoCaptureAndroid::CaptureSettings(VideoCaptureCapability &settings)
{
  CriticalSectionScoped lock(_apiCs);
  settings = _requestedCapability;
  return 0;
}

int32_t VideoCaptureAndroid::EnableMetaDataMode(int enable)
{
  LVX_TRACE(kTraceDebug, _id, "EnableMetaDataMode %d", enable);
  return 0;
}

int32_t VideoCaptureAndroid::UpdateSurface(void *surface)
{
  LVX_TRACE(kTraceDebug, _id, "dst:%p in camera1 return", surface);
  return 0;
}

int32_t VideoCaptureAndroid::RemoveSurface()
{
  LVX_TRACE(kTraceDebug, _id, "camera1 return");
  return 0;
}

void VideoCaptureAndroid::SetSurfaceEncoderJava(void *encoder)
{
  LVX_TRACE(kTraceDebug, _id, "pR:%p camera1 return", encoder);
}

// ---- Destruction ----

void VideoCaptureAndroid::DeleteJavaCamera()
{
  if (_javaCaptureObj == nullptr || g_jvm == nullptr) {
    LVX_TRACE(kTraceError, _id,
              "_javaCaptureObj:%p, g_jvm:%p, Nothing to clean in ~VideoCaptureAndroid! ",
              static_cast<void *>(_javaCaptureObj), static_cast<void *>(g_jvm));
    return;
  }
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  if (env == nullptr) {
    return;
  }
  jmethodID remove = JniStaticMethod(env, g_javaCmClass, "deleteVideoCaptureAndroid",
                                     "(Lcom/corvane/videoengine/VideoCaptureAndroid;)V");
  if (remove == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to find DeleteVideoCaptureAndroid id");
  } else {
    LVX_TRACE(kTraceDebug, _id, "Call DeleteVideoCaptureAndroid");
    LVX_TRACE(kTraceDebug, _id,
              "call java DeleteVideoCaptureAndroid! _javaCaptureObj:%p in ~VideoCaptureAndroid!!",
              static_cast<void *>(_javaCaptureObj));
    env->CallStaticVoidMethod(g_javaCmClass, remove, _javaCaptureObj);
    // The result makes no difference here; the check deals with an exception of the Java method
    // before the next JNI call.
    JavaCallFailed(env);
  }
  DeleteJniGlobal(env, _javaCaptureObj);
  DetachOrWarn(scope, _id);
}

VideoCaptureAndroid::~VideoCaptureAndroid()
{
  // From here on a late picture of the Java side finds no module.
  Live::Remove(this);
  // Clears the screen context only if it still names this instance, so a newer screen instance
  // goes on getting pictures. The exchange overwrites its expected value on a mismatch, hence the
  // local copy.
  uint64_t self = reinterpret_cast<uint64_t>(this);
  g_ScreenCapContext.compare_exchange_strong(self, 0);
  // The get-frame thread is stopped before the encoder and the other members are destroyed, and
  // here too the flag follows the stop.
  if (_getFrameThread != nullptr) {
    StopGetFrameThread();
    bReadFromH264Buffer.store(0);
  }
  delete _encoder;
  LVX_TRACE(kTraceDebug, _id, "~VideoCaptureAndroid");
  // An instance whose Init took the pool way has no Java camera, so exactly one of the two
  // clean-ups applies.
  if (_poolReady) {
    TearDownPool();
  } else {
    DeleteJavaCamera();
  }
  // Only the instance that made the screen-capture object deletes it.
  VideoCaptureAndroid *owner = this;
  // The exchange hands the right to delete to a single instance and clears the owner in the same
  // step. If another instance has started a screen capture since, the comparison fails and its
  // object is left in place.
  if (g_screenCaptureOwner.compare_exchange_strong(owner, nullptr) && g_jvm != nullptr) {
    JniEnvScope scope(g_jvm);
    if (scope.Env() != nullptr) {
      DeleteJniGlobal(scope.Env(), g_javaScreenCaptureObj);
    }
  }
}

}  // namespace lvx_engine
