// Draws values from the front of a fuzz input, so that a seed is easy to write by hand:
// a drawn field takes one byte, a value inside its range (or next to it), and the byte
// 0xFF takes the following four bytes as any 32-bit value. An exhausted input draws 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace h264enc_fuzz {

class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  bool empty() const
  {
    return pos_ >= size_;
  }
  uint8_t byte()
  {
    return pos_ < size_ ? data_[pos_++] : 0;
  }
  uint32_t word()
  {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
      v |= static_cast<uint32_t>(byte()) << (8 * i);
    }
    return v;
  }
  // lo + b % (hi - lo + 1) for a byte b below 0xFF; the range spans at most 255 values.
  int32_t draw(int32_t lo, int32_t hi)
  {
    const uint8_t b = byte();
    if (b == 0xFF) {
      return static_cast<int32_t>(word());
    }
    return lo + b % (hi - lo + 1);
  }
  // lo + b % (hi - lo + 1) for any byte b.
  int32_t pick(int32_t lo, int32_t hi)
  {
    return lo + byte() % (hi - lo + 1);
  }
  // b × step for a byte b below 0xFF.
  int32_t scaled(int32_t step)
  {
    const uint8_t b = byte();
    return b == 0xFF ? static_cast<int32_t>(word()) : b * step;
  }
  // b × step for a byte b below 0xFF; 0xFF takes any float, NaN and infinities included.
  float real(float step)
  {
    const uint8_t b = byte();
    if (b != 0xFF) {
      return static_cast<float>(b) * step;
    }
    const uint32_t bits = word();
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace h264enc_fuzz
