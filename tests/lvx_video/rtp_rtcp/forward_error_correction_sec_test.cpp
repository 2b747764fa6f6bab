// SEC parity: Reed-Solomon symbols against the test's own field arithmetic,
// media rebuilt from the parity, STND rows, SEI wrapping and escaping.
#include "forward_error_correction_sec.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "gf256_oracle.h"
#include "media_packets.h"

namespace {

using lvx_engine::ForwardErrorCorrectionSEC;
using lvx_engine::ListWrapper;
using lvx_engine::SecParityRecord;
using lvx_test::GfMul;
using lvx_test::GfPow;
using lvx_test::Items;
using lvx_test::MediaPackets;
using lvx_test::Packet;

// A parity packet as a receiver reads it: the SEI fields behind the escaping.
struct SeiParity {
  uint8_t seiType;
  std::vector<uint8_t> data;
  // The layout depends on the scheme. Reed-Solomon: marker parity, coded count and sent count,
  // parity index, then group number with flags. STND: matrix number in the high half of byte 0,
  // then last flag, index and marker XOR packed in byte 1.
  uint8_t control[4];
  // Parity over the media payload lengths, not the length of this packet.
  uint16_t lengthField;
  uint8_t count;
  // The marker bit of the parity packet's own RTP header; the parity of the media markers is in
  // control.
  bool marker;
};

// Skips the 12-byte RTP header, takes out the escape bytes, then reads type, size, data and a
// seven-byte tail. The at() calls throw on a record that is too short instead of reading past its
// end.
SeiParity ParseParity(const SecParityRecord &record)
{
  std::vector<uint8_t> rbsp;
  int zeros = 0;
  for (int i = 12; i < record.sdwDataLen; ++i) {
    const uint8_t b = record.data[i];
    // A 3 behind two zeros was inserted by the sender. The count restarts after it, so 0 0 3 3
    // reads as 0 0 3 and the second 3 is kept as data.
    if (zeros == 2 && b == 0x03) {
      zeros = 0;
      continue;
    }
    rbsp.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  SeiParity p{};
  EXPECT_EQ(0x06, rbsp.at(0));
  p.seiType = rbsp.at(1);
  size_t pos = 2;
  uint32_t size = 0;
  // Each 0xFF adds 255 and the first other byte ends the size: 700 data bytes plus the tail are
  // 707, written FF FF C5.
  while (rbsp.at(pos) == 0xFF) {
    size += 255;
    ++pos;
  }
  size += rbsp.at(pos++);
  // The extra byte is the closing 0x80, which the SEI size does not count.
  EXPECT_EQ(rbsp.size(), pos + size + 1);
  EXPECT_EQ(0x80, rbsp.back());
  // The tail is four control bytes, two length bytes and the media count.
  const size_t d = size - 7;
  p.data.assign(rbsp.begin() + pos, rbsp.begin() + pos + d);
  memcpy(p.control, &rbsp[pos + d], 4);
  p.lengthField = static_cast<uint16_t>((rbsp[pos + d + 4] << 8) | rbsp[pos + d + 5]);
  p.count = rbsp[pos + d + 6];
  p.marker = (record.data[1] & 0x80) != 0;
  return p;
}

// The low four bits of the first RTP byte count the CSRC entries of four bytes each, so with two
// of them the payload starts at 20.
std::vector<uint8_t> Payload(const Packet &p)
{
  const size_t offset = 12 + 4 * (p.data[0] & 0x0F);
  return std::vector<uint8_t>(p.data + offset, p.data + p.length);
}

struct RsCase {
  const char *name;
  std::vector<uint16_t> lengths;
  uint8_t factor;
  int32_t secFactor;
  uint32_t sent;   // c
  // In these cases an odd sent count goes with one more coded symbol: 3 with 4, 1 with 2, but 12
  // with 12. The symbol that is coded but not sent becomes one more unknown in SolveColumn.
  uint32_t coded;  // n
  // Media indexes to lose, at most as many as parity packets sent.
  std::vector<uint32_t> dropped;
};

class RsParityTest : public ::testing::TestWithParam<RsCase> {};

// Per byte column: the codeword of the group is divisible by g(x), so the
// erased media symbols and the parity symbols that were not sent solve
// c(2^r) = 0 for r = 1..n.
std::vector<uint8_t> SolveColumn(const std::vector<uint8_t> &media, const std::set<uint32_t> &lost,
                                 const std::vector<uint8_t> &sentParity, unsigned n)
{
  const unsigned k = static_cast<unsigned>(media.size());
  // Degrees fall along the codeword, media first. With k = 10 and n = 4, media 0 has degree 13 and
  // media 9 degree 4, parity 0 has degree 3 and parity 3 degree 0.
  std::vector<unsigned> unknownDegrees;
  std::vector<std::pair<unsigned, uint8_t>> known;
  for (unsigned t = 0; t < k; ++t) {
    if (lost.count(t) != 0) {
      unknownDegrees.push_back(n + k - 1 - t);
    } else {
      known.push_back({n + k - 1 - t, media[t]});
    }
  }
  for (unsigned i = 0; i < n; ++i) {
    if (i < sentParity.size()) {
      known.push_back({n - 1 - i, sentParity[i]});
    } else {
      unknownDegrees.push_back(n - 1 - i);
    }
  }
  // One equation per root and one column per unknown: three lost media and one unsent parity
  // symbol with n = 4 make a square system, while fewer losses leave spare equations.
  std::vector<std::vector<uint8_t>> a(n, std::vector<uint8_t>(unknownDegrees.size()));
  std::vector<uint8_t> b(n, 0);
  for (unsigned r = 1; r <= n; ++r) {
    const uint8_t root = GfPow(2, r);
    for (size_t u = 0; u < unknownDegrees.size(); ++u) {
      a[r - 1][u] = GfPow(root, unknownDegrees[u]);
    }
    for (const auto &kv : known) {
      // Addition in this field is XOR and each value is its own negative, so known terms move to
      // the right-hand side unchanged.
      b[r - 1] ^= GfMul(kv.second, GfPow(root, kv.first));
    }
  }
  std::vector<uint8_t> x;
  EXPECT_TRUE(lvx_test::GfSolve(a, b, x));
  std::vector<uint8_t> rebuilt;
  size_t u = 0;
  for (unsigned t = 0; t < k; ++t) {
    if (lost.count(t) != 0) {
      // Lost media were entered in unknownDegrees before unsent parity and in rising t, so the
      // front of x is the lost media in that order; the parity values behind them are not
      // returned.
      rebuilt.push_back(x[u++]);
    }
  }
  return rebuilt;
}

// Checks the parity twice: symbol by symbol against RsParity, then by solving for the dropped
// media from the packets that were sent. The second half shows that lengths and markers can be
// recovered along with the bytes.
TEST_P(RsParityTest, ParityMatchesFieldArithmeticAndRebuildsDroppedMedia)
{
  const RsCase &c = GetParam();
  MediaPackets media(c.lengths, 11);
  ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  ListWrapper parityList;
  ASSERT_EQ(0, sec.GenerateRSPacket(media.List(), c.factor, parityList, 1, c.secFactor));
  const std::vector<SecParityRecord *> records = Items<SecParityRecord>(parityList);
  ASSERT_EQ(c.sent, records.size());
  const size_t k = media.size();

  // What was sent: the media payloads after the NRI corrections.
  std::vector<std::vector<uint8_t>> payloads;
  size_t d = 0;
  for (size_t t = 0; t < k; ++t) {
    // Has to be read after GenerateRSPacket, which rewrites NAL header bytes inside the media
    // packets; earlier copies would not match what the parity covers.
    payloads.push_back(Payload(media[t]));
    d = std::max(d, payloads.back().size());
    if (!payloads.back().empty()) {
      // Both values are NAL type 1: 0x41 carries NRI 2, and 0x21 carries NRI 1, which marks the
      // last packet of the group. The guard above is for the case with an empty payload.
      EXPECT_EQ(t + 1 == k ? 0x21 : 0x41, payloads.back()[0]) << "NRI of media " << t;
    }
  }
  std::vector<SeiParity> parity;
  for (size_t i = 0; i < records.size(); ++i) {
    parity.push_back(ParseParity(*records[i]));
    const SeiParity &p = parity.back();
    EXPECT_EQ(172, p.seiType);
    ASSERT_EQ(d, p.data.size());
    EXPECT_EQ(k, p.count);
    // Coded count in the high half, sent count in the low half: 4 coded and 3 sent give 0x43.
    EXPECT_EQ((c.coded << 4) | (c.sent & 0x0F), p.control[1]);
    EXPECT_EQ(i, p.control[2]);
    // Group 0, NRI code 2, frame end, last flag on the last parity packet.
    EXPECT_EQ((2 << 2) | (1 << 1) | (i + 1 == records.size() ? 1 : 0), p.control[3]);
    EXPECT_FALSE(p.marker);
  }

  // Gathers one symbol from each media packet in group order, the message that a single
  // Reed-Solomon column protects.
  auto column = [&](auto symbolOf) {
    std::vector<uint8_t> m;
    for (size_t t = 0; t < k; ++t) {
      m.push_back(symbolOf(t));
    }
    return m;
  };
  // Every column spans the whole group, so payloads shorter than d count as zero beyond their end.
  for (size_t j = 0; j < d; ++j) {
    const std::vector<uint8_t> m =
        column([&](size_t t) { return j < payloads[t].size() ? payloads[t][j] : uint8_t{0}; });
    const std::vector<uint8_t> expected = lvx_test::RsParity(m, c.coded);
    for (size_t i = 0; i < c.sent; ++i) {
      ASSERT_EQ(expected[i], parity[i].data[j]) << "column " << j << " parity " << i;
    }
  }
  // The two length bytes are protected as separate columns: 1200 is 0x04B0, so it puts 0xB0 in
  // len0 and 0x04 in len1.
  const std::vector<uint8_t> len0 =
      lvx_test::RsParity(column([&](size_t t) { return uint8_t(payloads[t].size()); }), c.coded);
  const std::vector<uint8_t> len1 = lvx_test::RsParity(
      column([&](size_t t) { return uint8_t(payloads[t].size() >> 8); }), c.coded);
  // The marker takes a whole symbol of value 0 or 1, since field arithmetic works on bytes.
  const std::vector<uint8_t> mark =
      lvx_test::RsParity(column([&](size_t t) { return uint8_t(media[t].data[1] >> 7); }), c.coded);
  for (size_t i = 0; i < c.sent; ++i) {
    EXPECT_EQ((len1[i] << 8) | len0[i], parity[i].lengthField) << i;
    EXPECT_EQ(mark[i], parity[i].control[0]) << i;
  }

  // Drop media packets and rebuild them, length and marker included.
  const std::set<uint32_t> lost(c.dropped.begin(), c.dropped.end());
  // n equations also have to find the n - sent unsent parity symbols, which leaves room for no
  // more than sent lost media.
  ASSERT_LE(lost.size(), c.sent);
  auto sentColumn = [&](auto symbolOf) {
    std::vector<uint8_t> s;
    for (size_t i = 0; i < c.sent; ++i) {
      s.push_back(symbolOf(i));
    }
    return s;
  };
  // Lost packets are replaced by zero so that their true symbols cannot reach the solver;
  // SolveColumn uses just the position of a lost symbol, not this zero.
  auto knownColumn = [&](auto symbolOf) {
    return column([&](size_t t) { return lost.count(t) != 0 ? uint8_t{0} : symbolOf(t); });
  };
  const std::vector<uint8_t> lostLow =
      SolveColumn(knownColumn([&](size_t t) { return uint8_t(payloads[t].size()); }), lost,
                  sentColumn([&](size_t i) { return uint8_t(parity[i].lengthField); }), c.coded);
  const std::vector<uint8_t> lostHigh = SolveColumn(
      knownColumn([&](size_t t) { return uint8_t(payloads[t].size() >> 8); }), lost,
      sentColumn([&](size_t i) { return uint8_t(parity[i].lengthField >> 8); }), c.coded);
  const std::vector<uint8_t> lostMarker =
      SolveColumn(knownColumn([&](size_t t) { return uint8_t(media[t].data[1] >> 7); }), lost,
                  sentColumn([&](size_t i) { return parity[i].control[0]; }), c.coded);
  // Rows start at the full width d because the true lengths are applied after all columns are
  // solved.
  std::vector<std::vector<uint8_t>> rebuilt(lost.size(), std::vector<uint8_t>(d));
  for (size_t j = 0; j < d; ++j) {
    const std::vector<uint8_t> symbols = SolveColumn(
        knownColumn([&](size_t t) { return j < payloads[t].size() ? payloads[t][j] : uint8_t{0}; }),
        lost, sentColumn([&](size_t i) { return parity[i].data[j]; }), c.coded);
    for (size_t u = 0; u < symbols.size(); ++u) {
      rebuilt[u][j] = symbols[u];
    }
  }
  // The set iterates in rising order, the same order in which SolveColumn returns its symbols, so
  // u and t stay paired.
  size_t u = 0;
  for (uint32_t t : lost) {
    const size_t length = lostLow[u] | (lostHigh[u] << 8);
    ASSERT_EQ(payloads[t].size(), length) << "media " << t;
    // Cuts off the zero padding that took part in the coding but was never in the packet.
    rebuilt[u].resize(length);
    EXPECT_EQ(payloads[t], rebuilt[u]) << "media " << t;
    EXPECT_EQ(media[t].data[1] >> 7, lostMarker[u]) << "media " << t;
    ++u;
  }
}

// The sent counts agree with media * factor / 256 rounded to nearest: 10 * 64 gives 2.5 and so 3,
// 7 * 100 gives 2.7 and so 3, and 40 * 255 gives 39.8, held at 12. For one packet with factor 1
// the SEC factor raises the count from 0 to 1.
INSTANTIATE_TEST_SUITE_P(
    Groups, RsParityTest,
    ::testing::Values(
        RsCase{
            "TenAtQuarter", {900, 40, 1200, 7, 300, 1, 655, 12, 1000, 64}, 64, 0, 3, 4, {0, 5, 9}},
        RsCase{"OneWithSecFactor", {500}, 1, 1, 1, 2, {0}},
        RsCase{"FortyCappedAtTwelve",
               std::vector<uint16_t>(40, 700),
               255,
               0,
               12,
               12,
               {0, 3, 7, 11, 15, 19, 23, 27, 31, 35, 38, 39}},
        RsCase{"SevenOddCount", {256, 1400, 3, 0, 99, 1000, 2}, 100, 0, 3, 4, {1, 3}}),
    [](const ::testing::TestParamInfo<RsCase> &info) { return info.param.name; });

// No parity is a success with an empty list, while a bad group, a list already in use or the wrong
// role gives -1.
TEST(RsParityTest, NothingForFactorZeroAndRefusals)
{
  ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  ListWrapper parity;
  MediaPackets ten(std::vector<uint16_t>(10, 100), 1);
  EXPECT_EQ(0, sec.GenerateRSPacket(ten.List(), 0, parity, 1, 0));
  EXPECT_TRUE(parity.Empty());
  // Too small a product without the SEC factor: no parity.
  MediaPackets one({100}, 1);
  EXPECT_EQ(0, sec.GenerateRSPacket(one.List(), 1, parity, 1, 0));
  EXPECT_TRUE(parity.Empty());
  // One more than the 40 packets that FortyCappedAtTwelve has accepted.
  MediaPackets many(std::vector<uint16_t>(41, 100), 1);
  EXPECT_EQ(-1, sec.GenerateRSPacket(many.List(), 64, parity, 1, 0));
  MediaPackets none({}, 1);
  EXPECT_EQ(-1, sec.GenerateRSPacket(none.List(), 64, parity, 1, 0));
  // The output list has to be empty on entry; one record left in it is enough for a refusal.
  SecParityRecord stray{};
  parity.PushBack(&stray);
  EXPECT_EQ(-1, sec.GenerateRSPacket(ten.List(), 64, parity, 1, 0));
  lvx_test::Clear(parity);
  // With 1 as the second constructor argument the object is a receiver, and both generators
  // refuse.
  ForwardErrorCorrectionSEC receiver(1, 1, 0, nullptr);
  EXPECT_EQ(-1, receiver.GenerateRSPacket(ten.List(), 64, parity, 1, 0));
  EXPECT_EQ(-1, receiver.GenerateSTNDPacket(ten.List(), 64, parity));
}

TEST(RsParityTest, GroupNumberRunsModulo16)
{
  // Shared by all turns because the group number lives in the object. Groups 16 and 17 have to
  // read 0 and 1 again in the high half of control[3].
  ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  for (int group = 0; group < 18; ++group) {
    MediaPackets media({100, 100}, static_cast<uint32_t>(group));
    ListWrapper parity;
    ASSERT_EQ(0, sec.GenerateRSPacket(media.List(), 128, parity, 0, 0));
    const SeiParity p = ParseParity(*Items<SecParityRecord>(parity)[0]);
    EXPECT_EQ(group % 16, p.control[3] >> 4);
    lvx_test::Clear(parity);
  }
}

// One coder for groups whose coded count changes and comes back: each group's
// parity is that of its own generator.
TEST(RsParityTest, CoderKeepsNoRowOfAnEarlierGroup)
{
  struct Group {
    std::vector<uint16_t> lengths;
    uint8_t factor;
    unsigned coded;
  };
  // The order matters: coded count 2 is used, replaced by 10 and then used again, so rows left
  // from the larger generator would show up in the third group.
  const Group groups[] = {{{300, 17, 1200}, 200, 2},
                          {std::vector<uint16_t>(40, 333), 64, 10},
                          {{300, 17, 1200}, 200, 2},
                          {std::vector<uint16_t>(10, 49), 64, 4}};
  ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  uint32_t seed = 3;
  for (const Group &g : groups) {
    SCOPED_TRACE(testing::Message() << "coded " << g.coded);
    MediaPackets media(g.lengths, seed++);
    ListWrapper parityList;
    ASSERT_EQ(0, sec.GenerateRSPacket(media.List(), g.factor, parityList, 0, 0));
    std::vector<SeiParity> parity;
    for (const SecParityRecord *record : Items<SecParityRecord>(parityList)) {
      parity.push_back(ParseParity(*record));
      // The coded count is the high half of control[1]; the low half holds the sent count.
      ASSERT_EQ(g.coded, parity.back().control[1] >> 4u);
    }
    for (size_t j = 0; j < parity[0].data.size(); ++j) {
      std::vector<uint8_t> m;
      for (size_t t = 0; t < media.size(); ++t) {
        const std::vector<uint8_t> payload = Payload(media[t]);
        m.push_back(j < payload.size() ? payload[j] : uint8_t{0});
      }
      const std::vector<uint8_t> expected = lvx_test::RsParity(m, g.coded);
      for (size_t i = 0; i < parity.size(); ++i) {
        ASSERT_EQ(expected[i], parity[i].data[j]) << "column " << j << " parity " << i;
      }
    }
    lvx_test::Clear(parityList);
  }
}

// Pairs of group size and matrix number, taken at the edges of the ranges: 13 to 15 share matrix 7
// and 27 to 34 share matrix 12. A size of 35 is refused.
TEST(StndMatrixTest, MatrixChoiceByGroupSize)
{
  const std::vector<std::pair<int, int>> bounds = {
      {0, 0},   {5, 0},   {6, 1},   {7, 1},   {8, 2},   {9, 3},  {10, 4},
      {11, 5},  {12, 6},  {13, 7},  {15, 7},  {16, 8},  {18, 8}, {19, 9},
      {20, 10}, {24, 10}, {25, 11}, {26, 11}, {27, 12}, {34, 12}};
  ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  for (const auto &b : bounds) {
    ASSERT_EQ(0, sec.SetUcTndMatNo(static_cast<uint8_t>(b.first)));
    EXPECT_EQ(b.second, sec.UcTndMatNo()) << b.first;
  }
  EXPECT_EQ(-1, sec.SetUcTndMatNo(35));
}

struct StndCase {
  const char *name;
  uint32_t media;
  // Media packets of each sent parity packet, from the matrix table.
  std::vector<std::vector<int>> rows;
};

class StndParityTest : public ::testing::TestWithParam<StndCase> {};

// Recomputes each parity packet as the plain XOR of the media listed in its row, covering payload,
// length and marker.
TEST_P(StndParityTest, ParityIsXorOfMatrixRows)
{
  const StndCase &c = GetParam();
  std::vector<uint16_t> lengths;
  for (uint32_t i = 0; i < c.media; ++i) {
    // Different lengths let a wrong row show in the length field too. For three packets of 50, 87
    // and 124 bytes the XOR of all is 25, but that of the first two is 101.
    lengths.push_back(static_cast<uint16_t>(50 + 37 * i));
  }
  MediaPackets media(lengths, 5);
  ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  // GenerateSTNDPacket works with the matrix chosen beforehand, so the group size has to be set
  // first.
  ASSERT_EQ(0, sec.SetUcTndMatNo(static_cast<uint8_t>(c.media)));
  const uint8_t matrix = sec.UcTndMatNo();
  ListWrapper parityList;
  // On success the return value is the number of parity packets, unlike GenerateRSPacket, which
  // returns 0.
  ASSERT_EQ(static_cast<int32_t>(c.rows.size()),
            sec.GenerateSTNDPacket(media.List(), 100, parityList));
  const std::vector<SecParityRecord *> records = Items<SecParityRecord>(parityList);
  ASSERT_EQ(c.rows.size(), records.size());
  // The frame's marker moved from the last media packet to the last parity packet.
  EXPECT_EQ(0, media[c.media - 1].data[1] & 0x80);
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const SeiParity p = ParseParity(*records[i]);
    std::vector<uint8_t> expected;
    uint16_t lengthXor = 0;
    uint8_t markerXor = 0;
    for (int j : c.rows[i]) {
      const std::vector<uint8_t> payload = Payload(media[j]);
      // The maximum keeps a shorter payload from cutting the buffer; new bytes are zero, which
      // leaves the XOR unchanged.
      expected.resize(std::max(expected.size(), payload.size()), 0);
      for (size_t b = 0; b < payload.size(); ++b) {
        expected[b] ^= payload[b];
      }
      lengthXor ^= static_cast<uint16_t>(payload.size());
      // Goes by position because the marker bit has already been cleared in the last media packet,
      // while the parity still covers its old value.
      markerXor ^= j + 1 == static_cast<int>(c.media) ? 1 : 0;
    }
    EXPECT_EQ(170, p.seiType);
    EXPECT_EQ(expected, p.data);
    EXPECT_EQ(lengthXor, p.lengthField);
    EXPECT_EQ(c.media, p.count);
    const bool last = i + 1 == records.size();
    EXPECT_EQ(matrix << 4, p.control[0]);
    // Last flag in bit 7, index from bit 3, marker XOR in bit 1 and a fixed 1 in bit 0. With three
    // media packets the second record gives 0x0B and the third, whose row lacks the last packet,
    // 0x91.
    EXPECT_EQ((last ? 0x80 : 0) | (i << 3) | (markerXor << 1) | 1, p.control[1]);
    EXPECT_EQ(last, p.marker);
  }
}

// The rows for five packets leave out one packet each, from 4 down to 0.
INSTANTIATE_TEST_SUITE_P(
    Matrices, StndParityTest,
    ::testing::Values(StndCase{"ThreeOnMatrixZero", 3, {{0, 1, 2}, {0, 1, 2}, {0, 1}}},
                      StndCase{
                          "FiveOnMatrixZero",
                          5,
                          {{0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 3, 4}, {0, 2, 3, 4}, {1, 2, 3, 4}}},
                      StndCase{"NineteenOnMatrixNine",
                               19,
                               {{0, 2, 4, 7, 8, 9, 12, 15, 18},
                                {0, 1, 2, 3, 4, 6, 7, 9, 11, 12, 14, 15, 17, 18},
                                {1, 2, 5, 6, 7, 10, 11, 12, 16, 17, 18},
                                {3, 4, 5, 6, 7, 13, 14, 15, 16, 17, 18},
                                {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}}}),
    [](const ::testing::TestParamInfo<StndCase> &info) { return info.param.name; });

// Size 27 can be set, but its matrix 12 is refused when parity is generated. For 35 packets the
// matrix is set for size 5 first, so the refusal comes from the group itself. Factor 0 succeeds
// without parity.
TEST(StndParityTest, MatrixTwelveAndOversizeGroupsAreRefused)
{
  ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  ListWrapper parity;
  MediaPackets media(std::vector<uint16_t>(27, 100), 1);
  ASSERT_EQ(0, sec.SetUcTndMatNo(27));
  EXPECT_EQ(-1, sec.GenerateSTNDPacket(media.List(), 100, parity));
  MediaPackets over(std::vector<uint16_t>(35, 100), 1);
  ASSERT_EQ(0, sec.SetUcTndMatNo(5));
  EXPECT_EQ(-1, sec.GenerateSTNDPacket(over.List(), 100, parity));
  EXPECT_EQ(0, sec.GenerateSTNDPacket(media.List(), 0, parity));
}

struct EscapeCase {
  std::vector<uint8_t> rbsp;
  std::vector<uint8_t> ebsp;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, EscapesAndUnescapes)
{
  const EscapeCase &c = GetParam();
  uint8_t out[64];
  ASSERT_EQ(static_cast<int32_t>(c.ebsp.size()),
            ForwardErrorCorrectionSEC::EcEncH264TndRbspToEbsp(
                out, c.rbsp.data(), static_cast<uint32_t>(c.rbsp.size()), sizeof(out)));
  EXPECT_EQ(c.ebsp, std::vector<uint8_t>(out, out + c.ebsp.size()));
  // The receive form drops the inserted bytes and the trailing 0x80.
  ForwardErrorCorrectionSEC receiver(1, 1, 0, nullptr);
  std::vector<uint8_t> copy(c.ebsp);
  // Added by hand because the escaping does not write the closing byte that the receive form takes
  // off.
  copy.push_back(0x80);
  uint8_t *data = copy.data();
  uint32_t length = static_cast<uint32_t>(copy.size());
  // Works in place: the bytes move within copy and length becomes the shorter size.
  ASSERT_EQ(0, receiver.EcEncH264TndEbspToRbsp(1, data, length));
  EXPECT_EQ(c.rbsp, std::vector<uint8_t>(copy.data(), copy.data() + length));
}

// An escape goes in before a byte of 0 to 3 that follows two zeros, and the zero count then
// restarts, so four zeros need one escape. A 4 needs none, and neither do two zeros at the end.
INSTANTIATE_TEST_SUITE_P(Bytes, EscapeTest,
                         ::testing::Values(EscapeCase{{0x06, 0, 0, 1, 0x55, 0, 0, 1},
                                                      {0x06, 0, 0, 3, 1, 0x55, 0, 0, 3, 1}},
                                           EscapeCase{{0, 0, 0, 0}, {0, 0, 3, 0, 0}},
                                           EscapeCase{{0, 0, 3, 0, 0, 2}, {0, 0, 3, 3, 0, 0, 3, 2}},
                                           EscapeCase{{0, 0, 4, 0, 0}, {0, 0, 4, 0, 0}}));

// A thousand zeros take an escape after each pair but the last: 1000 + 499 = 1499 bytes, one more
// than the limit of 1498.
TEST(EscapeTest, LongerThanLimitIsRefused)
{
  std::vector<uint8_t> zeros(1000, 0);
  uint8_t out[2000];
  EXPECT_EQ(-1, ForwardErrorCorrectionSEC::EcEncH264TndRbspToEbsp(out, zeros.data(), 1000, 1498));
  ForwardErrorCorrectionSEC sender(1, 0, 0, nullptr);
  uint8_t *data = out;
  uint32_t length = 10;
  EXPECT_EQ(-1, sender.EcEncH264TndEbspToRbsp(0, data, length));
}

// A group whose escaped parity would pass 1500 bytes carries no parity packet.
TEST(EscapeTest, OverlongParityRecordIsCleared)
{
  MediaPackets media({1600, 1600}, 2);
  // Clears the payload behind the 12-byte RTP header, so the parity is nearly all zeros and grows
  // by about half when escaped.
  memset(media[0].data + 12, 0, 1600);
  memset(media[1].data + 12, 0, 1600);
  ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  ListWrapper parity;
  ASSERT_EQ(0, sec.GenerateRSPacket(media.List(), 128, parity, 0, 0));
  for (SecParityRecord *r : Items<SecParityRecord>(parity)) {
    // The record stays in the list; a length of 0 is what marks it as empty.
    EXPECT_EQ(0, r->sdwDataLen);
  }
  lvx_test::Clear(parity);
}

// The first call lowers NRI 3 to 2 and leaves 0 alone, as in 0x65 to 0x45 and 0x01 to 0x01. The
// end mark then works on that result: it sets NRI to 1, but for type 28, a FU-A, it keeps the
// first byte and sets 0x20 in the FU header.
TEST(NaluCorrectionTest, NriAndEndMarks)
{
  const std::vector<std::array<uint8_t, 4>> cases = {
      // header in, header after NRI correction, after end mark, FU header after end mark
      {0x65, 0x45, 0x25, 0x00},
      {0x01, 0x01, 0x21, 0x00},
      {0x78, 0x58, 0x38, 0x00},
      {0x7c, 0x5c, 0x5c, 0x20}};
  for (const auto &c : cases) {
    uint8_t b[2] = {c[0], 0x00};
    ForwardErrorCorrectionSEC::SecCorrectNaluHeaderOf(b);
    EXPECT_EQ(c[1], b[0]);
    ForwardErrorCorrectionSEC::SecCorrectFUAHeaderOfLastPkt(b);
    EXPECT_EQ(c[2], b[0]);
    EXPECT_EQ(c[3], b[1]);
  }
  EXPECT_EQ(50, ForwardErrorCorrectionSEC::PacketOverheadSEC());
}

}  // namespace
