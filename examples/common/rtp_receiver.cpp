/*
 * Runs ffmpeg as a child process that receives RTP on a local port, and sends datagrams to that
 * port. The calls go in order: FreePortPair picks the port, WriteSdp describes it, Start spawns
 * ffmpeg on that description, WaitListening holds the sender back until the port is bound, and End
 * or Finish collects the child. pid_ and input_ are the state they share: Start sets both, End and
 * Finish reset both to -1, and the destructor's Finish then has nothing to do.
 */
#include "rtp_receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char **environ;

namespace demo {

namespace {

sockaddr_in Loopback(uint16_t port)
{
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Tries a bind and closes the socket again: the port is tested, not reserved.
bool PortFree(uint16_t port)
{
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    return false;
  }
  const sockaddr_in a = Loopback(port);
  const bool free = bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof(a)) == 0;
  close(fd);
  return free;
}

// Whether some UDP socket of this machine is bound to the port (/proc/net/udp gives
// the local address as hex address:port).
bool PortBound(uint16_t port)
{
  std::ifstream table("/proc/net/udp");
  std::string line;
  // The first line is the table's heading.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local;
    // The second field is the local address: "0100007F:9C40" gives port 0x9C40, which is 40000.
    // Only the port is compared, so a socket on any address counts.
    fields >> slot >> local;
    const size_t colon = local.find(':');
    if (colon != std::string::npos &&
        std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) {
      return true;
    }
  }
  return false;
}

}  // namespace

uint16_t FreePortPair()
{
  for (int attempt = 0; attempt < 20; attempt++) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
      return 0;
    }
    // Port 0 lets the kernel choose a free port, which getsockname then reads back.
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof(a);
    const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0;
    // Closed before the tests below, since this socket would make its own port look taken.
    close(fd);
    // Clearing the lowest bit rounds down to an even port: 40001 becomes 40000, and the pair
    // tested is 40000 and 40001.
    const uint16_t port = static_cast<uint16_t>(ntohs(a.sin_port) & ~1u);
    if (bound && port > 1024 && PortFree(port) && PortFree(static_cast<uint16_t>(port + 1))) {
      return port;
    }
  }
  return 0;
}

bool WriteSdp(const std::string &path, uint16_t port, uint32_t payloadType)
{
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    return false;
  }
  const int written = std::fprintf(f,
                                   "v=0\n"
                                   "o=- 0 0 IN IP4 127.0.0.1\n"
                                   "s=desktop\n"
                                   "c=IN IP4 127.0.0.1\n"
                                   "t=0 0\n"
                                   "m=video %u RTP/AVP %u\n"
                                   "a=rtpmap:%u H264/90000\n"
                                   "a=fmtp:%u packetization-mode=1\n",
                                   port, payloadType, payloadType, payloadType);
  // fclose writes out the buffer, so its result shows a failed write that fprintf could not see.
  // It stands first so that the file is closed in either case.
  return std::fclose(f) == 0 && written > 0;
}

RtpReceiver::~RtpReceiver()
{
  Finish();
}

// Call it only while no child is held, because it overwrites pid_ and input_. On failure both pipe
// ends are closed and pid_ is -1.
bool RtpReceiver::Start(const std::string &sdp, const std::string &stream, std::string *reason)
{
  int pipeFds[2];
  // Close-on-exec keeps the pipe's own descriptors out of ffmpeg; the dup2 copy on its standard
  // input stays open. If ffmpeg inherited the writing end, closing input_ here would not give it
  // an end of file.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    *reason = "no pipe for ffmpeg";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  std::vector<std::string> args = {
      "ffmpeg", "-v", "error", "-protocol_whitelist", "file,udp,rtp", "-i", sdp, "-c", "copy", "-f",
      "h264",   "-y", stream};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn
  // returns. exec expects the closing null.
  std::vector<char *> argv;
  for (std::string &a : args) {
    argv.push_back(&a[0]);
  }
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  if (spawned != 0) {
    close(pipeFds[1]);
    pid_ = -1;
    *reason = "ffmpeg did not start";
    return false;
  }
  input_ = pipeFds[1];
  return true;
}

// The port is looked at before the deadline, so even a bound of 0 gets one look. waitpid with
// WNOHANG gives 0 while the child runs; any other answer ends the wait early.
bool RtpReceiver::WaitListening(uint16_t port, int boundMs) const
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!PortBound(port)) {
    if (std::chrono::steady_clock::now() > end || pid_ < 0 ||
        waitpid(pid_, nullptr, WNOHANG) != 0) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool RtpReceiver::End(uint16_t port)
{
  if (pid_ < 0) {
    return false;
  }
  // A BYE ends the one stream of the SDP: ffmpeg takes it as the end of its input and
  // writes all it holds. Without it ffmpeg ends when its input has been quiet a while.
  // ffmpeg reads no RTCP datagram shorter than an RTP header: an empty receiver report
  // goes first, as in any compound packet.
  const uint8_t bye[16] = {0x80, 201, 0, 1, 0, 0, 0, 0, 0x81, 203, 0, 1, 0, 0, 0, 0};
  // RTCP goes to the odd port of the pair, one above RTP.
  const UdpSender rtcp(static_cast<uint16_t>(port + 1));
  rtcp.Send(bye, sizeof(bye));
  close(input_);
  input_ = -1;
  int status = 0;
  // Blocks without a time limit until ffmpeg has ended.
  const bool waited = waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Also run by the destructor, so a receiver dropped midway leaves no child behind. Without a child
// it does nothing and gives false.
bool RtpReceiver::Finish()
{
  if (pid_ < 0) {
    return false;
  }
  // ffmpeg reads its keys from its input: q ends it as a clean stop.
  const bool asked = write(input_, "q", 1) == 1;
  close(input_);
  input_ = -1;
  int status = 0;
  const bool waited = waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return asked && waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

UdpSender::UdpSender(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0))
{
  const sockaddr_in a = Loopback(port);
  // connect on a UDP socket sends nothing; it only fixes the peer, so send needs no address. If it
  // fails, fd_ goes back to -1 and ok() is false.
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr *>(&a), sizeof(a)) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

UdpSender::~UdpSender()
{
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool UdpSender::Send(const uint8_t *data, size_t length) const
{
  return fd_ >= 0 && send(fd_, data, length, 0) == static_cast<ssize_t>(length);
}

}  // namespace demo
