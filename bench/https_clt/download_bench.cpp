// Downloads through the client into a registered buffer over plain TCP and over TLS, on a
// kept-alive connection, beside curl fetching the same body from the same server. The
// server answers every GET with the same body from memory, each connection on a thread.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_listener.h"
#include "bench_pki.h"
#include "qbc_http_client.h"

namespace {

// Each run pairs a BodyServer with one client session whose events arrive in Download. The client
// fills a registered buffer; OnEvent counts and empties it under a mutex, while the benchmark
// thread sleeps in Wait until the counter it watches reaches its target. An iteration sends the
// request head again on the same connection and is timed from there to the completion event. The
// session must be connected before the first iteration, and curl is measured after the timed loop,
// while the server still runs.
constexpr size_t kBody = 64u << 20;

using bench_tls::Pki;

// Answers every GET with the same body from memory.
class BodyServer {
 public:
  // Members are built in declaration order, and the listener accepts from within its own
  // constructor, so a connection can reach Serve before this constructor returns.
  BodyServer(const Pki &pki, bool tls)
      : body_(kBody, 'b'),
        head_("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n"),
        listener_(tls ? &pki : nullptr, 16, [this](SSL *ssl, int conn) { Serve(ssl, conn); })
  {
  }
  int port() const
  {
    return listener_.port();
  }

 private:
  // A request is recognised only by the blank line that ends its head. Bytes behind it stay in the
  // string, so a head split over two reads and two heads in one read both work.
  void Serve(SSL *ssl, int conn)
  {
    std::string in;
    char buf[4096];
    for (;;) {
      const long n =
          ssl != nullptr ? SSL_read(ssl, buf, sizeof(buf)) : read(conn, buf, sizeof(buf));
      if (n <= 0) {
        break;
      }
      in.append(buf, static_cast<size_t>(n));
      size_t end;
      while ((end = in.find("\r\n\r\n")) != std::string::npos) {
        in.erase(0, end + 4);
        if (!Write(ssl, conn, head_) || !Write(ssl, conn, body_)) {
          // The break leaves only the inner loop; the next read then decides whether the
          // connection is over.
          in.clear();
          break;
        }
      }
    }
  }
  static bool Write(SSL *ssl, int conn, const std::string &data)
  {
    for (size_t at = 0; at < data.size();) {
      // SSL_write takes an int length, and the 1 MiB cap keeps the cast in range.
      const size_t piece = std::min<size_t>(data.size() - at, 1u << 20);
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
      // end the process.
      const long n = ssl != nullptr ? SSL_write(ssl, data.data() + at, static_cast<int>(piece))
                                    : send(conn, data.data() + at, piece, MSG_NOSIGNAL);
      if (n <= 0) {
        return false;
      }
      at += static_cast<size_t>(n);
    }
    return true;
  }
  const std::string body_, head_;
  bench_tls::Listener listener_;  // last: its threads use the texts above
};

// The session's events, and the body bytes counted out of the registered buffer.
struct Download {
  // The buffer below points into this vector, so the vector comes first and must not be resized. A
  // 64 MiB body fills it 64 times.
  std::vector<uint8_t> data = std::vector<uint8_t>(1u << 20);
  HttpDataBuffer buffer{data.data(), static_cast<uint32_t>(data.size()), 0};
  std::mutex mutex;
  std::condition_variable changed;
  size_t received = 0;
  int connected = 0, complete = 0, stopped = 0, failed = 0;
  static int32_t OnEvent(HttpClientHandle, uint64_t user, uint32_t event)
  {
    Download *d = reinterpret_cast<Download *>(static_cast<uintptr_t>(user));
    std::lock_guard<std::mutex> lock(d->mutex);
    // Completion also takes the bytes lying in the buffer, since the last part need not fill it.
    // Zeroing the length keeps counted bytes from being counted twice.
    if (event == HTTP_CLIENT_EVENT_BUFFER_FULL || event == HTTP_CLIENT_EVENT_COMPLETE) {
      d->received += d->buffer.uiLength;
      d->buffer.uiLength = 0;
    }
    d->connected += event == HTTP_CLIENT_EVENT_CONNECTED;
    d->complete += event == HTTP_CLIENT_EVENT_COMPLETE;
    d->stopped += event == HTTP_CLIENT_EVENT_STOPPED;
    d->failed += event == HTTP_CLIENT_EVENT_FAILED || event == HTTP_CLIENT_EVENT_CONNECT_FAILED ||
                 event == HTTP_CLIENT_EVENT_PEER_CLOSED ||
                 event == HTTP_CLIENT_EVENT_RECEIVE_FAILED;
    d->changed.notify_all();
    return 0;
  }
  // The condition is tested before sleeping, so an event that came earlier is not lost. A failure
  // is never cleared: it ends this wait and later ones with false, as does a timeout.
  bool Wait(int *counter, int value)
  {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] {
      return *counter >= value || failed > 0;
    }) && failed == 0;
  }
};

// curl's best download speed of three, in MB/s.
double CurlMBps(const std::string &url, const std::string &cafile)
{
  double best = 0;
  for (int i = 0; i < 3; i++) {
    const std::string command = "curl -s -o /dev/null -w '%{speed_download}' " +
                                (cafile.empty() ? "" : "--cacert " + cafile + " ") + url;
    FILE *out = popen(command.c_str(), "r");
    double speed = 0;
    if (out != nullptr && std::fscanf(out, "%lf", &speed) == 1) {
      best = std::max(best, speed / 1e6);
    }
    if (out != nullptr) {
      pclose(out);
    }
  }
  return best;
}

void RunDownload(benchmark::State &state)
{
  static Pki pki;
  const bool tls = state.range(0) != 0;
  BodyServer server(pki, tls);
  QBC_HTTPS_Init();
  QBC_HTTP_ClientInit(nullptr);
  HttpsCtlPara *para = nullptr;
  QBC_HTTPS_CreateCtlPara(&para);
  QBC_HTTPS_SetTrustCaFile(para, pki.cert.c_str(), HTTPS_FILE_PEM);
  QBC_HTTPS_FinalCtlPara(para);
  const std::string url = std::string(tls ? "https" : "http") +
                          "://localhost:" + std::to_string(server.port()) + "/body";
  Download d;
  HttpClientHandle h = 0;
  QBC_HTTP_ClientCreat(&h, Download::OnEvent, reinterpret_cast<uintptr_t>(&d));
  QBC_HTTP_ClientRegBuf(h, &d.buffer);
  QBC_HTTP_ClientSetSslCtrlHandle(h, para);
  QBC_HTTP_ClientSetRequestLine(h, "GET", url.c_str(), "HTTP/1.1");
  if (QBC_HTTP_ClientConnectTo(h) != 0 || !d.Wait(&d.connected, 1)) {
    state.SkipWithError("no connection");
  }
  double seconds = 0;
  for (auto _ : state) {
    // Completions add up over the session, so the third download starts from 2 and waits for 3.
    const int before = d.complete;
    d.received = 0;
    const auto start = std::chrono::steady_clock::now();
    if (QBC_HTTP_ClientSendHead(h) != 0 || !d.Wait(&d.complete, before + 1) ||
        d.received != kBody) {
      state.SkipWithError("download failed");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Five downloads in 0.25 s in all give 67108864 * 5 / 0.25 / 1e6, about 1342 MB/s.
  state.counters["MB_per_s"] = static_cast<double>(kBody) * state.iterations() / seconds / 1e6;
  state.counters["curl_MB_per_s"] = CurlMBps(url, tls ? pki.cert : "");
  // The events carry the address of d, a local, so the stop is awaited before the teardown.
  if (QBC_HTTP_ClientStop(h) == 0) {
    d.Wait(&d.stopped, 1);
  }
  QBC_HTTP_ClientUnInit();
  QBC_HTTPS_DestroyCtlPara(para);
}
// Argument: 0 plain TCP, 1 TLS.
BENCHMARK(RunDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
