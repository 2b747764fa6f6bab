// Typed allocation with accounting switched on: guarded blocks, records and
// a read-only page per block.
#include "malloc_free_loops.h"

namespace {

void BM_AccountedMallocFree(benchmark::State &state)
{
  static const int s_on = XPAL_MemInitMemMange();
  benchmark::DoNotOptimize(s_on);
  TypedMallocFreeLoop(state);
}
BENCHMARK(BM_AccountedMallocFree)->Arg(64)->Arg(4096);
BENCHMARK(BM_PlatformMallocFree)->Arg(64)->Arg(4096);

}  // namespace
