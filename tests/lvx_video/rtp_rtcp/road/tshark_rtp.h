// tshark's reading of the RTP packets in a capture of the engine's pcap writer
// (RTP on UDP port 4444).
#pragma once

#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace lvx_test {

struct RtpRow {
  uint32_t seq;
  uint32_t timestamp;
  bool marker;
  std::string ssrc;
  std::string cvoId;
};

// One row per RTP packet, in capture order.
inline std::vector<RtpRow> TsharkRows(const std::string &pcap)
{
  const std::string text = corvane_test::Shell(
      "tshark -r '" + pcap +
      "' -d udp.port==4444,rtp -Y rtp -T fields -E occurrence=f -e rtp.seq -e rtp.timestamp "
      "-e rtp.marker -e rtp.ssrc -e rtp.ext.rfc5285.id 2>/dev/null");
  std::vector<RtpRow> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string seq, timestamp, marker;
    RtpRow row;
    std::getline(cells, seq, '\t');
    std::getline(cells, timestamp, '\t');
    std::getline(cells, marker, '\t');
    std::getline(cells, row.ssrc, '\t');
    std::getline(cells, row.cvoId, '\t');
    row.seq = static_cast<uint32_t>(std::stoul(seq));
    row.timestamp = static_cast<uint32_t>(std::stoul(timestamp));
    row.marker = marker == "1";
    rows.push_back(row);
  }
  return rows;
}

// A line of tshark's "-z rtp,streams" table.
struct RtpStream {
  std::string ssrc;
  unsigned packets = 0;
  long lost = 0;
  bool problems = false;  // sequence errors, wrong timestamps and the like
};

inline std::vector<RtpStream> TsharkRtpStreams(const std::string &pcap)
{
  const std::string text = corvane_test::Shell("tshark -r '" + pcap +
                                               "' -d udp.port==4444,rtp -q -z rtp,streams "
                                               "2>/dev/null");
  std::vector<RtpStream> streams;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string word; cells >> word;) {
      words.push_back(word);
    }
    // start, end, source and port, destination and port, SSRC, payload,
    // packets, lost, (lost share), three deltas, three jitters[, X]
    if (words.size() < 17 || words[6].compare(0, 2, "0x") != 0) {
      continue;
    }
    RtpStream stream;
    stream.ssrc = words[6];
    stream.packets = static_cast<unsigned>(std::stoul(words[8]));
    stream.lost = std::stol(words[9]);
    stream.problems = words.back() == "X";
    streams.push_back(stream);
  }
  return streams;
}

// The number of packets tshark finds malformed.
inline size_t TsharkMalformed(const std::string &pcap)
{
  const std::string text =
      corvane_test::Shell("tshark -r '" + pcap +
                          "' -d udp.port==4444,rtp -Y _ws.malformed -T fields -e frame.number "
                          "2>/dev/null");
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    count += line.empty() ? 0 : 1;
  }
  return count;
}

}  // namespace lvx_test
