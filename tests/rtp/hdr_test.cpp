// RTP and RTCP wire formats, checked against tshark's dissectors where it helps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pcap_text.h"
#include "rtp_hdr.h"
#include "test_support.h"

namespace {

using Packet = std::vector<uint8_t>;
using rtp_test::Dissect;

// Builds a report block whose fields all differ and shift with n, so a swapped field or block
// shows up. The second word packs the loss fraction in its top byte and the cumulative loss below:
// for n = 7 it is 0x05000017, which reads as 5 and 23.
RtcpReportBlock Block(uint32_t n)
{
  return {0x1000u + n, 0x05000010u + n, 70000u + n, 30u + n, 0x12345678u + n, 0x10000u + n};
}

TEST(RtpHdr, RtpHeaderRoundTripAndTshark)
{
  // 0x80 is version 2 with no other bits set. In the second byte the top bit is the marker and the
  // low seven bits hold payload type 96.
  RtpHostHdr in{0x80, 0x80 | 96, 65535, 0xDEADBEEF, 0x01020304};
  // The header takes 12 bytes. The other 8 stay 0xAB and serve as payload.
  Packet wire(20, 0xAB);
  RtpHdrWriteRtphdr(wire.data(), &in);
  RtpHostHdr out{};
  RtpHdrReadRtphdr(wire.data(), &out);
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
  EXPECT_EQ(RTP_HDR_PAYLOAD_TYPE(&out), 96u);
  EXPECT_EQ(RTP_HDR_MARKER(&out), 1u);
  REQUIRE_TOOL("tshark");
  EXPECT_EQ(
      Dissect({wire}, "rtp",
              {"rtp.version", "rtp.marker", "rtp.p_type", "rtp.seq", "rtp.timestamp", "rtp.ssrc"}),
      std::vector<std::string>{"2\t1\t96\t65535\t3735928559\t0x01020304"});
}

TEST(RtpHdr, ExtensionLength)
{
  Packet p(20, 0);
  p[0] = 0x90;  // X set
  p[14] = 0;
  p[15] = 2;
  // The extension starts at byte 12 with a 4-byte head whose length counts 32-bit words, so the
  // result is 4 + 2 x 4 = 12. The size only has to reach the end of that head, 16 bytes. The
  // result may run past it, so a caller has to compare the two.
  EXPECT_EQ(RtpHdrGetExtLen(p.data(), 16), 12u);
  EXPECT_EQ(RtpHdrGetExtLen(p.data(), 15), 0u);
  EXPECT_EQ(RtpHdrGetExtLen(nullptr, 16), 0u);
  p[0] = 0x80;
  EXPECT_EQ(RtpHdrGetExtLen(p.data(), 16), 0u);
}

// One write: the buffer size and block count asked for, then the bytes and the block count (rc)
// expected in the packet.
struct ReportCase {
  bool sr;
  uint32_t size, blocks, written, rc;
};

TEST(RtcpWrite, ReportsHoldTheBlocksThatFit)
{
  // An SR takes 28 bytes and an RR 8, plus 24 for each block. Blocks that do not fit are left out,
  // so an RR in 60 bytes holds 2 and ends at 56. The header's count field has five bits, which
  // caps the last case at 31 blocks although 32 were asked for and would fit.
  const ReportCase cases[] = {
      {true, 100, 5, 100, 3},  // 28 + 3 x 24
      {true, 27, 1, 0, 0},    {true, 28, 0, 28, 0},  {false, 7, 1, 0, 0},
      {false, 8, 2, 8, 0},    {false, 60, 2, 56, 2}, {false, 2000, 32, 8 + 31 * 24, 31},
  };
  for (const ReportCase &c : cases) {
    RtcpHostRecord rec{};
    for (uint32_t i = 0; i < RTCP_MAX_BLOCKS; i++) {
      (c.sr ? rec.u.stSr.astBlocks : rec.u.stRr.astBlocks)[i] = Block(i);
    }
    Packet buf(c.size + 1, 0xEE);
    const uint32_t n = c.sr ? RtpHdrWriteRtcpSR(buf.data(), c.size, c.blocks, &rec)
                            : RtpHdrWriteRtcpRR(buf.data(), c.size, c.blocks, &rec);
    EXPECT_EQ(n, c.written) << c.size;
    EXPECT_EQ(buf[c.size], 0xEE);  // nothing beyond the size
    if (n > 0) {
      EXPECT_EQ(buf[0], 0x80 | c.rc);
      // The length field counts 32-bit words minus one: 100 bytes give 24.
      EXPECT_EQ((buf[2] << 8 | buf[3]), static_cast<int>(n / 4 - 1));
    }
  }
}

TEST(RtcpWrite, SourceListWritesWholeBlocks)
{
  const RtcpReportBlock blocks[3] = {Block(0), Block(1), Block(2)};
  Packet buf(72);
  // A block is written whole or not at all: 71 bytes hold two blocks of 24, and 23 bytes hold
  // none.
  EXPECT_EQ(RtpHdrWriteSrcList(buf.data(), 71, blocks, 3), 48u);
  EXPECT_EQ(RtpHdrWriteSrcList(buf.data(), 72, blocks, 3), 72u);
  EXPECT_EQ(RtpHdrWriteSrcList(buf.data(), 23, blocks, 3), 0u);
}

TEST(RtcpWrite, FeedbackSizes)
{
  RtcpHostRecord rec{};
  rec.uiSsrc = 1;
  rec.u.stFb.uiMediaSsrc = 2;
  Packet buf(400);
  EXPECT_EQ(RtpHdrWriteRtcpNack(buf.data(), 11, &rec, 1), 0u);
  // A NACK has 12 fixed bytes and 4 for each entry. 12 bytes leave room for no entry, 23 for two,
  // and a request for 40 is capped at 32.
  EXPECT_EQ(RtpHdrWriteRtcpNack(buf.data(), 12, &rec, 3), 12u);
  EXPECT_EQ(RtpHdrWriteRtcpNack(buf.data(), 23, &rec, 3), 20u);
  EXPECT_EQ(RtpHdrWriteRtcpNack(buf.data(), 400, &rec, 40), 12u + 4u * 32u);
  // The writer wants room for all 32 entries up front, 12 + 32 x 8 = 268 bytes, even though an
  // empty record then yields only the 12 fixed ones.
  EXPECT_EQ(RtpHdrWriteRtcpTmmb(buf.data(), 267, &rec, RTCP_FMT_TMMBR), 0u);
  EXPECT_EQ(RtpHdrWriteRtcpTmmb(buf.data(), 268, &rec, RTCP_FMT_TMMBR), 12u);
  EXPECT_EQ(RtpHdrWriteRtcpPli(buf.data(), 11, &rec), 0u);
  EXPECT_EQ(RtpHdrWriteRtcpPli(buf.data(), 12, &rec), 12u);
  // A FIR has one fixed entry of 8 bytes after the first 12, so it needs exactly 20.
  EXPECT_EQ(RtpHdrWriteRtcpFir(buf.data(), 19, &rec), 0u);
  EXPECT_EQ(RtpHdrWriteRtcpFir(buf.data(), 20, &rec), 20u);
}

TEST(RtcpWrite, TmmbrSkipsEmptyEntries)
{
  RtcpHostRecord rec{};
  rec.uiSsrc = 0x11111111;
  rec.u.stFb.uiMediaSsrc = 0x22222222;
  // The gaps and the last index show that the writer looks at all 32 entries and does not stop at
  // the first empty one.
  const uint32_t set[] = {0, 5, 31};
  for (uint32_t i : set) {
    // The value packs the exponent from bit 26, the mantissa from bit 9 and the overhead in the
    // low 9 bits. tshark must show them again as 3, 1000 and 28.
    rec.u.stFb.u.astTmmb[i] = {0xA0u + i, (3u << 26) | (1000u << 9) | 28u};
  }
  Packet buf(268);
  const uint32_t n = RtpHdrWriteRtcpTmmb(buf.data(), 268, &rec, RTCP_FMT_TMMBR);
  // 12 + 3 x 8 = 36 bytes, so the length field is 36 / 4 - 1 = 8.
  ASSERT_EQ(n, 36u);
  EXPECT_EQ(buf[3], 8);
  buf.resize(n);
  RtcpHostRecord back{};
  // The reader fills entries from 0 without gaps, so what was written from index 31 comes back at
  // index 2.
  EXPECT_EQ(RtpHdrReadTmmb(buf.data(), &back), 3u);
  EXPECT_EQ(back.u.stFb.u.astTmmb[1].uiSsrc, 0xA5u);
  EXPECT_EQ(back.u.stFb.u.astTmmb[2].uiValue, rec.u.stFb.u.astTmmb[31].uiValue);
  REQUIRE_TOOL("tshark");
  EXPECT_EQ(Dissect({buf}, "rtcp",
                    {"rtcp.rtpfb.fmt", "rtcp.length", "rtcp.rtpfb.tmmbr.fci.ssrc",
                     "rtcp.rtpfb.tmmbr.fci.exp", "rtcp.rtpfb.tmmbr.fci.mantissa",
                     "rtcp.rtpfb.tmmbr.fci.measuredoverhead"}),
            std::vector<std::string>{"3\t8\t0x000000a0,0x000000a5,0x000000bf\t3,3,3\t"
                                     "1000,1000,1000\t28,28,28"});
}

TEST(RtcpWrite, EveryPacketDissectsWithItsFields)
{
  REQUIRE_TOOL("tshark");
  RtcpHostRecord sr{};
  sr.uiSsrc = 0xCAFE0001;
  // The fields after the two timestamp words are the RTP timestamp, the packet count and the octet
  // count, in the order tshark reports them below.
  sr.u.stSr = {0x83AA7E80u, 0x80000000u, 90000u, 12u, 3456u, {Block(0), Block(1)}};
  RtcpHostRecord rr{};
  rr.uiSsrc = 0xCAFE0002;
  rr.u.stRr.astBlocks[0] = Block(7);
  RtcpHostRecord fb{};
  fb.uiSsrc = 0xCAFE0003;
  fb.u.stFb.uiMediaSsrc = 0xBEEF0001;
  // Bit 0 of the mask stands for the PID after 1000 and bit 15 for the one 16 after it, so 0x8001
  // adds 1001 and 1016.
  fb.u.stFb.u.astNack[0] = {1000, 0x8001};
  fb.u.stFb.u.astNack[1] = {65535, 0};
  RtcpHostRecord fir = fb;
  fir.u.stFb.u.stFir.uiSsrc = 0xBEEF0002;
  fir.u.stFb.u.stFir.aucWord[0] = 9;

  std::vector<Packet> packets;
  // Serves the writers that take no count, PLI and FIR. SR, RR and NACK need an extra argument and
  // are written out below.
  auto add = [&](uint32_t (*write)(uint8_t *, uint32_t, const RtcpHostRecord *),
                 const RtcpHostRecord &rec) {
    Packet p(400);
    // Cutting the packet to the written length keeps unused buffer bytes away from tshark.
    p.resize(write(p.data(), 400, &rec));
    packets.push_back(p);
  };
  Packet p(400);
  p.resize(RtpHdrWriteRtcpSR(p.data(), 400, 2, &sr));
  packets.push_back(p);
  p.assign(400, 0);
  p.resize(RtpHdrWriteRtcpRR(p.data(), 400, 1, &rr));
  packets.push_back(p);
  p.assign(400, 0);
  p.resize(RtpHdrWriteRtcpNack(p.data(), 400, &fb, 2));
  packets.push_back(p);
  add(RtpHdrWriteRtcpPli, fb);
  add(RtpHdrWriteRtcpFir, fir);

  // The order of these names sets the columns of the expected lines. A field that a packet lacks
  // leaves an empty column, and repeated fields are joined by commas.
  const std::vector<std::string> lines = Dissect(packets, "rtcp",
                                                 {"rtcp.pt",
                                                  "rtcp.rc",
                                                  "rtcp.length",
                                                  "rtcp.senderssrc",
                                                  "rtcp.timestamp.ntp.msw",
                                                  "rtcp.timestamp.ntp.lsw",
                                                  "rtcp.timestamp.rtp",
                                                  "rtcp.sender.packetcount",
                                                  "rtcp.sender.octetcount",
                                                  "rtcp.ssrc.identifier",
                                                  "rtcp.ssrc.fraction",
                                                  "rtcp.ssrc.cum_nr",
                                                  "rtcp.ssrc.ext_high",
                                                  "rtcp.ssrc.lsr",
                                                  "rtcp.ssrc.dlsr",
                                                  "rtcp.rtpfb.fmt",
                                                  "rtcp.psfb.fmt",
                                                  "rtcp.rtpfb.nack_pid",
                                                  "rtcp.rtpfb.nack_blp",
                                                  "rtcp.psfb.fir.fci.ssrc",
                                                  "rtcp.psfb.fir.fci.csn"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "200\t2\t18\t0xcafe0001\t2208988800\t2147483648\t90000\t12\t3456\t"
            "0x00001000,0x00001001\t5,5\t16,17\t70000,70001\t305419896,305419897\t65536,65537"
            "\t\t\t\t\t\t");
  EXPECT_EQ(lines[1],
            "201\t1\t7\t0xcafe0002\t\t\t\t\t\t0x00001007\t5\t23\t70007\t305419903\t"
            "65543\t\t\t\t\t\t");
  // tshark lists the PIDs that the BLP bits add.
  EXPECT_EQ(lines[2],
            "205\t\t4\t0xcafe0003\t\t\t\t\t\t\t\t\t\t\t\t1\t\t1000,1001,1016,65535\t"
            "0x8001,0x0000\t\t");
  // The length 2 means (2 + 1) x 4 = 12 bytes for the PLI. The FIR's 4 means 20.
  EXPECT_EQ(lines[3], "206\t\t2\t0xcafe0003\t\t\t\t\t\t\t\t\t\t\t\t\t1\t\t\t\t");
  EXPECT_EQ(lines[4], "206\t\t4\t0xcafe0003\t\t\t\t\t\t\t\t\t\t\t\t\t4\t\t\t0xbeef0002\t9");
}

TEST(RtcpRead, ReportsRoundTrip)
{
  RtcpHostRecord sr{};
  sr.uiSsrc = 5;
  sr.u.stSr = {1, 2, 3, 4, 5, {Block(0), Block(1), Block(2)}};
  Packet buf(200);
  buf.resize(RtpHdrWriteRtcpSR(buf.data(), 200, 3, &sr));
  const uint8_t *packet = nullptr;
  // The read functions take no size, so a received packet has to pass this check before one of
  // them runs on it.
  ASSERT_EQ(RtpHdrCheckRtcphdr(buf.data(), static_cast<uint32_t>(buf.size()), &packet), 100u);
  EXPECT_EQ(packet, buf.data());
  RtcpHostRecord back;
  std::memset(&back, 0x55, sizeof back);  // every field is cleared first
  RtpHdrReadSR(buf.data(), &back);
  RtcpHostRecord expected = sr;
  // The writer derives these three from the packet and ignores them in the record, while the
  // reader fills them in: three blocks give 0x83, and 100 bytes give length 24. The comparison
  // covers the whole record, so unused blocks must come back as zero.
  expected.ucByte0 = 0x83;
  expected.ucType = 200;
  expected.usLength = 24;
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);

  RtcpHostRecord rr{};
  rr.uiSsrc = 6;
  rr.u.stRr.astBlocks[0] = Block(9);
  buf.assign(100, 0);
  buf.resize(RtpHdrWriteRtcpRR(buf.data(), 100, 1, &rr));
  // back still holds the SR from above, so this also shows that one record can be read into again.
  RtpHdrReadRR(buf.data(), &back);
  EXPECT_EQ(back.uiSsrc, 6u);
  EXPECT_EQ(
      std::memcmp(&back.u.stRr.astBlocks[0], &rr.u.stRr.astBlocks[0], sizeof(RtcpReportBlock)), 0);
}

TEST(RtcpRead, FeedbackRoundTrip)
{
  RtcpHostRecord fb{};
  fb.uiSsrc = 0x01020304;
  fb.u.stFb.uiMediaSsrc = 0x05060708;
  fb.u.stFb.u.stFir.uiSsrc = 0x0A0B0C0D;
  // The four bytes travel in the order they are stored. The first one is the FIR sequence number.
  std::memcpy(fb.u.stFb.u.stFir.aucWord, "\x07\x01\x02\x03", 4);
  Packet buf(20);
  RtpHdrWriteRtcpFir(buf.data(), 20, &fb);
  RtcpHostRecord back{};
  RtpHdrReadFir(buf.data(), &back);
  EXPECT_EQ(back.u.stFb.u.stFir.uiSsrc, 0x0A0B0C0Du);
  EXPECT_EQ(std::memcmp(back.u.stFb.u.stFir.aucWord, "\x07\x01\x02\x03", 4), 0);
  EXPECT_EQ(back.u.stFb.uiMediaSsrc, 0x05060708u);
  // The PLI overwrites the first 12 bytes of the FIR in the same buffer, so the reader must go by
  // what is there now.
  RtpHdrWriteRtcpPli(buf.data(), 20, &fb);
  RtpHdrReadPli(buf.data(), &back);
  EXPECT_EQ(back.ucByte0, 0x81);
  EXPECT_EQ(back.uiSsrc, 0x01020304u);
  EXPECT_EQ(back.u.stFb.uiMediaSsrc, 0x05060708u);
}

// The length field put into the packet, and the number of entries each reader should then find.
struct NackCase {
  uint16_t lengthField;
  uint32_t nacks;
  uint32_t tmmbs;
};

TEST(RtcpRead, NackEntriesFollowTheLengthField)
{
  // The field counts words minus one and 3 words are fixed, so the entries take lengthField - 2
  // words. 40 leaves 38 words: 32 NACKs after the cap, or 19 TMMB entries of two words. 3 leaves
  // one word, half a TMMB entry, which is not counted. Values below 2 must give 0 and not wrap to
  // a huge count.
  const NackCase cases[] = {{40, 32, 19}, {2, 0, 0}, {3, 1, 0}, {4, 2, 1}, {1, 0, 0}, {0, 0, 0}};
  for (const NackCase &c : cases) {
    // 42 words cover the longest case, where a length field of 40 claims 41 words.
    Packet buf(4 * 42, 0x11);
    buf[0] = 0x81;
    buf[1] = 205;
    buf[2] = static_cast<uint8_t>(c.lengthField >> 8);
    buf[3] = static_cast<uint8_t>(c.lengthField);
    RtcpHostRecord rec{};
    EXPECT_EQ(RtpHdrReadNack(buf.data(), &rec), c.nacks) << c.lengthField;
    EXPECT_EQ(RtpHdrReadTmmb(buf.data(), &rec), c.tmmbs) << c.lengthField;
  }
}

// The size is what the check should return: the length of the packet, or 0 when it is refused.
struct CheckCase {
  const char *what;
  Packet bytes;
  uint32_t size;
};

TEST(RtcpRead, CheckRefusesPacketsThatAreNotWhole)
{
  Packet sr2(60, 0);
  // Length field 14 means 60 bytes, just what the buffer has, so only the block count can cause
  // the refusal.
  sr2[0] = 0x82, sr2[1] = 200, sr2[3] = 14;  // RC 2 needs 76 bytes
  Packet sr2In76(76, 0);
  sr2In76[0] = 0x82, sr2In76[1] = 200, sr2In76[3] = 18;
  // The 200-byte buffer would hold both blocks, which shows that they must fit in the packet's own
  // length and not merely in the buffer.
  Packet srShortLength(200, 0);  // RC 2, but the length field says 28 bytes
  srShortLength[0] = 0x82, srShortLength[1] = 200, srShortLength[3] = 6;
  // The type sets the least size: an RR needs 8 bytes and a PLI 12, while 8 are too few for a NACK
  // and 12 too few for a FIR. A type without its own layout here, such as APP, passes on its
  // length alone.
  const CheckCase cases[] = {
      {"4-byte buffer", {0x80, 201, 0, 0}, 0},
      {"version 1", {0x40, 201, 0, 1, 0, 0, 0, 0}, 0},
      {"length beyond the buffer", {0x80, 201, 0, 2, 0, 0, 0, 0}, 0},
      {"empty RR", {0x80, 201, 0, 1, 0, 0, 0, 1}, 8},
      {"SR RC 2 in 60 bytes", sr2, 0},
      {"SR RC 2 in 76 bytes", sr2In76, 76},
      {"SR blocks beyond its length", srShortLength, 0},
      {"NACK of 8 bytes", {0x81, 205, 0, 1, 0, 0, 0, 1}, 0},
      {"PLI of 12 bytes", {0x81, 206, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}, 12},
      {"FIR of 12 bytes", {0x84, 206, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}, 0},
      {"APP of 12 bytes", {0x80, 204, 0, 2, 0, 0, 0, 1, 'A', 'B', 'C', 'D'}, 12},
  };
  for (const CheckCase &c : cases) {
    const uint8_t *out = nullptr;
    EXPECT_EQ(RtpHdrCheckRtcphdr(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &out),
              c.size)
        << c.what;
    // The packet pointer is set only on success, so a refused packet leaves it null.
    EXPECT_EQ(out, c.size != 0 ? c.bytes.data() : nullptr) << c.what;
  }
  EXPECT_EQ(RtpHdrCheckRtcphdr(nullptr, 100, nullptr), 0u);
}

TEST(RtpRedirect, EightyFourBytes)
{
  Packet buf(100, 0xEE);
  EXPECT_EQ(RtpHdrWriteRedirect(buf.data(), 83, 1, 2, 3, 1, 0), 0u);
  // The first two values land in the packet as they lie in memory: on a little-endian machine
  // 0x04030201 gives 1, 2, 3, 4 and 0x0605 gives 5, 6. The caller therefore passes them in network
  // order. The last three are converted, so 0x0708 gives 7, 8.
  ASSERT_EQ(RtpHdrWriteRedirect(buf.data(), 100, 0x04030201u, 0x0605, 0x0708, 1, 0x090A), 84u);
  static_assert(sizeof(RtpRedirectPacket) == 84, "redirect layout");
  const uint8_t expected[18] = {'E', 'C', 'E', 'C', 0, 84, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(std::memcmp(buf.data(), expected, sizeof expected), 0);
  // The rest of the 84 bytes must be zeroed over the 0xEE filler, and byte 84 must keep it.
  for (size_t i = 18; i < 84; i++) {
    EXPECT_EQ(buf[i], 0) << i;
  }
  EXPECT_EQ(buf[84], 0xEE);
}

}  // namespace
