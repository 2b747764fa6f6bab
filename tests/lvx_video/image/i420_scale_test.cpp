/*
 * Checks the I420 scalers, the mirroring functions and the interpolator's setup. The scalers
 * rewrite the picture in its own buffer, so tests keep a copy of the source and compare the result
 * with worked numbers or with references computed out of place. The enlargers may need more room
 * and take the buffer pointer by reference, so such buffers come from AllocateFrameBuffer and are
 * released through the pointer as it stands after the call. Mirroring is compared with libyuv.
 * Averages truncate rather than round.
 */
#include <gtest/gtest.h>
#include <libyuv/planar_functions.h>

#include "i420_scale.h"
#include "image_test_util.h"
#include "frame_buffer.h"

using namespace lvx_engine;
using image_test::I420Size;
using image_test::I420View;
using image_test::RandomBytes;

namespace {

// A frame buffer holding the picture, with capacity bytes.
unsigned char *FrameBufferWith(const std::vector<uint8_t> &pic, size_t capacity)
{
  // The caller owns the result and must release it with FreeFrameBuffer. The capacity must be at
  // least the picture's size, because the copy below is not bounded by it.
  unsigned char *buffer = AllocateFrameBuffer(static_cast<uint32_t>(capacity));
  std::copy(pic.begin(), pic.end(), buffer);
  return buffer;
}

// Reference for the enlargers, computed out of place from the rules.
std::vector<uint8_t> Up2Reference(const std::vector<uint8_t> &pic, unsigned w, unsigned h)
{
  std::vector<uint8_t> out(I420Size(2 * w, 2 * h));
  I420View s(const_cast<uint8_t *>(pic.data()), w, h), d(out.data(), 2 * w, 2 * h);
  const uint8_t *sp[3] = {s.y, s.u, s.v};
  uint8_t *dp[3] = {d.y, d.u, d.v};
  for (int p = 0; p < 3; ++p) {
    const unsigned pw = p ? w / 2 : w, ph = p ? h / 2 : h;
    // Indices of -1 are clamped to 0, repeating the first row and column. Only left and upper
    // neighbours are ever read, so the far edges need no clamp.
    auto at = [&](int x, int y) { return sp[p][(y < 0 ? 0 : y) * pw + (x < 0 ? 0 : x)]; };
    for (unsigned y = 0; y < ph; ++y) {
      for (unsigned x = 0; x < pw; ++x) {
        const int X = static_cast<int>(x), Y = static_cast<int>(y);
        // Each source sample lands in the lower right corner of its 2x2 output block. The other
        // three are means with the left, the upper and all three neighbours. Output rows are 2 *
        // pw long, so source row y starts at (2 * y) * 2 * pw.
        uint8_t *row0 = dp[p] + (2 * y) * 2 * pw, *row1 = row0 + 2 * pw;
        row1[2 * x + 1] = at(X, Y);
        row1[2 * x] = static_cast<uint8_t>((at(X - 1, Y) + at(X, Y)) >> 1);
        row0[2 * x + 1] = static_cast<uint8_t>((at(X, Y - 1) + at(X, Y)) >> 1);
        row0[2 * x] =
            static_cast<uint8_t>((at(X - 1, Y - 1) + at(X, Y - 1) + at(X - 1, Y) + at(X, Y)) >> 2);
      }
    }
  }
  return out;
}

std::vector<uint8_t> Up3_2Reference(const std::vector<uint8_t> &pic, unsigned w, unsigned h)
{
  const unsigned W = w / 2 * 3, H = h / 2 * 3;
  std::vector<uint8_t> out(I420Size(W, H));
  I420View s(const_cast<uint8_t *>(pic.data()), w, h), d(out.data(), W, H);
  const uint8_t *sp[3] = {s.y, s.u, s.v};
  uint8_t *dp[3] = {d.y, d.u, d.v};
  for (int p = 0; p < 3; ++p) {
    const unsigned pw = p ? w / 2 : w, ph = p ? h / 2 : h, ow = pw / 2 * 3;
    for (unsigned m = 0; m < ph / 2; ++m) {
      for (unsigned k = 0; k < pw / 2; ++k) {
        const int a = sp[p][2 * m * pw + 2 * k], b = sp[p][2 * m * pw + 2 * k + 1];
        const int c = sp[p][(2 * m + 1) * pw + 2 * k], e = sp[p][(2 * m + 1) * pw + 2 * k + 1];
        // Every 2x2 block becomes 3x3 on its own, without reading its neighbours: the corners are
        // copied and the samples between them averaged. The block 10, 20, 30, 40 gives 10 15 20,
        // 20 25 30 and 30 35 40.
        const int block[9] = {a, (a + b) >> 1, b, (a + c) >> 1, (a + b + c + e) >> 2, (b + e) >> 1,
                              c, (c + e) >> 1, e};
        for (int i = 0; i < 9; ++i) {
          // i / 3 is the row and i % 3 the column inside the 3x3 block.
          dp[p][(3 * m + i / 3) * ow + 3 * k + i % 3] = static_cast<uint8_t>(block[i]);
        }
      }
    }
  }
  return out;
}

}  // namespace

TEST(ScaleI420FrameQuarter, AveragesBlocks)
{
  std::vector<uint8_t> pic(I420Size(4, 4), 0);
  const uint8_t rows[8] = {10, 20, 30, 40, 10, 20, 30, 40};
  std::copy(rows, rows + 8, pic.begin());
  // The return value is the byte count of the source picture, 4 * 4 * 3 / 2 = 24, not that of the
  // quarter.
  EXPECT_EQ(ScaleI420FrameQuarter(4, 4, pic.data()), 24);
  EXPECT_EQ(pic[0], 15);
  EXPECT_EQ(pic[1], 35);
  // One row holds no 2x2 block, so the buffer stays as it was although the call still returns 8 *
  // 1 * 3 / 2 = 12.
  std::vector<uint8_t> flat(I420Size(8, 1), 9);
  const auto before = flat;
  EXPECT_EQ(ScaleI420FrameQuarter(8, 1, flat.data()), 12);
  EXPECT_EQ(flat, before);
  EXPECT_EQ(ScaleI420FrameQuarter(0, 4, flat.data()), -1);
}

TEST(ScaleI420FrameQuarter, MatchesLibyuvBoxOnLuma)
{
  // Truncating 2x2 means equal (a + b + c + d) >> 2 for each output.
  const unsigned w = 64, h = 32;
  auto pic = RandomBytes(I420Size(w, h), 9);
  const auto src = pic;
  ScaleI420FrameQuarter(w, h, pic.data());
  for (unsigned y = 0; y < h / 2; ++y) {
    for (unsigned x = 0; x < w / 2; ++x) {
      const int sum = src[2 * y * w + 2 * x] + src[2 * y * w + 2 * x + 1] +
                      src[(2 * y + 1) * w + 2 * x] + src[(2 * y + 1) * w + 2 * x + 1];
      ASSERT_EQ(pic[y * (w / 2) + x], sum >> 2);
    }
  }
  // Chroma: the quarter U plane is followed by the quarter V plane.
  I420View s(const_cast<uint8_t *>(src.data()), w, h);
  // The quarter planes are packed: 32 * 16 = 512 luma bytes and 16 * 8 = 128 of U put V at offset
  // 640.
  const uint8_t *qv = pic.data() + (w / 2) * (h / 2) + (w / 4) * (h / 4);
  EXPECT_EQ(qv[0], (s.v[0] + s.v[1] + s.v[w / 2] + s.v[w / 2 + 1]) >> 2);
}

TEST(ScaleI420HalfWidth, DownThenUp)
{
  std::vector<uint8_t> pic(I420Size(4, 2));
  const uint8_t y[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  std::copy(y, y + 8, pic.begin());
  EXPECT_EQ(ScaleI420DownHalfFrame(4, 2, pic.data()), 12);
  // Only the width is halved, so the luma becomes 2 x 2 and index 3 is the mean of 70 and 80.
  EXPECT_EQ(pic[0], 15);
  EXPECT_EQ(pic[3], 75);
  std::vector<uint8_t> half = {10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0};  // N = 6 for 4 x 2
  EXPECT_EQ(ScaleI420UpHalfFrame(4, 2, half.data()), 12);
  // Input byte i moves to 2 * i + 1, and the slot before it takes the mean with the previous byte:
  // 10 and 20 give 15. The first byte has no predecessor and is repeated.
  const uint8_t expected[12] = {10, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
  EXPECT_EQ(half, std::vector<uint8_t>(expected, expected + 12));
}

TEST(ScaleI420Up2, WorkedExampleAndReference)
{
  std::vector<uint8_t> pic = {10, 20, 30, 40, 77, 99};
  // The capacity is just the 6 source bytes while the result needs 24, so the buffer has to grow
  // during the call.
  unsigned char *buffer = FrameBufferWith(pic, pic.size());
  unsigned nw = 0, nh = 0;
  EXPECT_EQ(ScaleI420Up2(2, 2, buffer, static_cast<unsigned>(pic.size()), nw, nh), 24);
  EXPECT_EQ(nw, 4u);
  EXPECT_EQ(nh, 4u);
  // The third row starts with the truncated mean of 10 and 30, and its 25 is the mean of all four
  // samples. The fourth row holds 30 and 40 with their left means.
  const uint8_t luma[16] = {10, 10, 15, 20, 10, 10, 15, 20, 20, 20, 25, 30, 30, 30, 35, 40};
  EXPECT_TRUE(std::equal(luma, luma + 16, buffer));
  FreeFrameBuffer(buffer);

  const unsigned w = 36, h = 20;
  const auto src = RandomBytes(I420Size(w, h), 4);
  buffer = FrameBufferWith(src, I420Size(w, h));  // grows through the reference
  ASSERT_EQ(ScaleI420Up2(w, h, buffer, static_cast<unsigned>(I420Size(w, h)), nw, nh),
            static_cast<int>(I420Size(2 * w, 2 * h)));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + I420Size(2 * w, 2 * h)), Up2Reference(src, w, h));
  FreeFrameBuffer(buffer);
}

TEST(ScaleI420Up2, Refusals)
{
  std::vector<uint8_t> pic(I420Size(6, 4));
  // This buffer belongs to the vector, which is acceptable only because each call refuses before
  // it would replace the pointer.
  unsigned char *buffer = pic.data();
  unsigned nw = 7, nh = 7;
  EXPECT_EQ(ScaleI420Up2(5, 4, buffer, 1000, nw, nh), -1);
  // A 6 x 4 picture takes 36 bytes, so 35 is one short.
  EXPECT_EQ(ScaleI420Up2(6, 4, buffer, 35, nw, nh), -1);
  // 6 is even, but its chroma width of 3 cannot be split into the pairs that the 3:2 enlargement
  // works on.
  EXPECT_EQ(ScaleI420Up3_2(6, 4, buffer, 1000, nw, nh), -1);
  EXPECT_EQ(nw, 7u);
  EXPECT_EQ(buffer, pic.data());
}

TEST(ScaleI420Up3_2, MatchesReferenceInPlace)
{
  for (unsigned size : {4u, 40u}) {
    const unsigned w = size, h = size == 4 ? 4 : 24;
    const auto src = RandomBytes(I420Size(w, h), size);
    // The buffer is allocated at the output size, so the enlargement fits where it is: 4 x 4 grows
    // from 24 to 54 bytes.
    const size_t out = I420Size(w / 2 * 3, h / 2 * 3);
    unsigned char *buffer = FrameBufferWith(src, out);
    unsigned nw = 0, nh = 0;
    ASSERT_EQ(ScaleI420Up3_2(w, h, buffer, static_cast<unsigned>(out), nw, nh),
              static_cast<int>(out));
    EXPECT_EQ(nw, w / 2 * 3);
    EXPECT_EQ(nh, h / 2 * 3);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + out), Up3_2Reference(src, w, h));
    FreeFrameBuffer(buffer);
  }
}

TEST(ScaleI420Down1_3, SizesAndSamples)
{
  struct {
    unsigned w, h, nw, nh;
  } cases[] = {{12, 12, 4, 4}, {12, 18, 4, 6}, {22, 12, 8, 4}};
  for (const auto &c : cases) {
    auto pic = RandomBytes(I420Size(c.w, c.h), c.w + c.h);
    const auto src = pic;
    unsigned char *buffer = pic.data();
    unsigned nw = 0, nh = 0;
    EXPECT_EQ(ScaleI420Down1_3(c.w, c.h, buffer, static_cast<unsigned>(pic.size()), nw, nh),
              static_cast<int>(c.nh * (c.nw / 2) * 3));
    EXPECT_EQ(nw, c.nw);
    EXPECT_EQ(nh, c.nh);
    // Output sample (1, 1) stands for the 3x3 block starting at row 3, column 3, and averages only
    // that block's upper left 2x2 samples.
    EXPECT_EQ(pic[c.nw + 1],
              (src[3 * c.w + 3] + src[3 * c.w + 4] + src[4 * c.w + 3] + src[4 * c.w + 4]) >> 2);
  }
  // 22 / 3 = 7 is raised to 8: the extra column averages column 21 of two rows.
  auto pic = RandomBytes(I420Size(22, 12), 1);
  const auto src = pic;
  unsigned char *buffer = pic.data();
  unsigned nw, nh;
  ScaleI420Down1_3(22, 12, buffer, 1000, nw, nh);
  EXPECT_EQ(pic[7], (src[21] + src[22 + 21]) >> 1);
  // A third of 10 or 9 rows is 3, and such an odd height is refused, whereas the odd width above
  // is raised.
  for (auto bad : {std::make_pair(12u, 10u), std::make_pair(12u, 9u), std::make_pair(4u, 12u)}) {
    EXPECT_EQ(ScaleI420Down1_3(bad.first, bad.second, buffer, 1000, nw, nh), -1);
  }
}

TEST(MirrorI420, LeftRightAgreesWithLibyuvForAnyWidth)
{
  // Only 16 is a multiple of 16; 1366 and 38 both leave 6 columns over, and 10 is shorter than one
  // such block.
  for (unsigned w : {16u, 1366u, 10u, 38u}) {
    const unsigned h = 6;
    const auto src = RandomBytes(I420Size(w, h), w);
    image_test::Guarded ours(I420Size(w, h));
    std::vector<uint8_t> ref(I420Size(w, h));
    I420View s(const_cast<uint8_t *>(src.data()), w, h), r(ref.data(), w, h);
    EXPECT_EQ(MirrorI420LeftRight(src.data(), ours.data(), w, h), 0);
    libyuv::I420Mirror(s.y, w, s.u, w / 2, s.v, w / 2, r.y, w, r.u, w / 2, r.v, w / 2, w, h);
    EXPECT_EQ(ours.Copy(), ref) << w;
    EXPECT_TRUE(ours.GuardsIntact());
    MirrorI420LeftRight_NEON(src.data(), ours.data(), w, h);
    EXPECT_EQ(ours.Copy(), ref);
  }
  uint8_t dummy[6];
  EXPECT_EQ(MirrorI420LeftRight(dummy, dummy, 0, 2), -1);
}

TEST(MirrorI420, UpDownInPlaceAgreesWithLibyuvFlip)
{
  // Heights 6 and 10 have 3 and 5 chroma rows, so there is a middle row that must stay in place.
  // Source and destination are the same buffer, so a row must not be overwritten before it has
  // been moved.
  for (unsigned h : {4u, 6u, 10u}) {
    const unsigned w = 20;
    auto pic = RandomBytes(I420Size(w, h), h);
    const auto src = pic;
    std::vector<uint8_t> ref(I420Size(w, h));
    I420View s(const_cast<uint8_t *>(src.data()), w, h), r(ref.data(), w, h);
    EXPECT_EQ(MirrorI420UpDown(pic.data(), pic.data(), w, h), 0);
    // libyuv flips vertically for a negative height.
    libyuv::I420Copy(s.y, w, s.u, w / 2, s.v, w / 2, r.y, w, r.u, w / 2, r.v, w / 2, w,
                     -static_cast<int>(h));
    EXPECT_EQ(pic, ref) << h;
  }
}

TEST(Interpolator, SetAndSupportedTypes)
{
  interpolator scaler;
  EXPECT_EQ(scaler._ready, 0);
  EXPECT_EQ(scaler.SupportedVideoType(kVplibI420, kVplibI420), 0);
  EXPECT_EQ(scaler.SupportedVideoType(kVplibI420, kVplibYV12), -1);
  EXPECT_EQ(scaler.Method(kInterpolatorDefault), 1);
  EXPECT_EQ(scaler.Method(static_cast<interpolatorType>(1)), 0);
  // Set refuses exactly the pairs reported as supported.
  EXPECT_EQ(scaler.Set(4, 4, 8, 8, kVplibI420, kVplibI420, kInterpolatorDefault), -1);
  EXPECT_EQ(scaler.Set(4, 4, 8, 8, kVplibI420, kVplibYV12, kInterpolatorDefault), 0);
  EXPECT_EQ(scaler._ready, 1);
  EXPECT_EQ(scaler._dstWidth, 8u);
  // A refused Set also clears the _ready flag left by the earlier success.
  EXPECT_EQ(scaler.Set(4, 4, 8, 0, kVplibI420, kVplibYV12, kInterpolatorDefault), -1);
  EXPECT_EQ(scaler._ready, 0);
  // The format pair was accepted above, so this refusal comes from the type, for which Method
  // returned 0.
  EXPECT_EQ(scaler.Set(4, 4, 8, 8, kVplibI420, kVplibYV12, static_cast<interpolatorType>(1)), -1);
}
