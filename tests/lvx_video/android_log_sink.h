// The Android log lines of the tag "lvx_engine", for tests that check what
// the engine wrote there.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "corvane_platform.h"

namespace lvx_test {

// Collects the Android log lines of the tag "lvx_engine".
class AndroidLog {
 public:
  AndroidLog()
  {
    CorvanePlatform_SetLogSink(&AndroidLog::Sink, this);
  }
  ~AndroidLog()
  {
    CorvanePlatform_SetLogSink(nullptr, nullptr);
  }
  std::vector<std::string> Lines()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  int Count(const std::string &needle)
  {
    int n = 0;
    for (const std::string &line : Lines()) {
      n += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
  }

 private:
  static void Sink(int prio, const char *tag, const char *text, void *user)
  {
    AndroidLog *self = static_cast<AndroidLog *>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    if (std::string(tag) == "lvx_engine") {
      self->lines_.push_back(std::to_string(prio) + " " + text);
    }
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace lvx_test
