// Helpers of the raw-image tests: destinations with guard bytes on both
// sides, random pictures and plane views.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace image_test {

// A destination of size bytes with guard bytes before and after it.
class Guarded {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  explicit Guarded(size_t size, uint8_t fill = 0xEE)
      : size_(size), bytes_(size + 2 * kGuard, kGuardByte)
  {
    std::fill(bytes_.begin() + kGuard, bytes_.begin() + kGuard + size, fill);
  }
  uint8_t *data()
  {
    return bytes_.data() + kGuard;
  }
  const uint8_t *data() const
  {
    return bytes_.data() + kGuard;
  }
  size_t size() const
  {
    return size_;
  }
  uint8_t &operator[](size_t i)
  {
    return data()[i];
  }
  // True when nothing was written outside the destination.
  bool GuardsIntact() const
  {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kGuardByte || bytes_[kGuard + size_ + i] != kGuardByte) {
        return false;
      }
    }
    return true;
  }
  std::vector<uint8_t> Copy() const
  {
    return std::vector<uint8_t>(data(), data() + size_);
  }

 private:
  size_t size_;
  std::vector<uint8_t> bytes_;
};

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(size);
  for (auto &b : bytes) {
    b = static_cast<uint8_t>(rng());
  }
  return bytes;
}

inline size_t I420Size(unsigned w, unsigned h)
{
  return static_cast<size_t>(w) * h * 3 / 2;
}

// Plane offsets of a packed I420 picture.
struct I420View {
  uint8_t *y, *u, *v;
  unsigned w, h;
  I420View(uint8_t *base, unsigned width, unsigned height)
      : y(base),
        u(base + width * height),
        v(base + width * height + width * height / 4),
        w(width),
        h(height)
  {
  }
};

}  // namespace image_test
