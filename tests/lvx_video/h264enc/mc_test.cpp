// Motion compensation against clause 8.4.2.2: the six-tap half samples, the
// quarter samples built from them as the core composes them, chroma interpolation;
// and the plane kernels against their definitions.
#include <cstring>

#include "kernel_test_util.h"
#include "xj264e_mc.h"

using namespace xj264e_test;

namespace {

// A reference picture with room around the region for every tap.
struct Plane {
  // The origin lies 8 rows down and 8 columns in. A 17-wide region with taps from -2 to +3 touches
  // columns 6 to 27, well inside the 48-byte row.
  static const int kStride = 48, kRows = 40, kOrigin = 8 * kStride + 8;
  std::vector<uint8_t> pix;
  explicit Plane(Rng &rng) : pix(kStride * kRows)
  {
    const int base = rng.Byte();
    // About one picture in three holds only 0 and 255, which drives the six-tap sums past both
    // ends of the byte range and exercises clipping. The others stay within 40 of a common base.
    const bool extreme = rng.Int(0, 2) == 0;
    for (auto &p : pix)
      p = extreme ? (rng.Int(0, 1) ? 255 : 0) : rng.Sample(base, 40);
  }
  // Coordinates are relative to the origin and may be negative, down to -8.
  int G(int x, int y) const
  {
    return pix[kOrigin + y * kStride + x];
  }
};

// The six coefficients add up to 32 and the result is neither rounded nor clipped. One pass
// therefore needs (T + 16) >> 5, and two passes, with a gain of 1024, need (T + 512) >> 10.
int Tap(int e, int f, int g, int h, int i, int j)
{
  return e - 5 * f + 20 * g + 20 * h - 5 * i + j;
}

// Luma sample at quarter position (4x + xFrac, 4y + yFrac), clause 8.4.2.2.1.
int RefLuma(const Plane &p, int x, int y, int xFrac, int yFrac)
{
  auto b1 = [&](int xx, int yy) {
    return Tap(p.G(xx - 2, yy), p.G(xx - 1, yy), p.G(xx, yy), p.G(xx + 1, yy), p.G(xx + 2, yy),
               p.G(xx + 3, yy));
  };
  auto h1 = [&](int xx, int yy) {
    return Tap(p.G(xx, yy - 2), p.G(xx, yy - 1), p.G(xx, yy), p.G(xx, yy + 1), p.G(xx, yy + 2),
               p.G(xx, yy + 3));
  };
  auto b = [&](int xx, int yy) { return Clip1((b1(xx, yy) + 16) >> 5); };
  auto h = [&](int xx, int yy) { return Clip1((h1(xx, yy) + 16) >> 5); };
  // The second pass runs over the unrounded vertical sums h1, not over the clipped h samples;
  // rounding in between would change the result.
  auto j = [&](int xx, int yy) {
    return Clip1((Tap(h1(xx - 2, yy), h1(xx - 1, yy), h1(xx, yy), h1(xx + 1, yy), h1(xx + 2, yy),
                      h1(xx + 3, yy)) +
                  512) >>
                 10);
  };
  const int G = p.G(x, y);
  // The half samples just outside the current position: s is the horizontal one a row below, m the
  // vertical one a column to the right.
  const int s = b(x, y + 1), m = h(x + 1, y);
  // The case number is the row-major quarter position: xFrac 3 and yFrac 2 give 2 * 4 + 3 = 11,
  // the average of j and m.
  switch (yFrac * 4 + xFrac) {
    case 0:
      return G;
    case 1:
      return (G + b(x, y) + 1) >> 1;  // a
    case 2:
      return b(x, y);  // b
    case 3:
      return (p.G(x + 1, y) + b(x, y) + 1) >> 1;  // c
    case 4:
      return (G + h(x, y) + 1) >> 1;  // d
    case 5:
      return (b(x, y) + h(x, y) + 1) >> 1;  // e
    case 6:
      return (b(x, y) + j(x, y) + 1) >> 1;  // f
    case 7:
      return (b(x, y) + m + 1) >> 1;  // g
    case 8:
      return h(x, y);  // h
    case 9:
      return (h(x, y) + j(x, y) + 1) >> 1;  // i
    case 10:
      return j(x, y);  // j
    case 11:
      return (j(x, y) + m + 1) >> 1;  // k
    case 12:
      return (p.G(x, y + 1) + h(x, y) + 1) >> 1;  // n
    case 13:
      return (h(x, y) + s + 1) >> 1;  // p
    case 14:
      return (j(x, y) + s + 1) >> 1;  // q
    default:
      return (m + s + 1) >> 1;  // r
  }
}

class McTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(McTest, HalfSamplePlanesAndQuarterSamplesMatchClause)
{
  Rng rng(GetParam());
  const Plane p(rng);
  // One more than the 16 x 16 block in each direction, because positions with a fraction of 3 read
  // the next column or row of a plane.
  const int w = 17, hgt = 17;
  // The half-sample planes of a 17 x 17 region: H (b), V (h), C (j).
  std::vector<uint8_t> H(Plane::kStride * Plane::kRows), V(H.size()), C(H.size());
  const int o = Plane::kOrigin;
  // All planes share the picture's stride and origin, so one offset addresses the same sample
  // position in each of them.
  McHorVer20_c(&p.pix[o], Plane::kStride, &H[o], Plane::kStride, w, hgt);
  McHorVer02_c(&p.pix[o], Plane::kStride, &V[o], Plane::kStride, w, hgt);
  McHorVer22_c(&p.pix[o], Plane::kStride, &C[o], Plane::kStride, w, hgt);
  for (int y = 0; y < hgt; y++)
    for (int x = 0; x < w; x++) {
      ASSERT_EQ(H[o + y * Plane::kStride + x], RefLuma(p, x, y, 2, 0));
      ASSERT_EQ(V[o + y * Plane::kStride + x], RefLuma(p, x, y, 0, 2));
      ASSERT_EQ(C[o + y * Plane::kStride + x], RefLuma(p, x, y, 2, 2));
    }
  // The core's composition of quarter samples from the four planes, with PixelWAvg
  // at weight 32 or a plain copy.
  const uint8_t *planes[4] = {&p.pix[0], H.data(), V.data(), C.data()};
  enum { F, Hp, Vp, Cp };
  // Both tables are indexed by q = 4 * qy + qx. For q = 11 they give the centre plane and the
  // vertical plane, the latter one column to the right, which is (j + m + 1) >> 1.
  const int first[16] = {F, Hp, Hp, Hp, F, Hp, Hp, Hp, Vp, Cp, Cp, Cp, F, Hp, Hp, Hp};
  const int second[16] = {F, F, F, F, Vp, Vp, Cp, Vp, Vp, Vp, Cp, Vp, Vp, Vp, Cp, Vp};
  for (int q = 0; q < 16; q++) {
    const int qx = q & 3, qy = q >> 2;
    std::vector<uint8_t> pred(16 * 16, 0);
    // The row step for qy = 3 applies only to the first source and the column step for qx = 3 only
    // to the second. At q = 15 this pairs s from the horizontal plane with m from the vertical
    // one.
    const uint8_t *src1 = planes[first[q]] + o + (qy == 3 ? Plane::kStride : 0);
    // When both fractions are even the sample lies directly in one plane, so the entry of the
    // second table is not used.
    if ((qx & 1) || (qy & 1)) {
      const uint8_t *src2 = planes[second[q]] + o + (qx == 3 ? 1 : 0);
      // Weight 32 gives (32a + 32b + 32) >> 6, which equals the clause's (a + b + 1) >> 1.
      PixelWAvg16x16(pred.data(), 16, src1, Plane::kStride, src2, Plane::kStride, 32);
    } else {
      BlockCopyW16(pred.data(), 16, src1, Plane::kStride, 16);
    }
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        ASSERT_EQ(pred[y * 16 + x], RefLuma(p, x, y, qx, qy)) << "qx " << qx << " qy " << qy;
  }
}

TEST_P(McTest, HPelFilterEqualsTheInterpolatorsAndWritesItsColumns)
{
  Rng rng(GetParam());
  const Plane p(rng);
  const int w = 13, hgt = 5, o = Plane::kOrigin, stride = Plane::kStride;
  // The planes start with the same 0xAA fill as the expected ones, so a write outside the allowed
  // columns appears as a difference.
  std::vector<uint8_t> H(stride * Plane::kRows, 0xAA), V = H, C = H;
  // Room for w + 5 = 18 values, one for each column from -2 to w + 2.
  std::vector<int16_t> tmp(w + 5);
  HPelFilter(&H[o], &V[o], &C[o], &p.pix[o], stride, w, hgt, tmp.data());
  std::vector<uint8_t> wantH(H.size(), 0xAA), wantV = wantH, wantC = wantH;
  McHorVer20_c(&p.pix[o], stride, &wantH[o], stride, w, hgt);
  // The expected vertical plane starts two columns early and is 18 wide, since HPelFilter also
  // writes the columns that the horizontal taps of the centre plane reach.
  McHorVer02_c(&p.pix[o - 2], stride, &wantV[o - 2], stride, w + 5, hgt);
  McHorVer22_c(&p.pix[o], stride, &wantC[o], stride, w, hgt);
  ExpectSameBytes(H, wantH, "horizontal plane");
  ExpectSameBytes(V, wantV, "vertical plane, columns -2 .. w + 2");
  ExpectSameBytes(C, wantC, "centre plane");

  // A region wider than 17 gives the same centre values as HPelFilter.
  std::vector<uint8_t> wide(H.size(), 0xAA);
  McHorVer22_c(&p.pix[o], stride, &wide[o], stride, 30, hgt);
  // Only the centre plane is compared here, so the other two need no marker fill.
  std::vector<uint8_t> wh(H.size()), wv(H.size()), wc(H.size(), 0xAA);
  std::vector<int16_t> tmp30(35);
  HPelFilter(&wh[o], &wv[o], &wc[o], &p.pix[o], stride, 30, hgt, tmp30.data());
  ExpectSameBytes(wide, wc, "wide centre region");
}

TEST_P(McTest, ChromaInterpolationMatchesClauseForAllFractions)
{
  Rng rng(GetParam());
  std::vector<uint8_t> src(64 * 24);
  rng.Fill(src);
  // Row 8 and byte 16, which is CbCr pair 8, leaving room for vectors that point up or left.
  const int stride = 64, origin = 8 * stride + 16;
  for (int fy = 0; fy < 8; fy++)
    for (int fx = 0; fx < 8; fx++) {
      // Each vector is a whole step of -1, 0 or 1 plus the fraction. With a step of -1 and fx = 3,
      // mvx is -5; the shift by 3 below then gives -1, so the fraction stays 3.
      const int mvx = 8 * rng.Int(-1, 1) + fx, mvy = 8 * rng.Int(-1, 1) + fy;
      for (int size : {2, 4, 8}) {
        std::vector<uint8_t> got(32 * 9);
        rng.Fill(got);
        std::vector<uint8_t> want = got;
        // Cb is written from byte 1 and Cr from byte 17 of the same 32-byte rows, hence the 16 *
        // plane in the expected index.
        XJ264E_McChroma(&got[1], &got[17], 32, &src[origin], stride, mvx, mvy, size, size);
        const int bx = mvx >> 3, by = mvy >> 3;
        for (int y = 0; y < size; y++)
          for (int x = 0; x < size; x++)
            for (int plane = 0; plane < 2; plane++) {
              auto s = [&](int xx, int yy) {
                // Source samples are interleaved, so one chroma column is two bytes and plane
                // selects Cb or Cr.
                return src[origin + (by + yy) * stride + 2 * (bx + xx) + plane];
              };
              // The four weights add up to 64, so the rounded result stays within a byte without
              // clipping. At fx = fy = 4 each weight is 16.
              const int v = ((8 - fx) * (8 - fy) * s(x, y) + fx * (8 - fy) * s(x + 1, y) +
                             (8 - fx) * fy * s(x, y + 1) + fx * fy * s(x + 1, y + 1) + 32) >>
                            6;
              want[1 + 16 * plane + y * 32 + x] = static_cast<uint8_t>(v);
            }
        ExpectSameBytes(got, want, "McChroma");
      }
    }
}

TEST_P(McTest, AveragesCopiesAndLayouts)
{
  Rng rng(GetParam());
  // The two sources are read at different strides, 40 and 39, and at odd offsets, so a kernel that
  // mixed up the strides or needed alignment would fail.
  std::vector<uint8_t> a(40 * 17), b(40 * 17);
  rng.Fill(a);
  rng.Fill(b);
  struct Avg {
    XJ264E_WAVG_FXN wavg;
    void (*avg)(uint8_t *, int32_t, const uint8_t *, int32_t, const uint8_t *, int32_t);
    int w, h;
  } avgs[] = {
      {PixelWAvg16x16, XJ264E_PixelAvg16x16, 16, 16}, {PixelWAvg16x8, XJ264E_PixelAvg16x8, 16, 8},
      {PixelWAvg8x16, XJ264E_PixelAvg8x16, 8, 16},    {PixelWAvg8x8, XJ264E_PixelAvg8x8, 8, 8},
      {PixelWAvg8x4, XJ264E_PixelAvg8x4, 8, 4},       {PixelWAvg4x8, XJ264E_PixelAvg4x8, 4, 8},
      {PixelWAvg4x4, XJ264E_PixelAvg4x4, 4, 4},       {PixelWAvg4x2, XJ264E_PixelAvg4x2, 4, 2},
      {PixelWAvg2x4, XJ264E_PixelAvg2x4, 2, 4},       {PixelWAvg2x2, XJ264E_PixelAvg2x2, 2, 2}};
  for (const Avg &c : avgs) {
    // Weights 0 and 64 select a single source and 32 is the plain average; the uneven ones reveal
    // swapped sources. With weight 20, samples 100 and 200 give (2000 + 8800 + 32) >> 6 = 169.
    for (int weight : {0, 1, 20, 32, 47, 64}) {
      std::vector<uint8_t> got(24 * 18);
      rng.Fill(got);
      std::vector<uint8_t> want = got;
      c.wavg(&got[25], 24, &a[3], 40, &b[1], 39, weight);
      for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
          want[25 + y * 24 + x] = static_cast<uint8_t>(std::min(
              255, (a[3 + y * 40 + x] * weight + b[1 + y * 39 + x] * (64 - weight) + 32) >> 6));
      ExpectSameBytes(got, want, "PixelWAvg");
    }
    std::vector<uint8_t> got(24 * 18);
    rng.Fill(got);
    std::vector<uint8_t> want = got;
    // The unweighted routine must round halves up too, so it is checked separately on the same
    // sources.
    c.avg(&got[25], 24, &a[3], 40, &b[1], 39);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++)
        want[25 + y * 24 + x] =
            static_cast<uint8_t>((a[3 + y * 40 + x] + b[1 + y * 39 + x] + 1) >> 1);
    ExpectSameBytes(got, want, "PixelAvg");
  }

  const struct {
    XJ264E_BLOCK_COPY_FXN fn;
    int w;
  } copies[] = {{BlockCopyW16, 16}, {BlockCopyW8, 8}, {BlockCopyW4, 4}};
  for (const auto &c : copies) {
    std::vector<uint8_t> got(24 * 18);
    rng.Fill(got);
    std::vector<uint8_t> want = got;
    // Twelve rows, a height that differs from every width, so exchanging the two would be noticed.
    c.fn(&got[25], 24, &a[1], 40, 12);
    for (int y = 0; y < 12; y++)
      memcpy(&want[25 + y * 24], &a[1 + y * 40], c.w);
    ExpectSameBytes(got, want, "BlockCopy");
  }

  // Interleaved CbCr rows <-> encode and decode block layouts.
  std::vector<uint8_t> cbcr(40 * 8);
  rng.Fill(cbcr);
  std::vector<uint8_t> fenc(16 * 9), fdec(32 * 9), back(40 * 9);
  rng.Fill(fenc);
  rng.Fill(fdec);
  rng.Fill(back);
  std::vector<uint8_t> wantFenc = fenc, wantFdec = fdec, wantBack = back;
  // The encode layout puts Cr 8 bytes after Cb in a 16-byte row; the decode layout puts it 16
  // bytes after in a 32-byte row.
  XJ264E_LoadDeinterleaveChromaFenc(fenc.data(), cbcr.data(), 40, 8);
  XJ264E_LoadDeinterleaveChromaFdec(fdec.data(), cbcr.data(), 40, 8);
  // Takes its input from the decode block filled just above, so this call must follow that load,
  // and the expected output is the original interleaved rows.
  StoreInterleaveCbCr(&back[3], 40, fdec.data(), fdec.data() + 16, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      wantFenc[y * 16 + x] = cbcr[y * 40 + 2 * x],
                        wantFenc[y * 16 + 8 + x] = cbcr[y * 40 + 2 * x + 1];
      wantFdec[y * 32 + x] = cbcr[y * 40 + 2 * x],
                        wantFdec[y * 32 + 16 + x] = cbcr[y * 40 + 2 * x + 1];
      wantBack[3 + y * 40 + 2 * x] = cbcr[y * 40 + 2 * x],
                                wantBack[3 + y * 40 + 2 * x + 1] = cbcr[y * 40 + 2 * x + 1];
    }
  ExpectSameBytes(fenc, wantFenc, "LoadDeinterleaveChromaFenc");
  ExpectSameBytes(fdec, wantFdec, "LoadDeinterleaveChromaFdec");
  ExpectSameBytes(back, wantBack, "StoreInterleaveCbCr");

  // Planes: Deinterleave then Interleave gives the source back, 5 x 3 at odd strides.
  std::vector<uint8_t> u(9 * 3, 1), v(7 * 3, 2), inter(41 * 3, 3);
  Deinterleave(u.data(), 9, v.data(), 7, cbcr.data(), 40, 5, 3);
  Interleave(inter.data(), 41, u.data(), 9, v.data(), 7, 5, 3);
  for (int y = 0; y < 3; y++) {
    EXPECT_EQ(0, memcmp(&inter[y * 41], &cbcr[y * 40], 10));
    // Five pairs fill 10 bytes. The next byte of each row must keep its fill value, which shows
    // that the odd width is not rounded up.
    EXPECT_EQ(inter[y * 41 + 10], 3);
    EXPECT_EQ(u[y * 9 + 5], 1);
    EXPECT_EQ(v[y * 7 + 5], 2);
  }
}

// Runs every TEST_P above once per seed, and the seed alone determines the random data, so a
// failure can be repeated.
INSTANTIATE_TEST_SUITE_P(Seeds, McTest, ::testing::ValuesIn(kSeeds));

TEST(Mc, WeightedAverageExamplesAndSaturation)
{
  uint8_t s1[4] = {1, 255, 0, 10}, s2[4] = {2, 255, 255, 20}, d[4];
  PixelWAvg2x2(d, 2, s1, 2, s2, 2, 32);
  // (1 * 32 + 2 * 32 + 32) >> 6 = 2: the half is rounded up.
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(d[1], 255);
  PixelWAvg2x2(d, 2, s1, 2, s2, 2, 64);
  EXPECT_EQ(0, memcmp(d, s1, 4));
  PixelWAvg2x2(d, 2, s1, 2, s2, 2, 0);
  EXPECT_EQ(0, memcmp(d, s2, 4));
}

TEST(Mc, HalfSamplesSaturate)
{
  // A column 0, 0, 255, 255, 0, 0 gives T = 10200 -> 255; the inverse gives T < 0 -> 0.
  uint8_t up[6] = {0, 0, 255, 255, 0, 0}, down[6] = {255, 255, 0, 0, 255, 255}, d = 7;
  // The sample sits at index 2 of six, so the taps from -2 to +3 cover exactly this array.
  McHorVer20_c(up + 2, 6, &d, 1, 1, 1);
  EXPECT_EQ(d, 255);
  // Here T = 255 - 1275 - 1275 + 255 = -2040, and the rounded shift gives -64 before clipping.
  McHorVer20_c(down + 2, 6, &d, 1, 1, 1);
  EXPECT_EQ(d, 0);
  std::vector<uint8_t> flat(32 * 32, 77), out(16 * 16);
  // A constant picture must come through both passes unchanged: (77 * 1024 + 512) >> 10 = 77.
  McHorVer22_c(&flat[8 * 32 + 8], 32, out.data(), 16, 16, 16);
  for (auto o : out)
    EXPECT_EQ(o, 77);
}

TEST(Mc, DownSampleLowresRoundsThreeTimes)
{
  const uint8_t src[4] = {0, 1, 0, 0};  // rows (0, 1) and (0, 0) at stride 2
  uint8_t dst = 9;
  DownSampleLowres(src, &dst, 2, 1, 1, 1);
  EXPECT_EQ(dst, 1);  // ((0 + 1) >> 1 ... ) = (0 + 1 + 1) >> 1, not (1 + 2) >> 2 = 0
  Rng rng(4);
  std::vector<uint8_t> big(34 * 20), got(20 * 10);
  rng.Fill(big);
  rng.Fill(got);
  std::vector<uint8_t> want = got;
  DownSampleLowres(&big[1], &got[1], 34, 20, 15, 9);
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 15; x++) {
      const uint8_t *r0 = &big[1 + 2 * y * 34], *r1 = r0 + 34;
      // Each column pair is averaged vertically first, and the order matters: rows (0, 0) and (1,
      // 3) give 1 and 2, then 2, whereas averaging along the rows first would give 0 and 2, then
      // 1.
      const int a = (r0[2 * x] + r1[2 * x] + 1) >> 1, b = (r0[2 * x + 1] + r1[2 * x + 1] + 1) >> 1;
      want[1 + y * 20 + x] = static_cast<uint8_t>((a + b + 1) >> 1);
    }
  ExpectSameBytes(got, want, "DownSampleLowres");
}

TEST(Mc, MemcpyAndMemzero)
{
  std::vector<uint8_t> src(600), dst(600, 0xAB);
  Rng(8).Fill(src);
  XJ264E_Memcpy(&dst[3], &src[5], 512);
  EXPECT_EQ(0, memcmp(&dst[3], &src[5], 512));
  // The bytes on either side of the 512 copied, at 2 and 515, must keep their fill.
  EXPECT_EQ(dst[2], 0xAB);
  EXPECT_EQ(dst[515], 0xAB);
  // A snapshot to show that zero and negative lengths leave the destination untouched.
  std::vector<uint8_t> keep = dst;
  XJ264E_Memcpy(&dst[3], &src[0], 0);
  XJ264E_Memcpy(&dst[3], &src[0], -4);
  XJ264E_Memzero(&dst[3], 0);
  XJ264E_Memzero(&dst[3], -1);
  EXPECT_EQ(dst, keep);
  XJ264E_Memzero(&dst[1], 128);
  for (int i = 1; i < 129; i++)
    ASSERT_EQ(dst[i], 0);
  EXPECT_EQ(dst[0], 0xAB);
  // The first byte after the cleared range still holds copied data: the copy mapped dst[3 + k] to
  // src[5 + k], so index 129 came from 131.
  EXPECT_EQ(dst[129], src[131]);
}

}  // namespace
