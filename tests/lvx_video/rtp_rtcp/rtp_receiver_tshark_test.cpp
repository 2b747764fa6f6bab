// The receiver's cumulative loss and largest jitter against tshark's RTP stream
// analysis of the same packets, written to a pcap with the arrival times the
// test clock gave them.
#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "receiver_fixture.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace lvx_test {
namespace {

// A pcap of raw IPv4 datagrams (link type 101), microsecond times.
class PcapFile {
 public:
  explicit PcapFile(const std::string &path) : file_(fopen(path.c_str(), "wb"))
  {
    const uint32_t head[6] = {0xa1b2c3d4, 2 | (4u << 16), 0, 0, 65535, 101};
    fwrite(head, sizeof(head), 1, file_);
  }
  ~PcapFile()
  {
    fclose(file_);
  }
  void Add(int64_t atMs, const std::vector<uint8_t> &rtp)
  {
    std::vector<uint8_t> ip(28, 0);
    const uint16_t total = static_cast<uint16_t>(ip.size() + rtp.size());
    ip[0] = 0x45;
    ip[2] = static_cast<uint8_t>(total >> 8);
    ip[3] = static_cast<uint8_t>(total);
    ip[8] = 64;
    ip[9] = 17;  // UDP
    const uint8_t addresses[8] = {10, 0, 0, 1, 10, 0, 0, 2};
    memcpy(&ip[12], addresses, sizeof(addresses));
    const uint16_t udpLength = static_cast<uint16_t>(8 + rtp.size());
    const uint8_t udp[6] = {0x0F,
                            0xA0,
                            0x13,
                            0x8C,
                            static_cast<uint8_t>(udpLength >> 8),
                            static_cast<uint8_t>(udpLength)};  // 4000 -> 5004
    memcpy(&ip[20], udp, sizeof(udp));
    ip.insert(ip.end(), rtp.begin(), rtp.end());
    const uint32_t record[4] = {static_cast<uint32_t>(atMs / 1000),
                                static_cast<uint32_t>(atMs % 1000 * 1000), total, total};
    fwrite(record, sizeof(record), 1, file_);
    fwrite(ip.data(), ip.size(), 1, file_);
  }

 private:
  FILE *file_;
};

std::vector<uint8_t> RtpPacket(uint16_t seq, uint32_t timestamp, uint32_t ssrc)
{
  std::vector<uint8_t> p(112, 0);
  p[0] = 0x80;
  p[1] = 34;  // a static type with a 90 kHz clock, so tshark knows the rate
  lvx_engine::ModuleRTPUtility::AssignUWord16ToBuffer(&p[2], seq);
  lvx_engine::ModuleRTPUtility::AssignUWord32ToBuffer(&p[4], timestamp);
  lvx_engine::ModuleRTPUtility::AssignUWord32ToBuffer(&p[8], ssrc);
  return p;
}

TEST_F(ReceiverTest, LossAndJitterAgreeWithTshark)
{
  REQUIRE_TOOL("tshark");
  corvane_test::ScratchDir dir;
  const std::string pcap = dir.File("receive.pcap");
  uint32_t cumulative = 0;
  uint32_t maxJitter = 0;
  {
    PcapFile file(pcap);
    // Frames 33 ms apart across the sequence wrap, every 9th lost, arriving
    // 0 to 24 ms late; a report after every packet keeps the largest jitter.
    uint32_t lcg = 99;
    int64_t now = 0;
    for (int i = 0; i < 400; ++i) {
      lcg = lcg * 1103515245u + 12345u;
      if (i % 9 == 8) {
        continue;
      }
      const uint16_t seq = static_cast<uint16_t>(65300 + i);
      const uint32_t timestamp = 5000u + 2970u * i;
      const int64_t at = 33 * i + static_cast<int64_t>((lcg >> 16) % 25);
      Feed(seq, timestamp, at - now, 112, 34);
      now = at;
      file.Add(1000000 + at, RtpPacket(seq, timestamp, kSsrc));
      ASSERT_EQ(0, receiver_->Statistics(nullptr, &cumulative, nullptr, nullptr, &maxJitter, true));
    }
  }
  const std::string streams = corvane_test::Shell(
      "tshark -r '" + pcap + "' -q -d udp.port==5004,rtp -z rtp,streams 2>/dev/null");
  // Columns: start, end, addresses and ports, SSRC, payload, packets, lost
  // (count and share), delta min/mean/max, jitter min/mean/max.
  std::istringstream lines(streams);
  std::string line;
  bool found = false;
  while (std::getline(lines, line)) {
    if (line.find("0x01234567") == std::string::npos) {
      continue;
    }
    found = true;
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string field;
    while (fields >> field) {
      f.push_back(field);
    }
    ASSERT_GE(f.size(), 17u) << line;
    EXPECT_EQ(std::to_string(cumulative), f[9]) << line;
    EXPECT_NEAR(std::stod(f[16]), maxJitter / 90.0, 0.05) << line;
  }
  EXPECT_TRUE(found) << streams;
}

}  // namespace
}  // namespace lvx_test
