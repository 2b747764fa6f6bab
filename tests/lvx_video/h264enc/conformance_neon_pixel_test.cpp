// The NEON and ARMv6 pixel-metric and predictor forms at the extremes of their
// contracts, called by name against the portable kernels: all-0 against all-255
// blocks, difference patterns that drive every Hadamard coefficient to its largest
// magnitude, single differences, saturating plane gradients, the three-mode SAD forms
// that leave the decode block alone, and the members the installers replace.
#if defined(__ARM_NEON)

#include <cstring>

#include "kernel_test_util.h"
#include "xj264e_arm.h"
#include "xj264e_neon_pixel.h"
#include "xj264e_neon_predict.h"
#include "xj264e_pixel.h"
#include "xj264e_predict.h"

using namespace xj264e_test;

namespace {

// Stands in for the log callback that XJ264E_InstallFxn takes, and discards the messages.
void NoLog(uint64_t, int32_t, const char *, ...) {}

// ---------------------------------------------------------------------------------
// Block metrics.

struct CmpCase {
  const char *name;
  XJ264E_PIXEL_CMP_FXN neon, portable;
  int w, h;
  // Decides whether a misaligned reference may be passed: when set, shifts that are not a multiple
  // of the block width are skipped.
  bool bothAligned;  // SadAligned and Ssd: the second block is aligned too
};

// The aligned SAD forms are paired with the ordinary portable SAD, because alignment is a promise
// about the addresses and does not change the sum.
const CmpCase kMetrics[] = {
    {"SAD_16x16", XJ264E_SAD_16x16_neon, XJ264E_SAD_16x16, 16, 16, false},
    {"SAD_16x8", XJ264E_SAD_16x8_neon, XJ264E_SAD_16x8, 16, 8, false},
    {"SAD_8x16", XJ264E_SAD_8x16_neon, XJ264E_SAD_8x16, 8, 16, false},
    {"SAD_8x8", XJ264E_SAD_8x8_neon, XJ264E_SAD_8x8, 8, 8, false},
    {"SAD_8x4", XJ264E_SAD_8x4_neon, XJ264E_SAD_8x4, 8, 4, false},
    {"SAD_4x8", XJ264E_SAD_4x8_neon, XJ264E_SAD_4x8, 4, 8, false},
    {"SAD_4x4", XJ264E_SAD_4x4_neon, XJ264E_SAD_4x4, 4, 4, false},
    {"SAD_16x16_aligned", XJ264E_SAD_16x16_aligned_neon, XJ264E_SAD_16x16, 16, 16, true},
    {"SAD_16x8_aligned", XJ264E_SAD_16x8_aligned_neon, XJ264E_SAD_16x8, 16, 8, true},
    {"SAD_8x16_aligned", XJ264E_SAD_8x16_aligned_neon, XJ264E_SAD_8x16, 8, 16, true},
    {"SAD_8x8_aligned", XJ264E_SAD_8x8_aligned_neon, XJ264E_SAD_8x8, 8, 8, true},
    {"SAD_8x4_aligned", XJ264E_SAD_8x4_aligned_neon, XJ264E_SAD_8x4, 8, 4, true},
    {"SATD4_16x16", XJ264E_SATD4_16x16_neon, XJ264E_SATD4_16x16, 16, 16, false},
    {"SATD4_16x8", XJ264E_SATD4_16x8_neon, XJ264E_SATD4_16x8, 16, 8, false},
    {"SATD4_8x16", XJ264E_SATD4_8x16_neon, XJ264E_SATD4_8x16, 8, 16, false},
    {"SATD4_8x8", XJ264E_SATD4_8x8_neon, XJ264E_SATD4_8x8, 8, 8, false},
    {"SATD4_8x4", XJ264E_SATD4_8x4_neon, XJ264E_SATD4_8x4, 8, 4, false},
    {"SATD4_4x8", XJ264E_SATD4_4x8_neon, XJ264E_SATD4_4x8, 4, 8, false},
    {"SATD4_4x4", XJ264E_SATD4_4x4_neon, XJ264E_SATD4_4x4, 4, 4, false},
    {"SATD8_16x16", XJ264E_SATD8_16x16_neon, XJ264E_SATD8_16x16, 16, 16, false},
    {"SATD8_8x8", XJ264E_SATD8_8x8_neon, XJ264E_SATD8_8x8, 8, 8, false},
    {"SSD_16x16", XJ264E_SSD_16x16_neon, XJ264E_SSD_16x16, 16, 16, true},
    {"SSD_16x8", XJ264E_SSD_16x8_neon, XJ264E_SSD_16x8, 16, 8, true},
    {"SSD_8x16", XJ264E_SSD_8x16_neon, XJ264E_SSD_8x16, 8, 16, true},
    {"SSD_8x8", XJ264E_SSD_8x8_neon, XJ264E_SSD_8x8, 8, 8, true},
    {"SSD_8x4", XJ264E_SSD_8x4_neon, XJ264E_SSD_8x4, 8, 4, true},
    {"SSD_4x8", XJ264E_SSD_4x8_neon, XJ264E_SSD_4x8, 4, 8, true},
    {"SSD_4x4", XJ264E_SSD_4x4_neon, XJ264E_SSD_4x4, 4, 4, true},
};

// s(0..3) = (1, 1, 1, -1) is bent on two bits, so the difference pattern
// 255 s(y mod 4) s(x mod 4) gives every coefficient of each 4x4 Hadamard transform
// the magnitude 4 x 255 = 1020.
int BentSign(int x, int y)
{
  // The sign is -1 when exactly one of x and y is 3 modulo 4, which is the product of the two
  // one-dimensional signs. A 4-point Hadamard turns (1, 1, 1, -1) into values of magnitude 2, so
  // two passes give 2 x 2 x 255 = 1020.
  return ((x & 3) == 3) == ((y & 3) == 3) ? 1 : -1;
}

// An encode block (stride 16) and a reference area (stride 64) whose 16x16 region at
// kRef differs from it by +255 or -255 at every sample.
struct MetricBlocks {
  // Row 4, column 16 of the reference area. With the largest shift of 15 the block ends at column
  // 46, inside the 64-byte row.
  static const int kRef = 64 * 4 + 16;
  Area enc{16 * 16}, ref{64 * 24};
  // kOneRow: +255 in every column but the last of each eight, -255 there, the same in
  // every row. The vertical transforms gather it into one row, so one lane of the
  // 8x8 Hadamard collects the largest sum it can (20400 per 8x8 tile).
  enum Pattern { kZeroVs255, k255VsZero, kBent, kRandomSigns, kOneRow, kPatterns };
  MetricBlocks(Pattern p, Rng &rng, int shift)
  {
    // The surroundings are random, so a kernel that reads beside the block into its sum is likely
    // to disagree with the portable one.
    for (int i = 0; i < 64 * 24; i++)
      ref.At(0)[i] = rng.Byte();
    for (int y = 0; y < 16; y++) {
      for (int x = 0; x < 16; x++) {
        int sign = p == kZeroVs255   ? -1
                   : p == k255VsZero ? 1
                   : p == kBent      ? BentSign(x, y)
                   : p == kOneRow    ? ((x & 7) == 7 ? -1 : 1)
                                     : 0;
        // The random sign is drawn per sample here; the 0 chosen above is a placeholder for this
        // pattern.
        if (p == kRandomSigns)
          sign = rng.Int(0, 1) ? 1 : -1;
        // Opposite extremes in the two blocks give a difference of exactly +255 or -255, the
        // largest a byte pair allows.
        enc.At(0)[16 * y + x] = sign > 0 ? 255 : 0;
        ref.At(kRef + shift)[64 * y + x] = sign > 0 ? 0 : 255;
      }
    }
  }
};

TEST(NeonPixel, MetricsAtTheExtremes)
{
  Rng rng(5);
  for (int pattern = 0; pattern < MetricBlocks::kPatterns; pattern++) {
    for (int shift = 0; shift < 16; shift++) {
      MetricBlocks b(static_cast<MetricBlocks::Pattern>(pattern), rng, shift);
      for (const CmpCase &c : kMetrics) {
        // Keeps the aligned forms within their contract. At shift 8 the 8-wide aligned forms run
        // and the 16-wide ones are skipped, while the forms without the restriction run at all
        // sixteen shifts.
        if (c.bothAligned && shift % c.w != 0)
          continue;
        const uint8_t *ref = b.ref.At(MetricBlocks::kRef + shift);
        ASSERT_EQ(c.neon(b.enc.At(0), 16, ref, 64), c.portable(b.enc.At(0), 16, ref, 64))
            << c.name << " pattern " << pattern << " shift " << shift;
        // The metrics are symmetric; the decode-block-first order of the skip probe.
        if (c.bothAligned) {
          ASSERT_EQ(c.neon(ref, 64, b.enc.At(0), 16), c.portable(ref, 64, b.enc.At(0), 16))
              << c.name;
        }
      }
    }
  }
  // Shift 3 leaves the reference unaligned for the absolute values below. They are worked out by
  // hand, so an error shared by both forms would show here.
  MetricBlocks zero(MetricBlocks::kZeroVs255, rng, 3), bent(MetricBlocks::kBent, rng, 3);
  const uint8_t *z = zero.ref.At(MetricBlocks::kRef + 3), *h = bent.ref.At(MetricBlocks::kRef + 3);
  // 256 samples x 255 = 65280, which still fits an unsigned 16-bit lane but not a signed one.
  EXPECT_EQ(65280, XJ264E_SAD_16x16_neon(zero.enc.At(0), 16, z, 64));
  EXPECT_EQ(16 * 8160, XJ264E_SATD4_16x16_neon(bent.enc.At(0), 16, h, 64));  // the largest Satd4
  // Sixteen coefficients of 1020 sum to 16320, and the metric halves the sum.
  EXPECT_EQ(8160, XJ264E_SATD4_4x4_neon(bent.enc.At(0), 16, h, 64));
  // Four tiles of one row of coefficients 2040 x (6, 2, ..., 2): (4 x 2040 x 20 + 2) >> 2.
  MetricBlocks row(MetricBlocks::kOneRow, rng, 3);
  // In one tile a row of seven +255 and one -255 transforms to 6 x 255 and seven values of 2 x
  // 255, and the vertical pass multiplies by 8: 12240 + 7 x 4080 = 40800. Four tiles give 163200,
  // and (163200 + 2) >> 2 = 40800.
  EXPECT_EQ(40800,
            XJ264E_SATD8_16x16_neon(row.enc.At(0), 16, row.ref.At(MetricBlocks::kRef + 3), 64));
  // A constant difference leaves one nonzero coefficient per 4x4 block, 16 x 255, which is halved
  // to 8 x 255; the 4x8 block holds two of them.
  EXPECT_EQ(2 * 8 * 255, XJ264E_SATD4_4x8_neon(zero.enc.At(0), 16, z, 64));  // constant blocks
}

TEST(NeonPixel, SingleDifferenceOfOne)
{
  Area enc(16 * 16), ref(32 * 16);
  for (int pos = 0; pos < 64; pos++) {
    for (int sign : {1, -1}) {
      memset(enc.At(0), 100, 16 * 16);
      memset(ref.At(0), 100, 32 * 16);
      // One sample differs by 1, at row pos / 8 and column pos % 8. A lone difference spreads to
      // every Hadamard coefficient with magnitude 1, so the cost must not depend on its position
      // or sign.
      ref.At(0)[32 * (pos / 8) + pos % 8] = static_cast<uint8_t>(100 + sign);
      // The 8x4 metric covers the first four rows, hence positions below 32.
      if (pos < 32) {  // sixteen coefficients of magnitude 1 in one 4x4 block, halved
        EXPECT_EQ(8, XJ264E_SATD4_8x4_neon(enc.At(0), 16, ref.At(0), 32)) << pos;
      }
      // All 64 coefficients have magnitude 1, so the rounded quarter of their sum is 66 >> 2 = 16.
      EXPECT_EQ((64 + 2) >> 2, XJ264E_SATD8_8x8_neon(enc.At(0), 16, ref.At(0), 32)) << pos;
      EXPECT_EQ(XJ264E_SATD8_8x8(enc.At(0), 16, ref.At(0), 32),
                XJ264E_SATD8_8x8_neon(enc.At(0), 16, ref.At(0), 32));
    }
  }
}

// ---------------------------------------------------------------------------------
// Multi-candidate forms.

struct MultiCase {
  const char *name;
  // The three- and four-candidate forms compare one encode block with several references and write
  // one cost per candidate, in argument order. They take a single stride, that of the candidates.
  XJ264E_PIXEL_CMP_X3_FXN neon3, portable3;
  XJ264E_PIXEL_CMP_X4_FXN neon4, portable4;
};

// Builds a table row from a metric and a size. XJ264E_MULTI(SAD, 8x4) names the case "SAD_8x4" and
// pairs XJ264E_SAD_8x4_M3_neon with XJ264E_SAD_8x4_M3, then the M4 forms likewise.
#define XJ264E_MULTI(kind, size)                                                    \
  {                                                                                 \
#kind "_" #size, XJ264E_##kind##_##size##_M3_neon, XJ264E_##kind##_##size##_M3, \
        XJ264E_##kind##_##size##_M4_neon, XJ264E_##kind##_##size##_M4               \
  }
const MultiCase kMulti[] = {
    XJ264E_MULTI(SAD, 16x16), XJ264E_MULTI(SAD, 16x8),   XJ264E_MULTI(SAD, 8x16),
    XJ264E_MULTI(SAD, 8x8),   XJ264E_MULTI(SAD, 8x4),    XJ264E_MULTI(SAD, 4x8),
    XJ264E_MULTI(SAD, 4x4),   XJ264E_MULTI(SATD, 16x16), XJ264E_MULTI(SATD, 16x8),
    XJ264E_MULTI(SATD, 8x16), XJ264E_MULTI(SATD, 8x8),   XJ264E_MULTI(SATD, 8x4),
    XJ264E_MULTI(SATD, 4x8),  XJ264E_MULTI(SATD, 4x4),
};
#undef XJ264E_MULTI

TEST(NeonPixel, MultiCandidateFormsAtTheExtremes)
{
  Rng rng(11);
  for (int pattern = 0; pattern < MetricBlocks::kPatterns; pattern++) {
    // Shift 1 makes the extreme block itself unaligned, and puts candidate base - 1 on column 16.
    MetricBlocks b(static_cast<MetricBlocks::Pattern>(pattern), rng, 1);
    const uint8_t *base = b.ref.At(MetricBlocks::kRef + 1);
    // The extreme block, a repeat of it, and shifted (unaligned) neighbours.
    const uint8_t *c[4] = {base, base - 1, base, base + 64 + 2};
    for (const MultiCase &m : kMulti) {
      int a3[3], p3[3], a4[4], p4[4];
      m.neon3(b.enc.At(0), c[0], c[1], c[2], 64, a3);
      m.portable3(b.enc.At(0), c[0], c[1], c[2], 64, p3);
      EXPECT_EQ(0, memcmp(a3, p3, sizeof(a3))) << m.name << " pattern " << pattern;
      // Candidates 0 and 2 are the same address, so their costs must match. This catches lanes
      // that are mixed up or accumulated into the wrong result.
      EXPECT_EQ(a3[0], a3[2]) << m.name;
      m.neon4(b.enc.At(0), c[0], c[1], c[2], c[3], 64, a4);
      m.portable4(b.enc.At(0), c[0], c[1], c[2], c[3], 64, p4);
      EXPECT_EQ(0, memcmp(a4, p4, sizeof(a4))) << m.name << " pattern " << pattern;
    }
  }
}

// ---------------------------------------------------------------------------------
// Three-mode intra costs.

// A decode block (stride 32, 20 rows) whose neighbours follow one pattern.
enum Neighbours { kAllZero, kAll255, kAlternating, kRandom };

// Fills n bytes with one pattern. The alternating case adds the row number of a 32-byte stride,
// which makes a checkerboard in the decode block; in the encode block, with its stride of 16, the
// phase flips after every second row.
void FillPattern(uint8_t *p, size_t n, Neighbours kind, Rng &rng)
{
  for (size_t i = 0; i < n; i++) {
    p[i] = kind == kAllZero       ? 0
           : kind == kAll255      ? 255
           : kind == kAlternating ? ((i + i / 32) & 1 ? 255 : 0)
                                  : rng.Byte();
  }
}

struct ThreeModeCase {
  const char *name;
  XJ264E_IPRED_CMP_X3_FXN neon, portable;
  // A negative offset makes Pred hand over the filtered edge array in place of a position in the
  // decode block, which is what the 8x8 forms take.
  int offset;  // block position in the decode block; -1 for the edge array
};

// The fused forms work out the vertical, horizontal and DC costs without storing a prediction,
// while their portable partners write into the decode block. The two are therefore compared on
// costs alone.
const ThreeModeCase kFusedSad[] = {
    {"SAD_16x16", IPredict_V_H_DC_SAD_16x16_M3_fused_neon, IPredict_V_H_DC_SAD_16x16_M3, 32 + 16},
    {"SAD_8x8", IPredict_V_H_DC_SAD_8x8_M3_fused_neon, IPredict_V_H_DC_SAD_8x8_M3, -1},
    {"SAD_Chroma", IPredict_V_H_DC_SAD_Chroma_M3_fused_neon, IPredict_V_H_DC_SAD_Chroma_M3,
     32 + 16 + 8},
    {"SAD_4x4", IPredict_V_H_DC_SAD_4x4_M3_fused_neon, IPredict_V_H_DC_SAD_4x4_M3, 32 * 5 + 20},
};

// These forms do write their predictions into the decode block, so the test that uses this table
// compares the block afterwards as well as the costs.
const ThreeModeCase kSatd[] = {
    {"SATD_16x16", IPredict_V_H_DC_SATD_16x16_M3_neon, IPredict_V_H_DC_SATD_16x16_M3, 32 + 16},
    {"SATD_8x8", IPredict_V_H_DC_SATD_8x8_M3_neon, IPredict_V_H_DC_SATD_8x8_M3, -1},
    {"SATD_Chroma", IPredict_V_H_DC_SATD_Chroma_M3_neon, IPredict_V_H_DC_SATD_Chroma_M3, 32 + 8},
    {"SATD_4x4", IPredict_V_H_DC_SATD_4x4_M3_neon, IPredict_V_H_DC_SATD_4x4_M3, 32 * 9 + 4},
    // The exported 16x16 SAD entry predicts in place as well.
    {"SAD_16x16_in_place", IPredict_V_H_DC_SAD_16x16_M3_neon, IPredict_V_H_DC_SAD_16x16_M3,
     32 + 16},
};

struct ThreeModeInputs {
  // The two decode blocks start identical, one for each form, because a form may overwrite its
  // own. The edge array is shared by both.
  Area enc{16 * 16}, decA{32 * 20}, decB{32 * 20}, edge{XJ264E_EDGE_SIZE};
  ThreeModeInputs(Neighbours kind, Rng &rng)
  {
    FillPattern(decA.At(0), 32 * 20, kind, rng);
    memcpy(decB.At(0), decA.At(0), 32 * 20);
    // The encode block at the other extreme, so the costs are as large as they get.
    FillPattern(enc.At(0), 16 * 16,
                kind == kAllZero  ? kAll255
                : kind == kAll255 ? kAllZero
                                  : kind,
                rng);
    // Derives the 8x8 edge samples from the neighbours in decA, so it has to run after decA is
    // filled.
    XJ264E_predict_8x8_filter_c(decA.At(32 + 16), edge.At(0), 15, 7);
  }
  uint8_t *Pred(Area &dec, int offset)
  {
    return offset < 0 ? edge.At(0) : dec.At(offset);
  }
};

TEST(NeonPixel, FusedThreeModeSadLeavesTheDecodeBlockUnchanged)
{
  Rng rng(3);
  for (int kind = kAllZero; kind <= kRandom; kind++) {
    for (const ThreeModeCase &c : kFusedSad) {
      ThreeModeInputs in(static_cast<Neighbours>(kind), rng);
      // Snapshots taken before the call, since the fused form must leave both the decode block and
      // the edge array byte for byte as they were.
      std::vector<uint8_t> before(in.decA.At(0), in.decA.At(32 * 20));
      std::vector<uint8_t> edgeBefore(in.edge.At(0), in.edge.At(XJ264E_EDGE_SIZE));
      int got[3] = {0, 0, 0}, want[3] = {0, 0, 0};
      c.neon(in.enc.At(0), in.Pred(in.decA, c.offset), got);
      // The portable form gets the second decode block; on decA its stored predictions would spoil
      // the comparison with the snapshot.
      c.portable(in.enc.At(0), in.Pred(in.decB, c.offset), want);
      EXPECT_EQ(0, memcmp(got, want, sizeof(got))) << c.name << " neighbours " << kind;
      ExpectSameBytes(std::vector<uint8_t>(in.decA.At(0), in.decA.At(32 * 20)), before, c.name);
      ExpectSameBytes(std::vector<uint8_t>(in.edge.At(0), in.edge.At(XJ264E_EDGE_SIZE)), edgeBefore,
                      c.name);
      // Whole ints are stored, so a caller that does not clear them gets the same values.
      int dirty[3] = {-1, 0x7FFF0000, 0x12345678};
      // This second call on decA also depends on the first having left the neighbours intact.
      c.neon(in.enc.At(0), in.Pred(in.decA, c.offset), dirty);
      EXPECT_EQ(0, memcmp(dirty, want, sizeof(dirty))) << c.name;
    }
  }
  // The portable 16x16 form leaves its DC prediction behind, the fused form nothing.
  ThreeModeInputs in(kRandom, rng);
  int out[3];
  IPredict_V_H_DC_SAD_16x16_M3(in.enc.At(0), in.decB.At(48), out);
  // decA still holds the starting bytes. Running the DC predictor on it alone reproduces what the
  // portable cost function should have left in decB, neighbours included.
  PredI16x16DC(in.decA.At(48));
  ExpectSameBytes(std::vector<uint8_t>(in.decB.At(0), in.decB.At(32 * 20)),
                  std::vector<uint8_t>(in.decA.At(0), in.decA.At(32 * 20)), "portable DC left");
  // All 255 against all-0 neighbours: every mode costs 65280.
  ThreeModeInputs zero(kAllZero, rng);
  // Vertical, horizontal and DC all predict 0 from all-zero neighbours, and the encode block is
  // filled with 255, so each cost is 256 x 255.
  int top[3] = {0, 0, 0};
  IPredict_V_H_DC_SAD_16x16_M3_fused_neon(zero.enc.At(0), zero.decA.At(48), top);
  EXPECT_EQ(65280, top[0]);
  EXPECT_EQ(65280, top[1]);
  EXPECT_EQ(65280, top[2]);
}

TEST(NeonPixel, ThreeModeSatdLeavesTheLastPrediction)
{
  Rng rng(4);
  for (int kind = kAllZero; kind <= kRandom; kind++) {
    for (const ThreeModeCase &c : kSatd) {
      // Fresh inputs for each case, because these forms overwrite the decode block that the next
      // case would read.
      ThreeModeInputs in(static_cast<Neighbours>(kind), rng);
      int got[3], want[3];
      c.neon(in.enc.At(0), in.Pred(in.decA, c.offset), got);
      c.portable(in.enc.At(0), in.Pred(in.decB, c.offset), want);
      EXPECT_EQ(0, memcmp(got, want, sizeof(got))) << c.name << " neighbours " << kind;
      // The whole area is compared, which checks both the prediction left behind and that the
      // samples around it agree.
      ExpectSameBytes(std::vector<uint8_t>(in.decA.At(0), in.decA.At(32 * 20)),
                      std::vector<uint8_t>(in.decB.At(0), in.decB.At(32 * 20)), c.name);
    }
  }
}

// ---------------------------------------------------------------------------------
// Variances.

TEST(NeonPixel, Variances)
{
  // Two 8x8 blocks are measured in one call, and ssd receives one sum of squared differences for
  // each. The return value is the variance total, so a constant difference contributes nothing to
  // it.
  Area enc(16 * 8), dec(32 * 8), block(64 * 16);
  alignas(8) int ssd[2];
  memset(enc.At(0), 7, 16 * 8);
  memset(dec.At(0), 7, 32 * 8);
  EXPECT_EQ(0, XJ264E_pixel_var2_8x8_neon(enc.At(0), dec.At(0), ssd));
  EXPECT_EQ(0, ssd[0]);
  EXPECT_EQ(0, ssd[1]);
  for (int y = 0; y < 8; y++)
    memset(dec.At(32 * y), 4, 8);  // a constant difference of 3 in block A only
  // The sum of squares is 64 x 9 = 576. The differences sum to 192, and 192 x 192 / 64 = 576 as
  // well, so the variance is 576 - 576 = 0 while ssd still reports 576.
  EXPECT_EQ(0, XJ264E_pixel_var2_8x8_neon(enc.At(0), dec.At(0), ssd));
  EXPECT_EQ(576, ssd[0]);
  EXPECT_EQ(0, ssd[1]);
  Rng rng(9);
  // The first two rounds hold the decode samples constant at 0 and then 255, so the differences
  // share one sign and the sums grow large; later rounds mix both signs.
  for (int round = 0; round < 50; round++) {  // differences of +-255 or 0, both signs
    for (int i = 0; i < 16 * 8; i++)
      enc.At(0)[i] = rng.Int(0, 2) ? 255 : 0;
    for (int i = 0; i < 32 * 8; i++)
      dec.At(0)[i] = round < 2 ? static_cast<uint8_t>(round * 255) : (rng.Int(0, 1) ? 255 : 0);
    // Separate from ssd, so that the portable results cannot overwrite the NEON ones before the
    // comparison.
    alignas(8) int want[2];
    EXPECT_EQ(XJ264E_pixel_var2_8x8(enc.At(0), dec.At(0), want),
              XJ264E_pixel_var2_8x8_neon(enc.At(0), dec.At(0), ssd));
    EXPECT_EQ(0, memcmp(ssd, want, sizeof(ssd)));
  }
  memset(block.At(0), 255, 64 * 16);
  // The result packs the sample sum in the low 32 bits and the sum of squares in the high 32. For
  // 256 samples of 255 these are 65280 and 16646400.
  EXPECT_EQ(65280u | (uint64_t{16 * 16 * 255 * 255} << 32),
            XJ264E_pixel_var_16x16_neon(block.At(0), 64));
  // Offset 8 gives a block aligned to 8 bytes but not to 16. Its 64 samples sum to 16320.
  EXPECT_EQ(16320u | (uint64_t{64 * 255 * 255} << 32), XJ264E_pixel_var_8x8_neon(block.At(8), 64));
}

// ---------------------------------------------------------------------------------
// Predictors.

struct PredCase {
  const char *name;
  XJ264E_PRED_FXN accel, portable;
  // The predictors work in place: they read the row above and the column to the left of this
  // sample, so the offset has to leave at least one row and one column before it.
  int offset;  // top-left sample in a 32 x 20 decode area: aligned to the block width
};

// The ARMv6 entries exist only where the SIMD32 instructions are available, and the table shrinks
// with them; the loop over it needs no condition of its own.
const PredCase kPred[] = {
    {"16x16V", PredI16x16V_neon, PredI16x16V, 32 + 16},
    {"16x16H", PredI16x16H_neon, PredI16x16H, 32 + 16},
    {"16x16DC", PredI16x16DC_neon, PredI16x16DC, 32 + 16},
    {"16x16P", PredI16x16P_neon, PredI16x16P, 32 + 16},
    {"16x16DCLeft", PredI16x16DCLeft_neon, PredI16x16DCLeft, 32 + 16},
    {"16x16DCTop", PredI16x16DCTop_neon, PredI16x16DCTop, 32 + 16},
    {"4x4DDL", PredI4x4DDL_neon, PredI4x4DDL, 32 * 5 + 8},
    {"4x4DCTop", PredI4x4DCTop_neon, PredI4x4DCTop, 32 * 5 + 8},
    {"ChromaDC", PredChromaDC_neon, PredChromaDC, 32 + 8},
    {"ChromaH", PredChromaH_neon, PredChromaH, 32 + 8},
    {"ChromaV", PredChromaV_neon, PredChromaV, 32 + 8},
    {"ChromaP", PredChromaP_neon, PredChromaP, 32 + 8},
    {"ChromaDCLeft", PredChromaDCLeft_neon, PredChromaDCLeft, 32 + 8},
    {"ChromaDCTop", PredChromaDCTop_neon, PredChromaDCTop, 32 + 8},
#if defined(__ARM_FEATURE_SIMD32)
    {"4x4V_armv6", PredI4x4V_armv6, PredI4x4V, 32 * 5 + 8},
    {"4x4H_armv6", PredI4x4H_armv6, PredI4x4H, 32 * 5 + 8},
    {"4x4DC_armv6", PredI4x4DC_armv6, PredI4x4DC, 32 * 5 + 8},
    {"4x4DDR_armv6", PredI4x4DDR_armv6, PredI4x4DDR, 32 * 5 + 8},
#endif
};

// The 8x8 predictors take their neighbours from a separate edge array and write to the decode
// block, so they need a table of their own.
struct Pred8x8Case {
  const char *name;
  XJ264E_PRED8x8_FXN neon, portable;
};

const Pred8x8Case kPred8x8[] = {
    {"v", XJ264E_predict_8x8_v_neon, XJ264E_predict_8x8_v_c},
    {"h", XJ264E_predict_8x8_h_neon, XJ264E_predict_8x8_h_c},
    {"dc", XJ264E_predict_8x8_dc_neon, XJ264E_predict_8x8_dc_c},
    {"ddl", XJ264E_predict_8x8_ddl_neon, XJ264E_predict_8x8_ddl_c},
    {"ddr", XJ264E_predict_8x8_ddr_neon, XJ264E_predict_8x8_ddr_c},
    {"vr", XJ264E_predict_8x8_vr_neon, XJ264E_predict_8x8_vr_c},
    {"hd", XJ264E_predict_8x8_hd_neon, XJ264E_predict_8x8_hd_c},
    {"vl", XJ264E_predict_8x8_vl_neon, XJ264E_predict_8x8_vl_c},
    {"hu", XJ264E_predict_8x8_hu_neon, XJ264E_predict_8x8_hu_c},
};

// Every sample of the area is compared, so a write outside the block shows too.
TEST(NeonPixel, PredictorsOnExtremeNeighbours)
{
  Rng rng(8);
  for (int kind = kAllZero; kind <= kRandom; kind++) {
    // The fixed patterns give the same neighbours each time, so one round is enough; the random
    // kind gets 50.
    for (int round = 0; round < (kind == kRandom ? 50 : 1); round++) {
      for (const PredCase &c : kPred) {
        Area a(32 * 20), b(32 * 20);
        FillPattern(a.At(0), 32 * 20, static_cast<Neighbours>(kind), rng);
        // Copied before the calls: the predictors read their neighbours from the same area they
        // write into, so both need the same start.
        memcpy(b.At(0), a.At(0), 32 * 20);
        c.accel(a.At(c.offset));
        c.portable(b.At(c.offset));
        ExpectSameBytes(std::vector<uint8_t>(a.At(0), a.At(32 * 20)),
                        std::vector<uint8_t>(b.At(0), b.At(32 * 20)), c.name);
      }
      for (const Pred8x8Case &c : kPred8x8) {
        // The output has nine rows for an 8-row block, so a write below the block is seen.
        Area edge(XJ264E_EDGE_SIZE), a(32 * 9), b(32 * 9);
        FillPattern(edge.At(0), XJ264E_EDGE_SIZE, static_cast<Neighbours>(kind), rng);
        // The destination is random whatever the neighbour pattern, so a sample one form fails to
        // write is unlikely to match by chance.
        FillPattern(a.At(0), 32 * 9, kRandom, rng);
        memcpy(b.At(0), a.At(0), 32 * 9);
        c.neon(a.At(0), edge.At(0));
        c.portable(b.At(0), edge.At(0));
        ExpectSameBytes(std::vector<uint8_t>(a.At(0), a.At(32 * 9)),
                        std::vector<uint8_t>(b.At(0), b.At(32 * 9)), c.name);
      }
    }
  }
}

TEST(NeonPixel, PredictorValues)
{
  Area dec(32 * 20), edge(XJ264E_EDGE_SIZE), out(32 * 8);
  // Row 4, column 8 of the area. The two samples set below are the last of the eight above and
  // above-right that the diagonal predictor reads.
  uint8_t *d = dec.At(32 * 4 + 8);
  memset(dec.At(0), 0, 32 * 20);
  d[-32 + 6] = 10;
  d[-32 + 7] = 200;
  PredI4x4DDL_neon(d);
  // The bottom-right sample has no ninth neighbour, so the last one is used again: (10 + 3 x 200 +
  // 2) >> 2 = 612 >> 2 = 153.
  EXPECT_EQ((10 + 3 * 200 + 2) >> 2, d[3 * 32 + 3]);

  // Steps of 7 give neighbouring edge entries different values, so reading one entry too early or
  // too late changes the result.
  for (int i = 0; i < XJ264E_EDGE_SIZE; i++)
    edge.At(0)[i] = static_cast<uint8_t>(20 + 7 * i);
  XJ264E_predict_8x8_hu_neon(out.At(0), edge.At(0));
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      // Past this diagonal the left column has run out and its last sample is repeated. Entry 7 is
      // 20 + 7 x 7 = 69; it fills the whole of row 7, row 6 from column 2, row 5 from column 4 and
      // row 4 from column 6.
      if (x + 2 * y > 13) {
        EXPECT_EQ(edge.At(0)[7], out.At(0)[32 * y + x]) << x << "," << y;  // the last left sample
      }
    }
  }

  // Chroma DC by quarters: top 0, left 255.
  uint8_t *c = dec.At(32 + 8);
  memset(dec.At(0), 0, 32 * 20);
  for (int y = 0; y < 8; y++)
    c[32 * y - 1] = 255;
  PredChromaDC_neon(c);
  // The top-left quarter averages both edges: (4 x 0 + 4 x 255 + 4) >> 3 = 128. The top-right
  // quarter uses the samples above it, 0, and the bottom-left one those to its left, 255. The
  // bottom-right quarter averages the far halves of both edges, again 128.
  const int quarters[2][2] = {{128, 0}, {255, 128}};
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(quarters[y / 4][x / 4], c[32 * y + x]) << x << "," << y;
  }
}

// Steep gradients drive the plane predictions past both ends of the sample range.
TEST(NeonPixel, PlanePredictorsSaturate)
{
  struct Plane {
    XJ264E_PRED_FXN neon, portable;
    int size;
  } planes[] = {{PredI16x16P_neon, PredI16x16P, 16}, {PredChromaP_neon, PredChromaP, 8}};
  for (const Plane &p : planes) {
    // Counted so that the test proves the inputs really reach both clipping ends; equality with
    // the portable form alone would not show that.
    int zeros = 0, full = 0;  // over both directions
    for (int steep : {1, -1}) {
      Area a(32 * 20), b(32 * 20);
      uint8_t *da = a.At(32 + 16), *db = b.At(32 + 16);
      memset(a.At(0), 0, 32 * 20);
      for (int i = -1; i < p.size; i++) {
        // A step from 0 to 255 halfway along both edges, or the reverse when steep is -1. At i =
        // -1 both stores below hit the same corner sample, with the same value.
        const uint8_t v = (i < p.size / 2) == (steep > 0) ? 0 : 255;
        da[-32 + i] = v;
        da[32 * i - 1] = v;
      }
      memcpy(b.At(0), a.At(0), 32 * 20);
      p.neon(da);
      p.portable(db);
      // For size 16 and the rising step the weighted edge sum is 36 x 255 = 9180, so the slope is
      // (5 x 9180 + 32) >> 6 = 717. The first sample is then (8160 - 14 x 717 + 16) >> 5, below 0,
      // and the last (8160 + 16 x 717 + 16) >> 5 = 614, above 255.
      for (int y = 0; y < p.size; y++) {
        for (int x = 0; x < p.size; x++) {
          ASSERT_EQ(db[32 * y + x], da[32 * y + x]) << p.size << " " << x << "," << y;
          zeros += da[32 * y + x] == 0;
          full += da[32 * y + x] == 255;
        }
      }
    }
    EXPECT_GT(zeros, 0) << p.size;
    EXPECT_GT(full, 0) << p.size;
  }
}

// ---------------------------------------------------------------------------------
// Installation.

TEST(NeonPixel, InstallersReplaceExactlyTheirMembers)
{
  XJ264E_FXN t;
  // Clearing the table first gives the null checks below their meaning: a slot that is still null
  // was not filled by the installer.
  memset(&t, 0, sizeof(t));
  XJ264E_InstallFxn(&t, NoLog, 0);
  const XJ264E_PIXEL_FXN &p = t.PixelFxn;
  EXPECT_EQ(p.Sad[XJ264E_PART_8x4], XJ264E_SAD_8x4_neon);
  EXPECT_EQ(p.SadAligned[XJ264E_PART_8x4], XJ264E_SAD_8x4_aligned_neon);
  // The 4-wide entries have no aligned NEON form in this table and keep the ordinary portable SAD.
  EXPECT_EQ(p.SadAligned[XJ264E_PART_4x8], XJ264E_SAD_4x8);
  EXPECT_EQ(p.SadAligned[XJ264E_PART_4x4], XJ264E_SAD_4x4);
  EXPECT_EQ(p.Satd8[XJ264E_PART_16x16], XJ264E_SATD8_16x16_neon);
  // Satd8 has NEON forms for 16x16 and 8x8; the two rectangular sizes between them stay portable.
  EXPECT_EQ(p.Satd8[XJ264E_PART_16x8], XJ264E_SATD8_16x8);
  EXPECT_EQ(p.Satd8[XJ264E_PART_8x16], XJ264E_SATD8_8x16);
  EXPECT_EQ(p.Satd8[XJ264E_PART_8x8], XJ264E_SATD8_8x8_neon);
  EXPECT_EQ(p.SatdM4[XJ264E_PART_4x8], XJ264E_SATD_4x8_M4_neon);
  // The fused form is the one installed, not the 16x16 entry that predicts in place, so callers of
  // this member find the decode block unchanged.
  EXPECT_EQ(p.IPredSadM3[XJ264E_IPRED_16x16], IPredict_V_H_DC_SAD_16x16_M3_fused_neon);
  EXPECT_EQ(p.IPredSatdM3[XJ264E_IPRED_4x4], IPredict_V_H_DC_SATD_4x4_M3_neon);
  // Slots from XJ264E_IPRED_FILLED onwards stay empty, so a caller must not index the three-mode
  // tables that far.
  EXPECT_EQ(p.IPredSadM3[XJ264E_IPRED_FILLED], nullptr);
  EXPECT_EQ(p.IPredSatdM3[XJ264E_IPRED_FILLED + 1], nullptr);
  EXPECT_EQ(p.LevelTest16x16, XJ264E_pixel_level_test_16x16);
  EXPECT_EQ(p.Var2_8x8, XJ264E_pixel_var2_8x8_neon);

  const XJ264E_PREDICT_FXN &q = t.PredictFxn;
  EXPECT_EQ(q.PredI16x16[XJ264E_I16_DC_TOP], PredI16x16DCTop_neon);
  // The DC 128 modes read no neighbours and keep their portable forms, for luma here and for
  // chroma below.
  EXPECT_EQ(q.PredI16x16[XJ264E_I16_DC_128], PredI16x16DC128);
  EXPECT_EQ(q.PredChroma[XJ264E_CHROMA_P], PredChromaP_neon);
  EXPECT_EQ(q.PredChroma[XJ264E_CHROMA_DC_128], PredChromaDC128);
  EXPECT_EQ(q.PredI4x4[XJ264E_I4_DDL], PredI4x4DDL_neon);
  EXPECT_EQ(q.PredI4x4[XJ264E_I4_DC_TOP], PredI4x4DCTop_neon);
  const XJ264E_PRED_FXN portable4x4[] = {PredI4x4VR, PredI4x4HD,     PredI4x4VL,
                                         PredI4x4HU, PredI4x4DCLeft, PredI4x4DC128};
  // Walks the modes from VR to DC_128 and skips DC_TOP, which has a NEON form and was checked
  // above. The index i advances only on compared modes, so portable4x4 must list them in the order
  // of the mode numbers.
  for (int m = XJ264E_I4_VR, i = 0; m <= XJ264E_I4_DC_128; m++) {
    if (m != XJ264E_I4_DC_TOP) {
      EXPECT_EQ(q.PredI4x4[m], portable4x4[i++]) << m;
    }
  }
#if defined(__ARM_FEATURE_SIMD32)
  // The expectation follows the same feature macro as the kPred table: with SIMD32 the ARMv6 forms
  // are installed, otherwise the portable ones remain.
  EXPECT_EQ(q.PredI4x4[XJ264E_I4_V], PredI4x4V_armv6);
  EXPECT_EQ(q.PredI4x4[XJ264E_I4_DDR], PredI4x4DDR_armv6);
#else
  EXPECT_EQ(q.PredI4x4[XJ264E_I4_V], PredI4x4V);
  EXPECT_EQ(q.PredI4x4[XJ264E_I4_DDR], PredI4x4DDR);
#endif
  EXPECT_EQ(q.PredI8x8[XJ264E_I4_HU], XJ264E_predict_8x8_hu_neon);
  // For 8x8 the one-sided and constant DC modes and the edge filter stay portable, even though the
  // directional modes are replaced.
  EXPECT_EQ(q.PredI8x8[XJ264E_I4_DC_LEFT], XJ264E_predict_8x8_dc_left_c);
  EXPECT_EQ(q.PredI8x8[XJ264E_I4_DC_128], XJ264E_predict_8x8_dc_128_c);
  EXPECT_EQ(q.PredI8x8Filter, XJ264E_predict_8x8_filter_c);
}

}  // namespace

#endif
