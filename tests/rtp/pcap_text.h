// Packets as text2pcap reads them: an optional time stamp, then offset and bytes in hex,
// sixteen to a line; and tshark's dissection of such packets.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace rtp_test {

inline void WriteHexPacket(std::ostream &out, const std::vector<uint8_t> &packet,
                           const std::string &stamp = "")
{
  for (size_t i = 0; i < packet.size(); i++) {
    if (i % 16 == 0) {
      char offset[32];
      std::snprintf(offset, sizeof offset, "%s%06zx", i == 0 ? "" : "\n", i);
      out << (i == 0 && !stamp.empty() ? stamp + " " : "") << offset;
    }
    char byte[8];
    std::snprintf(byte, sizeof byte, " %02x", packet[i]);
    out << byte;
  }
  out << "\n";
}

// Each packet as one UDP datagram to port 5005, dissected as RTCP (or RTP); one line of
// the fields per packet, repeated fields joined by ','.
inline std::vector<std::string> Dissect(const std::vector<std::vector<uint8_t>> &packets,
                                        const std::string &proto,
                                        const std::vector<std::string> &fields)
{
  char dir[] = "/tmp/rtp_hdr_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    return {};
  }
  const std::string text = std::string(dir) + "/in.txt", pcap = std::string(dir) + "/in.pcap";
  {
    std::ofstream out(text);
    for (const std::vector<uint8_t> &p : packets) {
      WriteHexPacket(out, p);
    }
  }
  std::string command = "text2pcap -q -u 5004,5005 " + text + " " + pcap + " && tshark -r " + pcap +
                        " -d udp.port==5005," + proto + " -T fields -E aggregator=,";
  for (const std::string &f : fields) {
    command += " -e " + f;
  }
  std::istringstream lines(corvane_test::Shell(command + " 2>/dev/null"));
  std::vector<std::string> result;
  for (std::string line; std::getline(lines, line);) {
    result.push_back(line);
  }
  corvane_test::Shell("rm -rf " + std::string(dir));
  return result;
}

// tshark's fields of each packet, by name; repeated fields joined by ','.
inline std::vector<std::map<std::string, std::string>> DissectFields(
    const std::vector<std::vector<uint8_t>> &packets, const std::vector<std::string> &names)
{
  std::vector<std::map<std::string, std::string>> rows;
  for (const std::string &line : Dissect(packets, "rtcp", names)) {
    std::map<std::string, std::string> row;
    std::istringstream cells(line);
    std::string cell;
    for (size_t i = 0; i < names.size() && std::getline(cells, cell, '\t'); i++) {
      row[names[i]] = cell;
    }
    rows.push_back(row);
  }
  return rows;
}

// tshark's count of lost packets in -z rtp,streams for the packets as one stream of UDP
// datagrams to port 5005, 1 ms apart; -1 when it finds no single stream.
inline long RtpStreamsLost(const std::vector<std::vector<uint8_t>> &packets)
{
  char dir[] = "/tmp/rtp_streams_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    return -1;
  }
  const std::string text = std::string(dir) + "/in.txt", pcap = std::string(dir) + "/in.pcap";
  {
    std::ofstream out(text);
    for (size_t i = 0; i < packets.size(); i++) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%zu.%06zu", i / 1000, i % 1000 * 1000);
      WriteHexPacket(out, packets[i], stamp);
    }
  }
  std::istringstream lines(corvane_test::Shell(
      "text2pcap -q -t '%s.%f' -u 5004,5005 " + text + " " + pcap + " && tshark -q -r " + pcap +
      " -d udp.port==5005,rtp -z rtp,streams 2>/dev/null"));
  corvane_test::Shell("rm -rf " + std::string(dir));
  // A stream's line: start and end time, addresses and ports, SSRC, payload, packets, lost
  // (with its percentage).
  long lost = -1;
  int streams = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string w; cells >> w;) {
      words.push_back(w);
    }
    if (words.size() > 9 && words[6].rfind("0x", 0) == 0) {
      streams++;
      lost = std::strtol(words[9].c_str(), nullptr, 10);
    }
  }
  return streams == 1 ? lost : -1;
}

}  // namespace rtp_test
