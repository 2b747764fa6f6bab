// The modules of one kind that are alive, so that a native context handed to
// Java is used only while it names one of them.
#pragma once

#include <jni.h>

#include <unordered_set>

#include "rw_lock_wrapper.h"

namespace lvx_engine {

template <class T>
class LiveModuleRegistry {
 public:
  static void Add(T *module)
  {
    WriteLockScoped lock(Lock());
    Modules().insert(module);
  }
  // Waits for calls in flight on the module; later calls with it are refused.
  static void Remove(T *module)
  {
    WriteLockScoped lock(Lock());
    Modules().erase(module);
  }
  // Runs fn(module) while the module named by context stays alive; false when
  // the context names none. The context is compared, never dereferenced.
  template <class F>
  static bool WithLive(jlong context, F fn)
  {
    ReadLockScoped lock(Lock());
    for (T *module : Modules()) {
      if (reinterpret_cast<jlong>(module) == context) {
        fn(module);
        return true;
      }
    }
    return false;
  }

 private:
  // Made on the first use from any thread and never freed: a module held by a
  // static may still be removed from a destructor.
  static RWLockWrapper &Lock()
  {
    static RWLockWrapper *const lock = RWLockWrapper::CreateRWLock();
    return *lock;
  }
  static std::unordered_set<T *> &Modules()
  {
    static std::unordered_set<T *> modules;
    return modules;
  }
};

}  // namespace lvx_engine
