// Inter prediction pieces on hand-made data: the quarter-sample prediction against the
// standard's interpolation written out here, the integer and sub-pel search finding a
// known displacement, and the predicted and skip vectors of hand-built caches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xj264e_context.h"
#include "xj264e_me.h"

namespace {

const int32_t PIC = 64;      // picture width and height
const int32_t S = PIC + 64;  // padded stride
const int32_t ROWS = PIC + 64;

XJ264E_MV Mv(int32_t x, int32_t y)
{
  XJ264E_MV v;
  v.s.iX = static_cast<int16_t>(x);
  v.s.iY = static_cast<int16_t>(y);
  return v;
}

// A smooth texture, so that the SAD falls steadily towards the true displacement.
uint8_t Texture(int32_t x, int32_t y)
{
  const double t = 2.0 * 3.14159265358979;
  const double v = 128.0 + 40.0 * std::sin(t * x / 23.0) + 40.0 * std::sin(t * y / 19.0) +
                   20.0 * std::sin(t * (x + 2 * y) / 31.0);
  return static_cast<uint8_t>(std::lround(v));
}

// One MB at the picture's (16, 16) over a reference whose half-sample planes start as
// garbage, with a cache whose neighbours are all unavailable and zero vector costs.
class InterFixture : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ctx_ = static_cast<XJ264ENCODER *>(std::calloc(1, sizeof(XJ264ENCODER)));
    XJ264E_BindMainSlice(ctx_);  // a handle with its slice context 0
    XJ264E_InitPortableFxn(&ctx_->stFxn, 0);
    for (int32_t k = 0; k < 4; k++) {
      planes_[k].assign(S * ROWS, k == 0 ? 0 : 0xAA);
      ref_.apLuma[k] = planes_[k].data();
    }
    chroma_.assign(S * (ROWS / 2), 128);
    ref_.pChroma = chroma_.data();
    for (int32_t y = 0; y < ROWS; y++) {
      for (int32_t x = 0; x < S; x++) {
        planes_[0][y * S + x] = Texture(x, y);
      }
    }
    CurMb *mb = &ctx_->stMainSlice.stCurMb;
    mb->pFencY = fenc_;
    mb->pFencU = fenc_ + 256;
    mb->pFencV = fenc_ + 264;
    mb->pFdecY = fdec_ + 64;
    mb->pFdecU = fdec_ + 64 + 18 * 32;
    mb->pFdecV = mb->pFdecU + 16;
    mb->pCache = &cache_;
    mb->iLumaOffset = S * (16 + 32) + 16 + 32;
    mb->iChromaOffset = S * ((16 + 32) / 2) + 16 + 32;
    const int16_t lim[12] = {-512, 512, -512, 512, -400, 400, -512, 512, -512, 512, -400, 400};
    std::memcpy(&mb->iMvMinX, lim, sizeof(lim));
    costs_.assign(2 * 8192 + 1, 0);
    mb->pMvCost = costs_.data() + 8192;
    ctx_->stFrame.iRecStride = S;
    ctx_->stFrame.pstRefList = &ref_;
    ctx_->stMainSlice.stAnalysis.aiQualityRow[XJ264E_QROW_ME_RANGE] = 16;
    ctx_->stMainSlice.stAnalysis.aiQualityRow[XJ264E_QROW_HPEL_PASSES] = 1;
    ctx_->stMainSlice.stAnalysis.aiQualityRow[XJ264E_QROW_QPEL_PASSES] = 1;
    for (int8_t &r : cache_.aiRef) {
      r = XJ264E_NA_REF;
    }
    XJ264E_InitInterBlock(&ctx_->stMainSlice);
    block_ = &ctx_->stMainSlice.stMe.astBlock[XJ264E_IB_16x16];
    block_->pCostX = mb->pMvCost;
    block_->pCostY = mb->pMvCost;
    XJ264E_SetInterRef(&ctx_->stMainSlice, block_, 0);
  }
  void TearDown() override
  {
    std::free(ctx_);
  }

 public:
  // The full sample at position (x, y) of the MB's block.
  int32_t G(int32_t x, int32_t y) const
  {
    return planes_[0][(y + 16 + 32) * S + x + 16 + 32];
  }

 protected:
  XJ264ENCODER *ctx_ = nullptr;
  FrameRec ref_{};
  std::vector<uint8_t> planes_[4];
  std::vector<uint8_t> chroma_;
  std::vector<int16_t> costs_;
  MbCache cache_{};
  alignas(32) uint8_t fenc_[384] = {};
  alignas(32) uint8_t fdec_[864 + 64] = {};
  InterBlock *block_ = nullptr;
};

int32_t Clip1(int32_t v)
{
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

int32_t Tap(int32_t e, int32_t f, int32_t g, int32_t h, int32_t i, int32_t j)
{
  return e - 5 * f + 20 * g + 20 * h - 5 * i + j;
}

// The luma sample at quarter position (qx, qy) of the block, as clause 8.4.2.2.1 derives
// it from the full samples: b, h and j by the six-tap filter, the quarter samples as
// the rounded averages of Table 8-12.
class Standard {
 public:
  explicit Standard(const InterFixture *f) : f_(f) {}
  int32_t Sample(int32_t qx, int32_t qy) const
  {
    const int32_t x = qx >> 2;
    const int32_t y = qy >> 2;
    const int32_t fx = qx & 3;
    const int32_t fy = qy & 3;
    const int32_t Gs = G(x, y);
    const int32_t bs = B(x, y);
    const int32_t hs = H(x, y);
    const int32_t js = J(x, y);
    const int32_t s = B(x, y + 1);
    const int32_t m = H(x + 1, y);
    const int32_t table[4][4] = {
        {Gs, Avg(Gs, hs), hs, Avg(G(x, y + 1), hs)},
        {Avg(Gs, bs), Avg(bs, hs), Avg(hs, js), Avg(hs, s)},
        {bs, Avg(bs, js), js, Avg(js, s)},
        {Avg(G(x + 1, y), bs), Avg(bs, m), Avg(js, m), Avg(m, s)},
    };
    return table[fx][fy];
  }

 private:
  static int32_t Avg(int32_t a, int32_t b)
  {
    return (a + b + 1) >> 1;
  }
  int32_t G(int32_t x, int32_t y) const
  {
    return f_->G(x, y);
  }
  int32_t B1(int32_t x, int32_t y) const
  {
    return Tap(G(x - 2, y), G(x - 1, y), G(x, y), G(x + 1, y), G(x + 2, y), G(x + 3, y));
  }
  int32_t B(int32_t x, int32_t y) const
  {
    return Clip1((B1(x, y) + 16) >> 5);
  }
  int32_t H(int32_t x, int32_t y) const
  {
    return Clip1(
        (Tap(G(x, y - 2), G(x, y - 1), G(x, y), G(x, y + 1), G(x, y + 2), G(x, y + 3)) + 16) >> 5);
  }
  int32_t J(int32_t x, int32_t y) const
  {
    const int32_t j1 =
        Tap(B1(x, y - 2), B1(x, y - 1), B1(x, y), B1(x, y + 1), B1(x, y + 2), B1(x, y + 3));
    return Clip1((j1 + 512) >> 10);
  }
  const InterFixture *f_;
};

// Every phase, at positive and negative vectors, computing the half samples on demand.
TEST_F(InterFixture, QuarterSamplePredictionIsTheStandardInterpolation)
{
  const Standard std(this);
  for (int32_t vy = -9; vy <= 6; vy++) {
    for (int32_t vx = -9; vx <= 6; vx++) {
      block_->mv = Mv(vx, vy);
      XJ264E_McLuma_FQMC(&ctx_->stMainSlice, block_, block_->pFdecY);
      int32_t bad = 0;
      for (int32_t y = 0; y < 16; y++) {
        for (int32_t x = 0; x < 16; x++) {
          bad += block_->pFdecY[y * 32 + x] != std.Sample(4 * x + vx, 4 * y + vy);
        }
      }
      EXPECT_EQ(bad, 0) << "vector " << vx << "," << vy;
    }
  }
}

// The source is the reference at a known displacement: the integer search lands on it,
// and the sub-pel passes find half- and quarter-sample displacements.
TEST_F(InterFixture, SearchFindsAKnownDisplacement)
{
  const Standard std(this);
  const int32_t cases[][2] = {{20, -12}, {-28, 16}, {22, -12}, {21, -12}, {-28, 17}};
  for (const auto &c : cases) {
    for (int32_t y = 0; y < 16; y++) {
      for (int32_t x = 0; x < 16; x++) {
        fenc_[y * 16 + x] = static_cast<uint8_t>(std.Sample(4 * x + c[0], 4 * y + c[1]));
      }
    }
    // The start lies two samples right and one up of the displacement; the duplicate
    // and the far zero vector cost more.
    const XJ264E_MV start = Mv((c[0] & ~3) + 8, (c[1] & ~3) - 4);
    const XJ264E_MV cands[3] = {start, start, Mv(0, 0)};
    XJ264E_MeSearch(&ctx_->stMainSlice, block_, 3, cands);
    EXPECT_EQ(block_->mv.s.iX, c[0] & ~3) << c[0] << "," << c[1];
    EXPECT_EQ(block_->mv.s.iY, c[1] & ~3) << c[0] << "," << c[1];
    XJ264E_SubPelRefine(&ctx_->stMainSlice, block_);
    EXPECT_EQ(block_->mv.s.iX, c[0]) << c[0] << "," << c[1];
    EXPECT_EQ(block_->mv.s.iY, c[1]) << c[0] << "," << c[1];
    EXPECT_EQ(block_->iCost, 0) << c[0] << "," << c[1];
  }
}

// On a flat reference every position costs the same: the start candidate stays.
TEST_F(InterFixture, FlatBlockKeepsTheStartPoint)
{
  std::memset(planes_[0].data(), 90, planes_[0].size());
  std::memset(fenc_, 90, 256);
  const XJ264E_MV cands[1] = {Mv(9, -6)};  // rounded down to (8, -8)
  XJ264E_MeSearch(&ctx_->stMainSlice, block_, 1, cands);
  EXPECT_EQ(block_->mv.uiWord, Mv(8, -8).uiWord);
  EXPECT_EQ(block_->iCost, 0);
}

struct Nb {
  int8_t iRef;
  int16_t x, y;
};
const Nb NA = {XJ264E_NA_REF, 0, 0};

// A cache with the left (A), top (B), top-right (C) and top-left (D) neighbours.
MbCache Cache(Nb a, Nb b, Nb c, Nb d)
{
  MbCache m{};
  for (int8_t &r : m.aiRef) {
    r = XJ264E_NA_REF;
  }
  m.aiRef[3] = a.iRef;
  m.aMv[4] = Mv(a.x, a.y);
  m.aiRef[1] = b.iRef;
  m.aMv[1] = Mv(b.x, b.y);
  m.aiRef[2] = c.iRef;
  m.aMv[3] = Mv(c.x, c.y);
  m.aiRef[0] = d.iRef;
  m.aMv[0] = Mv(d.x, d.y);
  return m;
}

TEST(InterVectors, PredictedVectorOf16x16)
{
  const struct {
    Nb a, b, c, d;
    int32_t ref;
    int16_t x, y;
    const char *rule;
  } cases[] = {
      {{0, 4, -8}, {0, 12, 2}, {0, -4, 6}, NA, 0, 4, 2, "median of A, B, C"},
      {{0, 4, -8}, {1, 12, 2}, {1, -4, 6}, NA, 0, 4, -8, "only A has the reference"},
      {{1, 4, -8}, {0, 12, 2}, {-1, 0, 0}, NA, 0, 12, 2, "only B has it; C is intra"},
      {{0, 4, -8}, {0, 12, 2}, NA, {0, 40, 40}, 0, 12, 2, "C unavailable: D takes its place"},
      {{1, 4, -8}, NA, NA, NA, 0, 4, -8, "B and C unavailable: A"},
      {{-1, 0, 0}, NA, NA, NA, 0, 0, 0, "B and C unavailable: intra A"},
      {NA, NA, NA, NA, 0, 0, 0, "nothing available"},
      {{1, 4, -8}, {1, 12, 2}, {1, -4, 6}, NA, 1, 4, 2, "median for reference 1"},
  };
  for (const auto &c : cases) {
    const MbCache m = Cache(c.a, c.b, c.c, c.d);
    XJ264E_MV v;
    XJ264E_Get16x16MVP(&m, c.ref, &v);
    EXPECT_EQ(v.s.iX, c.x) << c.rule;
    EXPECT_EQ(v.s.iY, c.y) << c.rule;
  }
}

TEST(InterVectors, SkipVector)
{
  const Nb a = {0, 4, -8};
  const Nb b = {0, 12, 2};
  const Nb c = {0, -4, 6};
  const struct {
    Nb a, b;
    int16_t x, y;
    const char *rule;
  } cases[] = {
      {a, b, 4, 2, "the predicted vector of reference 0"},
      {NA, b, 0, 0, "left unavailable"},
      {a, NA, 0, 0, "top unavailable"},
      {{0, 0, 0}, b, 0, 0, "left has reference 0 and no motion"},
      {a, {0, 0, 0}, 0, 0, "top has reference 0 and no motion"},
      {{1, 0, 0}, b, 0, 2, "a still left MB of another reference counts as motion"},
      {{-1, 0, 0}, b, 0, 2, "an intra left MB"},
  };
  for (const auto &t : cases) {
    const MbCache m = Cache(t.a, t.b, c, NA);
    XJ264E_MV v;
    XJ264E_GetSkipMv(&m, &v);
    EXPECT_EQ(v.s.iX, t.x) << t.rule;
    EXPECT_EQ(v.s.iY, t.y) << t.rule;
  }
}

// 16x8 and 8x16 partitions take their directed neighbour when it has the reference;
// inside the MB the neighbours are this MB's blocks.
TEST_F(InterFixture, PartitionsLookInTheirDirectionFirst)
{
  cache_ = Cache({0, 4, -8}, {0, 12, 2}, {0, -4, 6}, {0, 1, 1});
  cache_.aiRef[4] = 0;
  cache_.aMv[5] = cache_.aMv[6] = Mv(30, 30);  // the upper or left partition's vector
  cache_.aMv[8] = Mv(7, 7);                    // left MB's block 3
  InterBlock *upper = &ctx_->stMainSlice.stMe.astBlock[XJ264E_IB_16x8];
  InterBlock *lower = upper + 1;
  InterBlock *left = &ctx_->stMainSlice.stMe.astBlock[XJ264E_IB_8x16];
  InterBlock *right = left + 1;
  XJ264E_GetMVP(0, upper);
  EXPECT_EQ(upper->mvp.uiWord, Mv(12, 2).uiWord) << "16x8 upper: B";
  XJ264E_GetMVP(0, lower);
  EXPECT_EQ(lower->mvp.uiWord, Mv(7, 7).uiWord) << "16x8 lower: A (left MB's block 3)";
  XJ264E_GetMVP(0, left);
  EXPECT_EQ(left->mvp.uiWord, Mv(4, -8).uiWord) << "8x16 left: A";
  XJ264E_GetMVP(0, right);
  EXPECT_EQ(right->mvp.uiWord, Mv(-4, 6).uiWord) << "8x16 right: C (top-right MB)";
  XJ264E_GetMVP(1, upper);
  EXPECT_EQ(upper->mvp.uiWord, Mv(4, 2).uiWord) << "no neighbour has reference 1: median";
}

}  // namespace
