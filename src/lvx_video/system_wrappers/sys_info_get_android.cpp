/*
 * Answers questions about the Android device: core counts come from static methods of a Java
 * class, while the SDK level and the board, maker and model names come from system properties.
 * SetAndroidObjects has to succeed with a VM before the core counts can be asked; the property
 * getters work without it. Answers and JNI handles live in file-level variables, so every
 * SysInfoGetAndroid object shares them, and releasing the Java objects leaves cached answers in
 * place.
 */
#include <android/log.h>
#include <jni.h>
#include <stdlib.h>
#include <string.h>
#include <sys/system_properties.h>

#include <atomic>

#include "jvm_attach.h"
#include "sys_info_get_wrapper.h"
#include "trace.h"

namespace lvx_engine {

namespace {

constexpr char kDeviceInfoClass[] = "com/corvane/videoengine/DeviceInfo";
// Equals bionic's PROP_VALUE_MAX, terminator included. __system_property_get is given no buffer
// size, so a smaller buffer could be overrun.
constexpr size_t kPropertySize = 92;

JavaVM *g_jvm = nullptr;
void *g_javaContext = nullptr;
// A global reference, because the local one from FindClass is tied to one thread and one native
// call, while the core queries may come from other threads.
jclass g_javaClass = nullptr;
std::atomic<int> g_NumCpuCore{0};
std::atomic<int> g_NumAvailableCpuCore{0};
std::atomic<int> g_sdkVersion{0};
char g_chipPlatform[kPropertySize];
char g_deviceIdBuf[kPropertySize];
char g_phoneModel[kPropertySize];
std::atomic<unsigned char> g_appState{0};

// The calling thread's environment; attaches the thread when it has none
// (engine threads detach themselves when they end). Null when attaching fails.
JNIEnv *GetEnv(bool *attached, bool reportGetEnv)
{
  JNIEnv *env = nullptr;
  *attached = false;
  // A thread the VM already knows leaves here with *attached false, which keeps
  // ReleaseAndroidObjects from detaching a thread it did not attach.
  if (g_jvm->GetEnv(reinterpret_cast<void **>(&env), kLvxJniVersion) == JNI_OK) {
    return env;
  }
  // CachedCores passes false, so a query from an unattached thread logs nothing unless the attach
  // itself fails.
  if (reportGetEnv) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Call GetEnv failed");
  }
  if (AttachCurrentThreadToJvm(g_jvm, &env) < 0 || env == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Could not attach thread to JVM");
    return nullptr;
  }
  *attached = true;
  return env;
}

int ReleaseAndroidObjects()
{
  // Without a bound VM there is nothing to release, so a repeated release still returns 0.
  if (g_jvm == nullptr) {
    return 0;
  }
  bool attached = false;
  JNIEnv *env = GetEnv(&attached, true);
  if (env == nullptr) {
    g_jvm = nullptr;
    return -1;
  }
  if (g_javaClass != nullptr) {
    env->DeleteGlobalRef(g_javaClass);
    g_javaClass = nullptr;
  }
  // Detaching comes after DeleteGlobalRef, which needs the environment that detaching takes away.
  if (attached) {
    g_jvm->DetachCurrentThread();
  }
  g_jvm = nullptr;
  g_javaContext = nullptr;
  return 0;
}

// Each failure path sets g_jvm back to null, which makes CachedCores answer 0 and a later release
// return at once.
int BindAndroidObjects(JavaVM *vm, void *context)
{
  g_jvm = vm;
  g_javaContext = context;
  bool attached = false;
  JNIEnv *env = GetEnv(&attached, true);
  if (env == nullptr) {
    g_jvm = nullptr;
    return -1;
  }
  // FindClass searches with the class loader of the calling Java code. On a thread attached from
  // native code it finds system classes only, so the binding call should arrive on a thread that
  // came from Java.
  jclass local = env->FindClass(kDeviceInfoClass);
  if (local == nullptr) {
    env->ExceptionClear();  // the pending ClassNotFound would poison later calls
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "find class %s failed",
                       kDeviceInfoClass);
    g_jvm = nullptr;
    return -1;
  }
  g_javaClass = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  if (g_javaClass == nullptr) {
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "NewGlobalRef class failed");
    g_jvm = nullptr;
    return -1;
  }
  return 0;
}

// Asks a static "()I" method of DeviceInfo once it has answered other than -1;
// 0 while it cannot be asked or fails. A thrown exception counts as a failure.
int CachedCores(std::atomic<int> &cache, const char *method, const char *lookupFailure)
{
  // 0 doubles as the mark for "not asked yet". An answer of 8 is stored and later calls return it
  // without JNI; a failure stores nothing, so the next call tries again.
  if (cache.load() != 0) {
    return cache.load();
  }
  if (g_jvm == nullptr || g_javaClass == nullptr) {
    return 0;
  }
  bool attached = false;
  JNIEnv *env = GetEnv(&attached, false);
  if (env == nullptr) {
    return 0;
  }
  jmethodID id = env->GetStaticMethodID(g_javaClass, method, "()I");
  if (id == nullptr) {
    env->ExceptionClear();
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "%s", lookupFailure);
    return 0;
  }
  const jint cores = env->CallStaticIntMethod(g_javaClass, id);
  // After a throw the returned number means nothing, and the exception must be cleared before
  // further JNI calls. For a plain -1 nothing is pending and ExceptionClear has no effect.
  if (env->ExceptionCheck() || cores == -1) {
    env->ExceptionClear();
    LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_ERROR, "Get NumCpuCore failed");
    return 0;
  }
  cache.store(cores);
  return cores;
}

// Reads the property while the buffer is empty; an absent one is asked again.
const char *CachedProperty(char *buffer, const char *name)
{
  if (buffer[0] == '\0') {
    char value[kPropertySize] = {0};
    __system_property_get(name, value);
    memcpy(buffer, value, kPropertySize);
  }
  return buffer;
}

}  // namespace

SysInfoGetWrapper *SysInfoGetWrapper::CreateSysInfoGet()
{
  return new SysInfoGetAndroid();
}

// A null javaVM means release, and javaContext is then ignored. Both directions return 0 on
// success and -1 on failure.
int SysInfoGetAndroid::SetAndroidObjects(void *javaVM, void *javaContext)
{
  LVX_ANDROID_LOG_AT(kAndroidLogAlways, ANDROID_LOG_INFO, "Enter. javaVM=%p javaContext=%p", javaVM,
                     javaContext);
  if (javaVM == nullptr) {
    return ReleaseAndroidObjects();
  }
  return BindAndroidObjects(static_cast<JavaVM *>(javaVM), javaContext);
}

int SysInfoGetAndroid::NumOfCpuCores()
{
  return CachedCores(g_NumCpuCore, "getNumberOfCPUCores",
                     "GetStaticMethodID getNumberOfCPUCores failed");
}

int SysInfoGetAndroid::NumOfAvailableCpuCores()
{
  return CachedCores(g_NumAvailableCpuCore, "getNumAvailableCores",
                     "GetStaticMethodID getNumAvailableCores failed");
}

int SysInfoGetAndroid::SdkVersion()
{
  // atoi gives 0 for an absent or non-numeric property, which is also the unread mark, so the
  // property is then read again on the next call. A text of "34" is stored as 34.
  if (g_sdkVersion.load() == 0) {
    char value[kPropertySize] = {0};
    __system_property_get("ro.build.version.sdk", value);
    g_sdkVersion.store(atoi(value));
  }
  return g_sdkVersion.load();
}

// The pointer leads into a static buffer that the caller must not free. It is an empty string, not
// null, while the property is absent.
const char *SysInfoGetAndroid::BoardPlatform()
{
  return CachedProperty(g_chipPlatform, "ro.board.platform");
}

const char *SysInfoGetAndroid::ProductManufacturer()
{
  return CachedProperty(g_deviceIdBuf, "ro.product.manufacturer");
}

const char *SysInfoGetAndroid::ProductModel()
{
  return CachedProperty(g_phoneModel, "ro.product.model");
}

int SysInfoGetAndroid::SetAppState(unsigned char state)
{
  g_appState.store(state);
  return 0;
}

int SysInfoGetAndroid::GetAppState(unsigned char *state)
{
  *state = g_appState.load();
  return 0;
}

}  // namespace lvx_engine
