// The module facade's own cost: one 10 ms round of Process over 30 sending
// channel modules, and a frame through an encoder's send module fanning out to
// 1 or 4 channel modules against the same frame through as many bare RTP
// senders.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "fake_clock.h"
#include "module_ptr.h"
#include "null_transport.h"
#include "rtp_rtcp.h"
#include "rtp_sender.h"

using namespace lvx_engine;

namespace {

using lvx_test::ModulePtr;

// An IDR access unit of about 12 kB: parameter sets and one slice, so that each
// frame is cut into fragments as a real key frame is.
std::vector<uint8_t> KeyFrame()
{
  std::vector<uint8_t> frame = {0,    0,    0,    1, 0x67, 0x42, 0x00, 0x1E, 0x95,
                                0xA0, 0x58, 0x24, 0, 0,    0,    1,    0x68, 0xCE,
                                0x38, 0x80, 0,    0, 0,    1,    0x65, 0x88, 0x84};
  for (int i = 0; i < 12000; ++i) {
    frame.push_back(static_cast<uint8_t>(i % 200 + 1));
  }
  return frame;
}

// A channel module as the engine sets one up for sending.
ModulePtr SendingChannel(int32_t id, Transport *transport)
{
  ModulePtr module(RtpRtcp::CreateRtpRtcp(id, 0, 0));
  module->RegisterSendTransport(transport);
  module->RegisterSendPayload("H264", 96, 90000, 1, 2000);
  module->SetRTCPStatus(kRtcpCompound);
  module->SetSendingStatus(true);
  return module;
}

// A key frame as the coding module hands it over.
OutgoingData KeyFrameAt(const std::vector<uint8_t> &frame, uint32_t timestamp)
{
  OutgoingData out;
  out.frameType = kVideoFrameKey;
  out.payloadType = 96;
  out.timeStamp = timestamp;
  out.payloadData = frame.data();
  out.payloadSize = static_cast<uint32_t>(frame.size());
  return out;
}

// "core_%": the share of one core that one round every 10 ms takes.
void CountCoreShare(benchmark::State &state)
{
  state.counters["core_%"] = benchmark::Counter(
      1e-4, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ProcessRoundOf30Modules(benchmark::State &state)
{
  FakeClock clock;
  lvx_test::NullTransport transport;
  std::vector<ModulePtr> modules;
  const std::vector<uint8_t> frame = KeyFrame();
  for (int32_t id = 1; id <= 30; ++id) {
    modules.push_back(SendingChannel(id, &transport));
    modules.back()->SendOutgoingData(KeyFrameAt(frame, 0));
  }
  for (auto _ : state) {
    clock.AdvanceMs(10);
    for (ModulePtr &module : modules) {
      benchmark::DoNotOptimize(module->Process());
    }
  }
  CountCoreShare(state);
}
BENCHMARK(BM_ProcessRoundOf30Modules);

// range(0) bare senders, each sending every frame, as the children do below;
// items are frames sent by one sender.
void BM_FrameThroughRtpSenders(benchmark::State &state)
{
  FakeClock clock;
  lvx_test::NullTransport transport;
  std::vector<std::unique_ptr<RTPSender>> senders;
  for (int32_t i = 0; i < state.range(0); ++i) {
    senders.emplace_back(new RTPSender(10 + i, 0, 0));
    senders.back()->Init(0);
    senders.back()->RegisterSendTransport(&transport);
    senders.back()->RegisterPayload("H264", 96, 90000, 1, 2000);
  }
  const std::vector<uint8_t> frame = KeyFrame();
  uint32_t timestamp = 0;
  for (auto _ : state) {
    clock.AdvanceMs(33);
    timestamp += 3000;
    for (auto &sender : senders) {
      if (sender->SendOutgoingData(KeyFrameAt(frame, timestamp), nullptr) != 0) {
        state.SkipWithError("frame refused");
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameThroughRtpSenders)->Arg(1)->Arg(4);

// range(0) children; items are frames sent by one channel, so the time per item
// compares with the bare sender's.
void BM_FrameThroughSendModule(benchmark::State &state)
{
  FakeClock clock;
  lvx_test::NullTransport transport;
  ModulePtr encoderModule(RtpRtcp::CreateRtpRtcp(1, 0, 2));
  std::vector<ModulePtr> channels;
  for (int32_t i = 0; i < state.range(0); ++i) {
    channels.push_back(SendingChannel(10 + i, &transport));
    channels.back()->RegisterDefaultModule(encoderModule.get());
  }
  const std::vector<uint8_t> frame = KeyFrame();
  uint32_t timestamp = 0;
  for (auto _ : state) {
    clock.AdvanceMs(33);
    if (encoderModule->SendOutgoingData(KeyFrameAt(frame, timestamp += 3000)) != 0) {
      state.SkipWithError("frame refused");
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameThroughSendModule)->Arg(1)->Arg(4);

}  // namespace
