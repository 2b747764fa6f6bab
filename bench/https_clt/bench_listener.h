// The benchmarks' server side: a listener on 127.0.0.1 at a port it picks, serving each
// connection on a thread of its own, after the TLS handshake when it has a key.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

#include "bench_pki.h"

namespace bench_tls {

class Listener {
 public:
  // Serves one connection: its TLS record (null without TLS) and its socket.
  using Serve = std::function<void(SSL *ssl, int conn)>;

  // Without a key (pki null) the connections stay plain.
  Listener(const Pki *pki, int backlog, Serve serve) : serve_(std::move(serve))
  {
    if (pki != nullptr) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_file(ctx_, pki->cert.c_str(), SSL_FILETYPE_PEM);
      SSL_CTX_use_PrivateKey_file(ctx_, pki->key.c_str(), SSL_FILETYPE_PEM);
    }
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    listen(fd_, backlog);
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~Listener()
  {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    acceptor_.join();
    if (ctx_ != nullptr) {
      SSL_CTX_free(ctx_);
    }
  }
  Listener(const Listener &) = delete;
  Listener &operator=(const Listener &) = delete;
  int port() const
  {
    return port_;
  }

 private:
  void Accept()
  {
    while (!stop_) {
      const int conn = accept(fd_, nullptr, nullptr);
      if (conn < 0) {
        break;
      }
      std::thread([this, conn] { Run(conn); }).detach();
    }
  }
  void Run(int conn)
  {
    SSL *ssl = nullptr;
    if (ctx_ != nullptr) {
      ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, conn);
    }
    if (ssl == nullptr || SSL_accept(ssl) == 1) {
      serve_(ssl, conn);
    }
    SSL_free(ssl);
    close(conn);
    ERR_clear_error();
  }
  Serve serve_;
  SSL_CTX *ctx_ = nullptr;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
};

}  // namespace bench_tls
