// The module facade's own cost: Process of 30 modules in one 10 ms round, and
// a frame through a default module with 1 and 4 children against the RTP
// sender alone (each child packetises the frame once, so the facade's share is
// the time above n times the sender alone).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "fake_clock.h"
#include "module_rtp_rtcp_impl.h"
#include "null_transport.h"
#include "rtp_sender.h"

using namespace lvx_engine;

namespace {

struct ModuleDeleter {
  void operator()(RtpRtcp *module) const
  {
    RtpRtcp::DestroyRtpRtcp(module);
  }
};
using ModulePtr = std::unique_ptr<RtpRtcp, ModuleDeleter>;

// An access unit of three NAL units, about 6 kB: a few packets each.
std::vector<uint8_t> Frame()
{
  std::vector<uint8_t> frame;
  const uint8_t headers[] = {0x67, 0x68, 0x65};
  const size_t sizes[] = {12, 4, 6000};
  for (int n = 0; n < 3; ++n) {
    frame.insert(frame.end(), {0, 0, 0, 1, headers[n]});
    for (size_t i = 1; i < sizes[n]; ++i) {
      frame.push_back(static_cast<uint8_t>(1 + (i * 7 + n) % 250));
    }
  }
  return frame;
}

// One iteration is one 10 ms round of the process thread.
void BM_Process30Modules(benchmark::State &state)
{
  FakeClock clock;
  std::vector<ModulePtr> modules;
  for (int i = 0; i < 30; ++i) {
    modules.emplace_back(RtpRtcp::CreateRtpRtcp(i, 0, i % 2));
  }
  for (auto _ : state) {
    clock.AdvanceMs(10);
    for (auto &module : modules) {
      module->Process();
    }
  }
}
BENCHMARK(BM_Process30Modules);

void BM_SenderAlone(benchmark::State &state)
{
  FakeClock clock;
  NullTransport transport;
  RTPSender sender(1, 0, 2);
  sender.Init(0);
  sender.RegisterSendTransport(&transport);
  sender.RegisterPayload("H264", 96, 90000, 1, 2000);
  const std::vector<uint8_t> frame = Frame();
  uint32_t timestamp = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sender.SendOutgoingData(
        kVideoFrameDelta, 96, timestamp += 3000, frame.data(), static_cast<uint32_t>(frame.size()),
        nullptr, nullptr, nullptr, 0, 0, 0, 0));
  }
}
BENCHMARK(BM_SenderAlone);

void BM_DefaultModuleWithChildren(benchmark::State &state)
{
  FakeClock clock;
  NullTransport transport;
  ModulePtr defaultModule(RtpRtcp::CreateRtpRtcp(100, 0, 2));
  std::vector<ModulePtr> children;
  for (int i = 0; i < state.range(0); ++i) {
    children.emplace_back(RtpRtcp::CreateRtpRtcp(i, 0, 0));
    children.back()->RegisterSendTransport(&transport);
    children.back()->RegisterSendPayload("H264", 96, 90000, 1, 2000);
    children.back()->RegisterDefaultModule(defaultModule.get());
  }
  const std::vector<uint8_t> frame = Frame();
  uint32_t timestamp = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(defaultModule->SendOutgoingData(
        kVideoFrameDelta, 96, timestamp += 3000, frame.data(), static_cast<uint32_t>(frame.size()),
        nullptr, nullptr, 0, 0, 0, 0));
  }
  for (auto &child : children) {
    child->DeRegisterDefaultModule();
  }
}
BENCHMARK(BM_DefaultModuleWithChildren)->Arg(1)->Arg(4);

}  // namespace
