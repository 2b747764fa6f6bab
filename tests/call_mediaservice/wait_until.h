// A bounded wait for a condition that no event announces: polled every millisecond,
// at most 20 seconds.
#pragma once

#include <chrono>
#include <thread>

namespace mstest {

template <typename F>
bool WaitUntil(F done)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace mstest
