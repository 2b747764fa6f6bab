// A trace sink that keeps every record it is handed, for tests that check
// what the engine traced.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "trace.h"

namespace lvx_test {

struct TraceRecord {
  int traceClass;
  lvx_engine::TraceLevel level;
  std::string text;
  int buffered;
};

class RecordingSink : public lvx_engine::TraceCallback {
 public:
  void Print(int traceClass, lvx_engine::TraceLevel level, char *text, int length,
             int buffered) override
  {
    // What the engine's own sink does: line end and terminator in place.
    std::string line(text, static_cast<size_t>(length));
    text[length] = '\n';
    text[length + 1] = '\0';
    Record({traceClass, level, line, buffered});
  }

  void Record(const TraceRecord &record)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(record);
    changed_.notify_all();
  }

  std::vector<TraceRecord> Records()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

  // Every record but the trace writer thread's own lines: it traces its start
  // after its creator goes on, so on a loaded machine the line comes in late.
  std::vector<TraceRecord> RecordsBesideTheWriter()
  {
    std::vector<TraceRecord> out;
    for (const TraceRecord &r : Records()) {
      if (r.text.find("THREAD:") == std::string::npos ||
          r.text.find(" name:Trace ") == std::string::npos) {
        out.push_back(r);
      }
    }
    return out;
  }

  void Clear()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
  }

  // True when a record whose text contains needle (with the given buffered
  // flag, -1 for any) arrives within the time-out.
  bool WaitFor(const std::string &needle, int buffered = -1,
               std::chrono::milliseconds timeout = std::chrono::seconds(5))
  {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return CountLocked(needle, buffered) > 0; });
  }

  int Count(const std::string &needle, int buffered = -1)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(needle, buffered);
  }

 private:
  int CountLocked(const std::string &needle, int buffered) const
  {
    int n = 0;
    for (const TraceRecord &r : records_) {
      if (r.text.find(needle) != std::string::npos && (buffered < 0 || r.buffered == buffered)) {
        ++n;
      }
    }
    return n;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TraceRecord> records_;
};

// Creates the trace with a recording sink and the widest filter for one test.
class TracedTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    lvx_engine::Trace::CreateTrace();
    lvx_engine::Trace::SetLevelFilter(4);
    lvx_engine::Trace::SetTraceCallback(&sink_);
  }
  void TearDown() override
  {
    lvx_engine::Trace::SetTraceCallback(nullptr);
    lvx_engine::Trace::ReturnTrace();
  }
  // Hands the buffered records to the sink now.
  void Flush()
  {
    lvx_engine::Trace::Flush();
  }

  RecordingSink sink_;
};

}  // namespace lvx_test
