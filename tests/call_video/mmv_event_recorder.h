// Records the events an instance raises, with their records and the thread
// each came from, and lets a test wait for them with a bounded wait.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "mmv_api.h"

namespace mmv_test {

struct RecordedEvent {
  uint32_t uiId;
  std::vector<uint8_t> record;
  pthread_t thread;
};

class EventRecorder {
 public:
  // The instance's event callback; its user data is the recorder.
  static int Callback(MMV_HANDLE hMmv, uint32_t uiEventId, uint64_t ulUserData, void *pParam,
                      uint32_t uiParamLen)
  {
    (void)hMmv;
    auto *self = reinterpret_cast<EventRecorder *>(static_cast<uintptr_t>(ulUserData));
    const auto *p = static_cast<const uint8_t *>(pParam);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->events_.push_back(
        {uiEventId, std::vector<uint8_t>(p, p + (p ? uiParamLen : 0)), pthread_self()});
    self->changed_.notify_all();
    return 0;
  }

  uint64_t UserData()
  {
    return reinterpret_cast<uintptr_t>(this);
  }

  // Waits until `count` events of this id arrived or the bound passed.
  std::vector<RecordedEvent> WaitFor(uint32_t uiId, size_t count, std::chrono::milliseconds bound)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, bound, [&] { return CountLocked(uiId) >= count; });
    return OfLocked(uiId);
  }

  std::vector<RecordedEvent> Of(uint32_t uiId)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return OfLocked(uiId);
  }

  std::vector<RecordedEvent> All()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  size_t CountLocked(uint32_t uiId) const
  {
    size_t n = 0;
    for (const auto &e : events_) {
      n += e.uiId == uiId ? 1 : 0;
    }
    return n;
  }
  std::vector<RecordedEvent> OfLocked(uint32_t uiId) const
  {
    std::vector<RecordedEvent> out;
    for (const auto &e : events_) {
      if (e.uiId == uiId) {
        out.push_back(e);
      }
    }
    return out;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace mmv_test
