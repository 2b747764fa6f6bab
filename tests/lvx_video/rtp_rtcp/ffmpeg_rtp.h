// RTP made by ffmpeg's muxer from an H.264 stream of our own encoder: a stream
// copy to a loopback port (ffmpeg never encodes here).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "h264_test_support.h"

namespace lvx_test {

// Frames of our encoder over moving pictures; frame keyAt is a forced key frame.
inline std::vector<h264_test::SeenFrame> EncodeOurStream(int frames, int keyAt)
{
  h264_test::Collector collector;
  lvx_engine::H264Encoder encoder;
  encoder.RegisterEncodeCompleteCallback(&collector);
  lvx_engine::VideoCodec codec = h264_test::MakeCodec(352, 288);
  if (encoder.InitEncode(&codec, 1, 1200, 0) != 0) {
    return {};
  }
  for (int i = 0; i < frames; ++i) {
    h264_test::Picture picture(352, 288, i);
    lvx_engine::VideoFrameType kind = i == keyAt ? lvx_engine::kKeyFrame : lvx_engine::kDeltaFrame;
    if (encoder.Encode(picture.image(), nullptr, kind, 0) != 0 ||
        !collector.WaitFrames(static_cast<size_t>(i + 1))) {
      return {};
    }
  }
  encoder.Release();
  return collector.Frames();
}

// The datagrams ffmpeg's RTP muxer sends for the Annex B file at path, in
// arrival order; muxerOptions go before the address (e.g. "-seq 65520").
// Empty on failure.
inline std::vector<std::vector<uint8_t>> FfmpegRtpPackets(const std::string &path, int pktSize,
                                                          const std::string &muxerOptions = "")
{
  std::vector<std::vector<uint8_t>> packets;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    return packets;
  }
  int size = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  bool ok = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
  if (ok) {
    corvane_test::Shell("ffmpeg -v error -f h264 -i '" + path + "' -c copy -f rtp " + muxerOptions +
                            " rtp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) +
                            "?pkt_size=" + std::to_string(pktSize) + " 2>&1",
                        &ok);
  }
  pollfd p = {fd, POLLIN, 0};
  while (ok && poll(&p, 1, 500) == 1) {
    std::vector<uint8_t> buf(2048);
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) {
      break;
    }
    buf.resize(static_cast<size_t>(n));
    packets.push_back(buf);
  }
  close(fd);
  return packets;
}

}  // namespace lvx_test
