// The checked functions against the C library's at 16, 256 and 4096 bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "checked_string.h"

namespace {

// Times seven pairs of calls, a C library function and its checked counterpart, on identical input
// so that the difference within a pair is the cost of the checks. The copy, string print and
// string scan pairs take a buffer size from the benchmark argument, while the log, integer and
// stat line pairs work on fixed text. Buffers are built before the timed loop, and each result
// goes through DoNotOptimize so that the compiler keeps the call.
void Sizes(benchmark::internal::Benchmark *b)
{
  b->Arg(16)->Arg(256)->Arg(4096);
}

void BM_memcpy(benchmark::State &state)
{
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<char> src(n, 'a'), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler treat the copied bytes as read, so it cannot drop the store or move it
    // out of the loop.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_memcpy_s(benchmark::State &state)
{
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<char> src(n, 'a'), dst(n);
  for (auto _ : state) {
    // The destination size equals the count, the largest copy that still fits, so the call takes
    // the full copying path and not an early error return.
    benchmark::DoNotOptimize(memcpy_s(dst.data(), n, src.data(), n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_strcpy(benchmark::State &state)
{
  size_t n = static_cast<size_t>(state.range(0));
  // One character less than the buffer, so the terminator takes the last byte: 16 gives 15 letters
  // and a zero.
  std::string src(n - 1, 'a');
  std::vector<char> dst(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strcpy(dst.data(), src.c_str()));
    benchmark::ClobberMemory();
  }
}

void BM_strcpy_s(benchmark::State &state)
{
  size_t n = static_cast<size_t>(state.range(0));
  std::string src(n - 1, 'a');
  std::vector<char> dst(n);
  for (auto _ : state) {
    // The string and its terminator fill the n bytes exactly, so the size check passes at its
    // limit.
    benchmark::DoNotOptimize(strcpy_s(dst.data(), n, src.c_str()));
    benchmark::ClobberMemory();
  }
}

// A string field of the given size, and a typical log line.
void BM_snprintf_string(benchmark::State &state)
{
  size_t n = static_cast<size_t>(state.range(0));
  std::string text(n - 1, 'a');
  std::vector<char> dst(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(dst.data(), n, "%s", text.c_str()));
  }
}

void BM_snprintf_s_string(benchmark::State &state)
{
  size_t n = static_cast<size_t>(state.range(0));
  std::string text(n - 1, 'a');
  std::vector<char> dst(n);
  for (auto _ : state) {
    // The second size is the most characters to write, without the terminator. With n = 256 the
    // text has 255 characters, so nothing is cut.
    benchmark::DoNotOptimize(snprintf_s(dst.data(), n, n - 1, "%s", text.c_str()));
  }
}

// Mixes strings, integers, a pointer and a rounded double: 29.97 under %5.1f prints as 30.0 with
// one leading space.
const char kLogFormat[] = "[%s:%d %s] chan %u seq %lld ptr %p rate %5.1f";

void BM_snprintf_log(benchmark::State &state)
{
  char dst[256];
  int x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(dst, sizeof dst, kLogFormat, "vie_encoder.cc", 412,
                                           "SendData", 7u, 123456789LL, &x, 29.97));
  }
}

void BM_snprintf_s_log(benchmark::State &state)
{
  char dst[256];
  // Serves only to give %p an address; its value is not read.
  int x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(snprintf_s(dst, sizeof dst, sizeof dst - 1, kLogFormat,
                                        "vie_encoder.cc", 412, "SendData", 7u, 123456789LL, &x,
                                        29.97));
  }
}

void BM_snprintf_ints(benchmark::State &state)
{
  char dst[128];
  for (auto _ : state) {
    // Prints "-12345 4000000000 beef 00000042", 31 characters, well within the buffer.
    benchmark::DoNotOptimize(
        std::snprintf(dst, sizeof dst, "%d %u %x %08lld", -12345, 4000000000u, 0xBEEFu, 42LL));
  }
}

void BM_snprintf_s_ints(benchmark::State &state)
{
  char dst[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(snprintf_s(dst, sizeof dst, sizeof dst - 1, "%d %u %x %08lld", -12345,
                                        4000000000u, 0xBEEFu, 42LL));
  }
}

void BM_sscanf_string(benchmark::State &state)
{
  size_t n = static_cast<size_t>(state.range(0));
  std::string text(n - 1, 'a');
  std::vector<char> dst(n);
  for (auto _ : state) {
    // A bare %s has no limit of its own. It is the sizing that makes this fit: n - 1 letters plus
    // the terminator fill dst exactly.
    benchmark::DoNotOptimize(std::sscanf(text.c_str(), "%s", dst.data()));
  }
}

void BM_sscanf_s_string(benchmark::State &state)
{
  size_t n = static_cast<size_t>(state.range(0));
  std::string text(n - 1, 'a');
  std::vector<char> dst(n);
  for (auto _ : state) {
    // The checked form takes the buffer size as an extra argument after the pointer. It is read as
    // an unsigned, hence the cast from size_t.
    benchmark::DoNotOptimize(sscanf_s(text.c_str(), "%s", dst.data(), static_cast<unsigned>(n)));
  }
}

// A /proc/stat-like line.
const char kStatLine[] = "cpu0 123456 789 101112 13141516 171 0 1819 0 0 0";

void BM_sscanf_stat(benchmark::State &state)
{
  char name[16];
  unsigned long long v[4];
  for (auto _ : state) {
    // The width 15 leaves room for the terminator in name. Five conversions succeed: "cpu0" and
    // the first four numbers; the rest of the line is not converted.
    benchmark::DoNotOptimize(
        std::sscanf(kStatLine, "%15s %llu %llu %llu %llu", name, &v[0], &v[1], &v[2], &v[3]));
  }
}

void BM_sscanf_s_stat(benchmark::State &state)
{
  char name[16];
  unsigned long long v[4];
  for (auto _ : state) {
    // The 16u after name does the work of the width 15 in the other format, so both calls bound
    // the same field.
    benchmark::DoNotOptimize(
        sscanf_s(kStatLine, "%s %llu %llu %llu %llu", name, 16u, &v[0], &v[1], &v[2], &v[3]));
  }
}

}  // namespace

// Each library function is registered just before its checked form, so a pair stands together in
// the report.
BENCHMARK(BM_memcpy)->Apply(Sizes);
BENCHMARK(BM_memcpy_s)->Apply(Sizes);
BENCHMARK(BM_strcpy)->Apply(Sizes);
BENCHMARK(BM_strcpy_s)->Apply(Sizes);
BENCHMARK(BM_snprintf_string)->Apply(Sizes);
BENCHMARK(BM_snprintf_s_string)->Apply(Sizes);
BENCHMARK(BM_snprintf_log);
BENCHMARK(BM_snprintf_s_log);
BENCHMARK(BM_snprintf_ints);
BENCHMARK(BM_snprintf_s_ints);
BENCHMARK(BM_sscanf_string)->Apply(Sizes);
BENCHMARK(BM_sscanf_s_string)->Apply(Sizes);
BENCHMARK(BM_sscanf_stat);
BENCHMARK(BM_sscanf_s_stat);
