#include <gtest/gtest.h>

#include "video_type.h"

using namespace lvx_engine;

TEST(CalcBufferSize, FrameSizeByBitsPerPixel)
{
  struct {
    int type;
    unsigned w, h, bytes;
  } cases[] = {
      {kVplibI420, 0, 77, 0},
      {kVplibI420, 4, 2, 12},
      // Odd sizes: chroma planes of (w + 1) / 2 x (h + 1) / 2, as libyuv has them.
      {kVplibI420, 3, 3, 17},
      {kVplibNV21, 640, 479, 460160},
      {kVplibYV12, 5, 7, 59},
      {kVplibNV12, 1, 1, 3},
      {kVplibNV12Rotate, 3, 2, 10},
      // A frame whose size does not fit in 32 bits has none.
      {kVplibARGB, 65536, 65536, 0},
      {kVplibI420, 0xFFFFFFFFu, 2, 0},
      {kVplibRGB24, 4, 2, 24},
      {kVplibMJPEG, 8, 8, 96},
      {kVplibNV12Rotate, 4, 4, 24},
      {0, 2, 2, 16},
      {18, 2, 2, 16},
      {200, 2, 2, 16},
      {16, 2, 2, 16},
      {kVplibRGB565, 3, 1, 6},
      {kVplibYUY2, 2, 2, 8},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CalcBufferSize(static_cast<VideoType>(c.type), c.w, c.h), c.bytes)
        << "type " << c.type << " " << c.w << "x" << c.h;
  }
}

TEST(CalcBufferSize, ConversionFormHasItsOwnTables)
{
  // MJPEG counts 32 bits as an incoming type.
  EXPECT_EQ(CalcBufferSize(kVplibMJPEG, kVplibI420, 96), 36u);
  EXPECT_EQ(CalcBufferSize(kVplibI420, kVplibRGB24, 150), 300u);
  // NV12 is outside the target table and counts 32.
  EXPECT_EQ(CalcBufferSize(kVplibI420, kVplibNV12, 12), 32u);
  // Multiplied first, without wrapping; a result past 32 bits is no size.
  EXPECT_EQ(CalcBufferSize(kVplibI420, kVplibRGB24, 0x20000000u), 0x40000000u);
  EXPECT_EQ(CalcBufferSize(kVplibI420, kVplibRGB24, 0x90000000u), 0u);
}

TEST(RawVideoTypeToVplibVideoType, MapsTheCaptureTable)
{
  const int expected[17] = {1, 9, 8, 10, 2, 4, 3, 6, 5, 7, 11, 13, 12, 0, 16, 18, 0};
  for (int raw = 0; raw <= 16; ++raw) {
    EXPECT_EQ(RawVideoTypeToVplibVideoType(static_cast<RawVideoType>(raw)), expected[raw]) << raw;
  }
  EXPECT_EQ(RawVideoTypeToVplibVideoType(kVideoUnknown), kVplibUnknown);
  EXPECT_EQ(RawVideoTypeToVplibVideoType(static_cast<RawVideoType>(-1)), kVplibUnknown);
  // 18 is sized at 32 bits per pixel.
  EXPECT_EQ(CalcBufferSize(RawVideoTypeToVplibVideoType(static_cast<RawVideoType>(15)), 1, 1), 4u);
}
