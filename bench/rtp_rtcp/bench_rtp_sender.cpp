// The RTP sender's network send with the retransmission store, over a null and
// a loopback UDP transport, and its slowest NACK: every lookup misses the
// expected slot and searches the whole store.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "fake_clock.h"
#include "null_transport.h"
#include "rtp_sender.h"

using namespace lvx_engine;

namespace {

using lvx_test::NullTransport;

// Sends to a socket of its own on 127.0.0.1; what the kernel cannot queue is dropped.
class LoopbackTransport : public NullTransport {
 public:
  LoopbackTransport()
  {
    _receiver = socket(AF_INET, SOCK_DGRAM, 0);
    _sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(_receiver, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    socklen_t len = sizeof(_to);
    getsockname(_receiver, reinterpret_cast<sockaddr *>(&_to), &len);
  }
  ~LoopbackTransport() override
  {
    close(_sender);
    close(_receiver);
  }
  int SendPacket(int, const void *data, int length, int, int, int) override
  {
    return static_cast<int>(
        sendto(_sender, data, length, 0, reinterpret_cast<sockaddr *>(&_to), sizeof(_to)));
  }

 private:
  int _sender;
  int _receiver;
  sockaddr_in _to;
};

const uint16_t kPayload = 1188;  // 1200-byte packets

void SendPackets(benchmark::State &state, Transport &transport)
{
  RTPSender sender(1, 0, 2);
  sender.Init(0);
  sender.RegisterSendTransport(&transport);
  sender.SetStorePacketsStatus(true, 200);
  std::vector<uint8_t> buffer(2000, 0x5A);
  for (auto _ : state) {
    const int32_t header = sender.BuildRTPheader(buffer.data(), 2000, 96, false, 0, true, true);
    benchmark::DoNotOptimize(
        sender.SendToNetwork(buffer.data(), kPayload, static_cast<uint16_t>(header), 0, 0, 0));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SendToNetworkNull(benchmark::State &state)
{
  NullTransport transport;
  SendPackets(state, transport);
}
BENCHMARK(BM_SendToNetworkNull);

void BM_SendToNetworkLoopbackUdp(benchmark::State &state)
{
  LoopbackTransport transport;
  SendPackets(state, transport);
}
BENCHMARK(BM_SendToNetworkLoopbackUdp);

// 256 NACKed packets of a full 200-slot store whose sequence numbers step by
// two, so that no direct lookup hits and each one searches.
void BM_WorstNack(benchmark::State &state)
{
  FakeClock clock;
  NullTransport transport;
  RTPSender sender(1, 0, 2);
  sender.Init(0);
  sender.RegisterSendTransport(&transport);
  sender.SetArqMaxStorePktTime(0);
  sender.SetStorePacketsStatus(true, 200);
  std::vector<uint8_t> buffer(2000, 0x5A);
  std::vector<uint16_t> stored;
  for (int i = 0; i < 200; ++i) {
    sender.IncrementSequenceNumber();
    stored.push_back(sender.SequenceNumber());
    const int32_t header = sender.BuildRTPheader(buffer.data(), 2000, 96, false, 0, true, true);
    sender.SendToNetwork(buffer.data(), kPayload, static_cast<uint16_t>(header), 0, 0, 0);
  }
  std::vector<uint16_t> nack;
  for (int i = 0; i < 256; ++i)
    nack.push_back(stored[(i * 7) % 200]);
  for (auto _ : state) {
    clock.AdvanceMs(1000);  // nothing counts as just resent
    sender.OnReceivedNACK(static_cast<uint16_t>(nack.size()), nack.data(), 0);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_WorstNack);

}  // namespace
