// Edge filters against clauses 8.7.2.3 (bS < 4) and 8.7.2.4 (bS = 4), one line at a
// time, with chromaStyleFilteringFlag 0 for luma and 1 for chroma.
#include <cstring>

#include "kernel_test_util.h"
#include "xj264e_deblock.h"

using namespace xj264e_test;

namespace {

int Clip3(int lo, int hi, int v)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// p[0..3] and q[0..3] of one line, filtered in place. bS < 4 takes tC0.
void RefLine(int *p, int *q, bool chroma, int bS, int alpha, int beta, int tC0)
{
  const bool filterSamplesFlag = bS != 0 && std::abs(p[0] - q[0]) < alpha &&
                                 std::abs(p[1] - p[0]) < beta && std::abs(q[1] - q[0]) < beta;
  if (!filterSamplesFlag)
    return;
  const int ap = std::abs(p[2] - p[0]), aq = std::abs(q[2] - q[0]);
  int pf[3] = {p[0], p[1], p[2]}, qf[3] = {q[0], q[1], q[2]};
  if (bS < 4) {
    const int tC = chroma ? tC0 + 1 : tC0 + (ap < beta ? 1 : 0) + (aq < beta ? 1 : 0);
    const int delta = Clip3(-tC, tC, (4 * (q[0] - p[0]) + (p[1] - q[1]) + 4) >> 3);
    pf[0] = Clip1(p[0] + delta);
    qf[0] = Clip1(q[0] - delta);
    if (!chroma && ap < beta)
      pf[1] = p[1] + Clip3(-tC0, tC0, (p[2] + ((p[0] + q[0] + 1) >> 1) - 2 * p[1]) >> 1);
    if (!chroma && aq < beta)
      qf[1] = q[1] + Clip3(-tC0, tC0, (q[2] + ((p[0] + q[0] + 1) >> 1) - 2 * q[1]) >> 1);
  } else {
    const bool small = std::abs(p[0] - q[0]) < ((alpha >> 2) + 2);
    if (!chroma && ap < beta && small) {
      pf[0] = (p[2] + 2 * p[1] + 2 * p[0] + 2 * q[0] + q[1] + 4) >> 3;
      pf[1] = (p[2] + p[1] + p[0] + q[0] + 2) >> 2;
      pf[2] = (2 * p[3] + 3 * p[2] + p[1] + p[0] + q[0] + 4) >> 3;
    } else {
      pf[0] = (2 * p[1] + p[0] + q[1] + 2) >> 2;
    }
    if (!chroma && aq < beta && small) {
      qf[0] = (p[1] + 2 * p[0] + 2 * q[0] + 2 * q[1] + q[2] + 4) >> 3;
      qf[1] = (p[0] + q[0] + q[1] + q[2] + 2) >> 2;
      qf[2] = (2 * q[3] + 3 * q[2] + q[1] + q[0] + p[0] + 4) >> 3;
    } else {
      qf[0] = (2 * q[1] + q[0] + p[1] + 2) >> 2;
    }
  }
  for (int i = 0; i < 3; i++)
    p[i] = pf[i], q[i] = qf[i];
}

struct Geometry {
  const char *name;
  bool chroma, vertical;  // vertical: a vertical edge, lines are rows
};

// Applies the reference to every line of one edge of a plane copy.
void RefEdge(std::vector<uint8_t> &plane, int q0, int stride, const Geometry &g, int bS, int alpha,
             int beta, const int8_t *tc)
{
  const int lines = 16;  // chroma: 8 rows of both planes, or 16 interleaved bytes
  for (int i = 0; i < lines; i++) {
    int start, across, segment;
    if (g.vertical) {
      const int row = g.chroma ? i / 2 : i;
      start = q0 + row * stride + (g.chroma ? i % 2 : 0);
      across = g.chroma ? 2 : 1;
      segment = g.chroma ? row / 2 : row / 4;
    } else {
      start = q0 + i;
      across = stride;
      segment = i / 4;
    }
    int tC0 = 0;
    if (bS < 4) {
      tC0 = g.chroma ? tc[segment] - 1 : tc[segment];
      if (tC0 < 0)
        continue;  // luma -1 skips; a chroma tc of 0 leaves the segment
    }
    int p[4], q[4];
    for (int k = 0; k < 4; k++) {
      p[k] = plane[start - (k + 1) * across];
      q[k] = plane[start + k * across];
    }
    RefLine(p, q, g.chroma, bS, alpha, beta, tC0);
    for (int k = 0; k < 4; k++) {
      plane[start - (k + 1) * across] = static_cast<uint8_t>(p[k]);
      plane[start + k * across] = static_cast<uint8_t>(q[k]);
    }
  }
}

const Geometry kGeometries[4] = {{"luma H", false, true},
                                 {"luma V", false, false},
                                 {"chroma H", true, true},
                                 {"chroma V", true, false}};
const XJ264E_DEBLOCK_NORMAL_FXN kNormal[4] = {FilterNormalLumaH, FilterNormalLumaV,
                                              FilterNormalChromaH, FilterNormalChromaV};
const XJ264E_DEBLOCK_STRONG_FXN kStrong[4] = {FilterStrongLumaH, FilterStrongLumaV,
                                              FilterStrongChromaH, FilterStrongChromaV};

class DeblockTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DeblockTest, FiltersMatchClauses)
{
  Rng rng(GetParam());
  const int stride = 48;
  for (int round = 0; round < 300; round++) {
    // Smooth areas with a step, so that every branch of the thresholds is taken.
    std::vector<uint8_t> got(stride * 24);
    const int base = rng.Int(0, 255), step = rng.Int(-40, 40), spread = rng.Int(0, 12);
    for (int y = 0; y < 24; y++)
      for (int x = 0; x < stride; x++) {
        const bool after = (round % 2 == 0) ? x >= 16 : y >= 8;
        got[y * stride + x] = rng.Sample(base + (after ? step : 0), spread);
      }
    std::vector<uint8_t> want = got;
    const int alpha = rng.Int(0, 255), beta = rng.Int(0, 18);
    for (int k = 0; k < 4; k++) {
      const Geometry &g = kGeometries[k];
      if (g.vertical != (round % 2 == 0))
        continue;
      const int q0 = 8 * stride + 16 + (g.vertical ? 0 : 1);  // odd column for the horizontal edges
      int8_t tc[4];
      for (auto &t : tc)
        t = static_cast<int8_t>(g.chroma ? rng.Int(0, 5) : rng.Int(-1, 13));
      kNormal[k](&got[q0], stride, alpha, beta, tc);
      RefEdge(want, q0, stride, g, 1, alpha, beta, tc);
      ExpectSameBytes(got, want, g.name);
      kStrong[k](&got[q0], stride, alpha, beta);
      RefEdge(want, q0, stride, g, 4, alpha, beta, tc);
      ExpectSameBytes(got, want, g.name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DeblockTest, ::testing::ValuesIn(kSeeds));

// One vertical luma edge at column 4 of a 16-row area: p3..p0 = a, q0..q3 = b.
std::vector<uint8_t> StepRows(int a, int b)
{
  std::vector<uint8_t> plane(16 * 8);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 8; x++)
      plane[y * 8 + x] = static_cast<uint8_t>(x < 4 ? a : b);
  return plane;
}

TEST(Deblock, ZeroThresholdsFilterNothing)
{
  const int8_t tc[4] = {5, 5, 5, 5};
  for (int k = 0; k < 4; k++) {
    std::vector<uint8_t> plane(32 * 24);
    Rng(3).Fill(plane);
    const std::vector<uint8_t> orig = plane;
    kNormal[k](&plane[8 * 32 + 16], 32, 0, 10, tc);
    kStrong[k](&plane[8 * 32 + 16], 32, 10, 0);
    EXPECT_EQ(plane, orig) << kGeometries[k].name;
  }
}

TEST(Deblock, LumaSegmentsAndTc0)
{
  // tc0 -1 leaves rows 0..3; tc0 0 still moves p0/q0 by up to 2 when p2 and q2 pass.
  std::vector<uint8_t> plane = StepRows(100, 110);
  const int8_t tc[4] = {-1, 0, 0, 0};
  FilterNormalLumaH(&plane[4], 8, 20, 4, tc);
  EXPECT_EQ(plane[3], 100);
  EXPECT_EQ(plane[4], 110);
  EXPECT_EQ(plane[4 * 8 + 3], 102);
  EXPECT_EQ(plane[4 * 8 + 4], 108);
  EXPECT_EQ(plane[4 * 8 + 2], 100);  // p1 is clipped to tc0 = 0
}

TEST(Deblock, ChromaTcAndPlanePositions)
{
  // Chroma tc 0 leaves its segment; tc 1 moves p0 and q0 by at most 1.
  std::vector<uint8_t> plane(8 * 16);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++)
      plane[y * 16 + x] = static_cast<uint8_t>(x < 8 ? 100 : 110);
  const int8_t tc[4] = {0, 1, 0, 0};
  FilterNormalChromaH(&plane[8], 16, 20, 4, tc);
  EXPECT_EQ(plane[6], 100);
  EXPECT_EQ(plane[8], 110);
  EXPECT_EQ(plane[2 * 16 + 6], 101);  // Cb p0 at byte -2
  EXPECT_EQ(plane[2 * 16 + 7], 101);  // Cr p0 at byte -1
  EXPECT_EQ(plane[2 * 16 + 8], 109);
  EXPECT_EQ(plane[2 * 16 + 9], 109);
  EXPECT_EQ(plane[2 * 16 + 5], 100);  // p1 never changes
}

TEST(Deblock, StrongLumaUsesThreeTapFormsAtTheThreshold)
{
  // |p0 - q0| = (alpha >> 2) + 2 = 6 with alpha 16.
  std::vector<uint8_t> plane = StepRows(100, 106);
  FilterStrongLumaH(&plane[4], 8, 16, 4);
  EXPECT_EQ(plane[3], (2 * 100 + 100 + 106 + 2) >> 2);
  EXPECT_EQ(plane[4], (2 * 106 + 106 + 100 + 2) >> 2);
  EXPECT_EQ(plane[2], 100);
  EXPECT_EQ(plane[5], 106);
}

}  // namespace
