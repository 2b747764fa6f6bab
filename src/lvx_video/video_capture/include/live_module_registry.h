// The modules of one kind that are alive, so that a native context handed to
// Java is used only while it names one of them.
#pragma once

#include <jni.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace lvx_engine {

template <class T>
class LiveModuleRegistry {
 public:
  static void Add(T *module)
  {
    std::unique_lock<std::shared_mutex> lock(Mutex());
    Modules().insert(module);
  }
  // Waits for calls in flight on the module; later calls with it are refused.
  static void Remove(T *module)
  {
    std::unique_lock<std::shared_mutex> lock(Mutex());
    Modules().erase(module);
  }
  // Runs fn(module) while the module named by context stays alive; false when
  // the context names none. The context is compared, never dereferenced.
  template <class F>
  static bool WithLive(jlong context, F fn)
  {
    std::shared_lock<std::shared_mutex> lock(Mutex());
    for (T *module : Modules()) {
      if (reinterpret_cast<jlong>(module) == context) {
        fn(module);
        return true;
      }
    }
    return false;
  }

 private:
  static std::shared_mutex &Mutex()
  {
    static std::shared_mutex mutex;
    return mutex;
  }
  static std::unordered_set<T *> &Modules()
  {
    static std::unordered_set<T *> modules;
    return modules;
  }
};

}  // namespace lvx_engine
