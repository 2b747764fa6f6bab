// Fuzzes the NAL unit scanner on any bytes: a scanned frame's units add up to
// the frame, and the packetizer carries exactly the units it should.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "annexb_frames.h"
#include "h264_information.h"
#include "recording_rtp_sender.h"
#include "rtp_sender_video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1) {
    return 0;
  }
  const int32_t mode = 1 + data[0] % 3;
  std::vector<uint8_t> frame(data + 1, data + size);
  lvx_engine::H264Information scanner(0);
  const lvx_engine::H264Info *info = nullptr;
  if (scanner.GetInfo(frame.data(), static_cast<uint32_t>(frame.size()), info) != 0) {
    return 0;
  }
  size_t total = 0;
  std::vector<lvx_test::Nalu> expected;
  for (uint32_t i = 0; i < info->numNALUs; ++i) {
    total += info->startCodeSize[i];
    if (info->type[i] == 0 || total + info->payloadSize[i] > frame.size()) {
      std::abort();
    }
    const lvx_test::Nalu unit(frame.begin() + total, frame.begin() + total + info->payloadSize[i]);
    total += info->payloadSize[i];
    if (info->type[i] >= 24) {
      return 0;  // a unit of a packetization type would read back as that packet
    }
    if (info->type[i] != 6) {
      expected.push_back(unit);
    }
  }
  if (total != frame.size()) {
    std::abort();
  }
  lvx_test::RecordingRtpSender sender;
  lvx_engine::RTPSenderVideo video(1, &sender, 0);
  video.SetH264PacketizationMode(mode);
  if (video.SendVideo(lvx_engine::kRtpH264Video, lvx_engine::kVideoFrameReference, 96, 0,
                      frame.data(), static_cast<uint32_t>(frame.size()), nullptr, nullptr, nullptr,
                      1, 0, 0, 0) != 0) {
    return 0;
  }
  std::vector<lvx_test::Nalu> sent = lvx_test::Depacketize(sender.sent);
  if (sent.size() != expected.size()) {
    std::abort();
  }
  for (size_t i = 0; i < sent.size(); ++i) {
    // Single NAL unit packets carry the scanner's NRI and no F bit.
    if (sent[i].size() != expected[i].size() || (sent[i][0] & 0x1F) != (expected[i][0] & 0x1F) ||
        !std::equal(sent[i].begin() + 1, sent[i].end(), expected[i].begin() + 1)) {
      std::abort();
    }
  }
  return 0;
}
