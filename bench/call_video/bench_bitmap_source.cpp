// A picture handed to the library against a plain copy of the same bytes: the
// store adds its lock, its checks and its log statements to one memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "mmv_api.h"
#include "mmv_bitmap_source.h"

namespace {

std::vector<unsigned char> Picture(size_t length)
{
  std::vector<unsigned char> bytes(length);
  for (size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<unsigned char>(i * 7);
  }
  return bytes;
}

void BM_MMVSetBitmap(benchmark::State &state)
{
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  std::vector<unsigned char> picture = Picture(size_t{width} * height * 3);
  MDInit();
  MMVSetBitmap(picture.data(), picture.size(), width, height);  // the buffer is made once
  for (auto _ : state) {
    MMVSetBitmap(picture.data(), picture.size(), width, height);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(picture.size()));
  MDUninit();
}

void BM_Memcpy(benchmark::State &state)
{
  const size_t length =
      static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 3;
  std::vector<unsigned char> picture = Picture(length);
  std::vector<unsigned char> copy(length);
  for (auto _ : state) {
    std::memcpy(copy.data(), picture.data(), length);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
}

BENCHMARK(BM_MMVSetBitmap)->Args({1280, 720})->Args({1920, 1080});
BENCHMARK(BM_Memcpy)->Args({1280, 720})->Args({1920, 1080});

}  // namespace
