// An outside receiver (ffmpeg, gst-launch-1.0) started on a UDP port before
// the test sends, and stopped by its id once the packets are out.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "recording_rtp_sender.h"

extern char **environ;

namespace lvx_test {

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
// it binds port 0 or sends unbound; tests beside it start their search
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

class ReceiverProcess {
 public:
  // Runs command through the shell and waits until it listens on port.
  ReceiverProcess(const std::string &command, uint16_t port)
  {
    const std::string line = "exec " + command;
    char *argv[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"),
                    const_cast<char *>(line.c_str()), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      return;
    }
    for (int i = 0; i < 500 && !UdpPortBound(port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    listening_ = UdpPortBound(port);
  }
  ~ReceiverProcess()
  {
    Stop();
  }
  bool Listening() const
  {
    return listening_;
  }
  // Waits (at most 2 s) until done says the receiver has all it needs, then asks
  // it to finish its output; its exit status.
  int Stop(const std::function<bool()> &done = [] { return true; })
  {
    if (pid_ <= 0) {
      return -1;
    }
    for (int i = 0; i < 200 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool listening_ = false;
};

// Sends each packet the sender records to the loopback port, paced.
class UdpPacer {
 public:
  explicit UdpPacer(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0))
  {
    to_.sin_family = AF_INET;
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to_.sin_port = htons(port);
  }
  ~UdpPacer()
  {
    close(fd_);
  }
  void Send(const std::vector<uint8_t> &bytes)
  {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to_),
           sizeof(to_));
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

}  // namespace lvx_test
