// The JNI entry: the Java layer hands over its VM and the application's context before
// the media service starts; the codec-callback state that MMVInit and MMVExit also
// set up and tear down.
#include <android/log.h>
#include <jni.h>

#include "lvx_v_engine_api.h"
#include "mmv_log.h"
#include "mmv_state.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"

namespace {

// Takes the VM and the context from Java, passes both to the engine and sets up the lock of the
// codec callbacks. The JNI export calls SetAndroidObjectsForVideo, which stores the two in globals
// and, once the engine has accepted them, runs KebMediaSetChangeVideoCodec. That in turn calls
// KebMediaVideoCallbackInit unless g_bVideoCallbackInited is already set. This flag tells whether
// g_hVideoCallbackLock is a live mutex, so init sets it last and uninit works only while it is
// set.
constexpr int kAndroidWarn = 5;
constexpr const char *kEntryTag = "kebsdk_kebmedia";
constexpr const char *kCallbackTag = "VIDEO_CALLBACK";

int SetAndroidObjectsForVideo(JNIEnv *env, jobject context)
{
  env->GetJavaVM(&g_JavaVM_video);
  // The reference passed in is local and ends with the native call; only a global one may be kept
  // in g_context and used from other threads.
  g_context = env->NewGlobalRef(context);
  __android_log_print(kAndroidWarn, kEntryTag,
                      "SetAndroidObjectsForVideo, g_JavaVM_video: %p, g_context: %p",
                      static_cast<void *>(g_JavaVM_video), static_cast<void *>(g_context));
  MMV_LOGI("SetAndroidObjectsForVideo", "SetAndroidObjectsForVideo, java vm: %p, java obj: %p",
           static_cast<void *>(g_JavaVM_video), static_cast<void *>(g_context));
  // The engine is given the global reference, not the caller's local one, and it comes before the
  // codec setup because 0 from it is the condition for that setup.
  const int iRet = LVX_V_Engine_SetAndroidObjects(g_JavaVM_video, g_context);
  if (iRet == 0) {
    // This returns nothing, so a callback lock that cannot be made is only logged there and the
    // result stays 0.
    KebMediaSetChangeVideoCodec(g_JavaVM_video, env, g_context);
    env->DeleteLocalRef(context);
    return 0;
  }
  __android_log_print(kAndroidWarn, kEntryTag, "SetAndroidObjectsForVideo fail");
  MMV_LOGI("SetAndroidObjectsForVideo", "SetAndroidObjectsForVideo fail");
  env->DeleteLocalRef(context);
  return -1;
}

}  // namespace

int KebMediaVideoCallbackInit()
{
  // A repeated init succeeds without making a second lock. The calls are not counted: after two
  // inits a single uninit tears the lock down.
  if (g_bVideoCallbackInited != 0) {
    __android_log_print(kAndroidWarn, kCallbackTag,
                        "[VIDEO_CALLBACK]inited already by KebMediaVideoCallbackInit");
    MMV_LOGI("KebMediaVideoCallbackInit", "[VIDEO_CALLBACK]inited already");
    return 0;
  }
  g_hVideoCallbackLock =
      static_cast<XpalMutex *>(XPAL_MemTypeMallocD(sizeof(XpalMutex), 0, __LINE__, __FILE__));
  if (g_hVideoCallbackLock == nullptr)
    return -1;
  // On failure the memory is freed, the pointer goes back to null and the flag stays 0, so a later
  // call can try again from the start.
  if (XPAL_MutexInitRecursive(g_hVideoCallbackLock) != 0) {
    __android_log_print(kAndroidWarn, kCallbackTag,
                        "[VIDEO_CALLBACK]Init failed by KebMediaVideoCallbackInit");
    MMV_LOGE("KebMediaVideoCallbackInit", "[VIDEO_CALLBACK]Init failed");
    // Nothing else holds it: released, not left behind.
    XPAL_MemTypeFreeD(g_hVideoCallbackLock, 0, __LINE__, __FILE__);
    g_hVideoCallbackLock = nullptr;
    return -1;
  }
  // Set only after the mutex is usable, because uninit destroys and frees the lock on the strength
  // of this flag alone.
  g_bVideoCallbackInited = 1;
  __android_log_print(kAndroidWarn, kCallbackTag,
                      "[VIDEO_CALLBACK]Init ok by KebMediaVideoCallbackInit");
  MMV_LOGI("KebMediaVideoCallbackInit", "[VIDEO_CALLBACK]Init ok");
  return 0;
}

int KebMediaVideoCallbackUninit()
{
  if (g_bVideoCallbackInited != 0) {
    // The mutex is destroyed before its memory is freed. Clearing the pointer and the flag
    // afterwards makes a second uninit take the other branch instead of freeing twice.
    XPAL_MutexDestroy(g_hVideoCallbackLock);
    XPAL_MemTypeFreeD(g_hVideoCallbackLock, 0, __LINE__, __FILE__);
    g_hVideoCallbackLock = nullptr;
    g_bVideoCallbackInited = 0;
    __android_log_print(kAndroidWarn, kCallbackTag,
                        "[VIDEO_CALLBACK]Uninit ok by KebMediaVideoCallbackUninit");
    MMV_LOGI("KebMediaVideoCallbackUninit", "[VIDEO_CALLBACK]Uninit ok");
  } else {
    __android_log_print(kAndroidWarn, kCallbackTag,
                        "[VIDEO_CALLBACK]uninited already by KebMediaVideoCallbackUninit");
    MMV_LOGI("KebMediaVideoCallbackUninit", "[VIDEO_CALLBACK]uninited already");
  }
  // Also 0 when there was nothing to tear down, so callers need not track whether init ran.
  return 0;
}

void KebMediaSetChangeVideoCodec(JavaVM *vm, JNIEnv *env, jobject context)
{
  (void)vm;
  (void)context;
  // Makes the lock at this point if no init came first; otherwise the existing one is kept.
  if (g_bVideoCallbackInited == 0) {
    if (KebMediaVideoCallbackInit() < 0) {
      __android_log_print(kAndroidWarn, kCallbackTag,
                          "[VIDEO_CALLBACK]Init fail by KebMediaSetChangeVideoCodec");
      MMV_LOGE("KebMediaSetChangeVideoCodec", "[VIDEO_CALLBACK]Init fail");
      return;
    }
    __android_log_print(kAndroidWarn, kCallbackTag,
                        "[VIDEO_CALLBACK]Init ok by KebMediaSetChangeVideoCodec");
    MMV_LOGI("KebMediaSetChangeVideoCodec", "[VIDEO_CALLBACK]Init ok.");
  }
  if (env == nullptr) {
    __android_log_print(kAndroidWarn, kCallbackTag,
                        "[VIDEO_CALLBACK]env==null by KebMediaSetChangeVideoCodec");
    MMV_LOGE("KebMediaSetChangeVideoCodec", "[VIDEO_CALLBACK]env==null");
  }
}

extern "C" JNIEXPORT jint JNICALL
Java_com_zelvor_mivo_corvanesdk_jni_CorvaneSdkJni_corvaneSetAndroidObject(JNIEnv *env,
                                                                          jobject caller,
                                                                          jobject context)
{
  (void)caller;
  return SetAndroidObjectsForVideo(env, context);
}
