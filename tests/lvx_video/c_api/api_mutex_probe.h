// Probes of the API mutex from another thread, for the checks that an export
// gives it back, or never takes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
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
          gstGlobalInfo.pApiMutex->Enter();
          std::unique_lock<std::mutex> lock(mutex_);
          held_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return release_; });
          gstGlobalInfo.pApiMutex->Leave();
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
    free = gstGlobalInfo.pApiMutex->TryEnter();
    if (free) {
      gstGlobalInfo.pApiMutex->Leave();
    }
  });
  other.join();
  return free;
}

// Stands in for the API mutex while it lives: counts the enters and leaves of
// the code under test and calls beforeEnter as a thread asks for it.
class ApiMutexSpy : public lvx_engine::CriticalSectionWrapper {
 public:
  ApiMutexSpy() : real_(gstGlobalInfo.pApiMutex)
  {
    gstGlobalInfo.pApiMutex = this;
  }
  ~ApiMutexSpy() override
  {
    gstGlobalInfo.pApiMutex = real_;
  }
  void Enter() override
  {
    if (beforeEnter) {
      beforeEnter();
    }
    real_->Enter();
    ++enters;
  }
  void Leave() override
  {
    ++leaves;
    real_->Leave();
  }
  bool TryEnter() override
  {
    return real_->TryEnter();
  }
  // The lock behind the spy, for a test that holds it itself.
  lvx_engine::CriticalSectionWrapper &Real()
  {
    return *real_;
  }

  std::function<void()> beforeEnter;
  std::atomic<int> enters{0};
  std::atomic<int> leaves{0};

 private:
  lvx_engine::CriticalSectionWrapper *real_;
};

}  // namespace lvx_test
