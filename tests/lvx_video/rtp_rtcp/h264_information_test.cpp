// The NAL unit scanner on crafted Annex B frames.
#include "h264_information.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lvx_engine::H264Info;
using lvx_engine::H264Information;

// Runs handmade Annex B frames through GetInfo and compares the unit table it hands back: start
// code sizes, payload sizes, types, NRI and layers. A start code's size also takes in the bytes in
// front of it that belong to no earlier unit, so start codes and payloads together add up to the
// frame. Refused frames must return -1 and leave nothing recorded. The scanner keeps its result
// under the frame length, so the order of calls on one scanner matters.
struct NaluExpect {
  uint8_t startCodeSize;
  uint32_t payloadSize;
  uint8_t type;
  uint8_t nri;
};

struct ScanCase {
  const char *name;
  std::vector<uint8_t> frame;
  std::vector<NaluExpect> nalus;
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, SplitsFrameIntoNalUnits)
{
  const ScanCase &c = GetParam();
  H264Information scanner(0);
  const H264Info *info = nullptr;
  ASSERT_EQ(0, scanner.GetInfo(c.frame.data(), static_cast<uint32_t>(c.frame.size()), info));
  // The loop below indexes the scanner's arrays by the expected count, so a mismatch has to stop
  // the test here.
  ASSERT_EQ(c.nalus.size(), info->numNALUs);
  uint32_t total = 0;
  for (size_t i = 0; i < c.nalus.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.nalus[i].startCodeSize, info->startCodeSize[i]);
    EXPECT_EQ(c.nalus[i].payloadSize, info->payloadSize[i]);
    EXPECT_EQ(c.nalus[i].type, info->type[i]);
    EXPECT_EQ(c.nalus[i].nri, info->NRI[i]);
    total += info->startCodeSize[i] + info->payloadSize[i];
  }
  // No byte may be lost or counted twice between units.
  EXPECT_EQ(c.frame.size(), total);
  // None of these frames changes layer, not even the one with an SVC prefix unit, so the first
  // accumulated size is already the whole frame.
  EXPECT_EQ(1, info->numLayers);
  EXPECT_EQ(c.frame.size(), info->accLayerSize[0]);
}

// NRI is kept in place as bits 0x60 of the header byte, so 0x41 gives type 1 and NRI 0x40. Types
// 5, 7 and 8 are expected with 0x60 even where the stream holds 0, while type 1 keeps its own. In
// LeadingBytes the two stray bytes make the start code 2 + 3 = 5 bytes long. Zeros at the very
// end, with no start code after them, stay in the payload: 2 + 3 = 5.
INSTANTIATE_TEST_SUITE_P(
    Frames, ScanTest,
    ::testing::Values(
        ScanCase{"SpsPpsIdr",
                 {0, 0,    0,    1,    0x67, 0x42, 0x00, 0x1f, 0,    0,    0,
                  1, 0x68, 0xce, 0x3c, 0x80, 0,    0,    1,    0x65, 0x88, 0x84},
                 {{4, 4, 7, 0x60}, {4, 4, 8, 0x60}, {3, 3, 5, 0x60}}},
        // The stream's own NRI of parameter sets does not count.
        ScanCase{"ParameterSetsWithoutNri",
                 {0, 0, 1, 0x07, 0x42, 0, 0, 1, 0x08, 0xce, 0, 0, 1, 0x05, 0x88},
                 {{3, 2, 7, 0x60}, {3, 2, 8, 0x60}, {3, 2, 5, 0x60}}},
        ScanCase{"NonIdrNri",
                 {0, 0, 1, 0x21, 0x9a, 0, 0, 1, 0x01, 0x9a, 0x10},
                 {{3, 2, 1, 0x20}, {3, 3, 1, 0x00}}},
        ScanCase{"LeadingBytes", {0xaa, 0xbb, 0, 0, 1, 0x41, 0x9a, 0x02}, {{5, 3, 1, 0x40}}},
        ScanCase{"TrailingZerosStay", {0, 0, 0, 1, 0x41, 0x9a, 0, 0, 0}, {{4, 5, 1, 0x40}}},
        // Trailing zero bytes between units belong to the next start code.
        ScanCase{"ZeroRunBeforeStartCode",
                 {0, 0, 1, 0x06, 0x05, 0x80, 0, 0, 0, 0, 0, 1, 0x41, 0x9a},
                 {{3, 3, 6, 0x00}, {6, 2, 1, 0x40}}},
        ScanCase{"OddAlignedStartCode",
                 {0, 0, 1, 0x41, 0x11, 0x22, 0, 0, 1, 0x41, 0x33},
                 {{3, 3, 1, 0x40}, {3, 2, 1, 0x40}}},
        ScanCase{"SvcPrefixAndSlice",
                 {0, 0, 1, 0x6e, 0xc1, 0x23, 0x5c, 0, 0, 1, 0x65, 0x88},
                 {{3, 4, 14, 0x60}, {3, 2, 5, 0x60}}}),
    [](const ::testing::TestParamInfo<ScanCase> &info) { return info.param.name; });

struct BadCase {
  const char *name;
  std::vector<uint8_t> frame;
};

class ScanRefusalTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(ScanRefusalTest, RefusesAndStaysEmpty)
{
  const BadCase &c = GetParam();
  H264Information scanner(0);
  const H264Info *info = nullptr;
  EXPECT_EQ(-1, scanner.GetInfo(c.frame.data(), static_cast<uint32_t>(c.frame.size()), info));
  EXPECT_EQ(nullptr, info);
  // A refused frame must not be found later as a recorded one of the same length.
  EXPECT_EQ(0, scanner.HasInfo(static_cast<uint32_t>(c.frame.size())));
}

// Builds one short unit behind the given number of stray bytes, which count towards its start code
// size.
std::vector<uint8_t> LongLead(size_t lead)
{
  std::vector<uint8_t> f(lead, 0xaa);
  f.insert(f.end(), {0, 0, 1, 0x41, 0x9a});
  return f;
}

// TypeZero has a good first unit, so one bad unit refuses the whole frame. EmptyLastUnit ends
// right at its start code. SvcHeaderCut has one byte after a type 14 header, where the SVC
// extension takes three. LeadTooLong would need a size of 253 + 3 = 256.
INSTANTIATE_TEST_SUITE_P(
    Frames, ScanRefusalTest,
    ::testing::Values(BadCase{"TooShort", {0, 0, 1}},
                      BadCase{"NoStartCode", {0x41, 0x9a, 0x11, 0x22, 0x33}},
                      BadCase{"TypeZero", {0, 0, 1, 0x41, 0x9a, 0, 0, 1, 0x00, 0x11}},
                      BadCase{"EmptyLastUnit", {0x41, 0x42, 0, 0, 1}},
                      BadCase{"SvcHeaderCut", {0, 0, 1, 0x6e, 0xc1}},
                      // The start code's size is one byte wide.
                      BadCase{"LeadTooLong", LongLead(253)}),
    [](const ::testing::TestParamInfo<BadCase> &info) { return info.param.name; });

TEST(ScanLimitsTest, LeadOfTwoHundredFiftyTwoBytesFits)
{
  // 252 + 3 = 255 is the largest size that one byte can hold.
  std::vector<uint8_t> f = LongLead(252);
  H264Information scanner(0);
  const H264Info *info = nullptr;
  ASSERT_EQ(0, scanner.GetInfo(f.data(), static_cast<uint32_t>(f.size()), info));
  EXPECT_EQ(255, info->startCodeSize[0]);
}

std::vector<uint8_t> Units(int count)
{
  std::vector<uint8_t> f;
  for (int i = 0; i < count; ++i) {
    f.insert(f.end(), {0, 0, 1, 0x41, 0x9a});
  }
  return f;
}

TEST(ScanLimitsTest, AtMost1024NalUnits)
{
  H264Information scanner(0);
  const H264Info *info = nullptr;
  std::vector<uint8_t> ok = Units(1024);
  ASSERT_EQ(0, scanner.GetInfo(ok.data(), static_cast<uint32_t>(ok.size()), info));
  EXPECT_EQ(1024, info->numNALUs);
  // One unit more also makes the frame 5125 bytes instead of 5120, so the result recorded for the
  // first frame cannot match it.
  std::vector<uint8_t> over = Units(1025);
  EXPECT_EQ(-1, scanner.GetInfo(over.data(), static_cast<uint32_t>(over.size()), info));
}

// SVC slices of different layers: each change of layer ids opens a layer.
TEST(ScanLayersTest, SvcSlicesSplitIntoLayers)
{
  // In the type 20 units the high nibble of the third byte carries the dependency id here: 0x10 is
  // layer 1, 0x20 is layer 2.
  const std::vector<uint8_t> f = {0, 0, 1, 0x65, 0x88,                     // base layer
                                  0, 0, 1, 0x74, 0x80, 0x10, 0x20, 0x99,   // did 1
                                  0, 0, 1, 0x74, 0x80, 0x10, 0x20, 0x98,   // same layer
                                  0, 0, 1, 0x74, 0x80, 0x20, 0x20, 0x97};  // did 2
  H264Information scanner(0);
  const H264Info *info = nullptr;
  ASSERT_EQ(0, scanner.GetInfo(f.data(), static_cast<uint32_t>(f.size()), info));
  ASSERT_EQ(4, info->numNALUs);
  EXPECT_EQ(3, info->numLayers);
  // Layer sizes accumulate: 5 for the base, 5 + 8 + 8 = 21 with both units of the second layer,
  // then 29.
  EXPECT_EQ(5u, info->accLayerSize[0]);
  EXPECT_EQ(21u, info->accLayerSize[1]);
  EXPECT_EQ(f.size(), info->accLayerSize[2]);
  EXPECT_EQ(1, info->SVCheader[1].dependency_id);
  EXPECT_EQ(2, info->SVCheader[3].dependency_id);
  // Marks and SVC headers are indexed by unit, not by layer: unit 2 closes the second layer and
  // unit 3 opens the third.
  EXPECT_EQ(1, info->layerMarks[2].endLayer);
  EXPECT_EQ(1, info->layerMarks[3].startLayer);
}

TEST(ScanLayersTest, SeventeenLayersAreRefused)
{
  std::vector<uint8_t> f = {0, 0, 1, 0x65, 0x88};
  // The base layer plus 16 slices with differing ids make 17 layers. The low nibble counts 1 to 15
  // and is back at 0 for the sixteenth, which is told apart from all-zero ids by 0x20 in the next
  // byte.
  for (int layer = 1; layer <= 16; ++layer) {
    f.insert(f.end(), {0, 0, 1, 0x74, 0x80, static_cast<uint8_t>(layer & 0x0F),
                       static_cast<uint8_t>(layer < 16 ? 0x00 : 0x20), 0x99});
  }
  H264Information scanner(0);
  const H264Info *info = nullptr;
  EXPECT_EQ(-1, scanner.GetInfo(f.data(), static_cast<uint32_t>(f.size()), info));
}

TEST(ScanStateTest, SameLengthReturnsRecordedInfoAndTypeFollowsFlag)
{
  const std::vector<uint8_t> f = {0, 0, 1, 0x41, 0x9a, 0x11};
  H264Information scanner(0);
  const H264Info *info = nullptr;
  ASSERT_EQ(0, scanner.GetInfo(f.data(), 6, info));
  EXPECT_EQ(1, scanner.HasInfo(6));
  // Asking changes state: a query with another length drops the record, so even the right length
  // finds nothing afterwards.
  EXPECT_EQ(0, scanner.HasInfo(7));  // another length resets
  EXPECT_EQ(0, scanner.HasInfo(6));
  // The type depends on the constructor's flag, not on the frame scanned.
  EXPECT_EQ(3, scanner.Type());
  EXPECT_EQ(4, H264Information(1).Type());
}

}  // namespace
