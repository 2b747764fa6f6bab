/*
 * Starts one Java VM for the process and gives tests JNI access to it. Jvm creates the VM once;
 * Env asks it for the calling thread's environment and attaches the thread when there is none. The
 * other helpers go through Env to make a context, call the SDK's entry or read and write static
 * fields. The two functions at the end are hooks that the sanitizer runtimes call for default
 * options and leak suppressions.
 */
#include "jvm_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "jvm_attach.h"
#include "jvm_leaks.h"

namespace corvane_test {

namespace {

JavaVM *StartJvm()
{
  // Kept in a variable because the option below stores only a pointer into it, which must stay
  // valid until JNI_CreateJavaVM returns.
  const std::string classPath = std::string("-Djava.class.path=") + CORVANE_JAVA_CLASSPATH;
  std::vector<JavaVMOption> options(4);
  options[0].optionString = const_cast<char *>(classPath.c_str());
  // -Xrs keeps the VM away from the process's signal dispositions; the rest
  // keeps it small.
  options[1].optionString = const_cast<char *>("-Xrs");
  options[2].optionString = const_cast<char *>("-XX:+UseSerialGC");
  options[3].optionString = const_cast<char *>("-Xmx64m");
  JavaVMInitArgs args = {};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  // An option the VM does not recognise makes the start fail instead of being dropped silently.
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void **>(&env), &args) != JNI_OK) {
    return nullptr;
  }
  return vm;
}

}  // namespace

JavaVM *Jvm()
{
  // Initialised once, even when threads arrive together. A failed start is kept as null and is not
  // tried again.
  static JavaVM *vm = StartJvm();
  return vm;
}

JNIEnv *Env()
{
  JavaVM *vm = Jvm();
  if (vm == nullptr) {
    ADD_FAILURE() << "the Java VM did not start";
    return nullptr;
  }
  JNIEnv *env = nullptr;
  // Succeeds for a thread that is already attached, so repeated calls on one thread attach it
  // once.
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) == JNI_OK) {
    return env;
  }
  if (lvx_engine::AttachCurrentThreadToJvm(vm, &env) != JNI_OK) {
    ADD_FAILURE() << "could not attach to the Java VM";
    return nullptr;
  }
  return env;
}

jobject NewContext()
{
  JNIEnv *env = Env();
  if (env == nullptr) {
    return nullptr;
  }
  jclass cls = env->FindClass("android/content/Context");
  if (cls == nullptr) {
    ADD_FAILURE() << "no android.content.Context class";
    return nullptr;
  }
  jobject local = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  // A local reference is bound to this thread and its native frame; the global one can be kept and
  // used from other threads until the caller deletes it.
  jobject context = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  env->DeleteLocalRef(cls);
  return context;
}

int CallJniEntry()
{
  JNIEnv *env = Env();
  jclass contextClass = env->FindClass("android/content/Context");
  jobject context = env->NewObject(contextClass, env->GetMethodID(contextClass, "<init>", "()V"));
  jclass sdk = env->FindClass("com/zelvor/mivo/corvanesdk/jni/CorvaneSdkJni");
  if (sdk == nullptr) {
    env->ExceptionDescribe();
    // The failed FindClass left an exception pending, and it would disturb the next JNI calls on
    // this thread if it stayed.
    env->ExceptionClear();
    env->DeleteLocalRef(context);
    env->DeleteLocalRef(contextClass);
    return -1;
  }
  jobject caller = env->NewObject(sdk, env->GetMethodID(sdk, "<init>", "()V"));
  const jint result = env->CallIntMethod(
      caller, env->GetMethodID(sdk, "corvaneSetAndroidObject", "(Landroid/content/Context;)I"),
      context);
  env->DeleteLocalRef(caller);
  env->DeleteLocalRef(sdk);
  env->DeleteLocalRef(context);
  env->DeleteLocalRef(contextClass);
  return result;
}

int GetStaticInt(const char *className, const char *field)
{
  JNIEnv *env = Env();
  jclass cls = env->FindClass(className);
  EXPECT_NE(cls, nullptr) << className;
  jfieldID id = env->GetStaticFieldID(cls, field, "I");
  EXPECT_NE(id, nullptr) << field;
  const int value = env->GetStaticIntField(cls, id);
  env->DeleteLocalRef(cls);
  return value;
}

void SetStaticInt(const char *className, const char *field, int value)
{
  JNIEnv *env = Env();
  jclass cls = env->FindClass(className);
  // The function returns void, so a failed ASSERT can leave here before the null class is used.
  ASSERT_NE(cls, nullptr) << className;
  jfieldID id = env->GetStaticFieldID(cls, field, "I");
  ASSERT_NE(id, nullptr) << field;
  env->SetStaticIntField(cls, id, value);
  env->DeleteLocalRef(cls);
}

}  // namespace corvane_test

// Under the sanitizers: the VM handles SIGSEGV itself (implicit null checks,
// safepoints) and keeps its allocations to the end of the process. Options in
// ASAN_OPTIONS override these defaults one by one.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options()
{
  return "handle_segv=0:allow_user_segv_handler=1:use_sigaltstack=0";
}

extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
  return CORVANE_JVM_LEAKS;
}
