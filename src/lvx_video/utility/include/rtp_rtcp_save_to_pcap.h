// Writer of pcap capture files with a synthetic Ethernet, IPv4 and UDP header
// in front of every RTP or RTCP packet.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace lvx_engine {

// The 58 bytes in front of each packet: record header, Ethernet, IPv4, UDP.
struct RTP_CAP_PACKET_HEAD_STRU {
  uint8_t bytes[58];
};

class RtpRtcpSaveToPcap {
 public:
  RtpRtcpSaveToPcap();
  virtual ~RtpRtcpSaveToPcap();

  // Opens the file in the canonical form of its directory; only the first
  // successful call acts. 0, or -1.
  int SetFileName(const char *path);
  // Appends one record; RTP callers pass false, RTCP callers true. 0, or -1
  // (no file, a packet longer than 1742 bytes, or a short write).
  int SavePacketToPcap(const uint8_t *packet, int length, bool rtcp);
  void AddPcapPktHeader(RTP_CAP_PACKET_HEAD_STRU &header, int length, bool rtcp);
  void AddPcapFileHead();

 private:
  FILE *_file;
  uint8_t _firstName;
};

}  // namespace lvx_engine
