#include <gtest/gtest.h>
#include <libyuv/convert.h>
#include <libyuv/rotate.h>

#include "guard_page.h"
#include "image_test_util.h"
#include "yuv_to_i420.h"

using namespace lvx_engine;
using image_test::Guarded;
using image_test::I420Size;
using image_test::I420View;
using image_test::RandomBytes;

namespace {

std::vector<uint8_t> LibyuvNV12Rotate(const std::vector<uint8_t> &src, unsigned w, unsigned h,
                                      libyuv::RotationMode mode)
{
  const bool turned = mode == libyuv::kRotate90 || mode == libyuv::kRotate270;
  const unsigned ow = turned ? h : w, oh = turned ? w : h;
  std::vector<uint8_t> out(I420Size(w, h));
  I420View o(out.data(), ow, oh);
  libyuv::NV12ToI420Rotate(src.data(), w, src.data() + w * h, w, o.y, ow, o.u, ow / 2, o.v, ow / 2,
                           w, h, mode);
  return out;
}

// NV21 is NV12 with the chroma bytes of each pair exchanged.
std::vector<uint8_t> SwapChromaPairs(std::vector<uint8_t> nv, unsigned w, unsigned h)
{
  for (size_t i = w * h; i + 1 < nv.size(); i += 2) {
    std::swap(nv[i], nv[i + 1]);
  }
  return nv;
}

}  // namespace

TEST(SemiPlanarToI420, SplitsTheChromaPairs)
{
  uint8_t src[6] = {1, 2, 3, 4, 10, 20};
  Guarded a(6), b(6);
  EXPECT_EQ(ConvertNV12ToI420(src, a.data(), 2, 2), 6);
  EXPECT_EQ(ConvertNV21ToI420(src, b.data(), 2, 2), 6);
  EXPECT_EQ(a[4], 10);
  EXPECT_EQ(a[5], 20);
  EXPECT_EQ(b[4], 20);
  EXPECT_EQ(b[5], 10);
  EXPECT_TRUE(a.GuardsIntact() && b.GuardsIntact());
  EXPECT_EQ(ConvertNV12ToI420(src, a.data(), 0, 2), -1);
}

// Every NV12/NV21 converter and rotator against libyuv, byte for byte.
TEST(SemiPlanarToI420, RotatorsAgreeWithLibyuv)
{
  struct Case {
    int (*nv12)(unsigned char *, unsigned char *, unsigned, unsigned);
    int (*nv21)(unsigned char *, unsigned char *, unsigned, unsigned);
    libyuv::RotationMode mode;
  } cases[] = {
      {ConvertNV12ToI420AndRotateClockwise, ConvertNV21ToI420AndRotateClockwise, libyuv::kRotate90},
      {ConvertNV12ToI420AndRotateAntiClockwise, ConvertNV21ToI420AndRotateAntiClockwise,
       libyuv::kRotate270},
      {ConvertNV12ToI420AndRotate180, ConvertNV21ToI420AndRotate180, libyuv::kRotate180},
      {ConvertNV12ToI420AndRotateClockwise_NEON, nullptr, libyuv::kRotate90},
      {ConvertNV12ToI420AndRotateAntiClockwise_NEON, nullptr, libyuv::kRotate270},
  };
  const unsigned sizes[][2] = {{16, 8}, {6, 10}, {64, 36}};
  for (const auto &s : sizes) {
    const unsigned w = s[0], h = s[1];
    auto nv12 = RandomBytes(I420Size(w, h), w * 7 + h);
    auto nv21 = SwapChromaPairs(nv12, w, h);
    for (const auto &c : cases) {
      const auto expected = LibyuvNV12Rotate(nv12, w, h, c.mode);
      Guarded out(I420Size(w, h));
      ASSERT_EQ(c.nv12(nv12.data(), out.data(), w, h), static_cast<int>(I420Size(w, h)));
      EXPECT_EQ(out.Copy(), expected) << w << "x" << h << " mode " << c.mode;
      EXPECT_TRUE(out.GuardsIntact());
      if (c.nv21) {
        Guarded out21(I420Size(w, h));
        ASSERT_EQ(c.nv21(nv21.data(), out21.data(), w, h), static_cast<int>(I420Size(w, h)));
        EXPECT_EQ(out21.Copy(), expected) << "NV21 " << w << "x" << h << " mode " << c.mode;
        EXPECT_TRUE(out21.GuardsIntact());
      }
    }
    Guarded plain(I420Size(w, h));
    ConvertNV12ToI420_NEON(nv12.data(), plain.data(), w, h);
    EXPECT_EQ(plain.Copy(), LibyuvNV12Rotate(nv12, w, h, libyuv::kRotate0));
  }
}

TEST(SemiPlanarToI420, YV12SwapsTheChromaPlanes)
{
  uint8_t src[6] = {1, 2, 3, 4, 50, 60};  // V then U
  Guarded dst(6);
  EXPECT_EQ(ConvertYV12ToI420(src, 2, 2, dst.data()), 6);
  EXPECT_EQ(dst[4], 60);
  EXPECT_EQ(dst[5], 50);
}

TEST(SemiPlanarToI420, H264NV12UsesTheStride)
{
  // 4 x 2 picture in rows of 6 bytes; chroma rows 6 apart.
  const uint8_t y[12] = {1, 2, 3, 4, 9, 9, 5, 6, 7, 8, 9, 9};
  const uint8_t uv[6] = {10, 20, 11, 21, 9, 9};
  Guarded dst(12);
  EXPECT_EQ(H264_ConvertNV12ToI420(y, uv, dst.data(), 6, 4, 2), 0);
  const uint8_t expected[12] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21};
  EXPECT_EQ(dst.Copy(), std::vector<uint8_t>(expected, expected + 12));
  EXPECT_EQ(H264_ConvertNV12ToI420(y, uv, dst.data(), 6, 4, 0), -1);
}

TEST(SemiPlanarToI420, NV12RectangleCut)
{
  // 4 x 4 NV12 with stride 4; cut columns 1..2, rows 2..3.
  std::vector<uint8_t> src(24);
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] = static_cast<uint8_t>(i);
  }
  Guarded dst(6);
  EXPECT_EQ(ConvertNV12ToNV12(src.data(), 4, 4, 1, 2, 2, 3, dst.data()), 0);
  const uint8_t expected[6] = {9, 10, 13, 14, 21, 22};
  EXPECT_EQ(dst.Copy(), std::vector<uint8_t>(expected, expected + 6));
  EXPECT_TRUE(dst.GuardsIntact());
  EXPECT_EQ(ConvertNV12ToNV12(src.data(), 4, 4, 1, 2, 4, 3, dst.data()), -1);  // right = stride
  EXPECT_EQ(ConvertNV12ToNV12(src.data(), 4, 4, 1, 2, 2, 4, dst.data()), -1);  // bottom = height
  EXPECT_EQ(ConvertNV12ToNV12(src.data(), 4, 4, 2, 2, 1, 3, dst.data()), -1);  // left > right
}

TEST(SemiPlanarToI420, NV12CutWritesExactlyItsRows)
{
  // The cut is an NV12 picture of its own: a chroma row for every two luma
  // rows and one for an odd last row, into a destination of exactly that size.
  std::vector<uint8_t> src(4 * 4 * 3 / 2);
  for (size_t i = 0; i < src.size(); ++i) {
    src[i] = static_cast<uint8_t>(i);
  }
  struct {
    int left, top, right, bottom;
    std::vector<uint8_t> expected;
  } cases[] = {
      // 4 x 2 from an odd row: one chroma row (16..19), 12 bytes.
      {0, 1, 3, 2, {4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19}},
      // 2 x 3: two chroma rows.
      {2, 0, 3, 2, {2, 3, 6, 7, 10, 11, 18, 19, 22, 23}},
      // 4 x 1 at the last row: its own chroma row.
      {0, 3, 3, 3, {12, 13, 14, 15, 20, 21, 22, 23}},
  };
  for (const auto &c : cases) {
    corvane_test::GuardPageBuffer dst(c.expected.size());
    ASSERT_EQ(ConvertNV12ToNV12(src.data(), 4, 4, c.left, c.top, c.right, c.bottom, dst.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + dst.size()), c.expected)
        << c.left << "," << c.top << " to " << c.right << "," << c.bottom;
  }
}

TEST(PackedToI420, ChromaRulesOfTheForms)
{
  const uint8_t src[8] = {16, 100, 17, 200, 18, 110, 19, 210};  // 2 x 2
  Guarded yuy2(6), uyvy(6), fitted(6);
  EXPECT_EQ(ConvertYUY2ToI420(2, 2, src, yuy2.data()), 6);
  const uint8_t yuy2Expected[6] = {16, 17, 18, 19, 105, 205};
  EXPECT_EQ(yuy2.Copy(), std::vector<uint8_t>(yuy2Expected, yuy2Expected + 6));
  EXPECT_EQ(ConvertUYVYToI420(2, 2, src, uyvy.data()), 6);
  const uint8_t uyvyExpected[6] = {100, 200, 110, 210, 16, 17};
  EXPECT_EQ(uyvy.Copy(), std::vector<uint8_t>(uyvyExpected, uyvyExpected + 6));
  // The fitting form of the same size takes chroma from the first row.
  EXPECT_EQ(ConvertYUY2ToI420(src, 2, 2, fitted.data(), 2, 2), 6);
  EXPECT_EQ(fitted[4], 100);
  EXPECT_EQ(fitted[5], 200);
  EXPECT_TRUE(yuy2.GuardsIntact() && uyvy.GuardsIntact() && fitted.GuardsIntact());
}

TEST(PackedToI420, SimpleYUY2AgreesWithLibyuvAndUYVYLuma)
{
  const unsigned w = 38, h = 20;
  auto src = RandomBytes(w * h * 2, 5);
  Guarded ours(I420Size(w, h));
  std::vector<uint8_t> ref(I420Size(w, h));
  I420View r(ref.data(), w, h);
  ConvertYUY2ToI420(w, h, src.data(), ours.data());
  libyuv::YUY2ToI420(src.data(), w * 2, r.y, w, r.u, w / 2, r.v, w / 2, w, h);
  EXPECT_EQ(ours.Copy(), ref);
  // UYVY: luma as libyuv; chroma from the first row of each pair (libyuv averages).
  ConvertUYVYToI420(w, h, src.data(), ours.data());
  libyuv::UYVYToI420(src.data(), w * 2, r.y, w, r.u, w / 2, r.v, w / 2, w, h);
  EXPECT_TRUE(std::equal(ref.begin(), ref.begin() + w * h, ours.data()));
  EXPECT_EQ(ours[w * h + 1], src[4]);
  EXPECT_EQ(ours[w * h + w * h / 4 + 1], src[6]);
  EXPECT_TRUE(ours.GuardsIntact());
}

TEST(PackedToI420, UYVYVPlaneIsAQuarterBehind)
{
  // 2 x 6: the V plane starts 3 bytes behind U.
  std::vector<uint8_t> src(2 * 6 * 2);
  for (int pair = 0; pair < 3; ++pair) {
    src[pair * 8 + 0] = static_cast<uint8_t>(10 + pair);  // U
    src[pair * 8 + 2] = static_cast<uint8_t>(20 + pair);  // V
  }
  Guarded dst(18);
  EXPECT_EQ(ConvertUYVYToI420(2, 6, src.data(), dst.data()), 18);
  EXPECT_EQ(dst[12], 10);
  EXPECT_EQ(dst[14], 12);
  EXPECT_EQ(dst[15], 20);
  EXPECT_EQ(dst[17], 22);
}

TEST(PackedToI420, FittingFormsCropAndPad)
{
  // 2 x 2 YUY2 into 6 x 6: luma 0 and chroma 127 around it, the picture centred.
  const uint8_t src[8] = {50, 60, 51, 70, 52, 61, 53, 71};
  Guarded dst(I420Size(6, 6));
  EXPECT_EQ(ConvertYUY2ToI420(src, 2, 2, dst.data(), 6, 6), 6 * 3 * 3);
  I420View v(dst.data(), 6, 6);
  EXPECT_EQ(v.y[0], 0);
  EXPECT_EQ(v.y[2 * 6 + 2], 50);
  EXPECT_EQ(v.y[3 * 6 + 3], 53);
  EXPECT_EQ(v.y[3 * 6 + 4], 0);
  EXPECT_EQ(v.u[1 * 3 + 1], 61);  // wider destination: rows averaged, (60 + 61 + 1) >> 1
  EXPECT_EQ(v.u[0], 127);
  EXPECT_TRUE(dst.GuardsIntact());
  // 6 x 6 into 2 x 2: the centre pixels.
  std::vector<uint8_t> big(6 * 6 * 2);
  for (int row = 0; row < 6; ++row) {
    for (int x = 0; x < 6; ++x) {
      big[row * 12 + 2 * x] = static_cast<uint8_t>(row * 10 + x);
    }
  }
  Guarded small(6);
  EXPECT_EQ(ConvertYUY2ToI420(big.data(), 6, 6, small.data(), 2, 2), 6);
  EXPECT_EQ(small[0], 22);
  EXPECT_EQ(small[3], 33);
}

TEST(PackedToI420, InterlacedRebuildsOddRows)
{
  // 2 x 4: even rows luma 10 and 30; row 1 is their mean, row 3 repeats row 2.
  std::vector<uint8_t> src(2 * 4 * 2, 99);
  for (int row : {0, 2}) {
    src[row * 4] = src[row * 4 + 2] = static_cast<uint8_t>(row == 0 ? 10 : 30);
  }
  Guarded dst(12);
  EXPECT_EQ(ConvertYUY2ToI420interlaced(src.data(), 2, 4, dst.data(), 2, 4), 12);
  EXPECT_EQ(dst[2], 20);
  EXPECT_EQ(dst[6], 30);
  EXPECT_EQ(dst[7], 30);
  // UYVY with a wider destination copies the odd rows as they are.
  std::vector<uint8_t> uyvy(2 * 2 * 2, 0);
  uyvy[1] = uyvy[3] = 40;
  uyvy[5] = uyvy[7] = 80;
  Guarded wide(I420Size(6, 2));
  ConvertUYVYToI420interlaced(uyvy.data(), 2, 2, wide.data(), 6, 2);
  EXPECT_EQ(wide[6 + 2], 80);
}

TEST(PlanarToI420, AgreesWithLibyuv)
{
  const unsigned w = 32, h = 18;
  auto i444 = RandomBytes(w * h * 3, 1);
  auto i422 = RandomBytes(w * h * 2, 2);
  Guarded ours(I420Size(w, h));
  std::vector<uint8_t> ref(I420Size(w, h));
  I420View r(ref.data(), w, h);
  EXPECT_EQ(ConvertI444ToI420(i444.data(), ours.data(), w, h), static_cast<int>(I420Size(w, h)));
  libyuv::I444ToI420(i444.data(), w, i444.data() + w * h, w, i444.data() + 2 * w * h, w, r.y, w,
                     r.u, w / 2, r.v, w / 2, w, h);
  EXPECT_EQ(ours.Copy(), ref);
  EXPECT_EQ(ConvertI422ToI420(i422.data(), ours.data(), w, h), static_cast<int>(I420Size(w, h)));
  libyuv::I422ToI420(i422.data(), w, i422.data() + w * h, w / 2, i422.data() + w * h * 3 / 2, w / 2,
                     r.y, w, r.u, w / 2, r.v, w / 2, w, h);
  EXPECT_EQ(ours.Copy(), ref);
  EXPECT_TRUE(ours.GuardsIntact());
}

TEST(PlanarToI420, EdgeRules)
{
  // 4:2:2 chroma column 10, 13 gives 12.
  const uint8_t i422[8] = {0, 0, 0, 0, 10, 13, 0, 0};  // 2 x 2: Y, U column, V column
  Guarded dst(6);
  EXPECT_EQ(ConvertI422ToI420(i422, dst.data(), 2, 2), 6);
  EXPECT_EQ(dst[4], 12);
  // Odd sizes have no packed layout and are refused; the cores take them.
  EXPECT_EQ(ConvertI444ToI420(i422, dst.data(), 3, 2), -1);
  uint8_t y[3] = {1, 2, 3}, u[3] = {10, 20, 40}, v[3] = {7, 7, 7}, oy[3], ou[2] = {}, ov[2] = {};
  EXPECT_EQ(convert_i444_to_i420(y, 3, u, 3, v, 3, oy, 3, ou, 2, ov, 2, 3, 1), 0);
  EXPECT_EQ(ou[0], 15);  // (2a + 2b + 2) >> 2 on the odd last row
  EXPECT_EQ(ou[1], 40);  // the odd last column alone
  EXPECT_EQ(convert_i444_to_i420(y, 3, nullptr, 3, v, 3, oy, 3, ou, 2, ov, 2, 3, 1), -1);
  // Row helpers.
  const uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 9};
  uint8_t out[2] = {0xEE, 0xEE};
  ScaleRowDown2Box_C(rows, 4, out, 2);
  EXPECT_EQ(out[0], 4);  // (1 + 2 + 5 + 6 + 2) >> 2
  EXPECT_EQ(out[1], 6);  // (3 + 4 + 7 + 9 + 2) >> 2
  HalfRow_C(rows, 4, out, 0);
  EXPECT_EQ(out[0], 4);
  HalfRow_C(rows, 4, out, 1);
  EXPECT_EQ(out[0], 3);
}
