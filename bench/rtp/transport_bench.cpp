// Packets of 1200 bytes through a transport on loopback, beside bare sendto and recvfrom
// loops on the same sockets: what the transport's own work costs per packet, and what a
// send session in front of it adds.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "rtp_session.h"
#include "transport.h"

namespace {

// Moves datagrams in batches of 64, pausing the timer around the untimed half of each batch. Send
// benchmarks time the sending and then empty the receiving socket; receive benchmarks fill the
// socket first and time the reading. The bare loops use two plain sockets, while the library ones
// use a Rig with a started stack, a transport and a peer socket. SendOne and TakeOne stand in for
// a session where only the transport is measured; the session benchmarks connect a real one.
constexpr uint32_t kPacket = 1200;
constexpr int kBatch = 64;

// Binds to port 0 so the kernel picks a free port, then reads the address back with getsockname
// for the caller to send to.
int LoopbackSocket(sockaddr_in *bound)
{
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
  // Nothing reads while a batch is being sent, so the buffer has to hold all of it: 64 * 1200 =
  // 76800 bytes of payload plus the kernel's overhead. The kernel may grant less than the 8 MiB
  // asked for.
  const int size = 8 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  *bound = addr;
  return fd;
}

// A started stack with one transport bound on loopback and a plain peer socket.
struct Rig {
  XpalMutex mutex;
  RtpInstanceHandle transport = 0;
  RtpInstanceHandle user = 0;
  sockaddr_in transportAddr{};
  sockaddr_in peerAddr{};
  int peer = -1;

  Rig()
  {
    RtpInit();
    XPAL_MutexInitRecursive(&mutex);
    RtpCreateInstance(0, &mutex, RTP_TYPE_TRANSPORT, RTP_DIR_SENDRECV, &transport);
    RtpCreateInstance(0, &mutex, RTP_TYPE_RTP, RTP_DIR_SENDRECV, &user);
    TransportSocketAddress local{};
    RtpUtilFillNwAddress(&local, "127.0.0.1", 0);
    TransportSetLocalAddr(transport, &local, 0, 0);
    // Copied after the bind call, not before: local was filled with port 0, and the receive
    // benchmarks need the bound port as their destination.
    std::memcpy(&transportAddr, &local, sizeof transportAddr);
    peer = LoopbackSocket(&peerAddr);
    TransportSocketAddress remote{};
    std::memcpy(&remote, &peerAddr, sizeof peerAddr);
    TransportSetRemoteAddr(transport, &remote, 0);
  }
  ~Rig()
  {
    // Instances go before RtpDeInit. The mutex they share is a member, so it outlives this body.
    RtpDestoryInstance(&user);
    RtpDestoryInstance(&transport);
    RtpDeInit();
    close(peer);
  }
  bool Ready() const
  {
    return transport != 0 && user != 0 && peer >= 0;
  }
};

// The send callback receives only a handle and an output pointer, so the packet and the number
// left in the batch reach it through globals.
RtpBuffer *g_packet;
int g_left;

// Hands out a copy of g_packet per call and returns 1 once the batch is used up. With g_left at
// 64, 64 calls deliver and the next one reports that nothing is left.
uint32_t SendOne(RtpInstanceHandle, RtpBuffer **out)
{
  if (g_left == 0) {
    return 1;
  }
  g_left--;
  *out = RtpCopyBuffer(g_packet);
  return 0;
}

// Accepts the packet without looking at it, which keeps session work out of the transport's
// receive figure.
uint32_t TakeOne(RtpInstanceHandle, RtpBuffer *)
{
  return 0;
}

void Drain(int fd)
{
  char sink[2048];
  // MSG_DONTWAIT makes recv fail on an empty socket instead of blocking, and that ends the loop.
  while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

void BM_BareSendto(benchmark::State &state)
{
  sockaddr_in to{}, from{};
  const int dst = LoopbackSocket(&to), src = LoopbackSocket(&from);
  char packet[kPacket] = {};
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      sendto(src, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    state.PauseTiming();
    // Without this the receive buffer would fill over the iterations and the kernel would start
    // dropping datagrams.
    Drain(dst);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  close(dst);
  close(src);
}
BENCHMARK(BM_BareSendto);

void BM_TransportSend(benchmark::State &state)
{
  Rig rig;
  if (!rig.Ready() || TransportAttach(rig.transport, rig.user, nullptr, SendOne, nullptr) != 0) {
    state.SkipWithError("no transport");
    return;
  }
  g_packet = RtpApiAllocBuffer(0);
  g_packet->uiLen = kPacket;
  for (auto _ : state) {
    // Refilled before every call; left at 0, SendOne would refuse at once and the iteration would
    // send nothing.
    g_left = kBatch;
    TransportSendData2Network(rig.transport, 0);
    state.PauseTiming();
    Drain(rig.peer);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  RtpApiFreeBuffer(g_packet);
}
BENCHMARK(BM_TransportSend);

// The application's packets through a send session (every header rewritten) and the
// transport; argument 1 keeps what was sent in the retransmission cache, aged by a tick of
// 1 ms per batch.
void BM_SessionSend(benchmark::State &state)
{
  Rig rig;
  RtpInstanceHandle session = 0;
  // The chain stops at the first failure, so a session is configured only after it has been
  // created.
  if (!rig.Ready() || RtpCreateInstance(0, &rig.mutex, RTP_TYPE_RTP, RTP_DIR_SEND, &session) != 0 ||
      RtpConfigTransport(session, rig.transport) != 0) {
    state.SkipWithError("no session");
    return;
  }
  if (state.range(0) != 0) {
    RtpConfigCache(session, RTP_CACHE_NACK);
  }
  uint8_t packet[kPacket] = {0x80, 96};
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      // Allocation and the 1200-byte copy are inside the timed part, so the figure includes the
      // application's cost of filling a buffer.
      RtpBuffer *b = RtpApiAllocBuffer(0);
      std::memcpy(b->pucData, packet, sizeof packet);
      b->uiLen = kPacket;
      RtpSendBuffer(session, b,
                    RTP_SEND_PAYLOAD | RTP_SEND_OWN_SEQ | RTP_SEND_OWN_TS | RTP_SEND_OWN_SSRC);
    }
    TransportSendData2Network(rig.transport, 0);
    TransportTicks(rig.transport, 1000);
    state.PauseTiming();
    Drain(rig.peer);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  // Must happen here, while the stack is up: rig's destructor shuts it down when the function
  // ends.
  RtpDestoryInstance(&session);
}
BENCHMARK(BM_SessionSend)->Arg(0)->Arg(1);

void BM_BareRecvfrom(benchmark::State &state)
{
  sockaddr_in to{}, from{};
  const int dst = LoopbackSocket(&to), src = LoopbackSocket(&from);
  char packet[kPacket] = {};
  char buf[2560];
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kBatch; i++) {
      sendto(src, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    state.ResumeTiming();
    // The socket is blocking, so the loop reads exactly as many datagrams as were sent; one more
    // read would wait forever.
    for (int i = 0; i < kBatch; i++) {
      sockaddr_in sender{};
      socklen_t len = sizeof sender;
      recvfrom(dst, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&sender), &len);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  close(dst);
  close(src);
}
BENCHMARK(BM_BareRecvfrom);

void BM_TransportReceive(benchmark::State &state)
{
  Rig rig;
  if (!rig.Ready() || TransportAttach(rig.transport, rig.user, TakeOne, nullptr, nullptr) != 0) {
    state.SkipWithError("no transport");
    return;
  }
  char packet[kPacket] = {};
  // The top two bits of the first byte hold the RTP version, and 0x80 makes it 2.
  packet[0] = static_cast<char>(0x80);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kBatch; i++) {
      sendto(rig.peer, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&rig.transportAddr),
             sizeof rig.transportAddr);
    }
    state.ResumeTiming();
    TransportReadDataFromNetwork(rig.transport);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TransportReceive);

// Numbered packets of one stream through the transport into a receive session and out to
// the application, with a 1 ms tick per batch; argument: the cache mode (3 ordering only,
// 2 with the recovery handlers and a request timer).
void BM_SessionReceive(benchmark::State &state)
{
  Rig rig;
  RtpInstanceHandle session = 0;
  if (!rig.Ready() || RtpCreateInstance(0, &rig.mutex, RTP_TYPE_RTP, RTP_DIR_RECV, &session) != 0 ||
      RtpConfigTransport(session, rig.transport) != 0 ||
      RtpConfigCache(session, static_cast<uint32_t>(state.range(0))) != 0) {
    state.SkipWithError("no session");
    return;
  }
  // An RTP header in network byte order: bytes 2 and 3 are the sequence number, 4 to 7 the
  // timestamp, left at 0, and 8 to 11 the SSRC, the same for every packet.
  uint8_t packet[kPacket] = {0x80, 96, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
  uint16_t seq = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // seq runs on across batches, so the session sees one continuous stream; it wraps from 65535
    // to 0. Number 258 is written as bytes 1 and 2.
    for (int i = 0; i < kBatch; i++, seq++) {
      packet[2] = static_cast<uint8_t>(seq >> 8);
      packet[3] = static_cast<uint8_t>(seq);
      sendto(rig.peer, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&rig.transportAddr),
             sizeof rig.transportAddr);
    }
    state.ResumeTiming();
    TransportReadDataFromNetwork(rig.transport);
    RtpBuffer *b = nullptr;
    // Reads until the session has nothing more to give, and frees each buffer so that packets
    // already delivered do not use up the pool.
    while (RtpRecvBuffer(session, &b, 2) == 0) {
      RtpFreeBuffer(b);
    }
    TransportTicks(rig.transport, 1000);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  RtpDestoryInstance(&session);
}
BENCHMARK(BM_SessionReceive)->Arg(3)->Arg(2);

}  // namespace
