// The enumeration conversions between the interface and the engine.
#include <gtest/gtest.h>

#include "lvx_v_frame.h"

namespace {

// One row of a conversion table: the input, the value expected in the output variable, and the
// return code. The output is compared on refusals too, since what a failed conversion leaves
// behind is part of its behaviour.
struct Case {
  int in;
  int out;
  int result;
};

// Format 999 and an unknown format both give 99, so only the return code separates them. The start
// value -7 is no row's result, which shows that the output is written even on a refusal.
TEST(Conversions, ImageFormatToRawType)
{
  const Case cases[] = {{100, 0, 0},
                        {101, 1, 0},
                        {102, 2, 0},
                        {103, 3, 0},
                        {104, 11, 0},
                        {105, 12, 0},
                        {200, 5, 0},
                        {201, 6, 0},
                        {202, 7, 0},
                        {203, 14, 0},
                        {204, 8, 0},
                        {205, 9, 0},
                        {300, 10, 0},
                        {301, 16, 0},
                        {999, 99, 0},
                        {0, 99, LVX_V_ERR_PARAM},
                        {106, 99, LVX_V_ERR_PARAM},
                        {-1, 99, LVX_V_ERR_PARAM}};
  for (const Case &c : cases) {
    int raw = -7;
    EXPECT_EQ(RawVideoTypeConversionTo(c.in, &raw), c.result) << c.in;
    EXPECT_EQ(raw, c.out) << c.in;
  }
}

// Several raw types fall together, so a round trip can lose the format: 0 and 4 both become 100,
// and 203 goes to 14 in the test above but 14 comes back here as 999. Unknown and negative types
// also give 999 with success.
TEST(Conversions, RawTypeToImageFormatNeverFails)
{
  const Case cases[] = {{0, 100, 0},  {4, 100, 0},  {1, 101, 0},  {2, 102, 0},  {3, 103, 0},
                        {11, 104, 0}, {12, 105, 0}, {5, 200, 0},  {6, 201, 0},  {7, 202, 0},
                        {8, 204, 0},  {9, 205, 0},  {10, 300, 0}, {99, 999, 0}, {13, 999, 0},
                        {14, 999, 0}, {-3, 999, 0}};
  for (const Case &c : cases) {
    _LVX_V_IMAGE_FORMAT format = LVX_V_IMAGE_I420;
    EXPECT_EQ(LVX_Video_RawVideoTypeConversionFrom(c.in, &format), c.result) << c.in;
    EXPECT_EQ(format, c.out) << c.in;
  }
}

// Neither direction leaves the output unset on failure, and their failures differ. Towards the
// engine an unknown codec writes 23 and returns LVX_V_ERR_PARAM; back from it an unknown type
// writes 1000 and returns -1. As 1000 is also the proper result for type 1, a caller must look at
// the return code.
TEST(Conversions, CodecTypeBothWays)
{
  const Case to[] = {{1000, 1, 0},
                     {1001, 2, 0},
                     {1020, 3, 0},
                     {1010, 4, 0},
                     {1030, 6, 0},
                     {1031, 7, 0},
                     {1002, 23, LVX_V_ERR_PARAM},
                     {0, 23, LVX_V_ERR_PARAM}};
  for (const Case &c : to) {
    int engine = -7;
    EXPECT_EQ(LVX_Video_CodecTypeConversionTo(c.in, &engine), c.result) << c.in;
    EXPECT_EQ(engine, c.out) << c.in;
  }
  // The engine's type 5 has no interface type of its own.
  const Case from[] = {{1, 1000, 0}, {2, 1001, 0}, {3, 1020, 0},  {4, 1010, 0},  {5, 1000, -1},
                       {6, 1030, 0}, {7, 1031, 0}, {0, 1000, -1}, {8, 1000, -1}, {23, 1000, -1}};
  for (const Case &c : from) {
    int codec = -7;
    EXPECT_EQ(CodecTypeConversionFrom(c.in, &codec), c.result) << c.in;
    EXPECT_EQ(codec, c.out) << c.in;
  }
}

TEST(Conversions, PacketizationModes)
{
  const Case cases[] = {
      {0, 1, 0}, {1, 3, 0}, {2, 2, 0}, {3, -7, LVX_V_ERR_PARAM}, {-1, -7, LVX_V_ERR_PARAM}};
  for (const Case &c : cases) {
    int h264 = -7;
    int h265 = -7;
    EXPECT_EQ(LVX_Video_ERtpTypeConvert(c.in, &h264), c.result) << c.in;
    EXPECT_EQ(LVX_Video_H265ERtpTypeConvert(c.in, &h265), c.result) << c.in;
    EXPECT_EQ(h264, c.out) << c.in;
    EXPECT_EQ(h265, c.out) << c.in;
  }
  EXPECT_EQ(LVX_Video_H265ERtpTypeConvert(0, nullptr), -1);
}

}  // namespace
