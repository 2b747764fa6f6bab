// The deblocking pass against a straight formula form of H.264 clause 8.7 on random
// small pictures (separate Y, Cb and Cr arrays, luma then chroma per MB, strengths per
// sample), the border padding against the nearest picture sample, the kernel calls of
// the cases where edges must be left alone, and the per-MB form against the same model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "xj264e_context.h"
#include "xj264e_loopfilter.h"

namespace {

// Tables 8-15, 8-16 and 8-17 of the standard.
const int ALPHA[52] = {0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
                       0,  0,  0,  4,   4,   5,   6,   7,   8,   9,   10,  12,  13,
                       15, 17, 20, 22,  25,  28,  32,  36,  40,  45,  50,  56,  63,
                       71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
// Indexed by indexB, while ALPHA and the tC0 runs go by indexA, both clipped to 0..51 beforehand.
// The first 16 entries of ALPHA and BETA are zero, so the strict comparisons in FilterLine fail
// there and low-QP edges stay untouched.
const int BETA[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 2,  2,
                      2,  3,  3,  3,  3,  4,  4,  4,  6,  6,  7,  7,  8,  8,  9,  9, 10, 10,
                      11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
// tC0 for bS 1, 2, 3 as runs of (count, value) over indexA 0..51.
const std::vector<std::vector<std::pair<int, int>>> TC0_RUNS = {{{23, 0},
                                                                 {10, 1},
                                                                 {4, 2},
                                                                 {3, 3},
                                                                 {3, 4},
                                                                 {1, 5},
                                                                 {2, 6},
                                                                 {1, 7},
                                                                 {1, 8},
                                                                 {1, 9},
                                                                 {1, 10},
                                                                 {1, 11},
                                                                 {1, 13}},
                                                                {{21, 0},
                                                                 {10, 1},
                                                                 {4, 2},
                                                                 {3, 3},
                                                                 {2, 4},
                                                                 {2, 5},
                                                                 {1, 6},
                                                                 {1, 7},
                                                                 {2, 8},
                                                                 {1, 10},
                                                                 {1, 11},
                                                                 {1, 12},
                                                                 {1, 13},
                                                                 {1, 15},
                                                                 {1, 17}},
                                                                {{17, 0},
                                                                 {10, 1},
                                                                 {4, 2},
                                                                 {3, 3},
                                                                 {3, 4},
                                                                 {1, 5},
                                                                 {2, 6},
                                                                 {1, 7},
                                                                 {1, 8},
                                                                 {1, 9},
                                                                 {1, 10},
                                                                 {1, 11},
                                                                 {1, 13},
                                                                 {1, 14},
                                                                 {1, 16},
                                                                 {1, 18},
                                                                 {1, 20},
                                                                 {1, 23},
                                                                 {1, 25}}};
// Chroma QP for clipped inputs 30..51, so the index is the input minus 30; smaller inputs map to
// themselves in Qpc.
const int QPC_FROM_30[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                             36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

// Walks the runs of one strength until their summed length passes indexA. For indexA 30 and bS 3
// the sums are 17, 27, 31, and the run that ends at 31 gives 2; for bS 1 they are 23, 33, which
// gives 1. bS must be 1..3, since it selects the row without a check.
int Tc0(int indexA, int bS)
{
  int i = 0;
  for (const auto &run : TC0_RUNS[bS - 1]) {
    i += run.first;
    if (indexA < i) {
      return run.second;
    }
  }
  // The counts of each row add up to 52, so a clipped indexA returns inside the loop. Getting here
  // means a run was mistyped or the index was not clipped.
  ADD_FAILURE() << "tC0 runs do not cover indexA " << indexA;
  return 0;
}

int Clip3(int lo, int hi, int v)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// The offset goes in before the clip and the table comes after it: QP 50 with offset 12 becomes
// 62, then 51, then 39, while QP 30 with offset 0 gives 29.
int Qpc(int qp, int offset)
{
  const int qpi = Clip3(0, 51, qp + offset);
  return qpi < 30 ? qpi : QPC_FROM_30[qpi - 30];
}

// What a decoder knows of one MB.
struct MbTruth {
  // Values below 4 count as intra, so a default MbTruth is an intra MB at QP 30 with the 4x4
  // transform and no coefficients.
  int type = 0;
  int qp = 30;
  int t8x8 = 0;
  int ref = -1;
  // Bits 0..3 stand for the four luma 8x8 blocks in raster order; Coded reads them when t8x8 is
  // set and reads nnz otherwise.
  int cbp = 0;
  // Bit 1 is the left neighbour and bit 2 the top one. The model looks at them just for idc 2;
  // otherwise the position in the picture decides.
  int nb = 0;
  uint8_t nnz[16] = {};
  // One vector per 8x8 block in raster order, in quarter samples.
  int mvx[4] = {}, mvy[4] = {};
};

struct Picture {
  int W = 1, H = 1;
  // offA and offB are the full offsets added to the QP, twice the values that the context's div2
  // fields take.
  int idc = 0, offA = 0, offB = 0, cqpOffset = 0;
  std::vector<MbTruth> mb;
  std::vector<uint8_t> Y, Cb, Cr;  // no border; widths 16W and 8W

  // No range check: callers ask for a left or top MB after they have established that it exists.
  MbTruth &At(int x, int y)
  {
    return mb[y * W + x];
  }
};

bool Intra(const MbTruth &m)
{
  return m.type < 4;
}

// Non-zero coefficients in the transform block holding luma sample (x, y).
bool Coded(const MbTruth &m, int x, int y)
{
  // Sample (9, 2) lies in 8x8 block 1 and in 4x4 block 2, so the answer comes from cbp bit 1 with
  // the 8x8 transform and from nnz[2] without it.
  return m.t8x8 ? ((m.cbp >> ((y / 8) * 2 + x / 8)) & 1) != 0 : m.nnz[(y / 4) * 4 + x / 4] != 0;
}

// The first rule that matches wins, so the order runs from strongest to weakest. Positions are
// luma samples, each inside its own MB; for an inner edge q and p are the same MB and mbEdge is
// false, which turns intra strength 4 into 3.
int Bs(const MbTruth &q, int qx, int qy, const MbTruth &p, int px, int py, bool mbEdge)
{
  if (Intra(q) || Intra(p)) {
    return mbEdge ? 4 : 3;
  }
  if (Coded(q, qx, qy) || Coded(p, px, py)) {
    return 2;
  }
  const int bq = (qy / 8) * 2 + qx / 8, bp = (py / 8) * 2 + px / 8;
  // A difference of 4 is one whole sample. On an inner edge between two halves of the same 8x8
  // block bq equals bp, so without coefficients the result is 0.
  if (q.ref != p.ref || std::abs(q.mvx[bq] - p.mvx[bp]) >= 4 ||
      std::abs(q.mvy[bq] - p.mvy[bp]) >= 4) {
    return 1;
  }
  return 0;
}

// Clause 8.7.2.3 / 8.7.2.4 on one line: s[-k * step] is p(k-1), s[k * step] is q(k).
void FilterLine(uint8_t *s, int step, int bS, int indexA, int alpha, int beta, bool chroma)
{
  // The samples are copied before the first store, so each formula below works on unfiltered
  // values even after its neighbours have been overwritten.
  const int p0 = s[-step], p1 = s[-2 * step], q0 = s[0], q1 = s[step];
  if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) {
    return;
  }
  // Chroma uses two samples on each side. The zeros only keep ap and aq defined; every use of them
  // is guarded by the chroma flag.
  const int p2 = chroma ? 0 : s[-3 * step], q2 = chroma ? 0 : s[2 * step];
  const int ap = std::abs(p2 - p0), aq = std::abs(q2 - q0);
  if (bS < 4) {
    const int tc0 = Tc0(indexA, bS);
    // At indexA 30 and bS 3, tc0 is 2: luma may move p0 and q0 by 2 to 4, depending on how flat
    // each side is, and chroma by 3.
    const int tc = chroma ? tc0 + 1 : tc0 + (ap < beta) + (aq < beta);
    // With p1 = p0 = 100 and q0 = q1 = 108 this is (32 - 8 + 4) >> 3 = 3, so if tc allows it the
    // step of 8 shrinks to 103 against 105.
    const int delta = Clip3(-tc, tc, (((q0 - p0) * 4) + (p1 - q1) + 4) >> 3);
    s[-step] = Clip3(0, 255, p0 + delta);
    s[0] = Clip3(0, 255, q0 - delta);
    // The second sample is limited by tc0, not by the wider tc, so with tc0 0 it keeps its value
    // although p0 and q0 may still move by one.
    if (!chroma && ap < beta) {
      s[-2 * step] = p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - (p1 * 2)) >> 1);
    }
    if (!chroma && aq < beta) {
      s[step] = q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - (q1 * 2)) >> 1);
    }
    return;
  }
  // The strong luma filter needs a step well below alpha. With alpha 25 the limit is 8, so a step
  // of 7 gets the long filter and a step of 8 the short one.
  const bool small = std::abs(p0 - q0) < ((alpha >> 2) + 2);
  if (!chroma && ap < beta && small) {
    const int p3 = s[-4 * step];
    s[-step] = (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3;
    s[-2 * step] = (p2 + p1 + p0 + q0 + 2) >> 2;
    s[-3 * step] = (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3;
  } else {
    // The short form changes p0 alone. It serves chroma, and also luma whose side is not flat or
    // whose step is too large; each side of the edge decides for itself.
    s[-step] = (2 * p1 + p0 + q1 + 2) >> 2;
  }
  if (!chroma && aq < beta && small) {
    const int q3 = s[3 * step];
    s[0] = (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3;
    s[step] = (p0 + q0 + q1 + q2 + 2) >> 2;
    s[2 * step] = (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3;
  } else {
    s[0] = (2 * q1 + q0 + p1 + 2) >> 2;
  }
}

// One component of one MB: vertical edges left to right, then horizontal edges top to
// bottom. sub is 1 for luma and 2 for chroma (a chroma sample takes the strength of the
// luma sample at twice its position).
void RefComponent(Picture &pic, int mx, int my, std::vector<uint8_t> &plane, int sub)
{
  // n is the MB size in this component, 16 or 8, and the plane has no border, so its width is also
  // the line step for horizontal edges.
  const int n = 16 / sub, width = pic.W * n;
  MbTruth &q = pic.At(mx, my);
  // An MB edge is filtered when the neighbour is inside the picture, or for idc 2 when the MB's
  // own flags say it may be used.
  const bool avail[2] = {pic.idc == 2 ? (q.nb & 1) != 0 : mx > 0,
                         pic.idc == 2 ? (q.nb & 2) != 0 : my > 0};
  // The whole vertical pass must finish before the horizontal one, because horizontal edges take
  // the already filtered samples as input.
  for (int dir = 0; dir < 2; dir++) {
    // The step is 4 samples of this component: luma has edges 0, 4, 8 and 12, while chroma has 0
    // and 4, which sit at luma positions 0 and 8.
    for (int e = 0; e < n; e += 4) {
      const int le = e * sub;  // luma position of the edge
      // The 8x8 transform drops luma edges 4 and 12. The sub test keeps the rule away from chroma,
      // which takes its inner edge from luma position 8 in both cases.
      if ((e == 0 && !avail[dir]) || (sub == 1 && q.t8x8 && (le == 4 || le == 12))) {
        continue;
      }
      const MbTruth &p = e > 0 ? q : (dir == 0 ? pic.At(mx - 1, my) : pic.At(mx, my - 1));
      // For chroma each QP is mapped first and the average follows. With QPs 30 and 51 and offset
      // 0 this gives (29 + 39 + 1) >> 1 = 34; averaging first would give 41 and map to 36.
      const int qpav = sub == 1 ? (q.qp + p.qp + 1) >> 1
                                : (Qpc(q.qp, pic.cqpOffset) + Qpc(p.qp, pic.cqpOffset) + 1) >> 1;
      const int indexA = Clip3(0, 51, qpav + pic.offA), indexB = Clip3(0, 51, qpav + pic.offB);
      // Position of p next to the edge: column or row 15 of the neighbouring MB, or the sample
      // just before the edge inside this one.
      const int ple = e == 0 ? 15 : le - 1;
      for (int k = 0; k < n; k++) {
        const int lk = k * sub;
        const int bS =
            dir == 0 ? Bs(q, le, lk, p, ple, lk, e == 0) : Bs(q, lk, le, p, lk, ple, e == 0);
        if (bS == 0) {
          continue;
        }
        const int x = mx * n + (dir == 0 ? e : k), y = my * n + (dir == 0 ? k : e);
        FilterLine(&plane[y * width + x], dir == 0 ? 1 : width, bS, indexA, ALPHA[indexA],
                   BETA[indexB], sub == 2);
      }
    }
  }
}

// Does not look at idc 1; that is tested once for the picture in RefFilterPicture. The three
// planes do not affect each other, but the MBs must come in raster order.
void RefFilterMb(Picture &pic, int mx, int my)
{
  RefComponent(pic, mx, my, pic.Y, 1);
  RefComponent(pic, mx, my, pic.Cb, 2);
  RefComponent(pic, mx, my, pic.Cr, 2);
}

void RefFilterPicture(Picture &pic)
{
  if (pic.idc == 1) {
    return;
  }
  // Raster order is part of the result: the left and top MBs are already filtered when this MB
  // changes up to three luma samples on their side of the shared edge.
  for (int my = 0; my < pic.H; my++) {
    for (int mx = 0; mx < pic.W; mx++) {
      RefFilterMb(pic, mx, my);
    }
  }
}

// Blocky samples with small noise, so that most edges pass the alpha and beta tests.
void RandomPlane(std::mt19937 &rng, std::vector<uint8_t> &plane, int w, int h)
{
  // Each 4x4 block gets a base of 90..149 and each sample adds 0..4, so steps between blocks vary
  // while the inside stays nearly flat. w and h must be multiples of 4.
  plane.resize(w * h);
  std::vector<int> base((w / 4) * (h / 4));
  for (int &b : base) {
    b = 90 + static_cast<int>(rng() % 60);
  }
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      plane[y * w + x] = static_cast<uint8_t>(base[(y / 4) * (w / 4) + x / 4] + rng() % 5);
    }
  }
}

// nbMask removes neighbours that lie outside the picture. Without it an idc 2 picture could make
// the model read an MB that does not exist.
MbTruth RandomMb(std::mt19937 &rng, int nbMask)
{
  // P_L0 and P_SKIP are listed twice to be drawn more often, since strengths 0 to 2 need inter MBs
  // on both sides.
  static const int TYPES[] = {XJ264E_MB_I4x4,  XJ264E_MB_I16x16, XJ264E_MB_P_L0,  XJ264E_MB_P_L0,
                              XJ264E_MB_P_8x8, XJ264E_MB_P_SKIP, XJ264E_MB_P_SKIP};
  MbTruth m;
  m.type = TYPES[rng() % 7];
  // One MB in four takes any QP from 0 to 51, the others 20..51, where alpha and beta are not zero
  // before offsets.
  m.qp = rng() % 4 == 0 ? static_cast<int>(rng() % 52) : 20 + static_cast<int>(rng() % 32);
  m.nb = static_cast<int>(rng() % 4) & nbMask;
  // A skipped MB has one vector for all four blocks and returns early, leaving its coefficients,
  // cbp and transform flag at zero. Vectors of -6..6 give differences on both sides of the
  // threshold 4.
  if (m.type == XJ264E_MB_P_SKIP) {
    m.ref = 0;
    const int x = static_cast<int>(rng() % 13) - 6, y = static_cast<int>(rng() % 13) - 6;
    for (int b = 0; b < 4; b++) {
      m.mvx[b] = x;
      m.mvy[b] = y;
    }
    return m;
  }
  const bool intra = m.type < 4;
  m.ref = intra ? -1 : static_cast<int>(rng() % 2);
  for (int b = 0; b < 4 && !intra; b++) {
    m.mvx[b] = static_cast<int>(rng() % 13) - 6;
    m.mvy[b] = rng() % 2 ? m.mvy[0] : static_cast<int>(rng() % 13) - 6;
  }
  for (uint8_t &c : m.nnz) {
    c = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 5) : 0;
  }
  m.t8x8 = m.type != XJ264E_MB_I16x16 && rng() % 2;
  for (int k = 0; k < 16; k++) {
    // Derives cbp from the counts so that both agree: a non-zero count in 4x4 block 6 (second row,
    // third column) sets bit 0 * 2 + 1 = 1.
    m.cbp |= (m.nnz[k] != 0) << ((k / 8) * 2 + (k % 4) / 2);
  }
  if (m.t8x8 && (m.cbp & 15) == 0 && !intra) {
    m.t8x8 = 0;  // an inter MB without luma residual carries no transform flag
  }
  return m;
}

Picture RandomPicture(std::mt19937 &rng, int W, int H)
{
  Picture pic;
  pic.W = W;
  pic.H = H;
  // A third of the pictures use idc 2, and one in eight of the rest has the filter off, which
  // leaves padding as the only change to expect.
  pic.idc = rng() % 3 == 0 ? 2 : (rng() % 8 == 0 ? 1 : 0);
  if (rng() % 3 == 0) {
    // Even offsets from -6 to 6, because the context stores half of each and an odd value would be
    // lost in that division.
    pic.offA = 2 * (static_cast<int>(rng() % 7) - 3);
    pic.offB = 2 * (static_cast<int>(rng() % 7) - 3);
  }
  pic.cqpOffset = rng() % 2 ? static_cast<int>(rng() % 25) - 12 : 0;
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      pic.mb.push_back(RandomMb(rng, (x > 0 ? 1 : 0) | (y > 0 ? 2 : 0)));
    }
  }
  RandomPlane(rng, pic.Y, 16 * W, 16 * H);
  RandomPlane(rng, pic.Cb, 8 * W, 8 * H);
  RandomPlane(rng, pic.Cr, 8 * W, 8 * H);
  return pic;
}

// A context with the portable kernels and a decoded frame record holding a Picture.
class FrameUnderTest {
 public:
  explicit FrameUnderTest(const Picture &pic) : ctx_(new XJ264ENCODER())
  {
    W_ = pic.W;
    H_ = pic.H;
    // 32 bytes of border on each side. Chroma is interleaved, so a row of it is as many bytes wide
    // as a luma row and shares the stride.
    stride_ = 16 * W_ + 64;
    XJ264E_BindMainSlice(ctx_.get());
    XJ264E_InitPortableFxn(&ctx_->stFxn, 0);
    XJ264E_InitLoopFilter(&ctx_->stMainSlice.stLoopFilter);
    // Set after XJ264E_InitLoopFilter so that the picture's own parameters are the ones in force.
    ctx_->stMainSlice.stLoopFilter.disable_deblocking_filter_idc = pic.idc;
    ctx_->stMainSlice.stLoopFilter.slice_alpha_c0_offset_div2 = pic.offA / 2;
    ctx_->stMainSlice.stLoopFilter.slice_beta_offset_div2 = pic.offB / 2;
    ctx_->stPps.chroma_qp_index_offset = static_cast<int8_t>(pic.cqpOffset);
    // Together with bIsRef = 1 below this makes the frame pass do its work; the left-alone test
    // changes these two values to stop it.
    ctx_->stParam.iKeyInterval = 30;
    FrameStore *f = &ctx_->stFrame;
    f->iMbWidth = W_;
    f->iMbHeight = H_;
    f->iRecStride = stride_;
    f->bIsRef = 1;
    // The context points into this object, and rec_ in turn points into the vectors below, so the
    // object must stay where it was built and the vectors must keep their size.
    f->pstDecFrame = &rec_;
    // Random samples start out between 90 and 153, so a border byte still at 0xEE (238) shows up
    // as one that padding missed.
    luma_.assign(stride_ * (16 * H_ + 64), 0xEE);
    chroma_.assign(stride_ * (8 * H_ + 32), 0xEE);
    for (int y = 0; y < 16 * H_; y++) {
      std::memcpy(Luma(0, y), &pic.Y[y * 16 * W_], 16 * W_);
    }
    for (int y = 0; y < 8 * H_; y++) {
      for (int x = 0; x < 8 * W_; x++) {
        Chroma(2 * x, y)[0] = pic.Cb[y * 8 * W_ + x];
        Chroma(2 * x, y)[1] = pic.Cr[y * 8 * W_ + x];
      }
    }
    const size_t n = pic.mb.size();
    type_.resize(n), qp_.resize(n), t8_.resize(n), nb_.resize(n), ref_.resize(n), cbp_.resize(n);
    nnz_.resize(16 * n), mv_.resize(4 * n);
    for (size_t i = 0; i < n; i++) {
      const MbTruth &m = pic.mb[i];
      type_[i] = static_cast<uint8_t>(m.type);
      qp_[i] = static_cast<int8_t>(m.qp);
      t8_[i] = static_cast<uint8_t>(m.t8x8);
      nb_[i] = static_cast<uint8_t>(m.nb);
      ref_[i] = static_cast<int8_t>(m.ref);
      cbp_[i] = static_cast<uint8_t>(m.cbp);
      std::memcpy(&nnz_[16 * i], m.nnz, 16);
      for (int b = 0; b < 4; b++) {
        // x fills the low half and y the high half: (-1, 2) becomes 0x0002FFFF. The cast to
        // uint16_t keeps the sign bits of a negative x out of the y half.
        mv_[4 * i + b] = static_cast<uint16_t>(m.mvx[b]) | (static_cast<uint32_t>(m.mvy[b]) << 16);
      }
    }
    // The record takes the start of each padded buffer, whereas Luma(0, 0) and Chroma(0, 0) point
    // at the first picture sample.
    rec_.apLuma[0] = luma_.data();
    rec_.pChroma = chroma_.data();
    rec_.pu8MbType = type_.data();
    rec_.pu8Qp = qp_.data();
    rec_.pu8Transform8x8 = t8_.data();
    rec_.pu8Neighbours = nb_.data();
    rec_.pu8Nnz = nnz_.data();
    rec_.pu8Ref = ref_.data();
    rec_.pMv = mv_.data();
    rec_.pu8Cbp = cbp_.data();
  }

  XJ264ENCODER *ctx()
  {
    return ctx_.get();
  }
  // Luma at picture position (x, y), border included for negative or large values.
  uint8_t *Luma(int x, int y)
  {
    return &luma_[(y + 32) * stride_ + x + 32];
  }
  // Interleaved chroma at byte x of picture row y.
  uint8_t *Chroma(int x, int y)
  {
    return &chroma_[(y + 16) * stride_ + x + 32];
  }

  // Every byte of both planes, border included, against the nearest picture sample.
  void ExpectPadded(const Picture &pic)
  {
    // The ASSERT macros leave just this helper when they fail, so callers test HasFatalFailure to
    // stop the run.
    const int w = 16 * W_, h = 16 * H_;
    for (int y = -32; y < h + 32; y++) {
      for (int x = -32; x < w + 32; x++) {
        const int e = pic.Y[Clip3(0, h - 1, y) * w + Clip3(0, w - 1, x)];
        ASSERT_EQ(*Luma(x, y), e) << "luma " << x << "," << y;
      }
    }
    for (int y = -16; y < h / 2 + 16; y++) {
      for (int x = -32; x < w + 32; x++) {
        // Odd bytes are Cr, also left of the picture: byte -1 is the Cr of sample -1, and x >> 1
        // followed by the clip leads to sample 0.
        const std::vector<uint8_t> &plane = (x & 1) ? pic.Cr : pic.Cb;
        const int e = plane[Clip3(0, h / 2 - 1, y) * (w / 2) + Clip3(0, w / 2 - 1, x >> 1)];
        ASSERT_EQ(*Chroma(x, y), e) << "chroma byte " << x << "," << y;
      }
    }
  }
  // The picture area only.
  void ExpectInterior(const Picture &pic)
  {
    for (int y = 0; y < 16 * H_; y++) {
      for (int x = 0; x < 16 * W_; x++) {
        ASSERT_EQ(*Luma(x, y), pic.Y[y * 16 * W_ + x]) << "luma " << x << "," << y;
      }
    }
    for (int y = 0; y < 8 * H_; y++) {
      for (int x = 0; x < 8 * W_; x++) {
        ASSERT_EQ(Chroma(2 * x, y)[0], pic.Cb[y * 8 * W_ + x]) << "Cb " << x << "," << y;
        ASSERT_EQ(Chroma(2 * x, y)[1], pic.Cr[y * 8 * W_ + x]) << "Cr " << x << "," << y;
      }
    }
  }
  // Public so that a test can copy and compare the whole buffers, border included.
  std::vector<uint8_t> luma_, chroma_;

 private:
  std::unique_ptr<XJ264ENCODER> ctx_;
  int W_, H_, stride_;
  FrameRec rec_{};
  std::vector<uint8_t> type_, t8_, nb_, cbp_, nnz_;
  std::vector<int8_t> qp_, ref_;
  std::vector<uint32_t> mv_;
};

TEST(LoopFilterFrame, MatchesStandardFormulasAndPadsEveryBorderByte)
{
  std::mt19937 rng(1234);
  long changed = 0;
  for (int run = 0; run < 150; run++) {
    // Nine runs in a row go through every size from 1x1 to 3x3 MBs; run 5, for instance, is 3 wide
    // and 2 high.
    const int W = 1 + run % 3, H = 1 + (run / 3) % 3;
    Picture pic = RandomPicture(rng, W, H);
    // Copies the samples, so it must be built before RefFilterPicture changes pic in place.
    FrameUnderTest frame(pic);
    const std::vector<uint8_t> before = pic.Y;
    RefFilterPicture(pic);
    for (size_t i = 0; i < before.size(); i++) {
      changed += before[i] != pic.Y[i];
    }
    XJ264E_LoopFilterFrame(frame.ctx());
    SCOPED_TRACE("run " + std::to_string(run) + " idc " + std::to_string(pic.idc));
    frame.ExpectPadded(pic);
    if (HasFatalFailure()) {
      return;
    }
  }
  EXPECT_GT(changed, 10000);  // the pictures really exercise the filters
}

TEST(LoopFilterFrame, NonReferenceOrAllIntraPicturesAreLeftAlone)
{
  struct Case {
    int bIsRef, iKeyInterval;
  } cases[] = {{0, 30}, {1, 1}, {0, 1}};
  std::mt19937 rng(7);
  for (const Case &c : cases) {
    Picture pic = RandomPicture(rng, 2, 2);
    // Deblocking is switched on in the slice parameters, so that only bIsRef and iKeyInterval can
    // be what stops the pass.
    pic.idc = 0;
    FrameUnderTest frame(pic);
    frame.ctx()->stFrame.bIsRef = c.bIsRef;
    frame.ctx()->stParam.iKeyInterval = c.iKeyInterval;
    // Whole buffers are compared, so the 0xEE border must survive too: neither filtering nor
    // padding may happen.
    const std::vector<uint8_t> luma = frame.luma_, chroma = frame.chroma_;
    XJ264E_LoopFilterFrame(frame.ctx());
    EXPECT_EQ(frame.luma_, luma) << c.bIsRef << " " << c.iKeyInterval;
    EXPECT_EQ(frame.chroma_, chroma) << c.bIsRef << " " << c.iKeyInterval;
  }
}

// Kernel calls as "N<index>@x,y tc a,b,c,d" or "S<index>@x,y" (x in bytes of the
// plane, y in picture rows).
std::vector<std::string> g_calls;
// Kernels are plain function pointers without a user argument, so the spies get the plane origins
// and the stride through globals, set before each call.
uint8_t *g_luma0, *g_chroma0;
int g_stride;

// Turns a pointer back into a position. With stride 80, an offset of 320 from the origin reads as
// 0,4. It relies on edges starting at or after the origin.
std::string Where(int idx, const uint8_t *pix)
{
  const long off = pix - (idx < 2 ? g_luma0 : g_chroma0);
  return std::to_string(idx) + "@" + std::to_string(off % g_stride) + "," +
         std::to_string(off / g_stride);
}

// The table slot is a template argument, which gives each slot its own function and lets the log
// tell them apart. Spies leave the samples alone, so the planes stay flat.
template <int IDX>
void SpyNormal(uint8_t *pix, int32_t, int32_t, int32_t, const int8_t *tc)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, " tc %d,%d,%d,%d", tc[0], tc[1], tc[2], tc[3]);
  g_calls.push_back("N" + Where(IDX, pix) + buf);
}

template <int IDX>
void SpyStrong(uint8_t *pix, int32_t, int32_t, int32_t)
{
  g_calls.push_back("S" + Where(IDX, pix));
}

TEST(LoopFilterFrame, KernelCallsOfTheEdgesThatMustBeSkipped)
{
  struct Case {
    const char *name;
    int W;
    std::vector<MbTruth> mbs;
    std::vector<std::string> calls;  // those of the last MB
  };
  MbTruth intra8, intra4, skip, skipMoved3, skipMoved4, intraQp15;
  intra8.t8x8 = 1;
  skip.type = XJ264E_MB_P_SKIP;
  skip.ref = 0;
  skipMoved3 = skip;
  skipMoved4 = skip;
  for (int b = 0; b < 4; b++) {
    // Both components differ by 3, in opposite directions, and each is judged separately, so the
    // pair stays below the threshold.
    skipMoved3.mvx[b] = 3;
    skipMoved3.mvy[b] = -3;
    skipMoved4.mvx[b] = 4;
  }
  // Index 15 is the last one with alpha and beta zero, so even the strong intra edges must cause
  // no kernel call.
  intraQp15.qp = 15;
  // QP 30: luma internal bS 3 gives tC0 2, bS 1 gives 1; chroma QP 29 the same + 1.
  const std::vector<Case> cases = {
      {"8x8 transform: no luma edges 4 and 12, nothing at the picture edge",
       1,
       {intra8},
       {"N0@8,0 tc 2,2,2,2", "N2@8,0 tc 3,3,3,3", "N1@0,8 tc 2,2,2,2", "N3@0,4 tc 3,3,3,3"}},
      {"4x4 transform: every internal edge",
       1,
       {intra4},
       {"N0@4,0 tc 2,2,2,2", "N0@8,0 tc 2,2,2,2", "N2@8,0 tc 3,3,3,3", "N0@12,0 tc 2,2,2,2",
        "N1@0,4 tc 2,2,2,2", "N1@0,8 tc 2,2,2,2", "N3@0,4 tc 3,3,3,3", "N1@0,12 tc 2,2,2,2"}},
      {"P_SKIP beside intra: strong left edge only", 2, {intra4, skip}, {"S0@16,0", "S2@16,0"}},
      {"P_SKIP pair, vectors 3 apart: nothing", 2, {skip, skipMoved3}, {}},
      {"P_SKIP pair, vectors 4 apart: bS 1",
       2,
       {skip, skipMoved4},
       {"N0@16,0 tc 1,1,1,1", "N2@16,0 tc 2,2,2,2"}},
      {"QP 15 on both sides: nothing", 2, {intraQp15, intraQp15}, {}},
  };
  for (const Case &c : cases) {
    Picture pic;
    pic.W = c.W;
    pic.mb = c.mbs;
    pic.Y.assign(16 * c.W * 16, 128);
    pic.Cb.assign(8 * c.W * 8, 128);
    pic.Cr = pic.Cb;
    FrameUnderTest frame(pic);
    XJ264E_DEBLOCK_FXN &d = frame.ctx()->stFxn.DeblockFxn;
    d.FilterNormal[XJ264E_DEBLOCK_LUMA_H] = SpyNormal<0>,
    d.FilterNormal[XJ264E_DEBLOCK_LUMA_V] = SpyNormal<1>;
    d.FilterNormal[XJ264E_DEBLOCK_CHROMA_H] = SpyNormal<2>,
    d.FilterNormal[XJ264E_DEBLOCK_CHROMA_V] = SpyNormal<3>;
    d.FilterStrong[XJ264E_DEBLOCK_LUMA_H] = SpyStrong<0>,
    d.FilterStrong[XJ264E_DEBLOCK_LUMA_V] = SpyStrong<1>;
    d.FilterStrong[XJ264E_DEBLOCK_CHROMA_H] = SpyStrong<2>,
    d.FilterStrong[XJ264E_DEBLOCK_CHROMA_V] = SpyStrong<3>;
    g_luma0 = frame.Luma(0, 0);
    g_chroma0 = frame.Chroma(0, 0);
    // Must equal the stride FrameUnderTest chooses, or Where would report wrong positions.
    g_stride = 16 * c.W + 64;
    g_calls.clear();
    XJ264E_LoopFilterFrame(frame.ctx());
    std::vector<std::string> last;
    for (const std::string &s : g_calls) {
      const int x = std::stoi(s.substr(s.find('@') + 1));
      // An MB is 16 bytes wide in both planes, so one limit drops the calls of the left MB. stoi
      // stops at the comma and yields x alone.
      if (x >= 16 * (c.W - 1)) {
        last.push_back(s);
      }
    }
    // Compares the order of calls as well as their positions and clipping values.
    EXPECT_EQ(last, c.calls) << c.name;
  }
}

// The per-MB form, fed MB by MB in raster order from a cache built the way the
// neighbour cache holds the MB and its left and top neighbours (one slice).
TEST(LoopFilterMb, MatchesStandardFormulasMbByMb)
{
  std::mt19937 rng(99);
  for (int run = 0; run < 40; run++) {
    const int W = 1 + run % 3, H = 1 + (run / 3) % 3;
    Picture pic = RandomPicture(rng, W, H);
    pic.idc = 0;
    FrameUnderTest frame(pic);
    XJ264ENCODER *ctx = frame.ctx();
    ctx->stMainSlice.stLoopFilter.disable_deblocking_filter_idc = 0;
    std::vector<MbInfo> info(W * (H + 1));  // row -1 first, never read
    MbCache cache{};
    CurMb &mb = ctx->stMainSlice.stCurMb;
    mb.pCache = &cache;
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        const MbTruth &q = pic.At(x, y);
        MbInfo &mine = info[(y + 1) * W + x];
        // The record stays in its row, so the left MB's values are still there when the next MB is
        // filtered, and the row above is reached through pMbInfoUp.
        mine.iQp = static_cast<int8_t>(q.qp);
        mine.bTransform8x8 = static_cast<uint8_t>(q.t8x8);
        mine.uCbp = static_cast<uint16_t>(q.cbp);
        mine.iMbType = q.type;
        cache = MbCache{};
        // 0x80 marks counts of absent neighbours; the cells of existing ones are overwritten
        // below.
        std::memset(cache.auNnz, 0x80, sizeof cache.auNnz);
        cache.aiNbType[1] = cache.aiNbType[3] = XJ264E_NA_TYPE;
        cache.aiRef[1] = cache.aiRef[3] = XJ264E_NA_REF;
        for (int k = 0; k < 16; k++) {
          // The counts form a grid 8 cells wide with the MB's first block at 20: block 5 goes to
          // 29. The left neighbour is in column 19, the top one in cells 12..15.
          cache.auNnz[20 + 8 * (k / 4) + k % 4] = q.nnz[k];
        }
        cache.aiRef[4] = static_cast<int8_t>(q.ref);
        // The vectors form a grid 4 cells wide: the MB's own four blocks here, the top neighbour
        // in 1 and 2, the left one in 4 and 8.
        const int curIdx[4] = {5, 6, 9, 10};
        for (int b = 0; b < 4; b++) {
          cache.aMv[curIdx[b]].s.iX = static_cast<int16_t>(q.mvx[b]);
          cache.aMv[curIdx[b]].s.iY = static_cast<int16_t>(q.mvy[b]);
        }
        if (x > 0) {
          const MbTruth &l = pic.At(x - 1, y);
          cache.aiNbType[3] = l.type;
          cache.aiRef[3] = static_cast<int8_t>(l.ref);
          for (int i = 0; i < 4; i++) {
            cache.auNnz[19 + 8 * i] = l.nnz[4 * i + 3];
          }
          // Only blocks touching the shared edge are copied: 1 and 3 of the left MB, and further
          // down 2 and 3 of the top MB.
          cache.aMv[4].s = {static_cast<int16_t>(l.mvx[1]), static_cast<int16_t>(l.mvy[1])};
          cache.aMv[8].s = {static_cast<int16_t>(l.mvx[3]), static_cast<int16_t>(l.mvy[3])};
        }
        if (y > 0) {
          const MbTruth &t = pic.At(x, y - 1);
          cache.aiNbType[1] = t.type;
          cache.aiRef[1] = static_cast<int8_t>(t.ref);
          for (int i = 0; i < 4; i++) {
            cache.auNnz[12 + i] = t.nnz[12 + i];
          }
          cache.aMv[1].s = {static_cast<int16_t>(t.mvx[2]), static_cast<int16_t>(t.mvy[2])};
          cache.aMv[2].s = {static_cast<int16_t>(t.mvx[3]), static_cast<int16_t>(t.mvy[3])};
          mb.iTopQp = t.qp;
        }
        mb.iMbType = q.type;
        mb.iQp = q.qp;
        mb.bTransform8x8 = q.t8x8;
        mb.iCbp = q.cbp;
        mb.iMbX = x;
        mb.iMbY = y;
        mb.uNeighbours =
            static_cast<uint8_t>((x > 0 ? XJ264E_NB_LEFT : 0) | (y > 0 ? XJ264E_NB_TOP : 0));
        // Both pointers name the start of a row, not the record of this MB.
        mb.pMbInfoCur = &info[(y + 1) * W];
        mb.pMbInfoUp = &info[y * W];
        mb.pRecY = frame.Luma(16 * x, 16 * y);
        mb.pRecC = frame.Chroma(16 * x, 8 * y);
        XJ264E_LoopFilterMB(&ctx->stMainSlice);
        // The model and the context filter separate copies, and both see the MBs in raster order,
        // so each works on its own earlier output.
        RefFilterMb(pic, x, y);
      }
    }
    SCOPED_TRACE("run " + std::to_string(run));
    frame.ExpectInterior(pic);
    if (HasFatalFailure()) {
      return;
    }
  }
}

}  // namespace
