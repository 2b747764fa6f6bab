// The receiving end of the loss runs, in a process of its own with its own stack: a
// transport with a receive session and an RTCP instance that asks for what is missing.
//
//   loss_receiver <cache mode> <requests to port> <last sequence number> <output file>
//
// It writes its port to <output file>.port, then takes packets in order until the one of
// the last number is out (or a minute has passed) and writes to the output file a line
// "got <ms> <seq> <payload in hex>" per packet handed to it, and one line
// "stats <expected> <lost> <recovered> <given up>" of its statistics since creation.
#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "rtcp.h"
#include "rtp_session.h"
#include "transport.h"

namespace {

// How long a gap may wait for its retransmission, and how long the stream may fall
// silent before the cache starts afresh. An application sizes it to its round trip; on
// a loaded machine or under emulation the sender can stall for far longer than the
// 60 ms default, and a gap given up so is no loss of the relay's. It stays below the
// sender's 2000 ms cache, so that a late request can still be answered.
const uint32_t kWindowMs = 1000;

int64_t NowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Setup(uint32_t mode, uint16_t requestPort, XpalMutex *mutex, RtpInstanceHandle *trans,
           RtpInstanceHandle *recv, RtpInstanceHandle *rtcp, uint16_t *port)
{
  TransportSocketAddress local{}, remote{};
  RtpUtilFillNwAddress(&local, "127.0.0.1", 0);
  RtpUtilFillNwAddress(&remote, "127.0.0.1", requestPort);
  if (RtpInit() != 0 || XPAL_MutexInitRecursive(mutex) != 0 ||
      RtpCreateInstance(1, mutex, RTP_TYPE_TRANSPORT, 0, trans) != 0 ||
      TransportSetLocalAddr(*trans, &local, 0, 0) != 0 ||
      TransportSetRemoteAddr(*trans, &remote, 0) != 0 ||
      RtpCreateInstance(2, mutex, RTP_TYPE_RTP, RTP_DIR_RECV, recv) != 0 ||
      RtpConfigTransport(*recv, *trans) != 0 || RtpConfigCache(*recv, mode) != 0 ||
      RtpUpdateJitterBuffer(*recv, kWindowMs) != 0 ||
      RtpCreateInstance(3, mutex, RTP_TYPE_RTCP, 0, rtcp) != 0 ||
      RtcpConfigTransport(*rtcp, *trans) != 0 || RtcpAttachRtpChannel(*rtcp, *recv) != 0) {
    return false;
  }
  *port = ntohs(local.usPort);
  return true;
}

bool WritePort(const std::string &out, uint16_t port)
{
  const std::string temp = out + ".port.tmp";
  FILE *f = std::fopen(temp.c_str(), "w");
  if (f == nullptr) {
    return false;
  }
  std::fprintf(f, "%u\n", port);
  std::fclose(f);
  return std::rename(temp.c_str(), (out + ".port").c_str()) == 0;
}

// Datagrams the kernel dropped for our socket (a full receive buffer when this
// process was starved): the last column of its line in /proc/net/udp.
unsigned long KernelDrops(uint16_t port)
{
  FILE *table = std::fopen("/proc/net/udp", "r");
  if (table == nullptr) {
    return 0;
  }
  char wanted[8];
  std::snprintf(wanted, sizeof(wanted), ":%04X", port);
  unsigned long drops = 0;
  char line[512];
  while (std::fgets(line, sizeof(line), table) != nullptr) {
    char local[64] = {};
    if (std::sscanf(line, "%*s %63s", local) != 1 || std::strstr(local, wanted) == nullptr ||
        std::strcmp(std::strstr(local, wanted), wanted) != 0) {
      continue;
    }
    // The line ends in spaces after its last field.
    const char *lastField = nullptr;
    for (char *field = std::strtok(line, " \t\n"); field != nullptr;
         field = std::strtok(nullptr, " \t\n")) {
      lastField = field;
    }
    drops = lastField != nullptr ? std::strtoul(lastField, nullptr, 10) : 0;
  }
  std::fclose(table);
  return drops;
}

}  // namespace

int main(int argc, char **argv)
{
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s mode request-port last-seq output\n", argv[0]);
    return 2;
  }
  const uint32_t mode = static_cast<uint32_t>(std::atoi(argv[1]));
  const uint16_t requestPort = static_cast<uint16_t>(std::atoi(argv[2]));
  const uint16_t lastSeq = static_cast<uint16_t>(std::atoi(argv[3]));
  const std::string out = argv[4];
  XpalMutex mutex{};
  RtpInstanceHandle trans = 0, recv = 0, rtcp = 0;
  uint16_t port = 0;
  if (!Setup(mode, requestPort, &mutex, &trans, &recv, &rtcp, &port) || !WritePort(out, port)) {
    std::fprintf(stderr, "setup failed\n");
    return 1;
  }
  FILE *log = std::fopen(out.c_str(), "w");
  if (log == nullptr) {
    return 1;
  }
  const int64_t deadline = NowMs() + 60000;
  auto last = std::chrono::steady_clock::now();
  bool done = false;
  while (!done && NowMs() < deadline) {
    TransportReadDataFromNetwork(trans);
    const auto now = std::chrono::steady_clock::now();
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
    last = now;
    TransportTicks(trans, static_cast<uint32_t>(us));
    TransportSendData2Network(trans, us);
    RtpBuffer *b = nullptr;
    while (RtpRecvBuffer(recv, &b, 1) == 0) {
      const uint16_t seq = static_cast<uint16_t>(b->pucData[2] << 8 | b->pucData[3]);
      std::fprintf(log, "got %lld %u ", static_cast<long long>(NowMs()), seq);
      for (uint32_t i = RTP_HDR_SIZE; i < b->uiLen; i++) {
        std::fprintf(log, "%02x", b->pucData[i]);
      }
      std::fputc('\n', log);
      done = done || seq == lastSeq;
      RtpFreeBuffer(b);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RtpNetworkInfo info{};
  (void)RtpGetNetworkInfo(recv, &info, RTP_STAT_SINCE_CREATION);
  std::fprintf(log, "kernel-drops %lu\n", KernelDrops(port));
  std::fprintf(log, "stats %u %u %u %u\n", info.uiExpected, info.uiLost, info.uiRecovered,
               info.uiRecoveryErrors);
  std::fclose(log);
  RtpDestoryInstance(&rtcp);
  RtpDestoryInstance(&recv);
  RtpDestoryInstance(&trans);
  RtpDeInit();
  (void)XPAL_MutexDestroy(&mutex);
  return done ? 0 : 1;
}
