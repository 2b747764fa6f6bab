// What the outside tools read from a send road's output: tshark the RTCP of
// a capture, ffprobe the frame types of the stream ffmpeg received.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace lvx_test {

inline std::vector<std::string> Lines(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

// tshark's fields of the RTCP packets of a capture of the engine's pcap
// writer (RTCP on UDP port 4445), one line per packet.
inline std::vector<std::string> TsharkRtcp(const std::string &pcap, const std::string &fields)
{
  return Lines(corvane_test::Shell("tshark -r '" + pcap +
                                   "' -d udp.port==4445,rtcp -Y rtcp -T fields " + fields +
                                   " 2>/dev/null"));
}

// The frame types ffprobe finds in an H.264 stream: 'K' for a key frame, else
// the picture type.
inline std::string FrameTypes(const std::string &h264)
{
  std::string types;
  for (const std::string &line : Lines(corvane_test::Shell(
           "ffprobe -v error -show_entries frame=key_frame,pict_type -of csv=p=0 " + h264))) {
    types += line.compare(0, 3, "1,I") == 0 ? 'K' : line.back();
  }
  return types;
}

}  // namespace lvx_test
