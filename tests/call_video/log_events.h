// What the tests of the instance operations watch: the lines of the video log
// channel (through the channels' recording output function) and the events an
// instance raises (through the event recorder).
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "mmv_api.h"
#include "mmv_event_recorder.h"

namespace open_test {

// Every line of the video log channel while a LogLines lives.
class LogLines {
 public:
  LogLines();
  ~LogLines();
  LogLines(const LogLines &) = delete;
  LogLines &operator=(const LogLines &) = delete;

  bool Has(const std::string &text) const;
  // The lines that contain text.
  std::vector<std::string> With(const std::string &text) const;
  std::vector<std::string> All() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::string> lines_;
};

// The events of the instances whose records it is attached to, over the
// event recorder; Clear forgets what came so far.
class EventLog {
 public:
  void Attach(MMV_OPEN_PARAMS *pstParams);
  std::vector<mmv_test::RecordedEvent> Events();
  // The ids in order without the periodic ones of the inspection thread (22
  // and 30): the events of the channel operations.
  std::vector<uint32_t> OperationIds();
  void Clear();

 private:
  mmv_test::EventRecorder recorder_;
  size_t uiSeen_ = 0;
};

}  // namespace open_test
