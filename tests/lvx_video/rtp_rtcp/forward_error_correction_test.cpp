// XOR FEC: packet counts, masks, and media packets rebuilt from the parity.
#include "forward_error_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "forward_error_correction_internal.h"
#include "media_packets.h"

namespace {

using lvx_engine::ForwardErrorCorrection;
using lvx_engine::ListWrapper;
using lvx_test::Items;
using lvx_test::MediaPackets;
using lvx_test::Packet;

// Checks XOR parity from three sides: how many FEC packets a protection factor yields, which media
// packets the mask rows cover, and whether a covered packet comes back byte for byte. Covers is
// the shared reading of a mask row, most significant bit first, for both the bare masks and the
// masks inside FEC packets. MediaPackets supplies seeded input, GenerateFEC turns it into parity,
// and Recover undoes that parity independently of the engine. Refused inputs must return -1.
bool Covers(const uint8_t *row, uint32_t j)
{
  // Packet 10, for example, is bit 0x20 of byte 1.
  return (row[j >> 3] & (0x80 >> (j & 7))) != 0;
}

struct CountCase {
  uint32_t media;
  uint8_t factor;
  uint32_t fec;
};

class FecCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(FecCountTest, CountsFollowFactorPerGroupOf48)
{
  const CountCase &c = GetParam();
  MediaPackets media(std::vector<uint16_t>(c.media, 100), c.media);
  ForwardErrorCorrection fec(1);
  ListWrapper out;
  uint8_t mask[lvx_engine::internal::kMaskBufferSize];
  ASSERT_EQ(0, fec.GenerateFEC(media.List(), c.factor, 0, out, mask));
  EXPECT_EQ(c.fec, out.GetSize());
  lvx_test::Clear(out);
}

// The counts agree with media * factor / 256 rounded to nearest in each group of up to 48. 100
// packets split into 48, 48 and 4, and factor 26 gives 5 + 5 + 0 = 10. A single packet shows the
// rounding edge: 127 gives none, 128 gives one.
INSTANTIATE_TEST_SUITE_P(Counts, FecCountTest,
                         ::testing::Values(CountCase{10, 64, 3}, CountCase{100, 26, 10},
                                           CountCase{10, 0, 0}, CountCase{1, 127, 0},
                                           CountCase{1, 128, 1}, CountCase{48, 255, 48},
                                           CountCase{17, 30, 2}));

TEST(FecMaskTest, ShownRowsAsGivenAndEveryMediaPacketCovered)
{
  struct Shown {
    uint32_t k, m;
    std::vector<uint8_t> rows;
  };
  // Rows lie back to back, two bytes each up to 16 media packets and six bytes for 17. In the (4,
  // 2) entry 0xe0 covers packets 0, 1, 2 and 0xd0 covers 0, 1, 3, so together they reach all four.
  const std::vector<Shown> shown = {{1, 1, {0x80, 0x00}},
                                    {4, 2, {0xe0, 0x00, 0xd0, 0x00}},
                                    {8, 3, {0x8d, 0x00, 0x96, 0x00, 0x78, 0x00}},
                                    {12, 4, {0x8b, 0x20, 0x14, 0xb0, 0x22, 0xd0, 0x45, 0x50}},
                                    {17, 2, {0xce, 0xce, 0, 0, 0, 0, 0xb9, 0x39, 0x80, 0, 0, 0}}};
  uint8_t mask[lvx_engine::internal::kMaskBufferSize];
  for (const Shown &s : shown) {
    lvx_engine::internal::GeneratePacketMasks(s.k, s.m, 0, mask);
    EXPECT_EQ(s.rows, std::vector<uint8_t>(mask, mask + s.rows.size())) << s.k << "," << s.m;
  }
  for (uint32_t k = 1; k <= 48; ++k) {
    const uint32_t size = lvx_engine::internal::PacketMaskSize(k);
    for (uint32_t m = 1; m <= k; ++m) {
      // Bits left from the previous pair could otherwise pass as coverage.
      memset(mask, 0, sizeof(mask));
      lvx_engine::internal::GeneratePacketMasks(k, m, 0, mask);
      // A media packet that is in no row could not be rebuilt from any FEC packet.
      for (uint32_t j = 0; j < k; ++j) {
        bool covered = false;
        for (uint32_t row = 0; row < m; ++row) {
          covered = covered || Covers(mask + row * size, j);
        }
        ASSERT_TRUE(covered) << k << "," << m << " media " << j;
      }
      // Bits from k to the end of the row name packets that do not exist, so a receiver would wait
      // for them or XOR garbage; for k = 17 these are bits 17 to 47.
      for (uint32_t row = 0; row < m; ++row) {
        for (uint32_t j = k; j < size * 8; ++j) {
          ASSERT_FALSE(Covers(mask + row * size, j)) << k << "," << m;
        }
      }
    }
  }
}

TEST(FecMaskTest, ImportantPacketsTakeTheFirstRows)
{
  uint8_t mask[lvx_engine::internal::kMaskBufferSize] = {};
  lvx_engine::internal::GeneratePacketMasks(20, 4, 2, mask);
  // Rows 0 and 1: the (2, 2) entry in 6-byte rows; rows 2 and 3 the (20, 2) entry.
  EXPECT_EQ(0xc0, mask[0]);
  // Row 1 covers packet 0 alone, while row 0 covers both important packets.
  EXPECT_EQ(0x80, mask[6]);
  // Rows 2 and 3 start at bytes 12 and 18 and must reach all 20 packets without help from the
  // first two rows.
  for (uint32_t j = 0; j < 20; ++j) {
    EXPECT_TRUE(Covers(mask + 12, j) || Covers(mask + 18, j)) << j;
  }
}

// Rebuilds media packet `lost` from one FEC packet and the other packets it covers.
Packet Recover(const Packet &fecPacket, const std::vector<Packet *> &media, uint32_t lost)
{
  const uint8_t *f = fecPacket.data;
  // The 0x40 bit tells the mask width. The mask starts at byte 12, after the 10-byte FEC header
  // and the 2-byte protection length, and the parity payload follows it.
  const bool lBit = (f[0] & 0x40) != 0;
  const uint32_t maskSize = lBit ? 6 : 2;
  const uint8_t *mask = f + 12;
  const uint16_t snBase = static_cast<uint16_t>((f[2] << 8) | f[3]);
  Packet out{};
  out.data[0] = f[0];
  out.data[1] = f[1];
  memcpy(out.data + 4, f + 4, 4);
  // This field is the XOR of the covered lengths, each counted without the 12-byte RTP header,
  // which is why 12 is taken off each length below and put back at the end.
  uint16_t lengthRecovery = static_cast<uint16_t>((f[8] << 8) | f[9]);
  memcpy(out.data + 12, f + 12 + maskSize, fecPacket.length - 12 - maskSize);
  for (uint32_t j = 0; j < media.size(); ++j) {
    // XORing out every other covered packet leaves just the lost one, so the lost packet itself
    // must not be used here.
    if (j == lost || !Covers(mask, j)) {
      continue;
    }
    const Packet &m = *media[j];
    out.data[0] ^= m.data[0];
    out.data[1] ^= m.data[1];
    for (int i = 4; i < 8; ++i) {
      out.data[i] ^= m.data[i];
    }
    lengthRecovery ^= static_cast<uint16_t>(m.length - 12);
    // A shorter packet counts as padded with zeros, so the parity bytes past its end stay
    // untouched.
    for (int i = 12; i < m.length; ++i) {
      out.data[i] ^= m.data[i];
    }
  }
  // The top two bits of the FEC byte are flags, not parity, so RTP version 2 is put back by hand;
  // the low six bits come from the XOR.
  out.data[0] = static_cast<uint8_t>((out.data[0] & 0x3F) | 0x80);
  memcpy(out.data + 8, lvx_test::kSsrc, 4);  // not protected: the stream's own
  // The cast lets the number wrap: base 65530 with lost = 10 gives 4.
  const uint16_t seq = static_cast<uint16_t>(snBase + lost);
  out.data[2] = static_cast<uint8_t>(seq >> 8);
  out.data[3] = static_cast<uint8_t>(seq);
  out.length = static_cast<uint16_t>(lengthRecovery + 12);
  return out;
}

struct RecoveryCase {
  std::vector<uint16_t> lengths;
  uint8_t factor;
};

class FecRecoveryTest : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(FecRecoveryTest, EachCoveredPacketRebuildsFromItsFecPacket)
{
  const RecoveryCase &c = GetParam();
  // Sequence numbers start at 65530 so that longer runs cross the wrap, and two CSRCs make the
  // header 20 bytes, so bytes 12 to 19 must be rebuilt like payload.
  MediaPackets media(c.lengths, 7, 65530, 2);
  std::vector<Packet *> all = Items<Packet>(media.List());
  ForwardErrorCorrection fec(1);
  ListWrapper out;
  uint8_t mask[lvx_engine::internal::kMaskBufferSize];
  ASSERT_EQ(0, fec.GenerateFEC(media.List(), c.factor, 0, out, mask));
  const std::vector<Packet *> fecPackets = Items<Packet>(out);
  ASSERT_FALSE(fecPackets.empty());
  for (const Packet *p : fecPackets) {
    // The group is found from the FEC packet's sequence number base.
    const uint16_t snBase = static_cast<uint16_t>((p->data[2] << 8) | p->data[3]);
    // The subtraction is modulo 65536. With 60 packets the second group has base 42, and 42 -
    // 65530 wraps to 48.
    const size_t start = static_cast<uint16_t>(snBase - 65530);
    ASSERT_EQ(0u, start % 48);
    const size_t group = std::min<size_t>(48, all.size() - start);
    const std::vector<Packet *> members(all.begin() + start, all.begin() + start + group);
    const uint32_t maskSize = group > 16 ? 6 : 2;
    EXPECT_EQ(0, p->data[0] & 0x80);
    EXPECT_EQ(group > 16, (p->data[0] & 0x40) != 0);
    EXPECT_EQ(p->length - 10 - 2 - maskSize, (p->data[10] << 8) | p->data[11]);
    // Each covered packet takes its turn as the only loss.
    for (uint32_t j = 0; j < group; ++j) {
      if (!Covers(p->data + 12, j)) {
        continue;
      }
      const Packet rebuilt = Recover(*p, members, j);
      ASSERT_EQ(members[j]->length, rebuilt.length) << j;
      EXPECT_EQ(0, memcmp(members[j]->data, rebuilt.data, rebuilt.length)) << j;
    }
  }
  lvx_test::Clear(out);
}

// The cases bring mixed lengths, which need padding, a 6-byte mask for 20 packets, a group of one,
// and 60 packets in groups of 48 and 12.
INSTANTIATE_TEST_SUITE_P(
    Groups, FecRecoveryTest,
    ::testing::Values(RecoveryCase{{100, 40, 1200, 7, 300, 300, 900, 12, 50, 1}, 64},
                      RecoveryCase{std::vector<uint16_t>(20, 500), 100}, RecoveryCase{{1}, 255},
                      RecoveryCase{std::vector<uint16_t>(60, 200), 128}));

struct BadInput {
  const char *name;
  std::vector<uint16_t> lengths;
  uint32_t important;
  bool fecListFilled;
  bool nullMask;
};

class FecRefusalTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(FecRefusalTest, RefusesBadInput)
{
  const BadInput &c = GetParam();
  MediaPackets media(c.lengths, 3);
  ForwardErrorCorrection fec(1);
  ListWrapper out;
  Packet dummy{};
  if (c.fecListFilled) {
    out.PushBack(&dummy);
  }
  uint8_t mask[lvx_engine::internal::kMaskBufferSize];
  // Factor 128 asks for parity even from a single packet, so a refusal is due to the bad field and
  // not to an empty request.
  EXPECT_EQ(-1, fec.GenerateFEC(media.List(), 128, c.important, out, c.nullMask ? nullptr : mask));
  lvx_test::Clear(out);
}

// TooLong makes a packet of 1935 bytes in all, header included; TooManyImportant claims three
// important packets out of two.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FecRefusalTest,
    ::testing::Values(BadInput{"Empty", {}, 0, false, false},
                      BadInput{"FecListNotEmpty", {100}, 0, true, false},
                      BadInput{"NullMask", {100}, 0, false, true},
                      BadInput{"TooManyImportant", {100, 100}, 3, false, false},
                      BadInput{"TooLong", {1935 - 12}, 0, false, false}),
    [](const ::testing::TestParamInfo<BadInput> &info) { return info.param.name; });

TEST(FecRefusalTest, ShorterThanRtpHeaderIsRefused)
{
  MediaPackets media({100, 100}, 3);
  // MediaPackets always writes a full header, so the length is cut afterwards. The first packet
  // stays valid, so checking that one alone would not be enough.
  media[1].length = 11;
  ForwardErrorCorrection fec(1);
  ListWrapper out;
  uint8_t mask[lvx_engine::internal::kMaskBufferSize];
  EXPECT_EQ(-1, fec.GenerateFEC(media.List(), 128, 0, out, mask));
}

}  // namespace
