/*
 * Binds a camera back end to a VM and its Java objects, or unbinds it when no VM is given. The
 * shared order of steps lives here, while the function pointers in CameraJavaBinding supply what
 * differs.
 */
#include "camera_java_binding.h"

#include "jni_env_scope.h"

namespace lvx_engine {

namespace {

// Uses GetEnv without attaching, so the calling thread must already belong to the VM.
int32_t Bind(const CameraJavaBinding &binding, JavaVM *vm, void *javaContext)
{
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), kLvxJniVersion) != JNI_OK || env == nullptr) {
    binding.logFault(CameraBindingFault::kGetEnv);
    binding.jvm = nullptr;
    return -1;
  }
  // A second binding replaces the references of the first.
  binding.release(env);
  // jvm and javaContext are reference members, so this sets the back end's own variables, and does
  // so before bind runs.
  binding.javaContext = javaContext;
  binding.jvm = vm;
  if (binding.bind(env, javaContext) != 0) {
    binding.release(env);
    binding.jvm = nullptr;
    return -1;
  }
  return 0;
}

int32_t Unbind(const CameraJavaBinding &binding)
{
  if (binding.jvm == nullptr) {
    binding.logFault(CameraBindingFault::kNoVm);
    return -1;
  }
  JniEnvScope scope(binding.jvm);
  if (scope.Env() == nullptr) {
    binding.logFault(CameraBindingFault::kAttach);
    return -1;
  }
  binding.unbindRelease(scope.Env());
  if (!scope.Detach()) {
    binding.logFault(CameraBindingFault::kDetach);
    return -1;
  }
  // Cleared only after the detach succeeded; until then a repeated unbind still finds the VM.
  binding.jvm = nullptr;
  binding.javaContext = nullptr;
  return 0;
}

}  // namespace

int32_t SetCameraAndroidObjects(const CameraJavaBinding &binding, void *javaVM, void *javaContext)
{
  return javaVM != nullptr ? Bind(binding, static_cast<JavaVM *>(javaVM), javaContext)
                           : Unbind(binding);
}

}  // namespace lvx_engine
