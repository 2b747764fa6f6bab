// A test hook on the road: keeps a copy of everything handed to it and leaves
// the record as it found it.
#pragma once

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "data_hook.h"

namespace lvx_test {

class TakenFrames : public lvx_engine::DataHook {
 public:
  void OutputHookData(lvx_engine::HookParams *params) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.emplace_back(params->data, params->data + params->length);
    changed_.notify_all();
  }
  size_t Count()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
  }
  std::vector<std::vector<uint8_t>> Frames()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  // True once count frames were taken, false when none came for the timeout.
  bool WaitFor(size_t count, std::chrono::milliseconds timeout)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<uint8_t>> frames_;
};

}  // namespace lvx_test
