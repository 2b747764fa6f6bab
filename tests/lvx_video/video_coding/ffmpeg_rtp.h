// RTP packets that ffmpeg's muxer makes of an H.264 file by stream copy (no
// encoding), caught on a loopback socket.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace lvx_test {

inline std::vector<std::vector<uint8_t>> ReceiveAll(int fd)
{
  std::vector<std::vector<uint8_t>> packets;
  pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, 500) == 1) {
    std::vector<uint8_t> buf(2048);
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) {
      break;
    }
    buf.resize(static_cast<size_t>(n));
    packets.push_back(buf);
  }
  return packets;
}

// The datagrams in arrival order; muxerOptions go before the address
// (e.g. "-seq 65520"). Empty when ffmpeg fails.
inline std::vector<std::vector<uint8_t>> FfmpegRtp(const std::string &h264File,
                                                   const std::string &muxerOptions = "")
{
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_GE(fd, 0);
  if (fd < 0) {
    return {};
  }
  int size = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
  bool ok = false;
  corvane_test::Shell(
      "ffmpeg -v error -f h264 -i '" + h264File + "' -c copy -f rtp " + muxerOptions +
          " rtp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "?pkt_size=1200 2>&1",
      &ok);
  EXPECT_TRUE(ok);
  std::vector<std::vector<uint8_t>> packets = ok ? ReceiveAll(fd) : decltype(packets)();
  close(fd);
  return packets;
}

}  // namespace lvx_test
