// Allocation round trips measured by both adapter programs: the typed allocator
// and the platform's malloc as the baseline.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "xpal_mem.h"

inline void TypedMallocFreeLoop(benchmark::State &state)
{
  uint32_t size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void *p = XPAL_MemTypeMallocD(size, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
    benchmark::DoNotOptimize(p);
    XPAL_MemTypeFreeD(p, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  }
}

inline void BM_PlatformMallocFree(benchmark::State &state)
{
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void *p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
