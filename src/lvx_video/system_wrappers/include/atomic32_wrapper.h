// 32-bit counter whose read-modify-write operations are atomic and fully
// ordered; assignment and Value are plain accesses.
#pragma once

#include <atomic>
#include <cstdint>

namespace lvx_engine {

class Atomic32Wrapper {
 public:
  explicit Atomic32Wrapper(int32_t initialValue = 0);
  Atomic32Wrapper(const Atomic32Wrapper &) = delete;

  // Each returns the new value.
  int32_t operator++();
  int32_t operator--();
  int32_t operator+=(int32_t value);
  int32_t operator-=(int32_t value);
  // Stores newValue when the value equals compareValue; true when it did.
  bool CompareExchange(int32_t newValue, int32_t compareValue);

  Atomic32Wrapper &operator=(int32_t value);
  Atomic32Wrapper &operator=(const Atomic32Wrapper &other);
  int32_t Value() const;

 private:
  std::atomic<int32_t> value_;
};

}  // namespace lvx_engine
