// What the C interface adds on the engine's hot paths: TransportImpl between
// the sender and the caller's packet callback (two clock reads, no
// allocation), and DataHookImpl between a hook point and the caller's hook.
#include <benchmark/benchmark.h>

#include <vector>

#include "lvx_v_data_hook_impl.h"
#include "lvx_v_transport_impl.h"

namespace {

uint64_t g_bytes = 0;

void CountPacket(uint64_t, int32_t, uint8_t *, uint32_t length, int32_t)
{
  g_bytes += length;
}

void CountFrame(uint64_t, _LVX_V_DATA_HOOK_PID, _LVX_V_FRAME *frame)
{
  g_bytes += frame->uiDataLen;
}

void BM_TransportSendPacket(benchmark::State &state)
{
  const std::vector<uint8_t> packet(1200, 0x80);
  int owner = 0;
  TransportImpl transport(1, &owner, state.range(0) != 0 ? CountPacket : nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        transport.SendPacket(0, packet.data(), static_cast<int>(packet.size()), 1, 0, 0));
  }
  benchmark::DoNotOptimize(g_bytes);
}
BENCHMARK(BM_TransportSendPacket)->Arg(0)->Arg(1)->ArgName("callback");

void BM_DataHookOutput(benchmark::State &state)
{
  std::vector<uint8_t> frame(1920 * 1080 * 3 / 2);
  int owner = 0;
  DataHookImpl hook(&owner, LVX_V_HOOK_ENCODER_OUTPUT, 1, CountFrame);
  const uint32_t length = static_cast<uint32_t>(frame.size());
  lvx_engine::HookParams params = {0, 23, 1920, 1080, frame.data(), length, length};
  for (auto _ : state) {
    hook.OutputHookData(&params);
  }
  benchmark::DoNotOptimize(g_bytes);
}
BENCHMARK(BM_DataHookOutput);

}  // namespace
