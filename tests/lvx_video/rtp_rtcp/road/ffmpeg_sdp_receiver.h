// ffmpeg as the far end of an H.264 RTP stream: it reads the stream's SDP,
// listens on the loopback port and lists the hash of every picture it decodes.
#pragma once

#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_dir.h"
#include "test_support.h"
#include "udp_receiver_process.h"

namespace lvx_test {

// The picture hashes of a framemd5 listing, in order.
inline std::vector<std::string> FrameHashes(const std::string &listing)
{
  std::vector<std::string> hashes;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#') {
      hashes.push_back(line.substr(line.rfind(',') + 2));
    }
  }
  return hashes;
}

inline std::vector<std::string> FrameHashesOfFile(const std::string &path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return FrameHashes(text.str());
}

// The hashes of a direct decode of an Annex B file.
inline std::vector<std::string> DirectFrameHashes(const std::string &path)
{
  return FrameHashes(
      corvane_test::Shell("ffmpeg -v error -i " + path + " -f framemd5 - 2>/dev/null"));
}

class FfmpegSdpReceiver {
 public:
  // Writes dir/in.sdp for payload type 96 on port and starts ffmpeg on it;
  // the hashes go to dir/out.md5, the received stream to dir/out.h264.
  FfmpegSdpReceiver(const std::string &dir, uint16_t port)
      : md5_(dir + "/out.md5"), ffmpeg_(Command(dir, port), port)
  {
  }

  bool Listening() const
  {
    return ffmpeg_.Listening();
  }

  // Waits until all but the last of frames pictures are listed (the last one
  // leaves ffmpeg's parser only when its input ends), stops ffmpeg and returns
  // every hash it listed.
  std::vector<std::string> Finish(size_t frames)
  {
    ffmpeg_.Stop([&] { return FrameHashesOfFile(md5_).size() + 1 >= frames; });
    return FrameHashesOfFile(md5_);
  }

 private:
  static std::string Command(const std::string &dir, uint16_t port)
  {
    const std::string sdp = dir + "/in.sdp";
    WriteText(sdp, "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=road\nc=IN IP4 127.0.0.1\nt=0 0\nm=video " +
                       std::to_string(port) +
                       " RTP/AVP 96\na=rtpmap:96 H264/90000\na=fmtp:96 packetization-mode=1\n");
    return "ffmpeg -nostdin -y -hide_banner -v error -protocol_whitelist file,udp,rtp "
           "-reorder_queue_size 0 -probesize 2048 -analyzeduration 0 -threads 1 -i " +
           sdp + " -fps_mode passthrough -flush_packets 1 -f framemd5 " + dir +
           "/out.md5 -c copy -f h264 " + dir + "/out.h264";
  }

  std::string md5_;
  ReceiverProcess ffmpeg_;
};

}  // namespace lvx_test
