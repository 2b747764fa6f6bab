// Records per second of a LogOne file against a plain fprintf + fflush loop
// writing the same lines, and the cost of a record the print level filters.
#include <benchmark/benchmark.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "logone.h"

namespace {

std::string BenchDir()
{
  static std::string dir = [] {
    char pattern[] = "/tmp/bench_logone_XXXXXX";
    return std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp");
  }();
  return dir;
}

// One log shared by all threads; a size limit of 1 GiB keeps rolls out of
// the measurement (the size check before each record stays in).
LogOne *SharedLog(const char *name)
{
  LogOne *log = LogOne_Open((BenchDir() + "/" + name).c_str());
  log->SetMaxSizeKB(1 << 20);
  return log;
}

void BM_LogOneRecord(benchmark::State &state)
{
  static LogOne *log = SharedLog("records.log");
  int i = 0;
  for (auto _ : state) {
    log->TraceOut("", "BM_LogOneRecord", "bench_logone.cpp", 42, E_LOG_INFO,
                  "record %d of thread %d", i++, state.thread_index());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogOneRecord)->Threads(1)->Threads(4)->UseRealTime();

// The same line, with the same time stamp work, straight through stdio.
void BM_FprintfFflush(benchmark::State &state)
{
  static FILE *file = std::fopen((BenchDir() + "/plain.log").c_str(), "ab");
  int i = 0;
  for (auto _ : state) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    std::fprintf(file,
                 "[%d-%02d-%02d %02d:%02d:%02d.%03d%03d:%02d][INFO][bench_logone.cpp:42 "
                 "BM_LogOneRecord][P=%llu, T=%llu][record %d of thread %d]\r\n",
                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<int>(now.tv_usec / 1000), 0, 0,
                 static_cast<unsigned long long>(getpid()),
                 static_cast<unsigned long long>(gettid()), i++, state.thread_index());
    std::fflush(file);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfFflush)->Threads(1)->Threads(4)->UseRealTime();

void BM_FilteredOutRecord(benchmark::State &state)
{
  static LogOne *log = [] {
    LogOne *filtered = SharedLog("filtered.log");
    filtered->SetPrintLevel(E_LOG_ERROR);
    return filtered;
  }();
  int i = 0;
  for (auto _ : state) {
    log->TraceOut("", "BM_FilteredOutRecord", "bench_logone.cpp", 42, E_LOG_DEBUG, "record %d",
                  i++);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilteredOutRecord);

}  // namespace
