// Buffers for code the sanitizers do not instrument (libyuv): a block of
// exactly the asked size whose last byte touches a page that cannot be read or
// written, so the first byte read or written past the end faults.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane_test {

class GuardPageBuffer {
 public:
  // The bytes are filled with fill. A size of 0 gives a pointer at the guard page.
  explicit GuardPageBuffer(size_t size, uint8_t fill = 0);
  ~GuardPageBuffer();
  GuardPageBuffer(const GuardPageBuffer &) = delete;
  GuardPageBuffer &operator=(const GuardPageBuffer &) = delete;

  uint8_t *data()
  {
    return data_;
  }
  const uint8_t *data() const
  {
    return data_;
  }
  size_t size() const
  {
    return size_;
  }
  uint8_t &operator[](size_t i)
  {
    return data_[i];
  }

 private:
  uint8_t *mapping_ = nullptr;
  size_t mappingSize_ = 0;
  uint8_t *data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace corvane_test
