// A TLS connection driven the way the TCP layer drives one: a non-blocking socket
// registered with the TLS layer, a connect, then HTTPS_Select until the peer is judged.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <unistd.h>

#include <string>

#include "https_tls.h"

namespace tls_test {

struct Connection {
  int32_t sock = -1;
  uint16_t flags = 0;
  Connection() = default;
  Connection(Connection &&other) noexcept : sock(other.sock), flags(other.flags)
  {
    other.sock = -1;
  }
  Connection &operator=(Connection &&) = delete;
  ~Connection()
  {
    if (sock >= 0) {
      (void)HTTPS_Close(sock);
    }
  }
  bool established() const
  {
    return (flags & SSLSOC_ESTABLISHED) != 0 && (flags & SSLSOC_FAILED) == 0;
  }
  bool failed() const
  {
    return (flags & SSLSOC_FAILED) != 0;
  }
  // OpenSSL's verdict on the chain and name.
  long VerifyResult() const
  {
    SSL *ssl = nullptr;
    return SSLSOC_GetSsl(sock, &ssl) == HTTPS_OK && ssl != nullptr ? SSL_get_verify_result(ssl)
                                                                   : -1;
  }
};

inline sockaddr_in Loopback(int port)
{
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

inline bool WaitFor(int sock, bool write, int ms)
{
  fd_set set;
  FD_ZERO(&set);
  FD_SET(sock, &set);
  timeval tv = {ms / 1000, (ms % 1000) * 1000};
  return select(sock + 1, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv) == 1;
}

// Registers and connects; the record is the socket's own unless null (then the URL table
// decides). The URL is what the HTTP client hands over.
inline Connection Connect(HttpsCtlPara *para, int port, const std::string &url,
                          const char *server_name = nullptr)
{
  Connection c;
  c.sock = HTTPS_Socket(AF_INET, SOCK_STREAM, 0);
  fcntl(c.sock, F_SETFL, fcntl(c.sock, F_GETFL) | O_NONBLOCK);
  EXPECT_EQ(SSLSOC_AddSocket(c.sock), HTTPS_OK);
  if (para != nullptr) {
    EXPECT_EQ(SSLSOC_SetHnd(c.sock, para), HTTPS_OK);
  }
  EXPECT_EQ(HTTPS_SetSockOpt(c.sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_URL, url.c_str(),
                             static_cast<socklen_t>(url.size() + 1)),
            0);
  sockaddr_in addr = Loopback(port);
  int32_t err = 0;
  const int32_t ret = HTTPS_ConnectWithErr(c.sock, reinterpret_cast<sockaddr *>(&addr),
                                           sizeof(addr), &err, server_name);
  if (ret == static_cast<int32_t>(HTTPS_ERR_NOT_FINAL) || (ret != 0 && err != EINPROGRESS)) {
    c.flags = SSLSOC_FAILED;
    return c;
  }
  EXPECT_TRUE(WaitFor(c.sock, true, 2000));
  const int32_t one = 1;
  EXPECT_EQ(HTTPS_SetSockOpt(c.sock, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_TLS_WANTED, &one, sizeof(one)),
            0);
  for (int i = 0; i < 20 && (c.flags & (SSLSOC_ESTABLISHED | SSLSOC_FAILED)) == 0; i++) {
    fd_set sets[3];
    for (fd_set &set : sets) {
      FD_ZERO(&set);
      FD_SET(c.sock, &set);
    }
    timeval tv = {0, 1000};
    const int32_t ready = HTTPS_Select(c.sock + 1, &sets[0], &sets[1], &sets[2], &tv);
    EXPECT_EQ(SSLSOC_GetFlag(c.sock, &c.flags), HTTPS_OK);
    if (c.established()) {
      // The call that accepted the peer reports nothing ready, in none of the sets.
      EXPECT_EQ(ready, 0);
      for (const fd_set &set : sets) {
        EXPECT_FALSE(FD_ISSET(c.sock, &set));
      }
    }
  }
  return c;
}

// Sends a request and reads until the peer closes or the status page of s_server -www
// has come.
inline std::string Exchange(const Connection &c, const std::string &request)
{
  EXPECT_EQ(HTTPS_Write(c.sock, request.data(), static_cast<uint32_t>(request.size()), 0),
            static_cast<int64_t>(request.size()));
  std::string reply;
  char chunk[4096];
  for (int i = 0; i < 500 && reply.find("</HTML>") == std::string::npos; i++) {
    fd_set read_set;
    FD_ZERO(&read_set);
    FD_SET(c.sock, &read_set);
    timeval tv = {0, 20000};
    if (HTTPS_Select(c.sock + 1, &read_set, nullptr, nullptr, &tv) <= 0 ||
        !FD_ISSET(c.sock, &read_set)) {
      continue;
    }
    int32_t tls_error = 0;
    const int64_t got = HTTPS_Read(c.sock, chunk, sizeof(chunk), 0, &tls_error);
    if (got > 0) {
      reply.append(chunk, static_cast<size_t>(got));
    } else if (tls_error != SSL_ERROR_WANT_READ && tls_error != SSL_ERROR_WANT_WRITE) {
      break;
    }
  }
  return reply;
}

}  // namespace tls_test
