// The receiving end of the RTP road: a local UDP port pair, the SDP that tells ffmpeg
// what arrives there, ffmpeg writing the stream it takes from the packets, and the
// sending socket the air-aux function hands each packet to.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace demo {

// An even port whose pair (RTP, RTCP) is free on 127.0.0.1; 0 when none was found.
uint16_t FreePortPair();

// H.264 at 90 kHz on the port, packetization mode 1 (single NAL units, STAP-A, FU-A).
bool WriteSdp(const std::string &path, uint16_t port, uint32_t payloadType);

// ffmpeg taking the packets the SDP describes and copying the H.264 they carry into
// an Annex-B file (never encoding).
class RtpReceiver {
 public:
  RtpReceiver() = default;
  ~RtpReceiver();
  RtpReceiver(const RtpReceiver &) = delete;
  RtpReceiver &operator=(const RtpReceiver &) = delete;

  bool Start(const std::string &sdp, const std::string &stream, std::string *reason);
  // Waits (bounded) until ffmpeg has bound the port.
  bool WaitListening(uint16_t port, int boundMs) const;
  // Ends ffmpeg's input with an RTCP BYE on the port's pair and waits for it to write
  // out what it took; true when it ended without error.
  bool End(uint16_t port);
  // Asks ffmpeg to end (q on its input) and waits; true when it ended without error.
  // Packets it still holds may not be written.
  bool Finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// A UDP socket connected to 127.0.0.1:port.
class UdpSender {
 public:
  explicit UdpSender(uint16_t port);
  ~UdpSender();
  UdpSender(const UdpSender &) = delete;
  UdpSender &operator=(const UdpSender &) = delete;
  bool ok() const
  {
    return fd_ >= 0;
  }
  bool Send(const uint8_t *data, size_t length) const;

 private:
  int fd_ = -1;
};

}  // namespace demo
