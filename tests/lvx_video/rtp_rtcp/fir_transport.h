// A recording transport that also keeps the key-frame requests and the
// reference indexes handed to it.
#pragma once

#include <mutex>
#include <vector>

#include "recording_transport.h"

namespace lvx_test {

// One SetRefIndex call; refs is a copy of the caller's array, so the record stays valid after that
// array is gone.
struct RefIndexCall {
  int index;
  std::vector<short> refs;
  unsigned int value;
};

// Recorders and getters take the same mutex, so a test may read while another thread still calls.
// SendFir returns the constructor's firResult each time, which lets a test play a failing request.
class FirTransport : public RecordingTransport {
 public:
  explicit FirTransport(int firResult = 0) : firResult_(firResult) {}

  int SendFir() override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++firs_;
    return firResult_;
  }
  int SetRefIndex(int index, short *refs, short count, unsigned int value) override
  {
    std::lock_guard<std::mutex> lock(mutex_);
    refIndexCalls_.push_back({index, std::vector<short>(refs, refs + count), value});
    return 0;
  }

  int Firs()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return firs_;
  }
  // Returns a copy made under the lock, so the caller walks it without holding the mutex.
  std::vector<RefIndexCall> RefIndexCalls()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return refIndexCalls_;
  }

 private:
  std::mutex mutex_;
  const int firResult_;
  int firs_ = 0;
  std::vector<RefIndexCall> refIndexCalls_;
};

}  // namespace lvx_test
