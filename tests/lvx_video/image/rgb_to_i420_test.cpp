#include <gtest/gtest.h>
#include <libyuv/convert.h>

#include <cstdlib>

#include "image_test_util.h"
#include "rgb_to_i420.h"

using namespace lvx_engine;
using image_test::Guarded;
using image_test::I420Size;
using image_test::I420View;
using image_test::RandomBytes;

TEST(ConvertRGB24ToI420, KnownColours)
{
  struct {
    uint8_t b, g, r, y, u, v;
  } cases[] = {{0, 0, 0, 16, 128, 128}, {255, 255, 255, 235, 128, 128}, {255, 0, 0, 41, 240, 110}};
  for (const auto &c : cases) {
    uint8_t src[12];
    for (int p = 0; p < 4; ++p) {
      src[3 * p] = c.b;
      src[3 * p + 1] = c.g;
      src[3 * p + 2] = c.r;
    }
    Guarded dst(6);
    EXPECT_EQ(ConvertRGB24ToI420(2, 2, src, dst.data()), 6);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(dst[i], c.y);
    }
    EXPECT_EQ(dst[4], c.u);
    EXPECT_EQ(dst[5], c.v);
    EXPECT_TRUE(dst.GuardsIntact());
  }
}

TEST(ConvertRGB24ToI420, OddWidthKeepsTheFullStride)
{
  // 3 x 2: the third column is not converted; the second row starts 9 bytes in.
  uint8_t src[18] = {};
  src[9] = src[10] = src[11] = 255;  // first pixel of row 1 white
  Guarded dst(9, 0x77);
  EXPECT_EQ(ConvertRGB24ToI420(3, 2, src, dst.data()), 6);
  EXPECT_EQ(dst[0], 16);
  EXPECT_EQ(dst[3], 235);   // row 1 starts at luma offset 3
  EXPECT_EQ(dst[2], 0x77);  // third column untouched
  EXPECT_TRUE(dst.GuardsIntact());
  EXPECT_EQ(ConvertRGB24ToI420(0, 2, src, dst.data()), -1);
}

// libyuv computes Y with the same formula; its chroma averages the RGB
// values first, ours averages per-pixel chroma, so U and V may differ by 1.
TEST(ConvertRGB24ToI420, AgreesWithLibyuv)
{
  const unsigned sizes[][2] = {{64, 48}, {38, 22}, {1280, 720}};
  for (const auto &s : sizes) {
    const unsigned w = s[0], h = s[1];
    auto src = RandomBytes(w * h * 3, w);
    Guarded ours(I420Size(w, h));
    std::vector<uint8_t> ref(I420Size(w, h));
    ASSERT_EQ(ConvertRGB24ToI420(w, h, src.data(), ours.data()), static_cast<int>(I420Size(w, h)));
    I420View r(ref.data(), w, h);
    ASSERT_EQ(libyuv::RGB24ToI420(src.data(), w * 3, r.y, w, r.u, w / 2, r.v, w / 2, w, h), 0);
    for (size_t i = 0; i < w * h; ++i) {
      ASSERT_EQ(ours[i], ref[i]) << "luma " << i;
    }
    int worst = 0;
    for (size_t i = w * h; i < ref.size(); ++i) {
      worst = std::max(worst, std::abs(ours[i] - ref[i]));
    }
    EXPECT_LE(worst, 1) << w << "x" << h;
    EXPECT_TRUE(ours.GuardsIntact());
  }
}

TEST(ConvertRGB565ToI420, WidensWithoutReplicationAndTakesTopLeftChroma)
{
  uint8_t src[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  Guarded dst(6);
  EXPECT_EQ(ConvertRGB565ToI420(src, 2, 2, dst.data()), 6);
  EXPECT_EQ(dst[0], 231);  // 248, 252, 248
  EXPECT_EQ(dst[1], 16);
  // Chroma of the top-left (near white) pixel alone.
  EXPECT_EQ(dst[4], ((112 * 248 - 38 * 248 - 74 * 252 + 128) >> 8) + 128);
  EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ConvertARGBMacToI420, ReadsARGBBytes)
{
  uint8_t src[16] = {};
  for (int p = 0; p < 4; ++p) {
    src[4 * p + 1] = 255;  // red
  }
  Guarded dst(6);
  EXPECT_EQ(ConvertARGBMacToI420(2, 2, src, dst.data()), 6);
  EXPECT_EQ(dst[0], 82);
  EXPECT_EQ(dst[5], 240);
  EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ConvertRGB24ToARGB, BottomUpWithStride)
{
  const uint8_t src[6] = {1, 2, 3, 4, 5, 6};  // 1 x 2
  Guarded dst(8);
  EXPECT_EQ(ConvertRGB24ToARGB(src, dst.data(), 1, 2, 0), 8);
  const uint8_t expected[8] = {4, 5, 6, 255, 1, 2, 3, 255};
  EXPECT_EQ(dst.Copy(), std::vector<uint8_t>(expected, expected + 8));
  Guarded wide(2 * 3 * 4, 0x11);
  EXPECT_EQ(ConvertRGB24ToARGB(src, wide.data(), 1, 2, 3), 24);
  EXPECT_EQ(wide[4], 0x11);  // beyond 4 x width untouched
  EXPECT_EQ(wide[0], 4);
  EXPECT_EQ(wide[12], 1);
  EXPECT_TRUE(wide.GuardsIntact());
  EXPECT_EQ(ConvertRGB24ToARGB(src, wide.data(), 2, 2, 1), -1);
}

TEST(ConvertRGB24ToI420Cropping, PadsAndFlips)
{
  // 4 x 4 into 4 x 8: two rows of luma 0 above and below, one chroma row of 127.
  std::vector<uint8_t> src(4 * 4 * 3, 255);
  for (int i = 0; i < 12; ++i) {
    src[i] = 0;  // source row 0 black: it becomes the last picture row
  }
  Guarded dst(I420Size(4, 8));
  EXPECT_EQ(ConvertRGB24ToI420(src.data(), 4, 4, dst.data(), 4, 8), 48);
  I420View v(dst.data(), 4, 8);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(v.y[0 * 4 + x], 0);
    EXPECT_EQ(v.y[1 * 4 + x], 0);
    EXPECT_EQ(v.y[2 * 4 + x], 235);
    EXPECT_EQ(v.y[5 * 4 + x], 16);
    EXPECT_EQ(v.y[6 * 4 + x], 0);
    EXPECT_EQ(v.y[7 * 4 + x], 0);
  }
  for (int x = 0; x < 2; ++x) {
    EXPECT_EQ(v.u[0 * 2 + x], 127);
    EXPECT_EQ(v.u[3 * 2 + x], 127);
    EXPECT_EQ(v.v[0 * 2 + x], 127);
    EXPECT_EQ(v.u[1 * 2 + x], 128);
  }
  EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ConvertRGB24ToI420Cropping, CropsTheCentreRows)
{
  // 8 rows into 4: rows 2..5 of the source are read, bottom-up.
  std::vector<uint8_t> src(4 * 8 * 3);
  for (int row = 0; row < 8; ++row) {
    for (int i = 0; i < 12; ++i) {
      src[row * 12 + i] = static_cast<uint8_t>(row * 30);
    }
  }
  Guarded dst(I420Size(4, 4));
  ASSERT_EQ(ConvertRGB24ToI420(src.data(), 4, 8, dst.data(), 4, 4), 24);
  auto grey = [](int v) { return ((66 * v + 129 * v + 25 * v + 128) >> 8) + 16; };
  EXPECT_EQ(dst[0], grey(150));  // source row 5 on top
  EXPECT_EQ(dst[12], grey(60));  // source row 2 at the bottom
  EXPECT_TRUE(dst.GuardsIntact());
}
