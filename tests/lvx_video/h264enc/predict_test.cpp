// Intra predictors against the equations of clause 8.3, with p[x, y] the neighbours
// as the standard names them.
#include <cstring>
#include <functional>
#include <initializer_list>

#include "kernel_test_util.h"
#include "xj264e_predict.h"

using namespace xj264e_test;

namespace {

using Neighbour = std::function<int(int x, int y)>;  // p[x, y] for x = -1 or y = -1

// Reads p[x, y] of the block at pDst in a stride-32 buffer.
Neighbour At(const uint8_t *pDst)
{
  // The returned function keeps the pointer, not a copy of the samples, so it sees later writes to
  // the buffer and must not outlive it.
  return [pDst](int x, int y) { return static_cast<int>(pDst[y * kFdec + x]); };
}

// Three-tap filter with weights 1, 2, 1 and rounding: 10, 20, 31 gives (10 + 40 + 31 + 2) >> 2 =
// 20.
int F3(int a, int b, int c)
{
  return (a + 2 * b + c + 2) >> 2;
}
int F2(int a, int b)
{
  return (a + b + 1) >> 1;
}

// Clauses 8.3.1.2 and 8.3.2.2, modes 0 to 8, one sample of an n x n block (n = 4
// or 8). The 4x4 clause writes the last branches of modes 5 and 6 with y and x
// where the 8x8 one has y - 2x and x - 2y; they meet since those branches are only
// reached in column 0 and row 0.
int RefNxN(int n, int mode, const Neighbour &p, int x, int y)
{
  switch (mode) {
    case 0:
      return p(x, -1);
    case 1:
      return p(-1, y);
    case 2: {
      int s = 0;
      for (int i = 0; i < n; i++)
        s += p(i, -1) + p(-1, i);
      // There are 2n neighbours, so the shift is 3 for n = 4 and 4 for n = 8, and n itself is the
      // rounding half.
      return (s + n) >> (n == 4 ? 3 : 4);
    }
    case 3:
      // The general formula would read p[2n, -1] here, one past the last top sample. That sample
      // is used again in its place, which gives it weight 3.
      if (x == n - 1 && y == n - 1)
        return (p(2 * n - 2, -1) + 3 * p(2 * n - 1, -1) + 2) >> 2;
      return F3(p(x + y, -1), p(x + y + 1, -1), p(x + y + 2, -1));
    case 4:
      // The distance from the main diagonal selects the edge: above it the top row, below it the
      // left column. One step off the diagonal the first index becomes -1, which is the corner.
      if (x > y)
        return F3(p(x - y - 2, -1), p(x - y - 1, -1), p(x - y, -1));
      if (x < y)
        return F3(p(-1, y - x - 2), p(-1, y - x - 1), p(-1, y - x));
      return F3(p(0, -1), p(-1, -1), p(-1, 0));
    case 5: {
      // z tells which edge the prediction direction meets and whether it falls between two
      // samples. At n = 4, x = 2, y = 1 it is 3, odd and positive, so the result is F3 of top
      // samples 0, 1 and 2. The value -1 is the step around the corner, and smaller values run
      // down the left column.
      int z = 2 * x - y;
      if (z >= 0 && z % 2 == 0)
        return F2(p(x - (y >> 1) - 1, -1), p(x - (y >> 1), -1));
      if (z > 0)
        return F3(p(x - (y >> 1) - 2, -1), p(x - (y >> 1) - 1, -1), p(x - (y >> 1), -1));
      if (z == -1)
        return F3(p(-1, 0), p(-1, -1), p(0, -1));
      return F3(p(-1, y - 2 * x - 1), p(-1, y - 2 * x - 2), p(-1, y - 2 * x - 3));
    }
    case 6: {
      // Mode 5 with x and y, and top and left, exchanged.
      int z = 2 * y - x;
      if (z >= 0 && z % 2 == 0)
        return F2(p(-1, y - (x >> 1) - 1), p(-1, y - (x >> 1)));
      if (z > 0)
        return F3(p(-1, y - (x >> 1) - 2), p(-1, y - (x >> 1) - 1), p(-1, y - (x >> 1)));
      if (z == -1)
        return F3(p(-1, 0), p(-1, -1), p(0, -1));
      return F3(p(x - 2 * y - 1, -1), p(x - 2 * y - 2, -1), p(x - 2 * y - 3, -1));
    }
    case 7:
      // Even rows average two samples and odd rows filter three. The start moves one sample right
      // every second row, so an 8x8 block reads up to top index 7 + 3 + 2 = 12 and needs the
      // top-right samples.
      if (y % 2 == 0)
        return F2(p(x + (y >> 1), -1), p(x + (y >> 1) + 1, -1));
      return F3(p(x + (y >> 1), -1), p(x + (y >> 1) + 1, -1), p(x + (y >> 1) + 2, -1));
    default: {
      // The direction points down the left column, which ends at n - 1. With n = 4 the limit 2n -
      // 3 is 5: at x = 1, y = 2 the last sample stands in for the missing one, and beyond that the
      // block is filled with p[-1, 3].
      int z = x + 2 * y;
      if (z < 2 * n - 3 && z % 2 == 0)
        return F2(p(-1, y + (x >> 1)), p(-1, y + (x >> 1) + 1));
      if (z < 2 * n - 3)
        return F3(p(-1, y + (x >> 1)), p(-1, y + (x >> 1) + 1), p(-1, y + (x >> 1) + 2));
      if (z == 2 * n - 3)
        return (p(-1, n - 2) + 3 * p(-1, n - 1) + 2) >> 2;
      return p(-1, n - 1);
    }
  }
}

// Clause 8.3.2.2.1 with top, left and corner available; without the top-right
// samples they are first replaced by p[7, -1]; without the corner the two samples
// next to it are filtered from their other side only.
struct Filtered {
  int top[16], left[8], corner;
};

Filtered RefFilter(const Neighbour &p, bool topRight, bool topLeft)
{
  // The replacement happens before filtering, so the substituted value also enters the filtered
  // top[7].
  auto t = [&](int x) { return (x > 7 && !topRight) ? p(7, -1) : p(x, -1); };
  Filtered f;
  f.top[0] = topLeft ? F3(p(-1, -1), t(0), t(1)) : (3 * t(0) + t(1) + 2) >> 2;
  for (int x = 1; x < 15; x++)
    f.top[x] = F3(t(x - 1), t(x), t(x + 1));
  // The last sample has no neighbour on its far side and counts three times instead; left[7] is
  // treated the same way.
  f.top[15] = (t(14) + 3 * t(15) + 2) >> 2;
  // The corner is filtered from its raw neighbours whatever topLeft says, and the test compares it
  // in both cases.
  f.corner = F3(p(0, -1), p(-1, -1), p(-1, 0));
  f.left[0] = topLeft ? F3(p(-1, -1), p(-1, 0), p(-1, 1)) : (3 * p(-1, 0) + p(-1, 1) + 2) >> 2;
  for (int y = 1; y < 7; y++)
    f.left[y] = F3(p(-1, y - 1), p(-1, y), p(-1, y + 1));
  f.left[7] = (p(-1, 6) + 3 * p(-1, 7) + 2) >> 2;
  return f;
}

class PredictTest : public ::testing::TestWithParam<uint32_t> {};

// Runs a predictor on one copy of a random buffer and the reference on another.
template <typename Kernel, typename Ref>
void Check(Rng &rng, int offset, int width, int height, Kernel kernel, Ref ref, const char *what)
{
  std::vector<uint8_t> got(32 * 20);
  for (auto &b : got)
    b = rng.Sample(rng.Int(0, 255), rng.Int(0, 1) ? 6 : 255);
  std::vector<uint8_t> want = got;
  const Neighbour p = At(&want[offset]);
  // p reads from want itself, so the whole prediction is computed first and stored afterwards. The
  // reference thus sees the original bytes whichever position it asks for.
  std::vector<int> pred(width * height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      pred[y * width + x] = ref(p, x, y);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      want[offset + y * kFdec + x] = static_cast<uint8_t>(pred[y * width + x]);
  // Both buffers began with the same bytes and are compared in full, so a kernel that writes
  // outside its block fails as well as one that predicts wrongly.
  kernel(&got[offset]);
  ExpectSameBytes(got, want, what);
}

TEST_P(PredictTest, Intra4x4ModesMatchClause)
{
  Rng rng(GetParam());
  // The index is the mode number handed to RefNxN, so the order of this list matters.
  const XJ264E_PRED_FXN modes[9] = {PredI4x4V,  PredI4x4H,  PredI4x4DC, PredI4x4DDL, PredI4x4DDR,
                                    PredI4x4VR, PredI4x4HD, PredI4x4VL, PredI4x4HU};
  for (int round = 0; round < 30; round++) {
    for (int m = 0; m < 9; m++) {
      Check(
          rng, 2 * kFdec + 5, 4, 4, modes[m],
          [m](const Neighbour &p, int x, int y) { return RefNxN(4, m, p, x, y); }, "I4x4");
    }
    // RefNxN covers DC with both edges present. The one-edge forms average four samples, hence + 2
    // and a shift by 2, and the form without neighbours gives the constant 128.
    auto dcLeft = [](const Neighbour &p, int, int) {
      return (p(-1, 0) + p(-1, 1) + p(-1, 2) + p(-1, 3) + 2) >> 2;
    };
    auto dcTop = [](const Neighbour &p, int, int) {
      return (p(0, -1) + p(1, -1) + p(2, -1) + p(3, -1) + 2) >> 2;
    };
    Check(rng, 2 * kFdec + 5, 4, 4, PredI4x4DCLeft, dcLeft, "I4x4 DC left");
    Check(rng, 2 * kFdec + 5, 4, 4, PredI4x4DCTop, dcTop, "I4x4 DC top");
    Check(
        rng, 2 * kFdec + 5, 4, 4, PredI4x4DC128, [](const Neighbour &, int, int) { return 128; },
        "I4x4 DC 128");
  }
}

// Plane prediction of an n x n block (16 luma, 8 chroma) with the gradient factor k
// of its clause.
int RefPlane(int n, int k, const Neighbour &p, int x, int y)
{
  const int half = n / 2;
  int h = 0, v = 0;
  // In the last step half - 2 - i is -1, so both gradients include the corner sample.
  for (int i = 0; i < half; i++) {
    h += (i + 1) * (p(half + i, -1) - p(half - 2 - i, -1));
    v += (i + 1) * (p(-1, half + i) - p(-1, half - 2 - i));
  }
  int a = 16 * (p(-1, n - 1) + p(n - 1, -1)), b = (k * h + 32) >> 6, c = (k * v + 32) >> 6;
  // The gradients are applied relative to the centre, 7 for n = 16 and 3 for n = 8. They
  // extrapolate, so the sum can leave 0 to 255 and has to be clipped.
  return Clip1((a + b * (x - (half - 1)) + c * (y - (half - 1)) + 16) >> 5);
}

// Modes chosen with the neighbours' availability.
struct ModeCase {
  XJ264E_PRED_FXN fn;
  int mode;
  bool left, top;
};
using AvailabilityRef = int (*)(int mode, const Neighbour &p, int x, int y, bool left, bool top);

// Each case 30 times, on the n x n block at offset.
void CheckModes(uint32_t seed, std::initializer_list<ModeCase> cases, AvailabilityRef ref,
                int offset, int n, const char *what)
{
  Rng rng(seed);
  for (int round = 0; round < 30; round++) {
    for (const ModeCase &c : cases) {
      Check(
          rng, offset, n, n, c.fn,
          [&c, ref](const Neighbour &p, int x, int y) {
            return ref(c.mode, p, x, y, c.left, c.top);
          },
          what);
    }
  }
}

// Clause 8.3.3: modes with the DC rule chosen by neighbour availability.
int Ref16x16(int mode, const Neighbour &p, int x, int y, bool left, bool top)
{
  switch (mode) {
    case 0:
      return p(x, -1);
    case 1:
      return p(-1, y);
    case 2: {
      // Both sums are formed even when an edge counts as missing, which is harmless since the
      // bytes exist in the test buffer. The branches below then choose which sums enter the
      // result: 32 samples with + 16 >> 5, or 16 samples with + 8 >> 4.
      int st = 0, sl = 0;
      for (int i = 0; i < 16; i++)
        st += p(i, -1), sl += p(-1, i);
      if (left && top)
        return (st + sl + 16) >> 5;
      if (left)
        return (sl + 8) >> 4;
      if (top)
        return (st + 8) >> 4;
      return 128;
    }
    default:
      return RefPlane(16, 5, p, x, y);
  }
}

TEST_P(PredictTest, Intra16x16ModesMatchClause)
{
  CheckModes(GetParam(),
             {{PredI16x16V, 0, true, true},
              {PredI16x16H, 1, true, true},
              {PredI16x16DC, 2, true, true},
              {PredI16x16P, 3, true, true},
              {PredI16x16DCLeft, 2, true, false},
              {PredI16x16DCTop, 2, false, true},
              {PredI16x16DC128, 2, false, false}},
             Ref16x16, kFdec + 3, 16, "I16x16");
}

// Clause 8.3.4 for 4:2:0: DC per 4x4 chroma block by its availability rules.
int RefChroma(int mode, const Neighbour &p, int x, int y, bool left, bool top)
{
  switch (mode) {
    case 0: {
      // Bit 2 of a coordinate gives the origin of its 4x4 block: x = 6, y = 1 yields (4, 0), the
      // top-right one. The sums then cover the four samples above and beside that block.
      const int xo = x & 4, yo = y & 4;
      int st = 0, sl = 0;
      for (int i = 0; i < 4; i++)
        st += p(xo + i, -1), sl += p(-1, yo + i);
      // The blocks on the diagonal average both edges when they can. The other two take a single
      // edge even if both are available.
      if ((xo == 0 && yo == 0) || (xo == 4 && yo == 4)) {
        if (left && top)
          return (st + sl + 4) >> 3;
        if (left)
          return (sl + 2) >> 2;
        if (top)
          return (st + 2) >> 2;
        return 128;
      }
      if (xo == 4) {  // top-right block prefers the top
        if (top)
          return (st + 2) >> 2;
        if (left)
          return (sl + 2) >> 2;
        return 128;
      }
      if (left)
        return (sl + 2) >> 2;  // bottom-left block prefers the left
      if (top)
        return (st + 2) >> 2;
      return 128;
    }
    case 1:
      return p(-1, y);
    case 2:
      return p(x, -1);
    default:
      return RefPlane(8, 34, p, x, y);
  }
}

TEST_P(PredictTest, ChromaModesMatchClause)
{
  // Chroma numbers its modes DC, H, V, plane, whereas 16x16 luma uses V, H, DC, plane; mode
  // numbers cannot be carried from one to the other.
  CheckModes(GetParam(),
             {{PredChromaDC, 0, true, true},
              {PredChromaH, 1, true, true},
              {PredChromaV, 2, true, true},
              {PredChromaP, 3, true, true},
              {PredChromaDCLeft, 0, true, false},
              {PredChromaDCTop, 0, false, true},
              {PredChromaDC128, 0, false, false}},
             RefChroma, kFdec + 17, 8, "chroma");
}

TEST_P(PredictTest, Intra8x8FilterAndModesMatchClause)
{
  Rng rng(GetParam());
  const XJ264E_PRED8x8_FXN modes[9] = {
      XJ264E_predict_8x8_v_c,   XJ264E_predict_8x8_h_c,   XJ264E_predict_8x8_dc_c,
      XJ264E_predict_8x8_ddl_c, XJ264E_predict_8x8_ddr_c, XJ264E_predict_8x8_vr_c,
      XJ264E_predict_8x8_hd_c,  XJ264E_predict_8x8_vl_c,  XJ264E_predict_8x8_hu_c};
  for (int round = 0; round < 20; round++) {
    // The two bits of nb run through the four combinations of top-right and corner availability.
    for (int nb = 0; nb < 4; nb++) {
      const bool topRight = nb & 1, topLeft = nb & 2;
      std::vector<uint8_t> buf(32 * 20);
      for (auto &b : buf)
        b = rng.Sample(rng.Int(0, 255), rng.Int(0, 1) ? 4 : 255);
      const int offset = kFdec + 9;
      const Neighbour p = At(&buf[offset]);
      alignas(16) uint8_t edge[XJ264E_EDGE_SIZE];
      // The fill value marks entries that the filter leaves alone; the checks below look for it on
      // both sides of the used range.
      memset(edge, 0xEE, sizeof(edge));
      XJ264E_predict_8x8_filter_c(
          &buf[offset], edge,
          (topRight ? XJ264E_NB_TOPRIGHT : 0) | (topLeft ? XJ264E_NB_TOPLEFT : 0) | 3,
          XJ264E_EDGE_LEFT | XJ264E_EDGE_TOP | XJ264E_EDGE_TOPRIGHT);
      const Filtered f = RefFilter(p, topRight, topLeft);
      // These checks fix the layout of edge. The left column is stored upside down, left[0] at 14
      // down to left[7] at 7, the corner is at 15 and the top row runs from 16 to 31. Entry 32
      // repeats the last one.
      for (int x = 0; x < 16; x++)
        ASSERT_EQ(edge[16 + x], f.top[x]) << x;
      EXPECT_EQ(edge[32], edge[31]);
      for (int y = 0; y < 8; y++)
        ASSERT_EQ(edge[14 - y], f.left[y]) << y;
      EXPECT_EQ(edge[15], f.corner);
      for (int i = 0; i < 7; i++)
        EXPECT_EQ(edge[i], 0xEE);
      EXPECT_EQ(edge[33], 0xEE);

      // The modes are checked against samples from RefFilter, not against edge, so the reference
      // stays independent of the kernel's filter. RefNxN is the same as for 4x4 and merely sees
      // filtered neighbours.
      const Neighbour q = [&f](int x, int y) {
        return y < 0 ? (x < 0 ? f.corner : f.top[x]) : f.left[y];
      };
      for (int m = 0; m < 9; m++) {
        std::vector<uint8_t> got(32 * 10), want;
        // The surroundings of the block are random and unrelated to edge, so a predictor that read
        // them instead of edge would give a mismatch.
        rng.Fill(got);
        want = got;
        modes[m](&got[kFdec + 3], edge);
        for (int y = 0; y < 8; y++)
          for (int x = 0; x < 8; x++)
            want[kFdec + 3 + y * kFdec + x] = static_cast<uint8_t>(RefNxN(8, m, q, x, y));
        ExpectSameBytes(got, want, "I8x8");
      }
      int sl = 0, st = 0;
      for (int i = 0; i < 8; i++)
        sl += f.left[i], st += f.top[i];
      const struct {
        XJ264E_PRED8x8_FXN fn;
        int value;
      } dcs[] = {{XJ264E_predict_8x8_dc_left_c, (sl + 4) >> 3},
                 {XJ264E_predict_8x8_dc_top_c, (st + 4) >> 3},
                 {XJ264E_predict_8x8_dc_128_c, 128}};
      for (const auto &dc : dcs) {
        std::vector<uint8_t> got(32 * 10, 7), want = got;
        dc.fn(&got[kFdec + 3], edge);
        for (int y = 0; y < 8; y++)
          memset(&want[kFdec + 3 + y * kFdec], dc.value, 8);
        ExpectSameBytes(got, want, "I8x8 DC forms");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PredictTest, ::testing::ValuesIn(kSeeds));

TEST(Predict, FilterPartsWriteOnlyTheirEntries)
{
  std::vector<uint8_t> buf(32 * 12);
  Rng rng(11);
  rng.Fill(buf);
  const uint8_t *src = &buf[kFdec + 8];
  uint8_t left[XJ264E_EDGE_SIZE], top[XJ264E_EDGE_SIZE];
  memset(left, 0xEE, sizeof(left));
  memset(top, 0xEE, sizeof(top));
  XJ264E_predict_8x8_filter_c(src, left, XJ264E_NB_TOPLEFT | XJ264E_NB_TOPRIGHT, XJ264E_EDGE_LEFT);
  // The comparison works both ways: entries 7 to 15 must have changed and the others must not. It
  // needs data in which no filtered sample equals 0xEE, so keep that in mind when changing the
  // seed.
  for (int i = 0; i < XJ264E_EDGE_SIZE; i++)
    EXPECT_EQ(left[i] == 0xEE, i < 7 || i > 15) << i;
  XJ264E_predict_8x8_filter_c(src, top, XJ264E_NB_TOPLEFT | XJ264E_NB_TOPRIGHT, XJ264E_EDGE_TOP);
  for (int i = 0; i < XJ264E_EDGE_SIZE; i++)
    EXPECT_EQ(top[i] == 0xEE, i < 16 || i > 23) << i;
  // Without the top-right samples, entries 24..32 take the unfiltered top[7].
  XJ264E_predict_8x8_filter_c(src, top, XJ264E_NB_TOPLEFT, XJ264E_EDGE_TOP | XJ264E_EDGE_TOPRIGHT);
  const uint8_t *t = src - kFdec;
  // With t[7] repeated to its right, the filter F3(t[6], t[7], t[7]) becomes this expression, and
  // further right all three inputs are t[7], which leaves it unchanged.
  EXPECT_EQ(top[23], (t[6] + 3 * t[7] + 2) >> 2);
  for (int i = 24; i <= 32; i++)
    EXPECT_EQ(top[i], t[7]);
}

TEST(Predict, Examples)
{
  // 16x16 plane with top[x] = x and left and corner 0: every row runs 1 .. 15.
  std::vector<uint8_t> buf(32 * 18, 0);
  uint8_t *dst = &buf[kFdec + 1];
  for (int x = 0; x < 16; x++)
    dst[-kFdec + x] = static_cast<uint8_t>(x);
  // The horizontal sum is 400, so b = (5 * 400 + 32) >> 6 = 31, with a = 16 * 15 = 240 and c = 0.
  // Column 0 gives (240 - 217 + 16) >> 5 = 1 and column 15 gives (240 + 248 + 16) >> 5 = 15.
  PredI16x16P(dst);
  for (int y = 0; y < 16; y++) {
    EXPECT_EQ(dst[y * kFdec], 1);
    EXPECT_EQ(dst[y * kFdec + 15], 15);
  }
  // 4x4 DC: (40 + 81 + 4) >> 3 = 15.
  std::vector<uint8_t> b4(32 * 6, 0);
  uint8_t *d4 = &b4[kFdec + 1];
  memset(d4 - kFdec, 10, 4);
  for (int y = 0; y < 4; y++)
    d4[y * kFdec - 1] = y == 3 ? 21 : 20;
  PredI4x4DC(d4);
  EXPECT_EQ(d4[0], 15);
  // Chroma DC from the left only.
  std::vector<uint8_t> bc(32 * 10, 0);
  uint8_t *dc = &bc[kFdec + 1];
  // The two halves differ so that the DC per 4x4 block shows: the upper blocks give (40 + 2) >> 2
  // = 10 and the lower ones 30, where one average over the column would give 20.
  for (int y = 0; y < 8; y++)
    dc[y * kFdec - 1] = y < 4 ? 10 : 30;
  PredChromaDCLeft(dc);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(dc[y * kFdec + x], y < 4 ? 10 : 30);
}

}  // namespace
