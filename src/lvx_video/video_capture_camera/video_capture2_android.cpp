/*
 * Runs a camera through the application's Java Camera2 classes and feeds its pictures to the
 * engine. SetAndroidObjects binds the Java classes and native callbacks for the whole process;
 * after that Init creates one Java camera object per module and StartCapture sets up its session
 * and starts it. Java calls back with the module's address as context, which is looked up in the
 * live registry before use. Messages post a semaphore that Init and StartCapture wait on, while
 * picture planes are packed into _frameBuffer and passed to IncomingFrame. _apiCs serialises
 * starting, stopping and most settings.
 */
#include "video_capture2_android.h"

#include <android/native_window_jni.h>
#include <errno.h>
#include <time.h>

#include "camera2_plane_packer.h"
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

using Live = LiveModuleRegistry<VideoCapture2Android>;

// These names are looked up at run time in JNI's slash form, so renaming a Java class without
// changing them here makes the binding fail.
const char kCamera2Class[] = "com/corvane/videoengine/VideoCapture2Android";
const char kCharacteristicClass[] = "com/corvane/videoengine/Camera2Characteristic";
const char kCapabilityClass[] = "com/corvane/videoengine/CaptureCapabilityAndroid";
// Limits each single wait for a camera message; Init and StartCapture wait separately, so each may
// take this long.
const int kReadyWaitSeconds = 2;

// Ties Java's native method names and signatures to the static functions of the class. A signature
// has to match both the Java declaration and the C++ parameters: (IJ)V is an int message and a
// long context, returning nothing. The number of rows is repeated in the RegisterNatives call, so
// both change together.
const JNINativeMethod kNatives[] = {
    {const_cast<char *>("provideOutBuffer"), const_cast<char *>("(Ljava/nio/ByteBuffer;IIJ)V"),
     reinterpret_cast<void *>(&VideoCapture2Android::ProvideOutBuffer)},
    {const_cast<char *>("nMsgSend"), const_cast<char *>("(IJ)V"),
     reinterpret_cast<void *>(&VideoCapture2Android::MessageSend)},
    {const_cast<char *>("nDropEncFrame"), const_cast<char *>("(JIIIII)Z"),
     reinterpret_cast<void *>(&VideoCapture2Android::NeedDropFrame)},
    {const_cast<char *>("provideCamera2Frame"),
     const_cast<char *>("(IILjava/nio/ByteBuffer;IILjava/nio/ByteBuffer;IILjava/nio/"
                        "ByteBuffer;IIJ)V"),
     reinterpret_cast<void *>(&VideoCapture2Android::ProvideCamera2Frame)},
};

// A global reference of a class, or null.
jclass GlobalClass(JNIEnv *env, const char *name)
{
  jclass local = JniFindClass(env, name);
  if (local == nullptr) {
    return nullptr;
  }
  // A local reference ends with the native call or the detach, while the class is needed by later
  // calls on other threads, so a global one is made and the local one dropped.
  jclass global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

// The size of the window behind a surface; false when there is none.
bool WindowSize(JNIEnv *env, jobject surface, int32_t &width, int32_t &height)
{
  // ANativeWindow_fromSurface takes a reference on the window, which is given back below once both
  // sizes are read.
  ANativeWindow *window = ANativeWindow_fromSurface(env, surface);
  if (window == nullptr) {
    return false;
  }
  width = ANativeWindow_getWidth(window);
  height = ANativeWindow_getHeight(window);
  ANativeWindow_release(window);
  return true;
}

// A direct buffer as a plane; false when it has no address.
bool DirectPlane(JNIEnv *env, jobject buffer, jint pixelStride, jint rowStride, Camera2Plane &plane)
{
  // A null buffer and a buffer that isn't direct both end up as a null address, and the picture is
  // then refused.
  void *address = buffer == nullptr ? nullptr : env->GetDirectBufferAddress(buffer);
  if (address == nullptr) {
    return false;
  }
  // Points into Java's memory without copying, so the plane may be used just while the native call
  // that received the buffer is running.
  plane.data = static_cast<const uint8_t *>(address);
  // Travels with the address so that the extent of the buffer is known when the strides are
  // applied.
  plane.capacity = env->GetDirectBufferCapacity(buffer);
  plane.pixelStride = pixelStride;
  plane.rowStride = rowStride;
  return true;
}

}  // namespace

void *VideoCapture2Android::g_javaContext = nullptr;
// Shared by all modules: method lookups and object creation in this class go through this global
// reference, so it has to be bound before a camera is opened.
jclass VideoCapture2Android::g_jclass_videoCapture2Android = nullptr;

// ---- Class-wide binding ----

void VideoCapture2Android::ReleaseBoundObjects(JNIEnv *env)
{
  // Lets go of the references in the reverse order of BindJavaObjects.
  DeleteJniGlobal(env, g_javaCmCapabilityClass);
  DeleteJniGlobal(env, g_jobject_camera2Charac);
  DeleteJniGlobal(env, g_jclass_camera2Charac);
  DeleteJniGlobal(env, g_jclass_videoCapture2Android);
}

// Creates the process-wide references in the order they depend on each other: capture class with
// its natives, characteristics class, an object of it, capability class. The first step that fails
// ends the binding with -1.
int32_t VideoCapture2Android::BindJavaObjects(JNIEnv *env, void *javaContext)
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "step2");
  g_jclass_videoCapture2Android = GlobalClass(env, kCamera2Class);
  if (g_jclass_videoCapture2Android == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "could not find java class Local");
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "register Natives --->");
  // Natives are registered before any capture object is created here; a Java object calling one
  // earlier would get an UnsatisfiedLinkError. The 4 is the number of rows in kNatives.
  if (env->RegisterNatives(g_jclass_videoCapture2Android, kNatives, 4) != 0) {
    // A failed registration can leave an exception pending, which would disturb the JNI calls that
    // follow.
    env->ExceptionClear();
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                       "Failed to register native functions POB, line:%d", __LINE__);
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "register POB success");
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "register Natives <---");
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "step4");
  g_jclass_camera2Charac = GlobalClass(env, kCharacteristicClass);
  if (g_jclass_camera2Charac == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "can not find javaC2CharacClassLocal");
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                       "failed to newGlobalRef camera2Charac");
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "step5");
  // The JNI name of a constructor is <init>, and its signature ends in V although NewObject
  // returns an object.
  jmethodID constructor =
      JniMethod(env, g_jclass_camera2Charac, "<init>", "(Landroid/content/Context;)V");
  if (constructor == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "id_camera2C= NULL init failed");
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "javacontext=%p", javaContext);
  jobject characteristic =
      env->NewObject(g_jclass_camera2Charac, constructor, static_cast<jobject>(javaContext));
  if (JavaCallFailed(env) || characteristic == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "init jCamera2CharacObject failed");
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "init jCamera2CharacObject success");
  // The characteristics object is used long after this call, so it is kept by a global reference.
  g_jobject_camera2Charac = env->NewGlobalRef(characteristic);
  env->DeleteLocalRef(characteristic);
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "step6");
  g_javaCmCapabilityClass = GlobalClass(env, kCapabilityClass);
  // NewGlobalRef gives null when memory runs out, so the object created above is checked here
  // together with the class.
  if (g_jobject_camera2Charac == nullptr || g_javaCmCapabilityClass == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                       "Error g_javaCmCapabilityClass is null!");
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "step9");
  return 0;
}

// Packs this class's globals and steps into a CameraJavaBinding and leaves the sequence to
// SetCameraAndroidObjects. The last callback turns a fault code into this back end's log text.
int32_t VideoCapture2Android::SetAndroidObjects(void *javaVM, void *javaContext)
{
  if (javaVM != nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "step1");
  }
  const CameraJavaBinding binding = {
      g_jvm,
      g_javaContext,
      BindJavaObjects,
      ReleaseBoundObjects,
      [](JNIEnv *env) { DeleteJniGlobal(env, g_javaCmCapabilityClass); },
      [](CameraBindingFault fault) {
        switch (fault) {
          case CameraBindingFault::kGetEnv:
            LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "g_jvm->GetEnv failed");
            break;
          case CameraBindingFault::kNoVm:
            LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                               "SetAndroidObjects not called with a valid JVM!");
            break;
          case CameraBindingFault::kAttach:
            LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                               "Could not attach thread to JVM (%d, %p)!", -1,
                               static_cast<void *>(nullptr));
            break;
          case CameraBindingFault::kDetach:
            LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                               "Could not detach thread from JVM!");
            break;
        }
      }};
  return SetCameraAndroidObjects(binding, javaVM, javaContext);
}

// ---- Natives ----

void JNICALL VideoCapture2Android::ProvideOutBuffer(JNIEnv *, jobject, jobject, jint, jint, jlong)
{
}

// Java's message entry point. The context is the module address that OpenJavaCamera gave to the
// Java constructor; zero is dropped without a trace.
void JNICALL VideoCapture2Android::MessageSend(JNIEnv *, jobject, jint message, jlong context)
{
  if (context == 0) {
    return;
  }
  // The address is looked up among the live modules before it is used, so a message arriving after
  // destruction is logged and reaches no freed object.
  if (!Live::WithLive(context, [&](VideoCapture2Android *m) { m->MessageReceive(message); })) {
    LVX_TRACE(kTraceError, -1, "context:%ld names no live module", static_cast<long>(context));
  }
}

// Asks the module whether the encoder should drop a frame; the answer comes back through the drop
// reference.
jboolean JNICALL VideoCapture2Android::NeedDropFrame(JNIEnv *, jobject, jlong context, jint a,
                                                     jint b, jint c, jint d, jint e)
{
  // Starts as 0, so when no live module matches the context Java is told to keep the frame.
  int drop = 0;
  if (!Live::WithLive(
          context, [&](VideoCapture2Android *m) { m->IncomingFrameRemind(drop, a, b, c, d, e); })) {
    LVX_TRACE(kTraceError, -1, "context:%ld names no live module", static_cast<long>(context));
  }
  // A jboolean is eight bits wide, so the low byte is what travels back: 0 is false and 1 is true.
  return static_cast<jboolean>(drop & 0xFF);
}

// Java's picture entry point. It wraps the three direct buffers as planes and hands them to the
// live module, which packs them before this call returns; the pointers must not be kept
// afterwards.
void JNICALL VideoCapture2Android::ProvideCamera2Frame(
    JNIEnv *env, jobject, jint width, jint height, jobject yBuffer, jint yPixelStride,
    jint yRowStride, jobject uBuffer, jint uPixelStride, jint uRowStride, jobject vBuffer,
    jint vPixelStride, jint vRowStride, jlong context)
{
  LVX_TRACE(kTraceDebug, -1, "capture preview YUV bReadFromH264Buffer %d", 0);
  if (context == 0) {
    LVX_TRACE(kTraceError, -1, "context:%ld", static_cast<long>(context));
    return;
  }
  Camera2Plane y, u, v;
  // All three planes are required; the first one without an address ends the test and the picture
  // is dropped.
  if (!DirectPlane(env, yBuffer, yPixelStride, yRowStride, y) ||
      !DirectPlane(env, uBuffer, uPixelStride, uRowStride, u) ||
      !DirectPlane(env, vBuffer, vPixelStride, vRowStride, v)) {
    LVX_TRACE(kTraceError, -1, "plane without a direct buffer address");
    return;
  }
  if (!Live::WithLive(context, [&](VideoCapture2Android *m) {
        m->Camera2IncomingFrame(width, height, y, u, v);
      })) {
    LVX_TRACE(kTraceError, -1, "context:%ld names no live module", static_cast<long>(context));
  }
}

// Codes 1 and 2 both count as ready and post the semaphore; any other code is logged and gives -1.
// The semaphore counts, so a message that arrives before the wait begins isn't lost.
int32_t VideoCapture2Android::MessageReceive(int message)
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "MessageReceive:%d", message);
  if (message == 1 || message == 2) {
    sem_post(&_cameraReady);
    return 0;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "ERR MessageReceive");
  return -1;
}

int32_t VideoCapture2Android::Camera2IncomingFrame(int width, int height, const Camera2Plane &y,
                                                   const Camera2Plane &u, const Camera2Plane &v)
{
  // Init allocates the buffer as its last step, so pictures that arrive earlier are refused here.
  if (_frameBuffer == nullptr) {
    return -1;
  }
  // Joins the planes, with their strides, into one block and returns its length in bytes. A
  // negative length means the picture was refused, and nothing is passed on.
  const int64_t length = PackCamera2Planes(width, height, y, u, v, _frameBuffer, kFrameBufferSize);
  if (length < 0) {
    LVX_TRACE(kTraceError, _id, "refused camera2 picture %dx%d", width, height);
    return -1;
  }
  // The picture is described by _captureCapability as StartCapture filled it; the width and height
  // from Java serve the packing and the trace.
  return IncomingFrame(_frameBuffer, static_cast<int>(length), _captureCapability, 0, 0, 0);
}

// ---- Construction and Init ----

VideoCapture2Android::VideoCapture2Android(int32_t id) : VideoCaptureImpl(id), _capInfo(id)
{
  // Starts at 0 so that the first wait blocks until Java sends a message. It has to exist before
  // the module is added to the registry, since a message found through the registry posts it.
  sem_init(&_cameraReady, 0, 0);
  LVX_TRACE(kTraceInfo, id, "context:%p", static_cast<void *>(this));
  Live::Add(this);
}

// Waits for one ready message and uses it up, so Init and StartCapture each need a message of
// their own. Returns false when the time runs out.
bool VideoCapture2Android::WaitCameraReady()
{
  struct timespec deadline;
  // sem_timedwait takes an absolute time on the realtime clock and not a duration: at 100.3
  // seconds the deadline becomes 102.3.
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += kReadyWaitSeconds;
  int result;
  // A signal may interrupt the wait. Since the deadline is absolute, waiting again doesn't
  // lengthen the total time.
  while ((result = sem_timedwait(&_cameraReady, &deadline)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "have not receive Msg:cameraOpend ");
    return false;
  }
  return true;
}

// Creates the Java camera object, has it open the camera and waits for the ready message.
// _camera2Wrapper is set at the end, so a non-null wrapper means the camera reported ready.
int32_t VideoCapture2Android::OpenJavaCamera()
{
  // The -1 is the value returned when the name holds no camera id; the default below then applies.
  _cameraId = CameraIdFromName(_deviceUniqueId, -1);
  if (_cameraId < 0) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Can't get camera id!");
    LVX_TRACE(kTraceError, _id, "Can't get camera id!");
    // Without an id in the name, a set-top or TV device uses camera 0 and other devices use camera
    // 1.
    _cameraId = StbTvMode() != 0 ? 0 : 1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO,
                     "_currentDevicePosition:%s, _cameraId: %d", _currentDevicePosition, _cameraId);
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  if (env == nullptr) {
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "init");
  jmethodID constructor = JniMethod(env, g_jclass_videoCapture2Android, "<init>", "(J)V");
  jmethodID allocate = JniMethod(env, g_jclass_videoCapture2Android, "allocateCamera",
                                 "(ILandroid/content/Context;Ljava/lang/String;)I");
  if (constructor == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "get(capture2Android init) id failed");
    return -1;
  }
  if (allocate == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "get(allocateCamera)id failed ");
    return -1;
  }
  // Java receives this module's address as a long and sends it back as the context of its native
  // calls.
  jobject wrapper =
      env->NewObject(g_jclass_videoCapture2Android, constructor, reinterpret_cast<jlong>(this));
  if (JavaCallFailed(env) || wrapper == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "init vcap2 failed");
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "init vcap2 success");
  jstring name = env->NewStringUTF("haha");
  // If the string couldn't be made, an exception is pending and Java must not be called, so the
  // result is set to a failure directly.
  jint allocated = name == nullptr ? -1
                                   : env->CallIntMethod(wrapper, allocate, _cameraId,
                                                        static_cast<jobject>(g_javaContext), name);
  if (JavaCallFailed(env)) {
    allocated = -1;
  }
  if (name != nullptr) {
    env->DeleteLocalRef(name);
  }
  if (allocated != 0) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "vcap2 allocate failed");
    env->DeleteLocalRef(wrapper);
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "vcap2 allocate success");
  // A return of 0 from allocateCamera isn't enough; the camera counts as open when its message
  // arrives within the limit.
  if (!WaitCameraReady()) {
    env->DeleteLocalRef(wrapper);
    return -1;
  }
  // The object is used by later calls and other threads, so the local reference is replaced by a
  // global one.
  _camera2Wrapper = env->NewGlobalRef(wrapper);
  env->DeleteLocalRef(wrapper);
  if (_camera2Wrapper == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "newGLobalRef failed");
    return -1;
  }
  // Detaching explicitly makes a failure visible in the trace. It doesn't undo the opened camera,
  // so the method still succeeds.
  if (!scope.Detach()) {
    LVX_TRACE(kTraceWarning, _id, "Could not detach thread from JVM");
  }
  return 0;
}

// Stores the device name, prepares the device information, opens the Java camera in Camera2 mode
// and allocates the frame buffer, in that order. Any failure returns -1 before the buffer exists.
int32_t VideoCapture2Android::Init(int32_t id, const unsigned char *deviceUniqueIdUTF8, int *)
{
  LVX_TRACE(kTraceDebug, _id, "id:%d", id);
  const char *name = reinterpret_cast<const char *>(deviceUniqueIdUTF8);
  // A null name is given the limit as its length, so the one check below refuses both a missing
  // and an overlong name.
  const size_t nameLength = name == nullptr ? kMaxCameraNameLength : strlen(name);
  if (nameLength >= kMaxCameraNameLength) {
    LVX_TRACE(kTraceError, _id, "nameLength(%d) is too long", static_cast<int>(nameLength));
    return -1;
  }
  // Frees the name stored before; on a null pointer delete[] does nothing.
  delete[] _deviceUniqueId;
  _deviceUniqueId = new char[nameLength + 1];
  // The extra byte copies the terminator along with the name.
  memcpy(_deviceUniqueId, name, nameLength + 1);
  CameraDevicePosition(_deviceUniqueId, _currentDevicePosition, sizeof(_currentDevicePosition));
  if (_capInfo.Init() != 0) {
    LVX_TRACE(kTraceError, _id, "Failed to initialize CaptureDeviceInfo");
    return -1;
  }
  // With Camera2 mode off no Java object is made, and StartCapture later refuses for lack of one.
  if (Camera2Mode() != 0 && OpenJavaCamera() != 0) {
    return -1;
  }
  _frameBuffer = new uint8_t[kFrameBufferSize];
  LVX_TRACE(kTraceDebug, _id, "Init exit");
  return 0;
}

// ---- Start and stop ----

int32_t VideoCapture2Android::InitPreviewSession(JNIEnv *env,
                                                 const VideoCaptureCapability &capability)
{
  // A preview surface in scene 1 or 2 goes through initEGl, which gets the surface together with
  // the view and picture sizes. Other cases fall through to initCaptureSession, which needs the
  // picture size alone.
  if (_pView != nullptr && (SceneMode() == 1 || SceneMode() == 2)) {
    jmethodID initEgl = JniMethod(env, g_jclass_videoCapture2Android, "initEGl",
                                  "(Landroid/view/Surface;Landroid/view/Surface;IIII)I");
    if (initEgl == nullptr) {
      LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "can not find initEGl");
      return -1;
    }
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "call initEGL");
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    if (!WindowSize(env, _pView, viewWidth, viewHeight)) {
      LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "anw is NULL");
      return -1;
    }
    // The window functions report an error as a negative size, so one comparison catches errors
    // and empty windows alike.
    if (viewWidth < 1 || viewHeight < 1) {
      LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "get w/h error");
      return -1;
    }
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "preview vW:%d ,vH:%d", viewWidth,
                       viewHeight);
    // The four numbers are the view width and height followed by the picture width and height; all
    // are ints, so swapping the pairs would go unnoticed by the signature.
    jint result = env->CallIntMethod(_camera2Wrapper, initEgl, _pView, nullptr, viewWidth,
                                     viewHeight, capability.width, capability.height);
    if (JavaCallFailed(env) || result != 0) {
      LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "call init_egl failed");
      return -1;
    }
    return 0;
  }
  jmethodID initSession =
      JniMethod(env, g_jclass_videoCapture2Android, "initCaptureSession", "(II)I");
  if (initSession == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "can not find initCaptureSession");
    return -1;
  }
  jint result =
      env->CallIntMethod(_camera2Wrapper, initSession, capability.width, capability.height);
  if (JavaCallFailed(env) || result != 0) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "call initCaptureSession failed");
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "use allocation mode");
  return 0;
}

// Calls a Java method that takes nothing and returns an int. The caller makes sure _camera2Wrapper
// is set; -1 covers a missing method and an exception as well as a -1 from Java itself.
int32_t VideoCapture2Android::CallWrapperInt(JNIEnv *env, const char *name)
{
  jmethodID method = JniMethod(env, g_jclass_videoCapture2Android, name, "()I");
  if (method == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "can not find %s", name);
    return -1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "find %s ok", name);
  jint result = env->CallIntMethod(_camera2Wrapper, method);
  return JavaCallFailed(env) ? -1 : result;
}

// Sets up the session, records the picture format, waits for the ready message and then starts the
// camera. _captureStarted is set after Java has reported success.
int32_t VideoCapture2Android::StartCapture(const VideoCaptureCapability &capability)
{
  // Held for the whole start, including the wait for the message, so other calls that take _apiCs
  // may block for about two seconds.
  CriticalSectionScoped lock(_apiCs);
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "startCapture native");
  LVX_TRACE(kTraceDebug, _id, "StartCapture");
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  if (env == nullptr) {
    return -1;
  }
  if (_camera2Wrapper == nullptr) {
    LVX_TRACE(kTraceError, _id, "no Java camera2 object");
    return -1;
  }
  if (InitPreviewSession(env, capability) != 0) {
    return -1;
  }
  // Filled in before startCapture is called, because pictures may arrive at once and are passed on
  // with this description.
  _captureCapability.width = capability.width;
  _captureCapability.height = capability.height;
  // Fixed at 30; the frame rate in the request isn't used on this path.
  _captureCapability.maxFPS = 30;
  // The frame buffer holds I420; only the scene-1 path reads NV21 whatever the label.
  _captureCapability.rawType = SceneMode() == 1 ? kVideoNV21 : kVideoI420;
  _captureCapability.codecType = kVideoCodecUnknown;
  _captureCapability.surfType = kSurfaceBytes;
  _cfgCapability = _captureCapability;
  // Init has used up the message for the opened camera, so this wait needs another one before
  // capture may start.
  if (!WaitCameraReady()) {
    return -1;
  }
  const int32_t result = CallWrapperInt(env, "startCapture");
  if (!scope.Detach()) {
    LVX_TRACE(kTraceWarning, _id, "Could not detach thread from JVM");
  }
  if (result != 0) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "start java capture failed");
    return -1;
  }
  _captureStarted = 1;
  return 0;
}

// Clears the stored formats, then has the Java object stop. The result is what Java's stopCapture
// returned, or -1 when there is no environment or no Java object.
int32_t VideoCapture2Android::StopCapture()
{
  CriticalSectionScoped lock(_apiCs);
  LVX_TRACE(kTraceDebug, _id, "StopCapture");
  // Cleared before Java is reached, so CaptureSettings reports zeros after a stop even if the Java
  // call fails.
  memset_s(&_requestedCapability, sizeof(_requestedCapability), 0, sizeof(_requestedCapability));
  memset_s(&_captureCapability, sizeof(_captureCapability), 0, sizeof(_captureCapability));
  int32_t result = -1;
  {
    JniEnvScope scope(g_jvm);
    JNIEnv *env = scope.Env();
    if (env == nullptr || _camera2Wrapper == nullptr) {
      LVX_TRACE(kTraceError, _id, "Could not attach thread to JVM (%d, %p)", -1,
                static_cast<void *>(env));
      return -1;
    }
    if (CallWrapperInt(env, "stopCapture") != 0) {
      LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "stopCapture failed");
    }
    if (g_jclass_videoCapture2Android != nullptr) {
      LVX_TRACE(kTraceDebug, _id, "Call StopCapture");
      LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "stopcapture in native");
      result = CallWrapperInt(env, "stopCapture");
    }
  }
  // Reset whatever Java answered, so CaptureStarted returns false even when stopCapture reported
  // an error.
  _captureStarted = 0;
  LVX_TRACE(kTraceDebug, _id, "result:%d in VideoCapture2Android::StopCapture!", result);
  return result;
}

// ---- Surfaces ----

int32_t VideoCapture2Android::SetCapturePreview(void *view)
{
  LVX_TRACE(kTraceWarning, _id, "SetCapturePreview1 %p", view);
  JniEnvScope scope(g_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    return JNI_EDETACHED;
  }
  // The surface is kept by a reference of our own, not the caller's.
  DeleteJniGlobal(env, _pView);
  // A global reference keeps the surface valid after the caller drops its own; a null view leaves
  // _pView empty.
  _pView = view == nullptr ? nullptr : env->NewGlobalRef(static_cast<jobject>(view));
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO,
                     "update preview _pView=%p g_jclass_videoCapture2Android=%p",
                     static_cast<void *>(_pView),
                     static_cast<void *>(g_jclass_videoCapture2Android));
  jmethodID update = JniMethod(env, g_jclass_videoCapture2Android, "updatePreViewSf",
                               "(Landroid/view/Surface;II)I");
  int32_t width = 0;
  int32_t height = 0;
  // Before the camera is opened this ends with -1, but _pView is already stored and
  // InitPreviewSession uses it at the next start.
  if (update == nullptr || _camera2Wrapper == nullptr || !WindowSize(env, _pView, width, height)) {
    LVX_TRACE(kTraceError, _id, "updatePreViewSf failed _pView=%p width=%d height=%d",
              static_cast<void *>(_pView), width, height);
    return -1;
  }
  jint result = env->CallIntMethod(_camera2Wrapper, update, _pView, width, height);
  if (JavaCallFailed(env) || result != 0) {
    LVX_TRACE(kTraceError, _id, "updatePreViewSf failed _pView=%p width=%d height=%d",
              static_cast<void *>(_pView), width, height);
  }
  return scope.Detach() ? 0 : JNI_ERR;
}

// Hands the encoder's input surface to the Java object. Null is allowed and is what RemoveSurface
// passes.
int32_t VideoCapture2Android::UpdateSurface(void *surface)
{
  // Scene mode 0 has no use for the surface, so the call succeeds without touching Java.
  if (SceneMode() == 0) {
    return 0;
  }
  LVX_TRACE(kTraceDebug, _id, "dst:%p", surface);
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "UpdateSurface enter");
  JniEnvScope scope(g_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    return JNI_EDETACHED;
  }
  if (!scope.Attached()) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "UpdateSurface already attached");
  }
  jmethodID update =
      JniMethod(env, g_jclass_videoCapture2Android, "updateEncSf", "(Landroid/view/Surface;)V");
  if (update == nullptr || _camera2Wrapper == nullptr) {
    LVX_TRACE(kTraceError, _id, "can not find updateEncSf");
    return -1;
  }
  env->CallVoidMethod(_camera2Wrapper, update, static_cast<jobject>(surface));
  // updateEncSf returns nothing, so an exception is the one sign of trouble; it is dealt with here
  // before the thread detaches.
  JavaCallFailed(env);
  return scope.Detach() ? 0 : JNI_ERR;
}

int32_t VideoCapture2Android::RemoveSurface()
{
  return UpdateSurface(nullptr);
}

// Gives the Java camera object the SurfaceEncoder that is to receive its frames. The handle has to
// be a Java reference valid on the calling thread; failures are traced, since nothing is returned.
void VideoCapture2Android::SetSurfaceEncoderJava(void *encoder)
{
  if (SceneMode() == 0) {
    return;
  }
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  if (env == nullptr) {
    return;
  }
  LVX_TRACE(kTraceDebug, _id, "call setFrameReceiver");
  jmethodID receiver = JniMethod(env, g_jclass_videoCapture2Android, "setFrameReceiver",
                                 "(Lcom/corvane/videoengine/SurfaceEncoder;)I");
  // Stays -1 when the method or the Java object is missing, so one test below reports these cases
  // too.
  jint result = -1;
  if (receiver != nullptr && _camera2Wrapper != nullptr) {
    result = env->CallIntMethod(_camera2Wrapper, receiver, static_cast<jobject>(encoder));
    if (JavaCallFailed(env)) {
      result = -1;
    }
  }
  if (result != 0) {
    LVX_TRACE(kTraceError, _id, "setFrameReceiver failed");
  }
  if (!scope.Detach()) {
    LVX_TRACE(kTraceWarning, _id, "Could not detach thread from JVM");
  }
}

// ---- Settings ----

void VideoCapture2Android::SetEncoderRotation(JNIEnv *env, int degrees)
{
  // A nonzero value splits the turn into one part before encoding and one after it; with zero the
  // whole turn is done before encoding.
  int cvo = 0;
  GetCVO(cvo);
  int before = degrees;
  int after = 0;
  if (cvo != 0) {
    // The part before encoding becomes 90 or 270 for the four right angles, and the rest is left
    // for afterwards: 180 gives 90 and 90, while 270 gives 270 and 0.
    before = (degrees == 180 || degrees == 0) ? 90 : degrees;
    after = degrees - before;
    // Keeps the second part from going negative: for 0 degrees it is 0 - 90 = -90, which becomes
    // 270, and 90 + 270 is a full turn.
    if (after < 0) {
      after += 360;
    }
  }
  LVX_TRACE(kTraceDebug, _id, "#rotation# setEncRotation beforeENC %d afterENC %d", before, after);
  jmethodID setEnc = JniMethod(env, g_jclass_videoCapture2Android, "setEncRotation", "(II)I");
  jint result = -1;
  if (setEnc != nullptr) {
    result = env->CallIntMethod(_camera2Wrapper, setEnc, before, after);
    if (JavaCallFailed(env)) {
      result = -1;
    }
  }
  if (result != 0 && cvo != 0) {
    LVX_TRACE(kTraceError, _id, "#rotation# setEncRotation beforeENC %d afterENC %d failed", before,
              after);
  } else if (result != 0) {
    LVX_TRACE(kTraceError, _id, "#rotation# setEncRotation beforeENC failed");
  }
}

// Turns the preview alone, apart from the encoder. A missing method, an exception or a nonzero
// answer is traced, and the caller isn't told.
void VideoCapture2Android::SetPreviewRotation(JNIEnv *env, int degrees)
{
  LVX_TRACE(kTraceDebug, _id, "#rotation# setPreVRotation rot %d", degrees);
  jmethodID setPreview =
      JniMethod(env, g_jclass_videoCapture2Android, "setPreviewRotation", "(I)I");
  jint result = -1;
  if (setPreview != nullptr) {
    result = env->CallIntMethod(_camera2Wrapper, setPreview, degrees);
    if (JavaCallFailed(env)) {
      result = -1;
    }
  }
  if (result != 0) {
    LVX_TRACE(kTraceError, _id, "#rotation# setPreVRotation rot %d failed", degrees);
  }
}

// Passes a new device rotation to the base class, the encoder and the preview. Set-top and TV
// devices skip all of it and report success.
int32_t VideoCapture2Android::SetCaptureRotation(VideoCaptureRotation rotation, unsigned char,
                                                 unsigned char b)
{
  LVX_TRACE(kTraceDebug, _id, "rotation:%d", rotation);
  if (StbTvMode() != 0) {
    LVX_TRACE(kTraceDebug, _id, "STB does not support");
    return 0;
  }
  CriticalSectionScoped lock(_apiCs);
  // The base class gets a flag worked out from the camera id, 1 for camera 0 and 0 for the others,
  // in place of the caller's second argument.
  VideoCaptureImpl::SetCaptureRotation(rotation, _cameraId == 0 ? 1 : 0, b);
  JniEnvScope scope(g_jvm);
  JNIEnv *env = scope.Env();
  // Checked once for both helpers below, which use the wrapper without testing it again.
  if (env == nullptr || _camera2Wrapper == nullptr) {
    LVX_TRACE(kTraceError, _id, "Could not attach thread to JVM (%d, %p)", -1,
              static_cast<void *>(env));
    return -1;
  }
  // Rotation values go in steps of five per quarter turn, and the integer division has to come
  // first: 10 / 5 * 90 gives 180.
  const int degrees = static_cast<int>(rotation) / 5 * 90;
  SetEncoderRotation(env, degrees);
  // Without a fixed layout the preview follows each rotation. With one it is turned a single time,
  // to 270 or 90 by camera id, and _bRotateYet keeps later calls from turning it again; the
  // encoder still follows each change.
  if (_bFixedLayout == 0) {
    SetPreviewRotation(env, degrees);
  } else if (_bRotateYet == 0) {
    SetPreviewRotation(env, _cameraId != 0 ? 270 : 90);
    _bRotateYet = 1;
  }
  if (!scope.Detach()) {
    LVX_TRACE(kTraceError, _id, "Could not detach thread from JVM");
    return -1;
  }
  return 0;
}

// Stores the layout choice without calling Java; a changed fixed layout shows its effect at the
// next SetCaptureRotation.
int32_t VideoCapture2Android::RotateCamera(int fixedLayout, int rotatePreview)
{
  CriticalSectionScoped lock(_apiCs);
  _bFixedLayout = fixedLayout;
  _bRotatePreview = rotatePreview;
  LVX_TRACE(kTraceDebug, _id, "bFixedLayout:%d  bRotatePreview:%d", fixedLayout, rotatePreview);
  return 0;
}

int32_t VideoCapture2Android::GetCameraOrientation(const unsigned char *deviceUniqueIdUTF8)
{
  // The lock covers _cameraOrientation, which is handed to the shared helper.
  CriticalSectionScoped lock(_apiCs);
  return CameraOrientationOf(_id, deviceUniqueIdUTF8, _cameraOrientation);
}

int32_t VideoCapture2Android::OpenFlashLight(int on)
{
  LVX_TRACE(kTraceDebug, _id, "bOpenFlashLight:%d ", on);
  CriticalSectionScoped lock(_apiCs);
  if (g_jvm == nullptr) {
    LVX_TRACE(kTraceError, _id, "VideoCapture2Android::g_jvm is NULL");
    return -1;
  }
  JniEnvScope scope(g_jvm);
  if (scope.Env() == nullptr) {
    LVX_TRACE(kTraceError, _id, "Could not attach thread to JVM (%d, %p)", -1,
              static_cast<void *>(nullptr));
    return -1;
  }
  return 0;
}

bool VideoCapture2Android::CaptureStarted()
{
  CriticalSectionScoped lock(_apiCs);
  return _captureStarted != 0;
}

// Returns a copy of _requestedCapability, not of the format StartCapture records; StopCapture sets
// it to zeros.
int32_t VideoCapture2Android::CaptureSettings(VideoCaptureCapability &settings)
{
  CriticalSectionScoped lock(_apiCs);
  settings = _requestedCapability;
  return 0;
}

int32_t VideoCapture2Android::EnableMetaDataMode(int enable)
{
  LVX_TRACE(kTraceDebug, _id, "EnableMetaDataMode %d", enable);
  return 0;
}

// Both rates are ignored: the call is traced and answered with 0, so a caller sees no error.
int32_t VideoCapture2Android::SetCameraRates(int32_t, int32_t)
{
  LVX_TRACE(kTraceWarning, _id, "only classic mode support this function!");
  return 0;
}

// ---- Destruction ----

VideoCapture2Android::~VideoCapture2Android()
{
  // From here on a late call of the Java side finds no module.
  Live::Remove(this);
  LVX_TRACE(kTraceDebug, _id, "~VideoCapture2Android");
  // Comes after the removal from the registry, because a message that still found the module would
  // post a destroyed semaphore.
  sem_destroy(&_cameraReady);
  JniEnvScope scope(g_jvm);
  JNIEnv *env = AttachedEnv(scope, _id);
  // Without an environment the Java object can't be told to close, but the native buffer below is
  // still freed.
  if (env != nullptr) {
    jmethodID destroy = JniMethod(env, g_jclass_videoCapture2Android, "destroy", "()I");
    if (destroy == nullptr) {
      LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "get(id_destroy)failed ");
    } else if (_camera2Wrapper != nullptr) {
      // Lets the Java object shut its camera down while the wrapper reference is still held, since
      // the call is made through it.
      const jint result = env->CallIntMethod(_camera2Wrapper, destroy);
      if (!JavaCallFailed(env) && result == 0) {
        DeleteJniGlobal(env, _camera2Wrapper);
      }
    }
    DeleteJniGlobal(env, _pView);
  }
  // Null when Init didn't get as far as allocating it, which delete[] accepts.
  delete[] _frameBuffer;
}

}  // namespace lvx_engine
