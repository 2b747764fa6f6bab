/*
 * Checks the conversion of I420 frames (a Y plane, then U, then V) into RGB, packed YUV,
 * semi-planar and strided planar forms, and the dispatcher that picks a conversion by type. Small
 * hand-made frames pin down byte order, row order and return values. Larger random frames are
 * compared with libyuv, byte for byte where samples are only rearranged and within 2 where colours
 * are computed. Most output goes into Guarded buffers, and GuardsIntact must be asked after the
 * conversions it is to cover.
 */
#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>

#include <cstdlib>

#include "convert_from_i420.h"
#include "image_test_util.h"

using namespace lvx_engine;
using image_test::Guarded;
using image_test::I420Size;
using image_test::I420View;
using image_test::RandomBytes;

namespace {

// A 2 x 2 frame of one colour.
std::vector<uint8_t> Flat(uint8_t y, uint8_t u, uint8_t v)
{
  // Four luma samples share a single U and a single V, so the frame is six bytes.
  return {y, y, y, y, u, v};
}

// Bytes are promoted to int before the subtraction, so 3 - 5 gives -2 and counts as 2. With n of 0
// the result is 0.
int MaxDifference(const uint8_t *a, const uint8_t *b, size_t n)
{
  int worst = 0;
  for (size_t i = 0; i < n; ++i) {
    worst = std::max(worst, std::abs(a[i] - b[i]));
  }
  return worst;
}

}  // namespace

TEST(ConvertFromI420, ColourEdgeValues)
{
  struct {
    // Input first, then the expected colour. V of 100 pulls red below 0, where it clamps, and
    // lifts green by about 0.813 * 28 = 23.
    uint8_t y, u, v, r, g, b;
  } cases[] = {{16, 128, 128, 0, 0, 0},
               {235, 128, 128, 255, 255, 255},
               {16, 128, 100, 0, 23, 0},
               {81, 90, 240, 255, 0, 0}};
  for (const auto &c : cases) {
    const auto src = Flat(c.y, c.u, c.v);
    Guarded dst(12);
    EXPECT_EQ(ConvertI420ToRGB24(src.data(), dst.data(), 2, 2), 12);
    // RGB24 is stored blue, green, red.
    EXPECT_EQ(dst[0], c.b);
    EXPECT_EQ(dst[1], c.g);
    EXPECT_EQ(dst[2], c.r);
    EXPECT_TRUE(dst.GuardsIntact());
  }
}

TEST(ConvertFromI420, PixelLayouts)
{
  const auto red = Flat(81, 90, 240);
  Guarded argb(16), mac(16), iphone(16), rgb565(8), argb4444(8), argb1555(8);
  EXPECT_EQ(ConvertI420ToARGB(red.data(), argb.data(), 2, 2, 0), 16);
  // Alpha is the fourth byte of a pixel here, after red at index 2.
  for (int i : {3, 7, 11, 15}) {
    EXPECT_EQ(argb[i], 255);
  }
  EXPECT_EQ(argb[2], 255);
  // The Mac orders read V first: U 240 and V 90 make a blue-ish pixel.
  EXPECT_EQ(ConvertI420ToRGBAMac(red.data(), mac.data(), 2, 2, 2), 16);
  // In this layout alpha is the first byte and blue the last.
  EXPECT_EQ(mac[0], 255);
  EXPECT_EQ(mac[3], 255);  // blue
  EXPECT_EQ(ConvertI420ToRGBAIPhone(red.data(), iphone.data(), 2, 2, 0), 16);
  EXPECT_EQ(iphone[0], 255);
  EXPECT_EQ(iphone[3], 255);
  EXPECT_EQ(ConvertI420ToRGB565(red.data(), rgb565.data(), 2, 2), 8);
  // The 16-bit pixels are read low byte first; full red fills the top five bits.
  EXPECT_EQ(rgb565[0] | (rgb565[1] << 8), 0xF800);
  EXPECT_EQ(ConvertI420ToARGB4444(red.data(), argb4444.data(), 2, 2, 0), 8);
  // Alpha 15 and red 15 fill the two upper four-bit fields.
  EXPECT_EQ(argb4444[0] | (argb4444[1] << 8), 0xFF00);
  EXPECT_EQ(ConvertI420ToARGB1555(red.data(), argb1555.data(), 2, 2, 0), 8);
  EXPECT_EQ(argb1555[0] | (argb1555[1] << 8), ((255 & 0x38) << 10) ^ 0x8000);
  // A row length of 1 cannot hold a width of 2, so it is refused, as is a width of 0.
  EXPECT_EQ(ConvertI420ToRGBAMac(red.data(), mac.data(), 2, 2, 1), -1);
  EXPECT_EQ(ConvertI420ToARGB(red.data(), argb.data(), 0, 2, 0), -1);
}

TEST(ConvertFromI420, RowOrder)
{
  // Top row white, bottom row black: bottom-up writes the black row first.
  const std::vector<uint8_t> src = {235, 235, 16, 16, 128, 128};
  Guarded up(12), down(12);
  ConvertI420ToRGB24(src.data(), up.data(), 2, 2);
  ConvertI420ToRGB24_EX(src.data(), down.data(), 2, 2);
  // A row is 2 * 3 = 6 bytes, so index 6 begins the second stored row.
  EXPECT_EQ(up[0], 0);
  EXPECT_EQ(up[6], 255);
  EXPECT_EQ(down[0], 255);
  EXPECT_EQ(down[6], 0);
}

// libyuv applies the same BT.601 conversion with other rounding: within 2.
TEST(ConvertFromI420, RgbAgreesWithLibyuv)
{
  const unsigned w = 64, h = 36;
  const auto src = RandomBytes(I420Size(w, h), 21);
  I420View s(const_cast<uint8_t *>(src.data()), w, h);
  Guarded ours(w * h * 4);
  std::vector<uint8_t> ref(w * h * 4);
  // libyuv writes the top row first, so the _EX form is the one to compare; the plain form would
  // give a flipped picture.
  ConvertI420ToRGB24_EX(src.data(), ours.data(), w, h);
  libyuv::I420ToRGB24(s.y, w, s.u, w / 2, s.v, w / 2, ref.data(), w * 3, w, h);
  EXPECT_LE(MaxDifference(ours.data(), ref.data(), w * h * 3), 2);
  ConvertI420ToARGB(src.data(), ours.data(), w, h, 0);
  libyuv::I420ToARGB(s.y, w, s.u, w / 2, s.v, w / 2, ref.data(), w * 4, w, h);
  EXPECT_LE(MaxDifference(ours.data(), ref.data(), w * h * 4), 2);
  EXPECT_TRUE(ours.GuardsIntact());
}

TEST(ConvertFromI420, PackedAndSemiPlanarAgreeWithLibyuv)
{
  const unsigned w = 38, h = 22;
  const auto src = RandomBytes(I420Size(w, h), 22);
  I420View s(const_cast<uint8_t *>(src.data()), w, h);
  Guarded ours(w * h * 2);
  std::vector<uint8_t> ref(w * h * 2);
  EXPECT_EQ(ConvertI420ToYUY2(src.data(), ours.data(), w, h, 0), static_cast<int>(w * h * 2));
  libyuv::I420ToYUY2(s.y, w, s.u, w / 2, s.v, w / 2, ref.data(), w * 2, w, h);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), ours.data()));
  ConvertI420ToUYVY(src.data(), ours.data(), w, h, 0);
  libyuv::I420ToUYVY(s.y, w, s.u, w / 2, s.v, w / 2, ref.data(), w * 2, w, h);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), ours.data()));
  // The length of ref decides how many bytes std::equal compares, so it shrinks from 38 * 22 * 2 =
  // 1672 to the 1254 of a semi-planar frame.
  ref.resize(I420Size(w, h));
  EXPECT_EQ(ConvertI420ToNV12(src.data(), ours.data(), w, h), static_cast<int>(I420Size(w, h)));
  // An interleaved chroma row holds w / 2 pairs, so its stride is w again.
  libyuv::I420ToNV12(s.y, w, s.u, w / 2, s.v, w / 2, ref.data(), w, ref.data() + w * h, w, w, h);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), ours.data()));
  ConvertI420ToNV21(src.data(), ours.data(), w, h);
  libyuv::I420ToNV21(s.y, w, s.u, w / 2, s.v, w / 2, ref.data(), w, ref.data() + w * h, w, w, h);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), ours.data()));
  EXPECT_TRUE(ours.GuardsIntact());
  // RGB565 from NV12 equals RGB565 from the same I420 frame.
  Guarded a(w * h * 2), b(w * h * 2);
  ConvertI420ToRGB565(src.data(), a.data(), w, h);
  // ref still holds the NV21 frame and must be refilled, or U and V would be exchanged.
  ConvertI420ToNV12(src.data(), ref.data(), w, h);
  EXPECT_EQ(ConvertNV12ToRGB565(ref.data(), b.data(), w, h), static_cast<int>(w * h * 2));
  EXPECT_EQ(a.Copy(), b.Copy());
}

TEST(ConvertFromI420, YUY2CarriesChromaInBothRows)
{
  const std::vector<uint8_t> src = {1, 2, 3, 4, 50, 60};
  Guarded dst(8);
  EXPECT_EQ(ConvertI420ToYUY2(src.data(), dst.data(), 2, 2, 0), 8);
  const uint8_t expected[8] = {1, 50, 2, 60, 3, 50, 4, 60};
  EXPECT_EQ(dst.Copy(), std::vector<uint8_t>(expected, expected + 8));
}

TEST(ConvertFromI420, StridedPlanarLayouts)
{
  const unsigned w = 4, h = 4, stride = 8;
  std::vector<uint8_t> src(I420Size(w, h));
  for (size_t i = 0; i < src.size(); ++i) {
    // Luma becomes 1 to 16, U 17 to 20 and V 21 to 24, so a misplaced byte shows where it came
    // from.
    src[i] = static_cast<uint8_t>(i + 1);
  }
  Guarded yv12(stride * h * 3 / 2, 0), i420(stride * h * 3 / 2, 0);
  EXPECT_EQ(ConvertI420ToYV12(src.data(), yv12.data(), w, h, stride), 48);
  EXPECT_EQ(yv12[stride], 5);            // second Y row
  EXPECT_EQ(yv12[h * stride], src[20]);  // V first
  // A chroma plane has 2 rows of stride 4, so the second one starts at 32 + 8 = 40.
  EXPECT_EQ(yv12[h * stride * 5 / 4], src[16]);
  EXPECT_EQ(ConvertI420ToI420(src.data(), i420.data(), w, h, stride), 48);
  EXPECT_EQ(i420[h * stride], src[16]);
  EXPECT_EQ(i420[h * stride + stride / 2], src[18]);
  EXPECT_EQ(i420[h * stride + (h / 2) * (stride / 2)], src[20]);
  EXPECT_TRUE(yv12.GuardsIntact() && i420.GuardsIntact());
  // A height of 1 gives 0, not -1. Stride 0 means rows without padding, 24 bytes in all, and
  // stride 2 is refused because it is below the width.
  EXPECT_EQ(ConvertI420ToI420(src.data(), i420.data(), w, 1, stride), 0);
  EXPECT_EQ(ConvertI420ToI420(src.data(), i420.data(), w, h, 0), 24);
  EXPECT_EQ(ConvertI420ToI420(src.data(), i420.data(), w, h, 2), -1);
}

TEST(ConvertFromI420, Dispatcher)
{
  const auto src = Flat(16, 128, 128);
  Guarded dst(16);
  // These two types are answered with 0, which callers can tell from the -1 for a zero width.
  EXPECT_EQ(ConvertFromI420(kVplibNV12, src.data(), 2, 2, dst.data(), 0, kRotateNone), 0);
  EXPECT_EQ(ConvertFromI420(kVplibIYUV, src.data(), 2, 2, dst.data(), 0, kRotateNone), 0);
  EXPECT_EQ(ConvertFromI420(kVplibI420, src.data(), 0, 2, dst.data(), 0, kRotateNone), -1);
  struct {
    VideoType type;
    int result;
  } cases[] = {{kVplibI420, 6},     {kVplibRGB24, 12}, {kVplibARGB, 16},
               {kVplibARGB4444, 8}, {kVplibRGB565, 8}, {kVplibARGB1555, 8},
               {kVplibYUY2, 8},     {kVplibYV12, 6},   {kVplibUYVY, 8}};
  for (const auto &c : cases) {
    EXPECT_EQ(ConvertFromI420(c.type, src.data(), 2, 2, dst.data(), 0, kRotateClockwise), c.result)
        << c.type;
  }
  EXPECT_TRUE(dst.GuardsIntact());
}
