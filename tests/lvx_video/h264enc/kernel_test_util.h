// Shared by the kernel tests: seeded random data and whole-buffer comparison.
// A kernel and its reference run on two copies of one random buffer; comparing the
// whole buffers afterwards also checks that nothing outside the block was written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace xj264e_test {

const uint32_t kSeeds[] = {1, 7, 2024, 0xC0FFEE};

// Decode and encode block strides.
const int kFdec = 32;
const int kFenc = 16;

class Rng {
 public:
  explicit Rng(uint32_t seed) : engine_(seed) {}
  int Int(int lo, int hi)
  {
    return std::uniform_int_distribution<int>(lo, hi)(engine_);
  }
  uint8_t Byte()
  {
    return static_cast<uint8_t>(Int(0, 255));
  }
  // Bytes that are often extreme or close to one another, to reach thresholds.
  uint8_t Sample(int base, int spread)
  {
    return static_cast<uint8_t>(std::clamp(base + Int(-spread, spread), 0, 255));
  }
  void Fill(std::vector<uint8_t> &buf)
  {
    for (auto &b : buf)
      b = Byte();
  }
  std::mt19937 &Engine()
  {
    return engine_;
  }

 private:
  std::mt19937 engine_;
};

// A 16-byte-aligned byte area of the given size with the pointer returned at an
// offset inside it.
struct Area {
  explicit Area(size_t size) : storage(size + 64) {}
  uint8_t *At(size_t offset)
  {
    uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
    base = (base + 15) & ~static_cast<uintptr_t>(15);
    return reinterpret_cast<uint8_t *>(base) + offset;
  }
  std::vector<uint8_t> storage;
};

inline void ExpectSameBytes(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want,
                            const char *what)
{
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    ASSERT_EQ(got[i], want[i]) << what << ": first difference at byte " << i;
  }
}

inline uint8_t Clip1(int v)
{
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace xj264e_test
