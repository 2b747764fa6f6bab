// What the tests of the instance operations watch: the lines of the video log
// channel and the events an instance raises, with the thread of each.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mmv_api.h"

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
};

struct Event {
  uint32_t uiId;
  std::vector<uint8_t> param;
  std::thread::id thread;
};

// An event callback with its own user data; the events kept in order.
class EventLog {
 public:
  void Attach(MMV_OPEN_PARAMS *pstParams);
  std::vector<Event> Events() const;
  // The ids in order without the periodic ones of the inspection thread (22
  // and 30): the events of the channel operations.
  std::vector<uint32_t> OperationIds() const;
  void Clear();

 private:
  static int Callback(MMV_HANDLE hMmv, uint32_t uiEventId, uint64_t ulUserData, void *pParam,
                      uint32_t uiParamLen);
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace open_test
