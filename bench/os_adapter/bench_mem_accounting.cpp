// Typed allocation with accounting switched on: guarded blocks, records and
// a read-only page per block.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "xpal_mem.h"

namespace {

void BM_AccountedMallocFree(benchmark::State &state)
{
  static const int s_on = XPAL_MemInitMemMange();
  benchmark::DoNotOptimize(s_on);
  uint32_t size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void *p = XPAL_MemTypeMallocD(size, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    benchmark::DoNotOptimize(p);
    XPAL_MemTypeFreeD(p, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
}
BENCHMARK(BM_AccountedMallocFree)->Arg(64)->Arg(4096);

void BM_PlatformMallocFree(benchmark::State &state)
{
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void *p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_PlatformMallocFree)->Arg(64)->Arg(4096);

}  // namespace
