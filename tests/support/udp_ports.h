// Loopback UDP ports for outside programs (ffmpeg, gst-launch-1.0) that a test starts on
// a port it names.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace corvane_test {

// True when a UDP socket can take the port on the loopback address now.
inline bool UdpPortFree(uint16_t port)
{
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool free = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
  close(fd);
  return free;
}

// An even UDP port on the loopback address that is free with the one after it
// (receivers take it for RTCP). It lies below the kernel's ephemeral range
// (32768 up), where no socket of a test running beside this one is put when
// it binds port 0 or sends unbound, so no other test takes it between this
// search and the program's bind; tests beside it start their search
// elsewhere (the process id).
inline uint16_t FreeUdpPort()
{
  constexpr unsigned kFirst = 20000;
  constexpr unsigned kPairs = 6000;  // up to 31999
  static unsigned next = static_cast<unsigned>(getpid()) * 7919u;
  for (unsigned tries = 0; tries < kPairs; ++tries) {
    const uint16_t port = static_cast<uint16_t>(kFirst + 2 * (next++ % kPairs));
    if (UdpPortFree(port) && UdpPortFree(static_cast<uint16_t>(port + 1))) {
      return port;
    }
  }
  return 0;
}

// True once some socket listens on the UDP port (read from /proc/net/udp).
inline bool UdpPortBound(uint16_t port)
{
  char wanted[8];
  snprintf(wanted, sizeof(wanted), ":%04X", port);
  std::ifstream table("/proc/net/udp");
  std::string line;
  while (std::getline(table, line)) {
    if (line.find(wanted) != std::string::npos && line.find(wanted) < 20) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane_test
