// TLS handshakes through the layer, one at a time against openssl s_server beside
// openssl s_time's handshakes with the same server, and one and 32 at once against a
// server that serves each connection on a thread of its own (s_server serves one at a
// time). The layer's handshake loop sleeps 50 ms whenever OpenSSL waits for the peer,
// under the socket-table lock.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_listener.h"
#include "bench_pki.h"
#include "https_tls.h"
#include "openssl_server.h"

namespace {

using bench_tls::Pki;

// Each connection's handshake on a thread of its own, held until the client closes.
void HoldUntilClosed(SSL *ssl, int)
{
  char byte = 0;
  (void)SSL_read(ssl, &byte, 1);
}

struct Setup {
  Pki pki;
  bench_tls::Listener server{&pki, 64, HoldUntilClosed};
  // With -www, s_server does not read its standard input, whose end would stop it.
  tls_test::OpensslServer s_server{{"-cert", pki.cert, "-key", pki.key, "-www"},
                                   pki.dir + "/s_server.log"};
  HttpsCtlPara *para = nullptr;
  double s_time_ms = 0;
  Setup()
  {
    QBC_HTTPS_Init();
    QBC_HTTPS_CreateCtlPara(&para);
    QBC_HTTPS_SetTrustCaFile(para, pki.cert.c_str(), HTTPS_FILE_PEM);
    QBC_HTTPS_FinalCtlPara(para);
    s_time_ms = STimeMs();
  }
  // openssl s_time's milliseconds per new connection with the same server.
  double STimeMs() const
  {
    const std::string command =
        "openssl s_time -connect 127.0.0.1:" + std::to_string(s_server.port()) +
        " -new -time 2 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    char line[256];
    double ms = 0;
    while (pipe != nullptr && std::fgets(line, sizeof(line), pipe) != nullptr) {
      int connections = 0;
      double seconds = 0;
      if (std::sscanf(line, "%d connections in %lf real seconds", &connections, &seconds) == 2 &&
          connections > 0) {
        ms = seconds * 1000.0 / connections;
      }
    }
    if (pipe != nullptr) {
      pclose(pipe);
    }
    return ms;
  }
};

Setup &TheSetup()
{
  static Setup setup;
  return setup;
}

// A registered non-blocking socket whose connect has started.
int32_t StartConnection(HttpsCtlPara *para, int port)
{
  const int32_t sock = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
  fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
  SSLSOC_AddSocket(sock);
  SSLSOC_SetHnd(sock, para);
  static const char url[] = "https://localhost/";
  HTTPS_SetSockOpt(sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_URL, url, sizeof(url));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int32_t err = 0;
  HTTPS_ConnectWithErr(sock, reinterpret_cast<sockaddr *>(&addr), sizeof(addr), &err, "localhost");
  fd_set write_set;
  FD_ZERO(&write_set);
  FD_SET(sock, &write_set);
  timeval tv = {2, 0};
  select(sock + 1, nullptr, &write_set, nullptr, &tv);
  const int32_t one = 1;
  HTTPS_SetSockOpt(sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_TLS_WANTED, &one, sizeof(one));
  return sock;
}

// Drives HTTPS_Select until every socket is judged; the number established.
int Drive(const std::vector<int32_t> &socks)
{
  int established = 0;
  for (int round = 0; round < 200; round++) {
    established = 0;
    int judged = 0;
    for (int32_t sock : socks) {
      uint16_t flags = 0;
      SSLSOC_GetFlag(sock, &flags);
      judged += (flags & (SSLSOC_ESTABLISHED | SSLSOC_FAILED)) != 0;
      established += (flags & SSLSOC_ESTABLISHED) != 0 && (flags & SSLSOC_FAILED) == 0;
    }
    if (judged == static_cast<int>(socks.size())) {
      break;
    }
    timeval tv = {0, 1000};
    HTTPS_Select(0, nullptr, nullptr, nullptr, &tv);
  }
  return established;
}

void RunHandshakes(benchmark::State &state)
{
  Setup &setup = TheSetup();
  const int count = static_cast<int>(state.range(0));
  const int port = state.range(1) == 0 ? setup.s_server.port() : setup.server.port();
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<int32_t> socks;
    for (int i = 0; i < count; i++) {
      socks.push_back(StartConnection(setup.para, port));
    }
    if (Drive(socks) != count) {
      state.SkipWithError("a handshake failed");
    }
    total_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (int32_t sock : socks) {
      HTTPS_Close(sock);
    }
  }
  state.counters["ms_per_handshake"] = total_ms / (static_cast<double>(state.iterations()) * count);
  state.counters["s_time_ms_per_connection"] = setup.s_time_ms;
}
// Arguments: connections at once, and the server (0 s_server, 1 the threaded one).
BENCHMARK(RunHandshakes)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({32, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
