/*
 * Connects a Java screen capture class to the native capture pipeline in both directions.
 * SetJavaObjects has to run first with a VM, to cache the class and register the native entry
 * points; Init then builds the Java object, and StartCapture and StopCapture drive it. Pictures
 * come back through two static JNI callbacks, which carry the module's address as a number,
 * resolve it in the registry of live modules and hand over either bytes or a texture id. The VM,
 * context and class are shared by the instances, while the Java object belongs to one instance.
 */
#include "screen_projection_quenra.h"

#include <stdlib.h>
#include <sys/system_properties.h>

#include "trace.h"
#include "checked_string.h"
#include "jni_env_scope.h"
#include "live_module_registry.h"

namespace lvx_engine {

namespace {

const char kScreenCapClass[] = "com/corvane/videoengine/QuenraCaptureScreen";
const size_t kPropertySize = 92;

using Live = LiveModuleRegistry<ScreenProjectionQuenra>;

// The signature strings must mirror the C++ parameters that follow the env and the object, with J
// for the module address. JNI does not check the function pointers against them, so a mismatch
// would scramble the arguments. SetJavaObjects repeats the entry count as 2.
const JNINativeMethod kNatives[] = {
    {const_cast<char *>("provideScreenFrame"), const_cast<char *>("(IILjava/nio/ByteBuffer;IIJI)V"),
     reinterpret_cast<void *>(&ScreenProjectionQuenra::ProvideScreenFrame)},
    {const_cast<char *>("provideTextureFrame"), const_cast<char *>("(IIIIJ)V"),
     reinterpret_cast<void *>(&ScreenProjectionQuenra::ProvideTextureFrame)},
};

// Integer division drops the remainder: 1366 gives 1369 / 4 = 342, times 4 = 1368, while 1080
// stays 1080.
int RoundUpTo4(int value)
{
  return (value + 3) / 4 * 4;
}

}  // namespace

JavaVM *ScreenProjectionQuenra::m_jvm = nullptr;
// Kept as the raw pointer the caller passed; no global reference is taken here, so it must stay
// valid for as long as Init may be called.
void *ScreenProjectionQuenra::m_javaContext = nullptr;
// A global reference, because the local one from the class lookup would not outlive the native
// call that made it.
jclass ScreenProjectionQuenra::m_javaScreenCapClass = nullptr;

// Returns 1 for an SDK level above 20 and 0 otherwise, not the level itself. A missing property
// leaves an empty string, which atoi turns into 0, so it counts as too old.
int ScreenProjectionQuenra::getAndroidVersionCode()
{
  char value[kPropertySize];
  memset_s(value, sizeof(value), 0, sizeof(value));
  __system_property_get("ro.build.version.sdk", value);
  if (atoi(value) > 20) {
    return 1;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Android version lower than API21");
  return 0;
}

// A non-null VM installs the shared Java state and a null one tears it down, with -1 if nothing
// was installed. A failed install step sets m_jvm back to null. The destructor still uses the VM
// and the class, so teardown belongs after the last instance is gone.
int ScreenProjectionQuenra::SetJavaObjects(void *javaVM, void *javaContext)
{
  if (javaVM != nullptr) {
    m_javaContext = javaContext;
    m_jvm = static_cast<JavaVM *>(javaVM);
    JNIEnv *env = nullptr;
    // GetEnv does not attach a thread, so the install call must come from one the VM already
    // knows.
    if (m_jvm->GetEnv(reinterpret_cast<void **>(&env), kLvxJniVersion) != JNI_OK ||
        env == nullptr) {
      m_jvm = nullptr;
      return -1;
    }
    jclass local = JniFindClass(env, kScreenCapClass);
    if (local == nullptr) {
      m_jvm = nullptr;
      return -1;
    }
    m_javaScreenCapClass = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (m_javaScreenCapClass == nullptr) {
      m_jvm = nullptr;
      return -1;
    }
    if (env->RegisterNatives(m_javaScreenCapClass, kNatives, 2) != 0) {
      // A failed registration leaves a Java exception pending, which would otherwise surface in
      // the caller's next JNI or Java step.
      env->ExceptionClear();
      env->DeleteGlobalRef(m_javaScreenCapClass);
      m_javaScreenCapClass = nullptr;
      m_jvm = nullptr;
      return -1;
    }
    return 0;
  }
  if (m_jvm == nullptr) {
    return -1;
  }
  JniEnvScope scope(m_jvm);
  if (scope.Env() == nullptr) {
    return -1;
  }
  if (m_javaScreenCapClass != nullptr) {
    scope.Env()->DeleteGlobalRef(m_javaScreenCapClass);
    m_javaScreenCapClass = nullptr;
  }
  // Comes after the class reference is deleted, since that needs the env of this attachment.
  scope.Detach();
  m_jvm = nullptr;
  m_javaContext = nullptr;
  return 0;
}

ScreenProjectionQuenra::ScreenProjectionQuenra(int32_t id, bool deliverTexture)
    : VideoCaptureImpl(id), m_deliverTexture(deliverTexture)
{
  LVX_TRACE(kTraceInfo, id, "come in ScreenProjectionQuenra Constructor");
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO,
                     "come in ScreenProjectionQuenra Constructor");
  // Makes this address resolvable before Init gives it to Java, as the callbacks drop pictures
  // whose context is not registered.
  Live::Add(this);
}

ScreenProjectionQuenra::~ScreenProjectionQuenra()
{
  // From here on a late picture of the Java side finds no module.
  Live::Remove(this);
  // Null if Init never succeeded; there is then no Java object to release.
  if (m_javaScreenCapObject != nullptr) {
    JniEnvScope scope(m_jvm);
    JNIEnv *env = scope.Env();
    if (env == nullptr) {
      LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Attach failed");
    } else {
      jmethodID release = JniMethod(env, m_javaScreenCapClass, "release", "()V");
      if (release == nullptr) {
        LVX_TRACE(kTraceError, _id, "Failed to find release id");
      } else {
        env->CallVoidMethod(m_javaScreenCapObject, release);
        JavaCallFailed(env);
      }
      // Dropped even if release was not found or threw, because a remaining global reference would
      // keep the Java object from being collected.
      env->DeleteGlobalRef(m_javaScreenCapObject);
    }
    m_javaScreenCapObject = nullptr;
  }
}

// Builds the Java object, sets its delivery type and calls its init, in that order, on a local
// reference. Only an init result of 0 promotes it to m_javaScreenCapObject, so after a failed
// first Init that member is still null and StartCapture returns -1.
int32_t ScreenProjectionQuenra::Init(int32_t)
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "ScreenProjectionQuenra is init now!");
  if (getAndroidVersionCode() == 0) {
    return -1;
  }
  JniEnvScope scope(m_jvm, true);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Attach failed");
    return -1;
  }
  jmethodID constructor =
      JniMethod(env, m_javaScreenCapClass, "<init>", "(JLandroid/content/Context;)V");
  if (constructor == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Get init method failed");
    return -1;
  }
  // The module's address travels to Java as a long and returns as nativeContext in the callbacks.
  jobject local = env->NewObject(m_javaScreenCapClass, constructor, reinterpret_cast<jlong>(this),
                                 static_cast<jobject>(m_javaContext));
  if (JavaCallFailed(env) || local == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Get class object failed");
    return -1;
  }
  jmethodID setType = JniMethod(env, m_javaScreenCapClass, "setDeliverFrameType", "(Z)V");
  if (setType == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "get setDeliverFrameType id failed ");
    // Deleted by hand on the error paths too, since on an attached native thread local references
    // live until the thread detaches.
    env->DeleteLocalRef(local);
    return -1;
  }
  env->CallVoidMethod(local, setType, static_cast<jboolean>(m_deliverTexture));
  // The lookup is skipped if the previous call threw, as method lookups are not allowed with an
  // exception pending; both failures end in the null check below.
  jmethodID init =
      JavaCallFailed(env) ? nullptr : JniMethod(env, m_javaScreenCapClass, "init", "()I");
  if (init == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "get init id failed ");
    env->DeleteLocalRef(local);
    return -1;
  }
  const jint ready = env->CallIntMethod(local, init);
  if (JavaCallFailed(env) || ready != 0) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "call init failed");
    env->DeleteLocalRef(local);
    return -1;
  }
  m_javaScreenCapObject = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  if (m_javaScreenCapObject == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "New global ref failed");
    return -1;
  }
  return 0;
}

// Turns the request into portrait form, rounds both sides up to multiples of 4 and starts the Java
// projection with them. A request of 1366x768 is landscape, so it becomes 768 wide and 1368 high.
// Needs a successful Init before it.
int32_t ScreenProjectionQuenra::StartCapture(const VideoCaptureCapability &capability)
{
  if (getAndroidVersionCode() == 0) {
    return -1;
  }
  JniEnvScope scope(m_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Attach failed");
    return -1;
  }
  // Judged on the sides as requested, before they are swapped and rounded: 1920x1080 divides
  // evenly by 16 and 9 and gives 0, while 1366 % 16 = 6 gives 1.
  m_frameInfo.unalignedSize = (capability.width % 16 != 0 || capability.height % 9 != 0) ? 1 : 0;
  const bool landscape = capability.width > capability.height;
  m_frameInfo.width = RoundUpTo4(landscape ? capability.height : capability.width);
  m_frameInfo.height = RoundUpTo4(landscape ? capability.width : capability.height);
  m_frameInfo.rawType = static_cast<RawVideoType>(15);
  m_frameInfo.maxFPS = capability.maxFPS;
  m_frameInfo.codecType = kVideoCodecUnknown;
  // Copied once the size is final, so the stored configuration holds the turned and rounded sides,
  // not the requested ones.
  _cfgCapability = m_frameInfo;
  jmethodID start = JniMethod(env, m_javaScreenCapClass, "startProjection", "(IIZ)I");
  if (start == nullptr || m_javaScreenCapObject == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to find startProjection id");
    m_started = false;
    return -1;
  }
  jint result =
      env->CallIntMethod(m_javaScreenCapObject, start, m_frameInfo.width, m_frameInfo.height,
                         static_cast<jboolean>(m_frameInfo.unalignedSize != 0));
  if (JavaCallFailed(env)) {
    result = -1;
  }
  LVX_TRACE(kTraceInfo, _id, "StartCapture---res:%d", result);
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "StartCapture res is %d", result);
  if (result != 0) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "start projection failed");
    m_started = false;
    return -1;
  }
  // Set only after Java reports success; on a first start, pictures arriving while startProjection
  // still runs are therefore dropped.
  m_started = true;
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "StartCapture m_started is %d",
                     m_started ? 1 : 0);
  return 0;
}

// Clears m_started before calling Java, so pictures delivered during the stop are ignored. The
// flag stays cleared if the Java call fails, and a further call then returns 0 at once.
int32_t ScreenProjectionQuenra::StopCapture()
{
  if (!m_started) {
    return 0;
  }
  m_started = false;
  JniEnvScope scope(m_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Attach failed");
    return -1;
  }
  jmethodID stop = JniMethod(env, m_javaScreenCapClass, "stopProjection", "()I");
  if (stop == nullptr || m_javaScreenCapObject == nullptr) {
    LVX_TRACE(kTraceError, _id, "Failed to find stopProjection id");
    return -1;
  }
  const jint result = env->CallIntMethod(m_javaScreenCapObject, stop);
  if (JavaCallFailed(env) || result != 0) {
    LVX_TRACE(kTraceDebug, _id, "Call stopProjection failed");
    return -1;
  }
  return 0;
}

// Null unless the module was built to deliver textures, the same flag that Init passes to Java.
SpecialSourceModule *ScreenProjectionQuenra::GetSpecialSourceModule()
{
  return m_deliverTexture ? static_cast<SpecialSourceModule *>(this) : nullptr;
}

// Hands an encoder client to the Java object and returns Java's result, or -1 if attaching, the
// lookup or the call fails. The pointer must be a JNI reference valid on the calling thread, and
// Init must have succeeded before.
int ScreenProjectionQuenra::RegSpecialEncoder(void *javaEncoderClient)
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "javaEncoderClient %p",
                     javaEncoderClient);
  JniEnvScope scope(m_jvm);
  JNIEnv *env = scope.Env();
  if (env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Could not attach thread to JVM");
    return -1;
  }
  jmethodID reg = JniMethod(env, m_javaScreenCapClass, "regEglClient",
                            "(Lcom/corvane/videoengine/EglFrameCallback;)I");
  if (reg == nullptr || m_javaScreenCapObject == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR,
                       "Get regEglEncoderClient method failed");
    return -1;
  }
  jint result =
      env->CallIntMethod(m_javaScreenCapObject, reg, static_cast<jobject>(javaEncoderClient));
  if (JavaCallFailed(env)) {
    result = -1;
  }
  // A failed detach is only logged; the registration result stands.
  if (!scope.Detach()) {
    LVX_TRACE(kTraceWarning, _id, "Could not detach thread from JVM");
  }
  return result;
}

// Returns 0 for a picture dropped because capture is not started and -1 for a refused one. The
// capacity test asks for no padding after the last row: 1080x1920 with pixel stride 4 and row
// stride 4352 needs 4352 * 1919 + 4320 = 8355808 bytes.
int32_t ScreenProjectionQuenra::ScreenCapIncomingFrame(int width, int height, uint8_t *buffer,
                                                       int64_t capacity, int pixelStride,
                                                       int rowStride, int extraValue)
{
  if (!m_started) {
    return 0;
  }
  const int64_t rowBytes = static_cast<int64_t>(pixelStride) * width;
  const int64_t frameBytes = rowBytes * height;
  // Every row must lie within the buffer the Java side handed over.
  if (buffer == nullptr || width <= 0 || height <= 0 || pixelStride <= 0 || rowStride < rowBytes ||
      frameBytes > INT32_MAX ||
      static_cast<int64_t>(rowStride) * (height - 1) + rowBytes > capacity) {
    LVX_TRACE(kTraceError, _id,
              "refused screen picture: width %d height %d pixelStride %d rowStride %d "
              "capacity %lld",
              width, height, pixelStride, rowStride, static_cast<long long>(capacity));
    return -1;
  }
  uint8_t *picture = buffer;
  // IncomingFrame is given a byte count but no stride, so padded rows are packed first: with
  // rowBytes 4320 and rowStride 4352, 32 bytes are skipped per row. Without padding the Java
  // buffer is passed on directly, with no copy.
  if (rowStride != rowBytes) {
    if (m_screenFrame.VerifyAndAllocate(static_cast<uint32_t>(frameBytes)) != 0) {
      LVX_TRACE(kTraceError, _id, "Failed to allocate frame buffer.");
      return -1;
    }
    for (int row = 0; row < height; ++row) {
      memcpy(m_screenFrame._buffer + row * rowBytes, buffer + static_cast<int64_t>(row) * rowStride,
             static_cast<size_t>(rowBytes));
    }
    picture = m_screenFrame._buffer;
  }
  // The delivered size replaces the one StartCapture stored, while maxFPS and codecType stay as
  // set there.
  m_frameInfo.width = width;
  m_frameInfo.height = height;
  m_frameInfo.extraValue = extraValue;
  m_frameInfo.rawType = kVideoARGB;
  m_frameInfo.surfType = kSurfaceBytes;
  return IncomingFrame(picture, static_cast<int>(frameBytes), m_frameInfo, 0, 0, 0);
}

// Sends the texture id itself as the frame data, with the size of the id as the length; the
// picture's dimensions travel in m_frameInfo.
int32_t ScreenProjectionQuenra::IncomingTextureFrame(int textureId, int width, int height, int)
{
  LVX_TRACE(kTraceInfo, _id, "come in IncomingTextureFrame m_frameInfo.codecType:%d",
            m_frameInfo.codecType);
  LVX_TRACE(kTraceInfo, _id, "come in IncomingTextureFrame _textureId:%d", textureId);
  if (!m_started) {
    return 0;
  }
  if (width <= 0 || height <= 0) {
    LVX_TRACE(kTraceError, _id, "refused texture picture: width %d height %d", width, height);
    return -1;
  }
  m_frameInfo.width = width;
  m_frameInfo.height = height;
  m_frameInfo.extraValue = 0;
  m_frameInfo.rawType = static_cast<RawVideoType>(15);
  // The address passed on is that of this local, so it is valid only until this method returns.
  int32_t id = textureId;
  return IncomingScreenCaptureFrame(reinterpret_cast<uint8_t *>(&id), sizeof(id), m_frameInfo, 0, 0,
                                    1);
}

// Accepts direct buffers only: for a heap ByteBuffer JNI yields no address and a capacity of -1,
// and the picture is dropped with a trace.
void JNICALL ScreenProjectionQuenra::ProvideScreenFrame(JNIEnv *env, jobject, jint width,
                                                        jint height, jobject buffer,
                                                        jint pixelStride, jint rowStride,
                                                        jlong nativeContext, jint extraValue)
{
  if (buffer == nullptr || nativeContext == 0) {
    LVX_TRACE(kTraceError, -1, "context:%ld buffer %d", static_cast<long>(nativeContext),
              buffer == nullptr ? 0 : 1);
    return;
  }
  uint8_t *address = static_cast<uint8_t *>(env->GetDirectBufferAddress(buffer));
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  if (address == nullptr || capacity < 0) {
    LVX_TRACE(kTraceError, -1, "context:%ld buffer is not direct",
              static_cast<long>(nativeContext));
    return;
  }
  // The number is not cast to a pointer here; the lookup supplies the module, and a context whose
  // module has been destroyed ends in the trace below.
  const bool live = Live::WithLive(nativeContext, [&](ScreenProjectionQuenra *module) {
    module->ScreenCapIncomingFrame(width, height, address, capacity, pixelStride, rowStride,
                                   extraValue);
  });
  if (!live) {
    LVX_TRACE(kTraceError, -1, "context:%ld names no live module",
              static_cast<long>(nativeContext));
  }
}

// The fourth int is passed along but not used by IncomingTextureFrame; it has to stay because the
// registered signature includes it.
void JNICALL ScreenProjectionQuenra::ProvideTextureFrame(JNIEnv *, jobject, jint textureId,
                                                         jint width, jint height, jint unused,
                                                         jlong nativeContext)
{
  if (nativeContext == 0) {
    LVX_TRACE(kTraceError, -1, "context:%ld", static_cast<long>(nativeContext));
    return;
  }
  const bool live = Live::WithLive(nativeContext, [&](ScreenProjectionQuenra *module) {
    module->IncomingTextureFrame(textureId, width, height, unused);
  });
  if (!live) {
    LVX_TRACE(kTraceError, -1, "context:%ld names no live module",
              static_cast<long>(nativeContext));
  }
}

}  // namespace lvx_engine
