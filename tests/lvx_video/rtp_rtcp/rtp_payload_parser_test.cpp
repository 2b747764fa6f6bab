// The H.264 payload parser: single units, STAP-A and FU-A, and the refusals.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../trace_sink.h"
#include "rtp_utility.h"

using namespace lvx_engine;
using namespace lvx_engine::ModuleRTPUtility;

namespace {

// The payload's data pointer leads into the bytes given to ParseH264, so those bytes must outlive
// any use of it.
struct Parsed {
  bool ok;
  RTPPayload payload;
};

Parsed ParseH264(const std::vector<uint8_t> &bytes)
{
  Parsed p;
  // Filled with a pattern because many expected values are 0 or 1; a field the parser forgets to
  // write then cannot match by luck.
  memset(&p.payload, 0xCC, sizeof(p.payload));
  RTPPayloadParser parser(kRtpH264Video, bytes.data(), static_cast<uint16_t>(bytes.size()), 0);
  p.ok = parser.Parse(p.payload);
  return p;
}

// A STAP-A of the given units (NAL header first).
std::vector<uint8_t> StapA(const std::vector<std::vector<uint8_t>> &units, uint8_t header = 0x78)
{
  // The default 0x78 is type 24 with importance 3.
  std::vector<uint8_t> p = {header};
  for (const auto &u : units) {
    // Each unit is preceded by its size in two bytes, high byte first, so a 4-byte unit begins
    // with 00 04.
    p.push_back(static_cast<uint8_t>(u.size() >> 8));
    p.push_back(static_cast<uint8_t>(u.size()));
    p.insert(p.end(), u.begin(), u.end());
  }
  return p;
}

}  // namespace

// For slices frameStart is 0x80 or 0, for parameter sets 1.
struct SingleCase {
  std::vector<uint8_t> bytes;
  int32_t frameType;
  uint32_t frameStart;
};

TEST(H264PayloadParse, SingleUnits)
{
  // The expected frameStart of a slice is the top bit of the byte after the NAL header. That bit
  // is set when first_mb is 0: 0x88 and 0x9A give 0x80, 0x08 gives 0. 0x41 and 0x01 are both type
  // 1 and differ only in the importance bits, which is what separates a P frame from a B frame
  // here.
  const SingleCase cases[] = {
      {{0x65, 0x88, 0x01}, kIFrame, 0x80},  // IDR, first_mb 0
      {{0x65, 0x08}, kIFrame, 0},           // IDR, a later slice
      {{0x41, 0x9A}, kPFrame, 0x80},        // reference slice
      {{0x01, 0x9A}, kBFrame, 0x80},        // non-reference slice
      {{0x67, 0x42}, kIFrame, 1},           // SPS
      {{0x68, 0xCE}, kIFrame, 1},           // PPS
      {{0x6E, 0x40, 0x00}, kIFrame, 0},     // prefix NAL, idr flag
      {{0x6E, 0x00, 0x00}, kPFrame, 0},     // prefix NAL, no idr flag
      {{0x06, 0x05}, kBFrame, 0},           // SEI
      {{0x65}, kIFrame, 0},                 // one byte: the slice byte is not read
  };
  for (const SingleCase &c : cases) {
    Parsed p = ParseH264(c.bytes);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(kRtpH264Video, p.payload.type);
    EXPECT_EQ(c.bytes[0] & 0x1F, p.payload.H264.nalType);
    EXPECT_EQ(1, p.payload.H264.nalCount);
    EXPECT_EQ(c.frameType, p.payload.frameType) << int(c.bytes[0]);
    EXPECT_EQ(c.frameStart, p.payload.H264.frameStart) << int(c.bytes[0]);
    EXPECT_EQ(1, p.payload.H264.hasData);
    EXPECT_EQ(c.bytes.size(), p.payload.H264.dataLength);
  }
}

TEST(H264PayloadParse, StapAUnitsAndOffsets)
{
  const std::vector<std::vector<uint8_t>> units = {
      {0x67, 0x42, 0x00, 0x1E}, {0x68, 0xCE, 0x38}, {0x65, 0x88, 0x84, 0x00}};
  const std::vector<uint8_t> bytes = StapA(units);
  Parsed p = ParseH264(bytes);
  ASSERT_TRUE(p.ok);
  const RTPPayloadH264 &h = p.payload.H264;
  EXPECT_EQ(24, h.nalType);
  ASSERT_EQ(3, h.nalCount);
  // In an aggregation this field is expected to hold the type of the last unit, 0x65 & 0x1F = 5,
  // while nalType stays 24.
  EXPECT_EQ(5, h.fuNalType);
  EXPECT_EQ(kIFrame, p.payload.frameType);
  // Taken from the last unit as well, whose second byte 0x88 has its top bit set.
  EXPECT_EQ(0x80u, h.frameStart);
  // data skips the aggregation header and the first size field, 1 + 2 bytes, and so points at the
  // first unit's NAL header.
  EXPECT_EQ(bytes.data() + 3, h.data);
  EXPECT_EQ(bytes.size() - 3, h.dataLength);
  // Each offset leads from data to its unit's NAL header.
  for (int i = 0; i < 3; ++i) {
    // Offsets count from data and step over the size fields between units: 0, then 4 + 2 = 6, then
    // 6 + 3 + 2 = 11.
    EXPECT_EQ(units[i].size(), h.nalSizes[i]);
    EXPECT_EQ(0, memcmp(h.data + h.nalOffsets[i], units[i].data(), units[i].size())) << i;
  }
}

// The packet's kind is its last unit's; parameter sets are a key picture's,
// as when alone, whatever the aggregation header's importance says.
TEST(H264PayloadParse, StapAKinds)
{
  const std::vector<uint8_t> sps = {0x67, 0x42}, pps = {0x68, 0xCE}, idr = {0x65, 0x88};
  const std::vector<uint8_t> reference = {0x41, 0x9A}, nonReference = {0x01, 0x9A};
  // 0x18 and 0x78 are both type 24 and differ only in importance, 0 against 3. Swapping them
  // between cases shows that the parameter sets do not take their kind from that header.
  const struct {
    uint8_t header;
    std::vector<std::vector<uint8_t>> units;
    int32_t frameType;
  } cases[] = {
      {0x18, {sps, pps}, kIFrame},  // an aggregation header of importance 0
      {0x78, {sps, pps}, kIFrame},
      {0x78, {pps}, kIFrame},
      {0x78, {sps, pps, idr}, kIFrame},
      {0x78, {reference, reference}, kPFrame},
      {0x18, {nonReference, nonReference}, kBFrame},
  };
  for (const auto &c : cases) {
    Parsed p = ParseH264(StapA(c.units, c.header));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(c.frameType, p.payload.frameType)
        << int(c.header) << ", " << c.units.size() << " units, last " << int(c.units.back()[0]);
  }
}

TEST(H264PayloadParse, StapAOfMaxUnits)
{
  // 128 is the largest count accepted; the "stapTooMany" case below adds one more unit and is
  // refused.
  std::vector<std::vector<uint8_t>> units(128, std::vector<uint8_t>{0x41, 0x9A});
  Parsed p = ParseH264(StapA(units));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(128, p.payload.H264.nalCount);
  // Each unit takes 2 bytes of size and 2 of data, so the last one starts 127 * 4 = 508 bytes
  // after data.
  EXPECT_EQ(127 * 4, p.payload.H264.nalOffsets[127]);
}

// The message is the trace expected exactly once for these bytes; its numbers come from the
// lengths in the packet.
struct RefusalCase {
  const char *name;
  std::vector<uint8_t> bytes;
  const char *message;
};

class H264RefusalTest : public lvx_test::TracedTest,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(H264RefusalTest, TracesAndFails)
{
  Parsed p = ParseH264(GetParam().bytes);
  EXPECT_FALSE(p.ok);
  // The type must be filled in even on a refusal; otherwise the 0xCC pattern from ParseH264 would
  // still be there.
  EXPECT_EQ(kRtpH264Video, p.payload.type);
  Flush();
  EXPECT_EQ(1, sink_.Count(GetParam().message, 0));
}

std::vector<uint8_t> TooManyUnits()
{
  std::vector<uint8_t> p = StapA(std::vector<std::vector<uint8_t>>(128, {0x41}));
  // A 129th unit of two size bytes and one data byte, which is the 3 left over in the expected
  // message.
  p.insert(p.end(), {0x00, 0x01, 0x41});
  return p;
}

// The -1 cases are one byte short of what is taken next: 0 - 1 for an empty payload, 2 - 1 - 2 for
// a STAP-A with half a size field, 1 - 2 for an FU-A without its second header byte. In
// "stapSecondTooLong" the second unit claims 9 bytes while 2 remain. 0x19 is type 25, which is
// refused like type 0.
INSTANTIATE_TEST_SUITE_P(
    Table, H264RefusalTest,
    ::testing::Values(RefusalCase{"empty", {}, "usLength:-1 < 0!"},
                      RefusalCase{"stapTooShort", {0x78, 0x00}, "usLength:-1 < 0!"},
                      RefusalCase{"stapSecondTooLong",
                                  {0x78, 0, 1, 0x67, 0, 9, 0x68, 0xCE},
                                  "usNalSize:9 = 0 or > left len:2!"},
                      RefusalCase{"stapZeroSize", {0x78, 0, 0, 0x67}, "usNalSize:0 = 0"},
                      RefusalCase{"stapCutSizeField", {0x78, 0, 1, 0x67, 0}, "usLength:-1 < 0!"},
                      RefusalCase{"stapTooMany", TooManyUnits(),
                                  "ucNalNum:128 = MAX_NAL_NUM && usLength:3 != 0!"},
                      RefusalCase{"fuNoHeader", {0x7C}, "usLength:-1 < 0!"},
                      RefusalCase{"type0", {0x00, 0x11}, "ucPktType:0 is not support!"},
                      RefusalCase{"stapB", {0x19, 0x11}, "ucPktType:25 is not support!"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// In the FU header 0x80 marks the start, 0x40 the end, and the low five bits are the type of the
// fragmented unit.
struct FuCase {
  uint8_t fuHeader;
  int32_t fuStart, fuEnd, hasData;
  uint8_t fuNalHeader;  // checked on a start fragment only
  uint32_t frameStart;
  int32_t frameType;
};

TEST(H264PayloadParse, FuAFragments)
{
  // The rebuilt NAL header joins the top three bits of 0x7C with the FU type: 0x60 | 5 = 0x65 and
  // 0x60 | 1 = 0x61. hasData and frameStart are expected only for a start without an end, so 0xC1,
  // with both bits set, has neither.
  const FuCase cases[] = {
      {0x85, 1, 0, 1, 0x65, 0x80, kIFrame},  // IDR start
      {0x05, 0, 0, 0, 0, 0, kIFrame},        // middle
      {0x45, 0, 1, 0, 0, 0, kIFrame},        // end
      {0x81, 1, 0, 1, 0x61, 0x80, kPFrame},  // reference slice start
      {0xC1, 1, 1, 0, 0, 0, kPFrame},        // start and end in one
  };
  for (const FuCase &c : cases) {
    const std::vector<uint8_t> bytes = {0x7C, c.fuHeader, 0x88, 0x11, 0x22};
    Parsed p = ParseH264(bytes);
    ASSERT_TRUE(p.ok);
    const RTPPayloadH264 &h = p.payload.H264;
    EXPECT_EQ(28, h.nalType);
    EXPECT_EQ(1, h.nalCount);
    EXPECT_EQ(c.fuHeader & 0x1F, h.fuNalType);
    EXPECT_EQ(c.fuStart, h.fuStart);
    EXPECT_EQ(c.fuEnd, h.fuEnd);
    EXPECT_EQ(c.hasData, h.hasData);
    EXPECT_EQ(c.frameType, p.payload.frameType);
    EXPECT_EQ(c.frameStart, h.frameStart);
    // Without hasData the field has no expected value, so the zeros in those rows of the table are
    // not compared.
    if (c.hasData != 0) {
      EXPECT_EQ(c.fuNalHeader, h.fuNalHeader);
    }
    // The indicator and the FU header are skipped, which leaves 5 - 2 = 3 bytes.
    EXPECT_EQ(bytes.data() + 2, h.data);
    EXPECT_EQ(3, h.dataLength);
  }
}

TEST(H264PayloadParse, OtherCodecsRefused)
{
  const uint8_t bytes[] = {0x65, 0x88};
  for (RtpVideoCodecTypes type : {kRtpNoVideo, kRtpH263Video, kRtpH265Video}) {
    // Left uninitialised, so type is the only member that may be read after the refusal.
    RTPPayload payload;
    EXPECT_FALSE(RTPPayloadParser(type, bytes, 2, 0).Parse(payload));
    EXPECT_EQ(type, payload.type);
  }
}
