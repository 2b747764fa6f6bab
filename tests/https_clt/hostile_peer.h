// A one-connection peer of the HTTP client's tests that answers as a hostile or careless
// server would.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>

namespace client_test {

// Answers the first request of one connection with the reply, then sends 'x' bytes (up to
// a count, or without end), and then closes the connection or holds it open. The request
// is a head, or the first TLS record; before the reply, the peer's thread runs what it was
// given, as another thread of the application would.
class HostilePeer {
 public:
  enum class After { kClose, kHold };
  HostilePeer(std::string reply, size_t trailing, After after, bool endless = false,
              std::function<void()> before = nullptr)
      : reply_(std::move(reply)),
        trailing_(trailing),
        after_(after),
        endless_(endless),
        before_(std::move(before))
  {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostilePeer()
  {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    close(listener_);
  }
  HostilePeer(const HostilePeer &) = delete;
  HostilePeer &operator=(const HostilePeer &) = delete;

  std::string Url(const char *scheme = "http") const
  {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/";
  }
  size_t Sent() const
  {
    return sent_;
  }

 private:
  static constexpr char kTlsHandshake = 0x16;
  // Waits for the socket to be ready; false once the test is ending.
  bool Ready(int fd, short events)
  {
    pollfd p{fd, events, 0};
    while (!stop_) {
      if (poll(&p, 1, 20) > 0) {
        return true;
      }
    }
    return false;
  }
  bool Write(int fd, const char *data, size_t n)
  {
    while (n > 0) {
      if (!Ready(fd, POLLOUT)) {
        return false;
      }
      const ssize_t w = send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w < 0 && errno != EAGAIN) {
        return false;
      }
      if (w > 0) {
        data += w;
        n -= static_cast<size_t>(w);
        sent_ += static_cast<size_t>(w);
      }
    }
    return true;
  }
  void Serve()
  {
    if (!Ready(listener_, POLLIN)) {
      return;
    }
    const int fd = accept(listener_, nullptr, nullptr);
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos &&
           (request.empty() || request[0] != kTlsHandshake) && Ready(fd, POLLIN)) {
      const ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) {
        break;
      }
      request.append(buf, static_cast<size_t>(n));
    }
    if (before_) {
      before_();
    }
    const std::string filler(65536, 'x');
    bool ok = Write(fd, reply_.data(), reply_.size());
    for (size_t left = trailing_; ok && (endless_ || left > 0);) {
      const size_t n = endless_ || left > filler.size() ? filler.size() : left;
      ok = Write(fd, filler.data(), n);
      left -= endless_ ? 0 : n;
    }
    while (after_ == After::kHold && Ready(fd, POLLIN) && recv(fd, buf, sizeof(buf), 0) > 0) {
    }
    close(fd);
  }

  std::string reply_;
  size_t trailing_;
  After after_;
  bool endless_;
  std::function<void()> before_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

}  // namespace client_test
