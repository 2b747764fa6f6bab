// Packets as text2pcap reads them: an optional time stamp, then offset and bytes in hex,
// sixteen to a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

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

}  // namespace rtp_test
