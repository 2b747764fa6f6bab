/*
 * Starts a Java VM inside this process and uses it to pass an Android Context object to the SDK's
 * native entry. StartVm creates the VM, and HandOverJavaObjects loads the two classes, makes one
 * object of each and calls the method, turning any failure it checks into a reason. The VM is left
 * running afterwards, and a process can create only one, so call this once.
 */
#include "java_side.h"

#include <jni.h>

#include <vector>

namespace demo {

namespace {

JavaVM *StartVm(const std::string &classPath, JNIEnv **env)
{
  const std::string option = "-Djava.class.path=" + classPath;
  std::vector<JavaVMOption> options(4);
  // The VM gets a pointer into this string, which must live until JNI_CreateJavaVM returns.
  options[0].optionString = const_cast<char *>(option.c_str());
  // -Xrs keeps the VM away from the process's signals (the demo stops ffmpeg by one).
  options[1].optionString = const_cast<char *>("-Xrs");
  options[2].optionString = const_cast<char *>("-XX:+UseSerialGC");
  options[3].optionString = const_cast<char *>("-Xmx64m");
  JavaVMInitArgs args = {};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  // An option the VM does not know makes the start fail instead of being skipped.
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM *vm = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void **>(env), &args) != JNI_OK) {
    return nullptr;
  }
  return vm;
}

}  // namespace

bool HandOverJavaObjects(const std::string &classPath, std::string *reason)
{
  JNIEnv *env = nullptr;
  if (StartVm(classPath, &env) == nullptr) {
    *reason = "the Java VM did not start";
    return false;
  }
  jclass contextClass = env->FindClass("android/content/Context");
  // Loading the SDK class loads libcorvane_call_video (System.loadLibrary, found on
  // java.library.path) and binds its JNI entry.
  jclass sdk = contextClass != nullptr
                   ? env->FindClass("com/zelvor/mivo/corvanesdk/jni/CorvaneSdkJni")
                   : nullptr;
  if (sdk == nullptr) {
    // Prints the Java stack trace to stderr, then clears the exception, since most JNI calls are
    // not allowed while one is pending.
    env->ExceptionDescribe();
    env->ExceptionClear();
    *reason = "the SDK class did not load from " + classPath +
              " (its static part loads libcorvane_call_video: is its folder on LD_LIBRARY_PATH?)";
    return false;
  }
  jobject context = env->NewObject(contextClass, env->GetMethodID(contextClass, "<init>", "()V"));
  jobject caller = env->NewObject(sdk, env->GetMethodID(sdk, "<init>", "()V"));
  const jint result = env->CallIntMethod(
      caller, env->GetMethodID(sdk, "corvaneSetAndroidObject", "(Landroid/content/Context;)I"),
      context);
  // After a throw the returned number means nothing, so this comes before the test of result.
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    *reason = "corvaneSetAndroidObject threw";
    return false;
  }
  // This thread created the VM and has no Java caller to return to, so local references are not
  // freed on return and would stay.
  env->DeleteLocalRef(caller);
  env->DeleteLocalRef(context);
  env->DeleteLocalRef(sdk);
  env->DeleteLocalRef(contextClass);
  if (result != 0) {
    *reason = "corvaneSetAndroidObject answered " + std::to_string(result);
    return false;
  }
  return true;
}

}  // namespace demo
