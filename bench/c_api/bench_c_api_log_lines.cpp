// Log lines per second at level 4: an interface line from the engine trace
// through the trace sink and the log writer into the api file, with the
// files, shares and sink set up as the engine's init sets them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "lvx_v_engine_life.h"
#include "lvx_v_frame.h"
#include "lvx_v_trace_callback_impl.h"
#include "video_engine.h"

namespace {

void BM_ApiLineAtLevel4(benchmark::State &state)
{
  char pattern[] = "/tmp/corvane_bench_XXXXXX";
  const std::string directory = mkdtemp(pattern);
  _LVX_V_INIT_PARAMS params = {};
  params.eLogLevel = 4;
  params.uiLogSize = 8u << 20;
  snprintf(params.szLogPath, sizeof(params.szLogPath), "%s", directory.c_str());
  lvx_engine::Trace::CreateTrace();
  LVX_Video_MakeMutexes();
  LVX_Video_ApplyInitParams(params);
  TraceCallbackImpl sink(LVX_Video_Trace);
  lvx_engine::VideoEngine::SetTraceCallback(&sink);
  lvx_engine::VideoEngine::SetTraceFilter(gstGlobalInfo.uiLogLevel);
  LVX_Video_SetInited(1);
  int i = 0;
  for (auto _ : state) {
    lvx_engine::Trace::ParamInput(1, "%-37s%d", "uiIndex", i++);
  }
  state.SetItemsProcessed(state.iterations());
  if (gstGlobalInfo.auiLogFileUsed[LVX_V_LOG_API] == 0) {
    state.SkipWithError("no line reached the api file");
  }
  LVX_Video_SetInited(0);
  lvx_engine::VideoEngine::SetTraceCallback(nullptr);
  Reset_Global_Info();
  lvx_engine::Trace::ReturnTrace();
  const std::string remove = "rm -rf '" + directory + "'";
  if (system(remove.c_str()) != 0) {
    state.SkipWithError("scratch directory left behind");
  }
}
BENCHMARK(BM_ApiLineAtLevel4);

}  // namespace
