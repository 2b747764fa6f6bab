// What the managers' and the shared data's tests share: counting trace
// records, and a deletion on a second thread while an interface call holds a
// managed object.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../trace_sink.h"

namespace manager_test {

// Counts the records whose text contains the given one, each once.
class RecordedTest : public lvx_test::TracedTest {
 protected:
  int Traced(const std::string &text)
  {
    Flush();
    return sink_.Count(text, 1);
  }
  void ClearRecords()
  {
    Flush();
    sink_.Clear();
  }
};

// hold takes the manager's read holder and the object, as a call in progress
// does; erase deletes that object and must answer 0. The call ends only after
// the deleter has started, so a deletion that does not wait ends first.
inline std::vector<std::string> EndOrder(const std::function<std::shared_ptr<void>()> &hold,
                                         const std::function<int()> &erase)
{
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](const char *event) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(event);
  };
  std::atomic<bool> deleting{false};
  std::thread deleter;
  {
    std::shared_ptr<void> call = hold();
    deleter = std::thread([&] {
      deleting = true;
      const int result = erase();
      record(result == 0 ? "deleted" : "deletion failed");
    });
    while (!deleting) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    record("call done");
  }
  deleter.join();
  return order;
}

}  // namespace manager_test
