// Fuzzes the HTTP client end to end against a scripted peer in the same process: a
// loopback listener takes the client's connection, reads its request head and answers
// with the input, written in the pieces that 0xFF bytes separate, then closes. The first
// byte picks the method and a registered body buffer (and its size). The session must end
// in exactly one event 15 after its stop, within a bounded wait, and the registered buffer
// must never be filled past its capacity. Redirects are refused (limit 0) and names do not
// resolve, so no input makes the client connect anywhere but to the listener.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qbc_http_client.h"
#include "qbc_https.h"

namespace {

constexpr int kPeerWaitMs = 2000;
constexpr int kSettleMs = 300;  // for the session to end by itself before it is stopped
constexpr int kMaxPieces = 16;
constexpr uint8_t kPieceEnd = 0xFF;

struct Run {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> events;
  std::vector<uint8_t> data;
  HttpDataBuffer buffer{};
  bool ended = false;  // a terminal event: nothing more comes without the application
};

bool Terminal(uint32_t event)
{
  return event == HTTP_CLIENT_EVENT_CONNECT_FAILED || event == HTTP_CLIENT_EVENT_RECEIVE_FAILED ||
         event == HTTP_CLIENT_EVENT_PEER_CLOSED || event == HTTP_CLIENT_EVENT_FAILED;
}

int32_t OnEvent(HttpClientHandle handle, uint64_t user, uint32_t event)
{
  Run *run = reinterpret_cast<Run *>(static_cast<uintptr_t>(user));
  std::lock_guard<std::mutex> lock(run->mutex);
  if (run->buffer.uiLength > run->buffer.uiCapacity) {
    std::abort();
  }
  if (event == HTTP_CLIENT_EVENT_CONNECTED) {
    (void)QBC_HTTP_ClientSendHead(handle);
  }
  // The application empties its buffer as it is asked to.
  if (event == HTTP_CLIENT_EVENT_BUFFER_FULL || event == HTTP_CLIENT_EVENT_COMPLETE) {
    run->buffer.uiLength = 0;
  }
  run->events.push_back(event);
  run->ended = run->ended || Terminal(event);
  run->changed.notify_all();
  return 0;
}

int32_t ResolveNothing(const char *, HttpIpAddr *)
{
  return -1;
}

bool Readable(int fd, int ms)
{
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// One connection: the request head is read, the pieces are written, the peer closes and
// drains what the client still sends until the client closes too.
void Serve(int listener, const uint8_t *data, size_t size)
{
  if (!Readable(listener, kPeerWaitMs)) {
    return;
  }
  const int conn = accept(listener, nullptr, nullptr);
  if (conn < 0) {
    return;
  }
  const int one = 1;
  (void)setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  std::string head;
  char scrap[4096];
  while (head.find("\r\n\r\n") == std::string::npos && Readable(conn, kPeerWaitMs)) {
    const ssize_t got = recv(conn, scrap, sizeof(scrap), 0);
    if (got <= 0) {
      break;
    }
    head.append(scrap, static_cast<size_t>(got));
  }
  size_t start = 0;
  for (int piece = 0; start <= size && piece < kMaxPieces; piece++) {
    size_t end = start;
    while (end < size && data[end] != kPieceEnd) {
      end++;
    }
    if (end > start && send(conn, data + start, end - start, MSG_NOSIGNAL) < 0) {
      break;
    }
    start = end + 1;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  (void)shutdown(conn, SHUT_WR);
  while (Readable(conn, kPeerWaitMs) && recv(conn, scrap, sizeof(scrap), 0) > 0) {
  }
  close(conn);
}

int Listen(uint16_t *port)
{
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
      listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    std::abort();
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  if (QBC_HTTPS_Init() != 0 || QBC_HTTP_ClientInit(ResolveNothing) != 0) {
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const uint8_t options = size > 0 ? data[0] : 0;
  const uint8_t *script = size > 0 ? data + 1 : data;
  const size_t scriptSize = size > 0 ? size - 1 : 0;
  uint16_t port = 0;
  const int listener = Listen(&port);
  Run run;
  HttpClientHandle h = HTTP_CLIENT_HANDLE_INVALID;
  if (QBC_HTTP_ClientCreat(&h, OnEvent, reinterpret_cast<uintptr_t>(&run)) != 0) {
    std::abort();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/fuzz";
  (void)QBC_HTTP_ClientSetRequestLine(h, (options & 1) != 0 ? "HEAD" : "GET", url.c_str(),
                                      "HTTP/1.1");
  (void)QBC_HTTP_ClientSetRedirectTimes(h, 0);
  (void)QBC_HTTP_ClientSetDnsFunc(h, ResolveNothing);
  (void)QBC_HTTP_ClientSetTimeout(h, 2);
  if ((options & 2) != 0) {
    run.data.resize(1u + (options >> 2) * 64u);
    run.buffer = {run.data.data(), static_cast<uint32_t>(run.data.size()), 0};
    (void)QBC_HTTP_ClientRegBuf(h, &run.buffer);
  }
  std::thread peer;
  if (QBC_HTTP_ClientConnectTo(h) == 0) {
    peer = std::thread(Serve, listener, script, scriptSize);
    peer.join();
    std::unique_lock<std::mutex> lock(run.mutex);
    run.changed.wait_for(lock, std::chrono::milliseconds(kSettleMs), [&] { return run.ended; });
  }
  const uint32_t stop = QBC_HTTP_ClientStop(h);
  close(listener);
  std::unique_lock<std::mutex> lock(run.mutex);
  const auto stopped = [&] {
    size_t n = 0;
    for (uint32_t e : run.events) {
      n += e == HTTP_CLIENT_EVENT_STOPPED;
    }
    return n;
  };
  // Event 15 ends every stop of a live session; it is the last event and comes once.
  if ((stop != 0 && stop != 1) ||
      !run.changed.wait_for(lock, std::chrono::seconds(5), [&] { return stopped() > 0; }) ||
      stopped() != 1 || run.events.back() != HTTP_CLIENT_EVENT_STOPPED) {
    std::abort();
  }
  return 0;
}
