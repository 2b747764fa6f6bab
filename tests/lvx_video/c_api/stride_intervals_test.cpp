// The wrap-around intervals and the aspect-ratio fitting of picture sizes.
#include <gtest/gtest.h>

#include "api_log_fixture.h"
#include "lvx_v_intervals.h"

namespace {

TEST(Intervals, SequenceNumbersWrapAt16Bits)
{
  // A difference of 32767 or more counts as a wrap and loses 65536, so 32767 - 0 gives -32769
  // while 32766 - 0 stays 32766. The other way, 5 - 65534 is -65529 and gains 65536, giving 7, but
  // 0 - 32767 is not yet a wrap.
  struct Case {
    uint16_t a, b;
    int32_t interval;
  } const cases[] = {{5, 65534, 7},      {65534, 5, -7},    {0, 32767, -32767},
                     {32767, 0, -32769}, {32766, 0, 32766}, {0, 32766, -32766},
                     {0, 0, 0},          {0, 65535, 1},     {65535, 0, -1}};
  for (const Case &c : cases) {
    EXPECT_EQ(getSNInterval(c.a, c.b), c.interval) << c.a << " - " << c.b;
  }
}

TEST(Intervals, TimeStampsWrapAt32Bits)
{
  // The difference is taken modulo 2^32 and read as signed. 0xFFFFF060 lies 4000 below the wrap,
  // so 4000 minus it is 8000; a distance of exactly half the range comes out negative.
  struct Case {
    uint32_t a, b;
    int32_t interval;
  } const cases[] = {{9000, 0, 9000},
                     {0, 9000, -9000},
                     {4000, 0xFFFFF060u, 8000},
                     {0x80000000u, 0, INT32_MIN},
                     {0x7FFFFFFFu, 0, INT32_MAX}};
  for (const Case &c : cases) {
    EXPECT_EQ(getTimeInterval(c.a, c.b), c.interval) << c.a << " - " << c.b;
  }
}

struct Sizes {
  uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
};

TEST(StrideFit, DestinationTakesTheSourceShape)
{
  // Only the destination changes, and only on one side. 640x480 into 1280x720 keeps the height and
  // takes 640 x 720 / 480 = 960 as its width. In the last case 3 x 1 / 4 is 0 in whole numbers, so
  // the old height stays.
  struct Case {
    Sizes in;
    uint32_t dstWidth, dstHeight;
  } const cases[] = {
      // Taller destination: its height falls to the source's shape.
      {{1920, 1080, 1280, 1024}, 1280, 720},
      {{1920, 1080, 640, 480}, 640, 360},
      // 333 x 640 / 1000 = 213: up to the next multiple of 4.
      {{1000, 333, 640, 480}, 640, 216},
      // Wider destination: its width, 4-aligned from the right.
      // 1080 x 720 / 1920 = 405: up to 408, 872 short of 1280.
      {{1080, 1920, 1280, 720}, 408, 720},
      {{640, 480, 1280, 720}, 960, 720},
      // Same shape, or a size of 0: unchanged.
      {{1920, 1080, 1280, 720}, 1280, 720},
      {{0, 1080, 1280, 1024}, 1280, 1024},
      {{1920, 0, 1280, 1024}, 1280, 1024},
      {{1920, 1080, 1280, 0}, 1280, 0},
      // Fitted to 0 (a 1-pixel-high destination): unchanged.
      {{4, 1, 3, 1}, 3, 1},
  };
  for (const Case &c : cases) {
    // The function writes its result through the pointers, so each case works on copies. It
    // returns 0 even when it leaves the size alone.
    uint32_t width = c.in.dstWidth, height = c.in.dstHeight;
    EXPECT_EQ(SetDstStrideWidth(c.in.srcWidth, c.in.srcHeight, &width, &height), 0);
    EXPECT_EQ(width, c.dstWidth) << c.in.srcWidth << "x" << c.in.srcHeight;
    EXPECT_EQ(height, c.dstHeight) << c.in.srcWidth << "x" << c.in.srcHeight;
  }
}

TEST(StrideFit, SourceIsCroppedToTheDestinationShape)
{
  // Here the source gives way, and it is rounded down, so the crop stays inside the picture. For
  // 1280x720 the height is 1080 x 720 / 1280 = 607, which falls to 604. A size of 0 on either side
  // leaves the source as it was.
  struct Case {
    Sizes in;
    uint32_t srcWidth, srcHeight;
  } const cases[] = {
      // 1280 x 1080 / 1024 = 1350, on 16: 1344.
      {{1920, 1080, 1280, 1024}, 1344, 1080},
      {{1920, 1080, 640, 480}, 1440, 1080},
      // Wider destination: the height, on 4.
      {{1080, 1920, 1280, 720}, 1080, 604},
      {{1920, 1080, 1920, 1080}, 1920, 1080},
      {{1920, 1080, 0, 720}, 1920, 1080},
      {{1920, 1080, 1280, 0}, 1920, 1080},
      {{1920, 0, 1280, 720}, 1920, 0},
  };
  for (const Case &c : cases) {
    uint32_t width = c.in.srcWidth, height = c.in.srcHeight;
    EXPECT_EQ(SetSrcStrideWidth(&width, &height, c.in.dstWidth, c.in.dstHeight), 0);
    EXPECT_EQ(width, c.srcWidth) << c.in.dstWidth << "x" << c.in.dstHeight;
    EXPECT_EQ(height, c.srcHeight) << c.in.dstWidth << "x" << c.in.dstHeight;
  }
}

using StrideFitRefusals = lvx_test::ApiLogTest;

TEST_F(StrideFitRefusals, NullSizesAreRefusedWithALine)
{
  uint32_t size = 720;
  EXPECT_EQ(SetDstStrideWidth(1920, 1080, nullptr, &size), LVX_V_ERR_PARAM);
  EXPECT_EQ(SetDstStrideWidth(1920, 1080, &size, nullptr), LVX_V_ERR_PARAM);
  EXPECT_EQ(SetSrcStrideWidth(nullptr, &size, 1280, 720), LVX_V_ERR_PARAM);
  EXPECT_EQ(SetSrcStrideWidth(&size, nullptr, 1280, 720), LVX_V_ERR_PARAM);
  // A refused call must not write through the pointer that was valid.
  EXPECT_EQ(size, 720u);
  const std::string api = ApiFile();
  for (const char *function : {"SetDstStrideWidth", "SetSrcStrideWidth"}) {
    EXPECT_NE(api.find(function), std::string::npos) << function << "\n" << api;
  }
  // "(nil)" is how glibc prints a null pointer with %p. This line looks for a null width and the
  // next for a null height; either function may have written them.
  EXPECT_NE(api.find("width((nil)) or height("), std::string::npos) << api;
  EXPECT_NE(api.find(") or height((nil)) is NULL!"), std::string::npos) << api;
}

}  // namespace
