/*
 * Checks two packet writers by their output: a scratch directory receives the file, and the tests
 * compare its size, header fields and payload bytes. RtpPacket and RtcpSenderReport build the
 * input, while Be16 and Le32 read fields back in network and little-endian order. The pcap tests
 * mostly go through PcapTest::Write, which opens a fresh writer per call, so a second call with
 * the same name tests appending. The last test gives such a file to capinfos and tshark, which
 * judge it independently of the offsets used here.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "rtp_dump.h"
#include "rtp_rtcp_save_to_pcap.h"
#include "test_dir.h"
#include "test_support.h"

namespace {

using lvx_engine::RtpDump;
using lvx_engine::RtpRtcpSaveToPcap;
using lvx_test::ReadBytes;
using lvx_test::ScratchDir;
using Bytes = std::vector<unsigned char>;

// An RTP packet of the given size: version 2, payload type byte pt, sequence seq.
Bytes RtpPacket(size_t size, unsigned char pt, unsigned short seq = 1)
{
  // The size must be at least 12, because p[11] is written whatever the size. The bytes from 12 on
  // count upwards, so a shifted or cut payload shows up in a comparison.
  Bytes p(size, 0);
  p[0] = 0x80;
  p[1] = pt;
  p[2] = static_cast<unsigned char>(seq >> 8);
  p[3] = static_cast<unsigned char>(seq);
  p[11] = 0x42;  // SSRC
  for (size_t i = 12; i < size; ++i) {
    p[i] = static_cast<unsigned char>(i);
  }
  return p;
}

// A sender report without report blocks (28 bytes).
Bytes RtcpSenderReport()
{
  Bytes p(28, 0);
  p[0] = 0x80;
  p[1] = 200;
  // 28 bytes are 7 words, and 7 - 1 = 6.
  p[3] = 6;  // length in 32-bit words minus one
  p[7] = 0x42;
  return p;
}

// No bounds check: at and at + 1 must both lie inside the vector, which is why the tests assert
// the file size before they read fields.
unsigned Be16(const Bytes &b, size_t at)
{
  return static_cast<unsigned>(b[at] << 8 | b[at + 1]);
}

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24
// as an int would reach the sign bit.
unsigned Le32(const Bytes &b, size_t at)
{
  return static_cast<unsigned>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<unsigned>(b[at + 3]) << 24;
}

// A checker's report; its warnings on stderr are not part of it.
std::string Report(const std::string &command)
{
  return corvane_test::Shell(command + " 2>/dev/null");
}

// Expected layout: 14 bytes of text, 16 zero bytes, then seven records of 8 + 100 bytes, 786 bytes
// in total. The seven are one RTP packet, one of type 200 and the five from the loop.
TEST(RtpDumpTest, FileHeadAndRecordsByteForByte)
{
  ScratchDir dir;
  RtpDump *dump = RtpDump::CreateRtpDump();
  const Bytes rtp = RtpPacket(100, 0x60);
  Bytes rtcp = RtpPacket(100, 200);
  // Before Start a dump call is accepted with 0, whereas a bad length or pointer after Start gives
  // -1.
  EXPECT_EQ(dump->DumpPacket(rtp.data(), 100), 0);  // not started: nothing written
  EXPECT_FALSE(dump->IsActive());
  EXPECT_EQ(dump->Start(nullptr), -1);
  // A failed Start must leave the object usable, as the next line starts it again with a good
  // path.
  EXPECT_EQ(dump->Start((dir.path() + "/missing/x.rtp").c_str()), -1);
  ASSERT_EQ(dump->Start(dir.File("dump.rtp").c_str()), 0);
  EXPECT_TRUE(dump->IsActive());
  EXPECT_EQ(dump->DumpPacket(rtp.data(), 0), -1);
  EXPECT_EQ(dump->DumpPacket(nullptr, 10), -1);
  EXPECT_EQ(dump->DumpPacket(rtp.data(), 100), 0);
  EXPECT_EQ(dump->DumpPacket(rtcp.data(), 100), 0);
  // These types sit around the edges of what counts as RTCP: 192, 200 and 207 get a zero length
  // field below, while 193, 199 and 208 keep 100 as RTP does. The loop ignores the results, but a
  // lost record would break the size check.
  for (unsigned char pt : {192, 193, 199, 207, 208}) {
    rtcp[1] = pt;
    dump->DumpPacket(rtcp.data(), 100);
  }
  EXPECT_EQ(dump->Stop(), 0);
  EXPECT_FALSE(dump->IsActive());
  RtpDump::DestroyRtpDump(dump);

  const Bytes file = ReadBytes(dir.File("dump.rtp"));
  const std::string head = "#!rtpplay1.0 \n";
  ASSERT_EQ(file.size(), head.size() + 16 + 7 * 108);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 14), head);
  EXPECT_EQ(Bytes(file.begin() + 14, file.begin() + 30), Bytes(16, 0));
  size_t at = 30;
  const unsigned expectedLength[] = {100, 0, 0, 100, 100, 0, 100};  // RTP keeps its length
  for (unsigned expected : expectedLength) {
    EXPECT_EQ(Be16(file, at), 108u);
    EXPECT_EQ(Be16(file, at + 2), expected) << "record at " << at;
    // The offset is stored as two 16-bit halves, high half first. The true value depends on the
    // machine, so it is just bounded by ten seconds.
    EXPECT_LT((Be16(file, at + 4) << 16) | Be16(file, at + 6), 10000u);  // ms since Start
    at += 108;
  }
  // The first payload starts after the 8-byte record header: 30 + 8 = 38, and it ends at 38 + 100
  // = 138.
  EXPECT_EQ(Bytes(file.begin() + 38, file.begin() + 138), rtp);
}

class PcapTest : public ::testing::Test {
 protected:
  // The bool of each pair is passed on as the RTCP flag and selects the port pair. The writer is a
  // local and is destroyed on return, before a caller reads the file.
  std::string Write(const std::vector<std::pair<Bytes, bool>> &packets, const char *name)
  {
    const std::string path = dir_.File(name);
    RtpRtcpSaveToPcap pcap;
    EXPECT_EQ(pcap.SetFileName(path.c_str()), 0);
    for (const auto &p : packets) {
      EXPECT_EQ(pcap.SavePacketToPcap(p.first.data(), static_cast<int>(p.first.size()), p.second),
                0);
    }
    return path;
  }
  ScratchDir dir_;
};

TEST_F(PcapTest, GlobalHeaderAndRecordLayout)
{
  const Bytes rtcp = RtpPacket(100, 200);
  const Bytes file = ReadBytes(Write({{rtcp, true}, {RtpPacket(60, 96), false}}, "a.pcap"));
  // 58 bytes precede each payload: 16 of record header, 14 of Ethernet, 20 of IPv4 and 8 of UDP.
  // The file is therefore 24 + 158 + 118 = 300 bytes.
  ASSERT_EQ(file.size(), 24u + 58 + 100 + 58 + 60);
  const Bytes global = {0xd4, 0xc3, 0xb2, 0xa1, 2,    0,    4, 0, 0, 0, 0, 0,
                        0,    0,    0,    0,    0xff, 0xff, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 24), global);
  const size_t r = 24;
  // The record's own 16 bytes are not counted: 14 + 20 + 8 + 100 = 142.
  EXPECT_EQ(Le32(file, r + 8), 142u);  // captured length
  EXPECT_EQ(Le32(file, r + 12), 142u);
  EXPECT_EQ(Be16(file, r + 28), 0x0800u);
  EXPECT_EQ(file[r + 30], 0x45);
  EXPECT_EQ(Be16(file, r + 32), 128u);  // IPv4 total length
  EXPECT_EQ(file[r + 38], 128);         // time to live
  EXPECT_EQ(file[r + 39], 17);
  // The header checksum makes the one's-complement sum of the header 0xffff.
  unsigned sum = 0;
  for (size_t i = 0; i < 20; i += 2) {
    sum += Be16(file, r + 30 + i);
  }
  // Carries above 16 bits are added back in until none is left, for example 0x2fffd becomes 0xfffd
  // + 2 = 0xffff.
  while (sum >> 16) {
    sum = (sum & 0xffff) + (sum >> 16);
  }
  EXPECT_EQ(sum, 0xffffu);
  EXPECT_EQ(file[r + 42], 10);
  EXPECT_EQ(file[r + 46], 10);
  EXPECT_NE(Le32(file, r + 42), Le32(file, r + 46));
  EXPECT_EQ(Be16(file, r + 50), 2223u);
  EXPECT_EQ(Be16(file, r + 52), 4445u);
  EXPECT_EQ(Be16(file, r + 54), 108u);  // UDP length
  // A zero UDP checksum over IPv4 means that none was computed.
  EXPECT_EQ(Be16(file, r + 56), 0u);
  EXPECT_EQ(Bytes(file.begin() + r + 58, file.begin() + r + 158), rtcp);
  const size_t r2 = r + 158;
  EXPECT_EQ(Be16(file, r2 + 50), 2222u);
  EXPECT_EQ(Be16(file, r2 + 52), 4444u);
}

TEST_F(PcapTest, FileNameRules)
{
  RtpRtcpSaveToPcap pcap;
  const Bytes p = RtpPacket(20, 96);
  EXPECT_EQ(pcap.SavePacketToPcap(p.data(), 20, false), -1);  // no file
  EXPECT_EQ(pcap.SetFileName("bare.pcap"), -1);
  EXPECT_EQ(pcap.SetFileName(""), -1);
  EXPECT_EQ(pcap.SetFileName((dir_.path() + "/missing/x.pcap").c_str()), -1);
  // The refused names above must not use up the one name a writer takes. Once a name is accepted,
  // a later one still returns 0 but changes nothing, so the packets below go to first.pcap.
  ASSERT_EQ(pcap.SetFileName(dir_.File("first.pcap").c_str()), 0);   // retried
  EXPECT_EQ(pcap.SetFileName(dir_.File("second.pcap").c_str()), 0);  // ignored
  EXPECT_EQ(pcap.SavePacketToPcap(p.data(), 20, false), 0);
  // 1742 bytes is the largest accepted payload; with the 58 bytes in front it makes a record of
  // 1800.
  const Bytes big(1743, 1);
  EXPECT_EQ(pcap.SavePacketToPcap(big.data(), 1743, false), -1);
  EXPECT_EQ(pcap.SavePacketToPcap(big.data(), 1742, false), 0);
  EXPECT_EQ(pcap.SavePacketToPcap(p.data(), -1, false), -1);
  EXPECT_EQ(ReadBytes(dir_.File("second.pcap")).size(), 0u);
}

// Appending to an existing capture adds records only: a second global header
// inside the file would corrupt it.
TEST_F(PcapTest, AppendingKeepsOneGlobalHeader)
{
  Write({{RtpPacket(40, 96, 1), false}}, "grow.pcap");
  const std::string path = Write({{RtpPacket(40, 96, 2), false}}, "grow.pcap");
  const Bytes file = ReadBytes(path);
  EXPECT_EQ(file.size(), 24u + 2 * (58 + 40));
}

TEST_F(PcapTest, RealToolsReadTheCapture)
{
  REQUIRE_TOOL("tshark");
  REQUIRE_TOOL("capinfos");
  std::vector<std::pair<Bytes, bool>> packets;
  for (unsigned short seq = 1; seq <= 5; ++seq) {
    packets.push_back({RtpPacket(200, 96, seq), false});
  }
  packets.push_back({RtcpSenderReport(), true});
  Write(packets, "tools.pcap");
  // Written by a second writer after the RTCP packet, so the tools must read across the point of
  // appending: 5 + 1 + 1 = 7 packets.
  const std::string path = Write({{RtpPacket(200, 96, 6), false}}, "tools.pcap");

  const std::string info = Report("capinfos -c -M '" + path + "'");
  EXPECT_NE(info.find("Number of packets:   7"), std::string::npos) << info;
  const std::string rtp = Report("tshark -r '" + path +
                                 "' -o ip.check_checksum:TRUE -d udp.port==4444,rtp "
                                 "-Y 'rtp && ip.checksum.status==1' -T fields -e rtp.seq");
  EXPECT_EQ(rtp, "1\n2\n3\n4\n5\n6\n") << rtp;
  const std::string rtcp = Report("tshark -r '" + path +
                                  "' -o ip.check_checksum:TRUE -d udp.port==4445,rtcp "
                                  "-Y 'rtcp && ip.checksum.status==1' -T fields -e rtcp.pt");
  EXPECT_EQ(rtcp, "200\n") << rtcp;
  // This query inverts the two above: it lists frames with a bad checksum, a malformed body or an
  // error, and none may match.
  const std::string bad = Report("tshark -r '" + path +
                                 "' -o ip.check_checksum:TRUE -d udp.port==4444,rtp "
                                 "-d udp.port==4445,rtcp -Y 'ip.checksum.status!=1 || "
                                 "_ws.malformed || _ws.expert.severity>=error' -T fields "
                                 "-e frame.number");
  EXPECT_EQ(bad, "") << bad;
}

}  // namespace
