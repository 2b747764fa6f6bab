/*
 * Answers the engine's questions about cameras by calling the application's Java
 * device-information object. Each query opens a DeviceInfoAttachment, looks up a Java method by
 * name and signature, calls it, and turns a missing method or a thrown exception into an error
 * value or an empty answer. CreateCapabilityMap goes furthest: it clears the inherited capability
 * map, lets FillCapabilityMap translate the Java format array into it, and returns the number of
 * entries. JNI references and strings obtained through an attachment have to be given back before
 * it is released, because the environment belongs to that attachment.
 */
#include "device_info_android.h"

#include <jni.h>

#include "checked_string.h"
#include "jni_env_scope.h"
#include "engine_switches.h"
#include "video_capture2_android.h"
#include "video_capture_android.h"
#include "trace.h"

namespace lvx_engine {

namespace {

// Used to build the return type in the getCapabilityArray signature, so it has to match the Java
// class name exactly, in JNI's slash form.
const char kCapabilityClassName[] = "com/corvane/videoengine/CaptureCapabilityAndroid";

// One attachment through the back end of the current mode (or Camera1 when
// asked), released through the same back end.
class DeviceInfoAttachment {
 public:
  // The back end is chosen once and kept in _camera2, so the release goes to the side that
  // attached even if Camera2Mode() answers differently later.
  explicit DeviceInfoAttachment(bool forceCamera1) : _camera2(!forceCamera1 && Camera2Mode() != 0)
  {
    // The back end fills in the environment, the references and _attached, and reports success
    // with 0. The members already hold their defaults here, because member initialisers run before
    // the constructor body.
    _ok = (_camera2 ? VideoCapture2Android::AttachAndUseAndroidDeviceInfoObjects(
                          env, devInfoClass, devInfoObject, capabilityClass, _attached)
                    : VideoCaptureAndroid::AttachAndUseAndroidDeviceInfoObjects(
                          env, devInfoClass, devInfoObject, capabilityClass, _attached)) == 0;
  }
  // Covers the early returns of the callers; after an explicit Release this does nothing more.
  ~DeviceInfoAttachment()
  {
    Release();
  }
  // A copy would release the same attachment a second time, so copying is ruled out.
  DeviceInfoAttachment(const DeviceInfoAttachment &) = delete;
  DeviceInfoAttachment &operator=(const DeviceInfoAttachment &) = delete;

  // A usable attachment: the thread has an environment and the references are bound.
  bool Ok() const
  {
    // capabilityClass is left out of this test because just the capability query needs it;
    // CreateCapabilityMap checks it separately.
    return _ok && devInfoClass != nullptr && devInfoObject != nullptr;
  }
  bool Attached() const
  {
    return _ok;
  }
  // 0, or -1 when the detach fails.
  int Release()
  {
    // Makes a second call harmless: a method may call Release itself and the destructor then finds
    // nothing to do.
    if (!_ok) {
      return 0;
    }
    // Cleared before the back end is called, so a detach that fails is reported once and not tried
    // again by the destructor.
    _ok = false;
    return _camera2 ? VideoCapture2Android::ReleaseAndroidDeviceInfoObjects(_attached)
                    : VideoCaptureAndroid::ReleaseAndroidDeviceInfoObjects(_attached);
  }

  JNIEnv *env = nullptr;
  jclass devInfoClass = nullptr;
  jobject devInfoObject = nullptr;
  jclass capabilityClass = nullptr;

 private:
  bool _camera2;
  bool _ok = false;
  // Set while attaching and handed back on release, so the back end knows what this particular
  // attachment has to undo.
  int _attached = 0;
};

}  // namespace

// The caller owns the returned object and gives it back through DestroyDeviceInfo.
VideoCaptureModule::DeviceInfo *VideoCaptureModule::CreateDeviceInfo(int32_t id)
{
  return new DeviceInfoAndroid(id);
}

void VideoCaptureModule::DestroyDeviceInfo(DeviceInfo *deviceInfo)
{
  LVX_TRACE(kTraceDebug, -1, " ");
  delete deviceInfo;
}

// Asks the Camera1 object to read its device list again, whatever the current mode. With no usable
// attachment the answer is 0; a missing method or an exception gives -1, and otherwise the value
// of reInit is passed on.
int32_t DeviceInfoAndroid::RefreshDevices()
{
  LVX_TRACE(kTraceInfo, _id, " ");
  DeviceInfoAttachment java(true);
  if (!java.Ok()) {
    return 0;
  }
  LVX_TRACE(kTraceInfo, _id, "GetMethodId");
  jmethodID reInit = JniMethod(java.env, java.devInfoClass, "reInit", "()I");
  if (reInit == nullptr) {
    return -1;
  }
  LVX_TRACE(kTraceDebug, _id, "Calling reInit");
  const jint result = java.env->CallIntMethod(java.devInfoObject, reInit);
  // The exception test comes first because the value of a JNI call that threw has no meaning.
  return JavaCallFailed(java.env) ? -1 : result;
}

// Zero stands for no cameras as well as for a failed attachment, lookup or call, so a caller can't
// tell these apart by the value.
uint32_t DeviceInfoAndroid::NumberOfDevices()
{
  LVX_TRACE(kTraceDebug, _id, " ");
  DeviceInfoAttachment java(false);
  if (!java.Ok()) {
    return 0;
  }
  LVX_TRACE(kTraceDebug, _id, "GetMethodId");
  jmethodID number = JniMethod(java.env, java.devInfoClass, "numberOfDevices", "()I");
  if (number == nullptr) {
    return 0;
  }
  LVX_TRACE(kTraceDebug, _id, "Calling Number of devices");
  const jint count = java.env->CallIntMethod(java.devInfoObject, number);
  // A negative count has to be caught before the cast: -1 would become 4294967295 devices.
  if (JavaCallFailed(java.env) || count < 0) {
    return 0;
  }
  return static_cast<uint32_t>(count);
}

// Java supplies one string per camera, and it serves as both the unique id and the display name.
// The result depends on the id alone: if the id fits, 0 is returned even when the name buffer is
// null or too short and stays untouched. The two product id parameters are ignored.
int32_t DeviceInfoAndroid::GetDeviceName(uint32_t deviceNumber, char *deviceNameUTF8,
                                         uint32_t deviceNameLength, char *deviceUniqueIdUTF8,
                                         uint32_t deviceUniqueIdUTF8Length, char *, uint32_t)
{
  LVX_TRACE(kTraceDebug, _id, "deviceNumber:%d", deviceNumber);
  DeviceInfoAttachment java(false);
  if (!java.Ok()) {
    LVX_TRACE(kTraceError, _id, "AttachAndUseAndroidDeviceInfoObjects failed!");
    return -1;
  }
  int32_t result = -1;
  jmethodID getName =
      JniMethod(java.env, java.devInfoClass, "getDeviceUniqueName", "(I)Ljava/lang/String;");
  if (getName == nullptr) {
    LVX_TRACE(kTraceError, -1, "Failed to find GetDeviceUniqueName function id");
  } else {
    jstring name = static_cast<jstring>(
        java.env->CallObjectMethod(java.devInfoObject, getName, static_cast<jint>(deviceNumber)));
    if (JavaCallFailed(java.env) || name == nullptr) {
      LVX_TRACE(kTraceError, _id, "Failed to get device name for device %d", deviceNumber);
    } else {
      const char *chars = java.env->GetStringUTFChars(name, nullptr);
      // GetStringUTFChars returns null when memory runs out and leaves an exception pending, which
      // has to be dealt with before further JNI calls.
      if (chars == nullptr) {
        JavaCallFailed(java.env);
      }
      // Counts the bytes of the modified UTF-8 form without the terminator, so it measures buffer
      // space and not characters.
      const uint32_t length = chars == nullptr ? 0 : java.env->GetStringUTFLength(name);
      // The strict comparison keeps room for the terminator: a string of 31 bytes needs a buffer
      // of at least 32.
      if (chars != nullptr && deviceUniqueIdUTF8 != nullptr && length < deviceUniqueIdUTF8Length) {
        memcpy_s(deviceUniqueIdUTF8, deviceUniqueIdUTF8Length, chars, length + 1);
        result = 0;
      } else {
        LVX_TRACE(kTraceError, _id, "deviceUniqueIdUTF8 to short.");
      }
      if (chars != nullptr && deviceNameUTF8 != nullptr && length < deviceNameLength) {
        memcpy_s(deviceNameUTF8, deviceNameLength, chars, length + 1);
      }
      if (chars != nullptr) {
        // The characters belong to the string object, so they go back before its local reference
        // is deleted.
        java.env->ReleaseStringUTFChars(name, chars);
      }
      java.env->DeleteLocalRef(name);
    }
  }
  // Detaches here, after the last JNI call of the method; the destructor then has nothing left to
  // release.
  java.Release();
  LVX_TRACE(kTraceDebug, -1, "result %d", result);
  return result;
}

// Translates the mounting angle reported by Java into the engine's rotation value. When the
// attachment, the method lookup or the id string fails, -1 is returned and orientation keeps the
// caller's value.
int32_t DeviceInfoAndroid::GetOrientation(const char *deviceUniqueIdUTF8,
                                          VideoCaptureRotation &orientation)
{
  LVX_TRACE(kTraceDebug, _id, " ");
  DeviceInfoAttachment java(false);
  if (!java.Ok()) {
    LVX_TRACE(kTraceError, _id, "AttachAndUseAndroidDeviceInfoObjects failed");
    return -1;
  }
  jmethodID getOrientation =
      JniMethod(java.env, java.devInfoClass, "getOrientation", "(Ljava/lang/String;)I");
  if (getOrientation == nullptr) {
    java.Release();
    LVX_TRACE(kTraceError, _id, "Can't find method GetOrientation.");
    return -1;
  }
  // A null id makes no string and falls into the same error path as a failed NewStringUTF.
  jstring id = deviceUniqueIdUTF8 == nullptr ? nullptr : java.env->NewStringUTF(deviceUniqueIdUTF8);
  if (JavaCallFailed(java.env) || id == nullptr) {
    java.Release();
    LVX_TRACE(kTraceError, _id, "Can't create string for  method GetOrientation.");
    return -1;
  }
  jint degrees = java.env->CallIntMethod(java.devInfoObject, getOrientation, id);
  if (JavaCallFailed(java.env)) {
    // An exception is folded into -1, so the switch below handles it together with a -1 that Java
    // returned itself.
    degrees = -1;
  }
  java.env->DeleteLocalRef(id);
  java.Release();
  LVX_TRACE(kTraceInfo, _id, "jorientation: %d in DeviceInfoAndroid::GetOrientation! ", degrees);
  switch (degrees) {
    case -1:
      // Even on this failure the caller gets a defined rotation along with the -1.
      orientation = kCameraRotate0;
      return -1;
    case 0:
    // A full turn is the same mounting as no turn, so 360 is accepted as 0.
    case 360:
      orientation = kCameraRotate0;
      return 0;
    case 90:
      orientation = kCameraRotate90;
      return 0;
    case 180:
      orientation = kCameraRotate180;
      return 0;
    case 270:
      orientation = kCameraRotate270;
      return 0;
    default:
      return 0;
  }
}

// Maps a Java format code to the engine's raw type. An unlisted code is logged and taken as NV21,
// so the format still ends up in the capability map instead of being dropped.
RawVideoType DeviceInfoAndroid::ChangeJavaVRawTypeToLocalType(int32_t javaType)
{
  switch (javaType) {
    case JAVA_kVideoRGB565:
      LVX_TRACE(kTraceInfo, _id, "change java RawVideoType:JAVA_kVideoRGB565 ");
      return kVideoRGB565;
    case JAVA_kVideoNV21:
      LVX_TRACE(kTraceInfo, _id, "change java RawVideoType:JAVA_kVideoNV21 ");
      return kVideoNV21;
    case JAVA_kVideoYUY2:
      LVX_TRACE(kTraceInfo, _id, "change java RawVideoType:JAVA_kVideoYUY2 ");
      return kVideoYUY2;
    case JAVA_kVideoSupportedReadH264buf:
      LVX_TRACE(kTraceInfo, _id, "change java RawVideoType:JAVA_kVideoSupportedReadH264buf");
      // An encoded stream has no pixel layout to name; checkReadh264bufSupported marks the
      // capability as H.264 instead.
      return kVideoUnknown;
    case JAVA_kVideoJPEG:
      LVX_TRACE(kTraceInfo, _id, "change java RawVideoType:JAVA_kVideoJPEG ");
      return kVideoMJPEG;
    case JAVA_kVideoYV12:
      LVX_TRACE(kTraceInfo, _id, "change java RawVideoType:JAVA_kVideoYV12 ");
      return kVideoYV12;
    default:
      LVX_TRACE(kTraceWarning, _id, "not find iRawVideoType:%d , change to kVideoNV21:%d", javaType,
                kVideoNV21);
      return kVideoNV21;
  }
}

// Completes a capability whose raw type has already been translated. Code 98 yields kVideoUnknown,
// kVideoCodecH264 and eCapSource 1; code 17 keeps its kVideoNV21 and its codec type and gets
// eCapSource 0.
void DeviceInfoAndroid::checkReadh264bufSupported(int32_t javaType,
                                                  VideoCaptureCapability &capability)
{
  const bool fromEncoder = javaType == JAVA_kVideoSupportedReadH264buf;
  if (fromEncoder) {
    capability.rawType = kVideoUnknown;
    capability.codecType = kVideoCodecH264;
  }
  capability.eCapSource = fromEncoder ? 1 : 0;
  LVX_TRACE(kTraceInfo, _id,
            "check supported camera soure from h264buf!iRawVideoType %d piLocalCaptureSource %d",
            javaType, capability.eCapSource);
}

// Rebuilds the format list of one camera and returns its size, or -1 on failure. In scene mode 1
// with Camera1 the existing list is kept as it is and Java isn't asked.
int32_t DeviceInfoAndroid::CreateCapabilityMap(const char *deviceUniqueIdUTF8)
{
  LVX_TRACE(kTraceDebug, _id, " ");
  if (SceneMode() == 1 && Camera2Mode() == 0) {
    LVX_TRACE(kTraceInfo, _id, "CreateCapabilityMap %d", _captureCapabilities.Size());
    return _captureCapabilities.Size();
  }
  // Clearing comes before the attachment, so when that fails the map is empty and doesn't show the
  // formats of the camera asked about earlier.
  ClearCapabilities();
  DeviceInfoAttachment java(false);
  if (!java.Ok() || java.capabilityClass == nullptr || deviceUniqueIdUTF8 == nullptr) {
    LVX_TRACE(kTraceError, _id, "AttachAndUseAndroidDeviceInfoObjects failed!");
    return -1;
  }
  const int32_t result = FillCapabilityMap(java.env, java.devInfoClass, java.devInfoObject,
                                           java.capabilityClass, deviceUniqueIdUTF8);
  // The formats are already copied into native objects by now, so a failed detach is logged and
  // doesn't spoil the result.
  if (java.Release() != 0) {
    LVX_TRACE(kTraceError, _id, "ReleaseAndroidDeviceInfoObjects fail!");
  }
  if (result < 0) {
    return -1;
  }
  LVX_TRACE(kTraceInfo, _id, "CreateCapabilityMap %d", _captureCapabilities.Size());
  return _captureCapabilities.Size();
}

// Reads the Java format array into the capability map. The caller keeps the attachment open
// throughout, passes a non-null id and has cleared the map beforehand.
int32_t DeviceInfoAndroid::FillCapabilityMap(JNIEnv *env, jclass devInfoClass,
                                             jobject devInfoObject, jclass capabilityClass,
                                             const char *deviceUniqueIdUTF8)
{
  char signature[256];
  // Expands to (Ljava/lang/String;)[Lcom/corvane/videoengine/CaptureCapabilityAndroid; which means
  // one String in and an array of that class out.
  const int written = snprintf_s(signature, sizeof(signature), sizeof(signature) - 1,
                                 "(Ljava/lang/String;)[L%s;", kCapabilityClassName);
  if (written < 0) {
    LVX_TRACE(kTraceError, _id, "snprintf_s failed: %d", written);
  }
  jmethodID getArray = JniMethod(env, devInfoClass, "getCapabilityArray", signature);
  if (getArray == nullptr) {
    LVX_TRACE(kTraceError, _id, "Can't find method GetCapabilityArray.");
    return -1;
  }
  jstring id = env->NewStringUTF(deviceUniqueIdUTF8);
  if (JavaCallFailed(env) || id == nullptr) {
    LVX_TRACE(kTraceError, _id, "Can't create string for  method GetCapabilityArray.");
    return -1;
  }
  jobjectArray array =
      static_cast<jobjectArray>(env->CallObjectMethod(devInfoObject, getArray, id));
  if (JavaCallFailed(env) || array == nullptr) {
    env->DeleteLocalRef(id);
    LVX_TRACE(kTraceError, _id, "Failed to call java GetCapabilityArray.");
    return -1;
  }
  // A failed GetFieldID leaves an exception pending, and another lookup must not be made in that
  // state. Each lookup therefore runs just when the one before it succeeded, and testing typeField
  // covers all four.
  jfieldID widthField = env->GetFieldID(capabilityClass, "width", "I");
  jfieldID heightField = widthField ? env->GetFieldID(capabilityClass, "height", "I") : nullptr;
  jfieldID fpsField = heightField ? env->GetFieldID(capabilityClass, "maxFPS", "I") : nullptr;
  jfieldID typeField = fpsField ? env->GetFieldID(capabilityClass, "VRawType", "I") : nullptr;
  if (typeField == nullptr) {
    // Removes the pending NoSuchFieldError so that it doesn't surface in a later JNI call or back
    // in Java.
    env->ExceptionClear();
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(id);
    LVX_TRACE(kTraceError, _id, "Failed to get field Id.");
    return -1;
  }
  const jsize count = env->GetArrayLength(array);
  for (jsize i = 0; i < count; ++i) {
    jobject element = env->GetObjectArrayElement(array, i);
    // A null element or one of another class is not a format.
    if (JavaCallFailed(env) || element == nullptr || !env->IsInstanceOf(element, capabilityClass)) {
      LVX_TRACE(kTraceWarning, _id, "capability %d is not a CaptureCapabilityAndroid", i);
      if (element != nullptr) {
        env->DeleteLocalRef(element);
      }
      // One bad element costs just itself; the remaining formats are still read.
      continue;
    }
    // Allocated on the heap because the map stores the pointer; the object is not freed here.
    VideoCaptureCapability *capability = new VideoCaptureCapability();
    capability->width = env->GetIntField(element, widthField);
    capability->height = env->GetIntField(element, heightField);
    const int32_t javaType = env->GetIntField(element, typeField);
    capability->rawType = ChangeJavaVRawTypeToLocalType(javaType);
    // Has to follow the raw type translation, since for an encoder stream it sets the raw type and
    // the codec type together.
    checkReadh264bufSupported(javaType, *capability);
    capability->maxFPS = env->GetIntField(element, fpsField);
    LVX_TRACE(kTraceInfo, _id,
              "Cap width %d, height %d, fps %d rawType:%d codecType %d eCapSource %d",
              capability->width, capability->height, capability->maxFPS, capability->rawType,
              capability->codecType, capability->eCapSource);
    // The key is the current size, so keys stay consecutive when elements are skipped: with a null
    // in the middle of three elements, the two good ones get keys 0 and 1.
    _captureCapabilities.Insert(_captureCapabilities.Size(), capability);
    // Local references otherwise pile up until the native call returns, and a long format list
    // could exhaust their table.
    env->DeleteLocalRef(element);
  }
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(id);
  // Comes last, so a failed lookup or Java call returns before the device is remembered.
  if (!RememberDevice(deviceUniqueIdUTF8)) {
    return -1;
  }
  return 0;
}

}  // namespace lvx_engine
