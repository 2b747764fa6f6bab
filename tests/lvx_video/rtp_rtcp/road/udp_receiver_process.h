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
#include "udp_ports.h"

extern char **environ;

namespace lvx_test {

using corvane_test::FreeUdpPort;
using corvane_test::UdpPortBound;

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
