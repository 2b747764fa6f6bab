// Probes of the API mutex from another thread, for the checks that an export
// gives it back, or never takes it.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "lvx_v_frame.h"

namespace lvx_test {

// Holds the API mutex on another thread for as long as it lives: a member
// that took the mutex would hang the test here.
class ApiMutexHeldElsewhere {
 public:
  ApiMutexHeldElsewhere()
      : holder_([this] {
          pthread_mutex_lock(&gstGlobalInfo.stApiMutex);
          std::unique_lock<std::mutex> lock(mutex_);
          held_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return release_; });
          pthread_mutex_unlock(&gstGlobalInfo.stApiMutex);
        })
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  ~ApiMutexHeldElsewhere()
  {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    changed_.notify_all();
    holder_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool release_ = false;
  std::thread holder_;
};

// Whether another thread could take the API mutex now.
inline bool ApiMutexFree()
{
  bool free = false;
  std::thread other([&] {
    free = pthread_mutex_trylock(&gstGlobalInfo.stApiMutex) == 0;
    if (free) {
      pthread_mutex_unlock(&gstGlobalInfo.stApiMutex);
    }
  });
  other.join();
  return free;
}

}  // namespace lvx_test
