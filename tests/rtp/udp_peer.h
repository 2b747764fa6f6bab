// A plain UDP socket on 127.0.0.1 on a port the system chooses: what a transport talks to.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "rtp_util.h"

namespace rtp_test {

using Bytes = std::vector<uint8_t>;

// Gives a test the far end of a UDP conversation over loopback. The constructor opens and binds
// the socket and records its port, which a test can then pass on through port() or address().
// SendTo and Receive exchange whole datagrams over that one descriptor. The destructor closes it,
// so copying is disabled to keep a single owner.
class UdpPeer {
 public:
  UdpPeer()
  {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 here, which makes bind pick a free port; getsockname then reads back
    // which one.
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    const int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  ~UdpPeer()
  {
    close(fd_);
  }
  UdpPeer(const UdpPeer &) = delete;
  UdpPeer &operator=(const UdpPeer &) = delete;

  int fd() const
  {
    return fd_;
  }
  uint16_t port() const
  {
    return port_;
  }
  TransportSocketAddress address() const
  {
    return Address(port_);
  }
  static TransportSocketAddress Address(uint16_t port)
  {
    TransportSocketAddress addr{};
    RtpUtilFillNwAddress(&addr, "127.0.0.1", port);
    return addr;
  }
  void SendTo(uint16_t port, const Bytes &data) const
  {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(
        sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
        static_cast<ssize_t>(data.size()));
  }
  // One datagram, or false when none came within the wait.
  bool Receive(Bytes *data, int waitMs = 1000) const
  {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, waitMs) != 1) {
      return false;
    }
    // A longer datagram is cut to 4096 bytes. An empty one gives true with empty data, while a
    // timeout has already returned and left data untouched.
    data->resize(4096);
    const ssize_t n = recv(fd_, data->data(), data->size(), 0);
    data->resize(n < 0 ? 0 : static_cast<size_t>(n));
    return n >= 0;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace rtp_test
