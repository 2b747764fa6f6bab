// The picture cost of the analysis: per 8x8 block of the half-size picture a small
// motion search against the previous half-size picture and an intra cost.
#include <limits.h>
#include <math.h>

#include "checked_string.h"
#include "xj264e_clip.h"
#include "xj264e_pool.h"
#include "xj264e_preproc.h"

namespace {

// As an inter cost this makes the minimum fall to intra and lets each smaller intra cost count as
// an intra win; InterCost also starts its search from it.
constexpr int32_t kNoCost = INT32_MAX;
// Vector costs of the analysis: lambda 1.
constexpr int32_t kCostQp = 12;
// Below this SAD at the zero vector a block is taken as still.
constexpr int32_t kStillSad = 64;

struct BlockResult {
  int32_t iInter;
  int32_t iIntra;
};

typedef XJ264E_PREA_SUMS Sums;

// Reads a packed vector word as its two components, so one test of uiWord against 0 checks both.
XJ264E_MV Mv(uint32_t w)
{
  XJ264E_MV v;
  v.uiWord = w;
  return v;
}

// Clamps c into the range spanned by a and b, which gives the middle value: for 4, -2 and 9 the
// range is -2 to 4, so the result is 4.
int16_t Median(int16_t a, int16_t b, int16_t c)
{
  const int16_t lo = a < b ? a : b;
  const int16_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

// Vector limits allowing 4 samples outside the picture, in every range of the block.
void SetLimits(XJ264E_PREPROC *pre, int32_t bx, int32_t by, int32_t n, int32_t m)
{
  // Limits are in quarter samples, so an 8-sample block is 32 units and the 4-sample margin is 16.
  // With n = 10 and bx = 9 the maximum is 32 * 1 - 16 = 16, which puts the block's right edge 4
  // samples past the picture.
  const int16_t minX = static_cast<int16_t>(-32 * bx - 16);
  const int16_t maxX = static_cast<int16_t>(32 * (n - bx) - 16);
  const int16_t minY = static_cast<int16_t>(-32 * by - 16);
  const int16_t maxY = static_cast<int16_t>(32 * (m - by) - 16);
  for (int32_t i = 0; i < 3; i++) {
    pre->aiMvLimits[2 * i] = minX;
    pre->aiMvLimits[2 * i + 1] = maxX;
    pre->aiMvLimits[6 + 2 * i] = minY;
    pre->aiMvLimits[6 + 2 * i + 1] = maxY;
  }
}

// The inter cost of block (bx, by); its vector goes into the current set.
int32_t InterCost(XJ264E_PREPROC *pre, const XJ264E_FXN *f, int32_t bx, int32_t by, int32_t n,
                  int32_t m, Sums *sums)
{
  InterBlock *me = &pre->stMe;
  const int32_t b = by * n + bx;
  const int32_t s = pre->iLowStride;
  const uint32_t *mv = pre->stCur.pMv;
  XJ264E_MV cands[XJ264E_ME_MAX_CANDS];
  int32_t nc = 2;
  const bool left = bx > 0;
  const bool top = by > 0;
  const bool last = bx == n - 1;
  const XJ264E_MV zero = Mv(0);
  const XJ264E_MV l = left ? Mv(mv[b - 1]) : zero;
  const XJ264E_MV t = top ? Mv(mv[b - n]) : zero;
  // The last column has no block above and to the right, so the one above and to the left stands
  // in; in a picture one block wide neither exists.
  const bool haveTr = top && (last ? left : true);
  const XJ264E_MV tr = haveTr ? Mv(mv[last ? b - n - 1 : b - n + 1]) : zero;
  XJ264E_MV pred;
  // Absent neighbours enter as zero vectors. In the first row two of the three are absent, so the
  // prediction there is zero whatever the left vector is.
  pred.s.iX = Median(l.s.iX, t.s.iX, tr.s.iX);
  pred.s.iY = Median(l.s.iY, t.s.iY, tr.s.iY);
  cands[0] = pred;
  cands[1] = zero;
  if (left) {
    cands[nc++] = l;
  }
  if (top) {
    cands[nc++] = t;
  }
  if (haveTr) {
    cands[nc++] = tr;
  }
  SetLimits(pre, bx, by, n, m);
  // Shifting the table pointers by the prediction lets pCostX[v] give the cost of v - pred
  // directly, so the tables must be indexable on both sides of zero.
  me->pCostX = pre->apMvCost[kCostQp] - pred.s.iX;
  me->pCostY = pre->apMvCost[kCostQp] - pred.s.iY;
  me->apRefPlane[0] = pre->stRef.apPlane[0] + pre->iLowOrigin + 8 * by * s + 8 * bx;
  me->mv = zero;
  me->iCost = kNoCost;
  bool search = true;
  // The still-block shortcut is tried only with a zero prediction; a SAD of 63 keeps the zero
  // vector and skips the search, 64 does not.
  if (pred.uiWord == 0) {
    const int32_t sad = f->PixelFxn.Sad[XJ264E_PART_8x8](me->pFencY, 16, me->apRefPlane[0], s);
    me->iCost = sad + me->pCostX[0] + me->pCostY[0];
    search = sad >= kStillSad;
  }
  if (search) {
    GetMeStartPointFPel(me, nc, cands);
    DiamondSearch(me, pre->iSearchParam);
  }
  const int32_t x = me->mv.s.iX;
  const int32_t y = me->mv.s.iY;
  const int32_t c = me->iCost;
  // A zero vector gains 2 and a moving one pays 3, with the limit test keeping the addition from
  // overflowing. The vector cost is then taken out again: a still block with SAD 50 returns 48,
  // and the result is at least 1.
  const int32_t cp = (me->mv.uiWord != 0 && c <= INT32_MAX - 3) ? c + 3 : c - 2;
  const int32_t vc = me->pCostX[x] + me->pCostY[y];
  // Blocks to the right and in the row below read this vector as a neighbour, so it must be stored
  // before the block's progress is published.
  pre->stCur.pMv[b] = me->mv.uiWord;
  sums->iVectorSum += (x < 0 ? -x : x) + (y < 0 ? -y : y);
  return cp - vc > 1 ? cp - vc : 1;
}

// Smallest SAD of the DC, horizontal and vertical predictions from the samples around.
int32_t IntraCost(XJ264E_PREPROC *pre, const XJ264E_FXN *f, int32_t bx, int32_t by)
{
  uint8_t *pFdec = pre->stMe.pFdecY;
  const int32_t s = pre->iLowStride;
  const uint8_t *blk = pre->stCur.apPlane[0] + pre->iLowOrigin + 8 * by * s + 8 * bx;
  // Sixteen samples cover the 8 above the block and 8 further right. For blocks at the picture
  // edge these reads, like those of the left column, land in the plane's border, which must be
  // filled beforehand.
  if (memcpy_s(pFdec - XJ264E_FDEC_STRIDE, 16, blk - s, 16) != 0) {
    return kNoCost;
  }
  for (int32_t r = -1; r < 8; r++) {
    pFdec[r * XJ264E_FDEC_STRIDE - 1] = blk[r * s - 1];
  }
  int32_t out[3] = {0, 0, 0};  // the accelerated forms may write only the low halves
  f->PixelFxn.IPredSadM3[XJ264E_IPRED_CHROMA](pre->stMe.pFencY, pFdec, out);
  int32_t best = out[0] < out[1] ? out[0] : out[1];
  best = best < out[2] ? best : out[2];
  return best + 5;
}

// What the caller keeps of each block: the value the min sum takes.
typedef int32_t (*BlockFxn)(XJ264E_PREPROC *pre, int32_t iBlock, int32_t iInter, int32_t iIntra,
                            int32_t bIntraOnly);

int32_t ObjectBlock(XJ264E_PREPROC *, int32_t, int32_t iInter, int32_t iIntra, int32_t)
{
  return iInter < iIntra ? iInter : iIntra;
}

// The encoder also keeps per block the intra flag of the inter decision and the cost of
// the rate control; a picture predicting from a long-term picture counts double.
int32_t EncoderBlock(XJ264E_PREPROC *pre, int32_t iBlock, int32_t iInter, int32_t iIntra,
                     int32_t bIntraOnly)
{
  // The product needs 64 bits because iInter may be INT32_MAX. Inter 100 and intra 250 set the
  // flag although inter is cheaper.
  pre->pMbIntraFlag[iBlock] = pre->bUseLtr || iIntra < 3 * static_cast<int64_t>(iInter);
  int64_t h = iInter < iIntra ? iInter : iIntra;
  if (pre->bUseLtr) {
    h *= 2;
  }
  const int32_t h32 = static_cast<int32_t>(h > INT32_MAX ? INT32_MAX : h);
  // In an intra-only picture the stored cost is the plain intra cost, while the returned value
  // still carries the long-term doubling.
  pre->pMbCost[iBlock] = bIntraOnly ? iIntra : h32;
  return h32;
}

struct RowPrepare {
  XJ264E_ROW_FXN pfn;
  const void *pArg;
};

// Several callers may share the row counter, each with its own pre, since the sums are reset here
// and the scratch blocks are overwritten for each block.
void CostRows(XJ264E_PREPROC *pre, const XJ264E_FXN *f, BlockFxn pfBlock,
              std::atomic<int32_t> *piNextRow, std::atomic<int32_t> *piDone, RowPrepare prepare)
{
  const int32_t n = pre->iLowWidth / 8;
  const int32_t m = pre->iLowHeight / 8;
  const int32_t s = pre->iLowStride;
  const int32_t bIntraOnly = pre->bIntraOnly;
  Sums &sums = pre->stSums;
  sums = Sums{0, 0, 0, 0};
  for (int32_t by = XJ264E_TakeRow(piNextRow); by < m; by = XJ264E_TakeRow(piNextRow)) {
    if (prepare.pfn != nullptr) {
      prepare.pfn(prepare.pArg, by);
    }
    for (int32_t bx = 0; bx < n; bx++) {
      XJ264E_WaitRowAbove(piDone, by, bx, n);
      const uint8_t *blk = pre->stCur.apPlane[0] + pre->iLowOrigin + 8 * by * s + 8 * bx;
      // Both cost functions compare against this copy in pFencY, so it has to come first.
      f->PixelMcFxn.BlockCopy[XJ264E_COPY_W8](pre->stMe.pFencY, 16, blk, s, 8);
      int32_t inter = kNoCost;
      if (bIntraOnly) {
        pre->stCur.pMv[by * n + bx] = 0;
      } else {
        inter = InterCost(pre, f, bx, by, n, m, &sums);
      }
      const int32_t intra = IntraCost(pre, f, bx, by);
      const int32_t h = pfBlock(pre, by * n + bx, inter, intra, bIntraOnly);
      if (bx > 0 && bx < n - 1 && by > 0 && by < m - 1) {
        sums.iIntraCount += intra < inter;
        sums.iMinSum += h;
        sums.iIntraSum += intra;
      }
      // Published last, once the block's vector is stored, because the row below uses it for
      // prediction.
      XJ264E_SetRowProgress(piDone, by, bx + 1);
    }
  }
}

void PictureCost(XJ264E_PREPROC *pre, const XJ264E_FXN *f, int32_t bIntraOnly, BlockFxn pfBlock)
{
  pre->bIntraOnly = bIntraOnly;
  std::atomic<int32_t> iNextRow{0};
  CostRows(pre, f, pfBlock, &iNextRow, nullptr, RowPrepare{nullptr, nullptr});
  XJ264E_FinishFrameCost(pre);
}

}  // namespace

extern "C" {

// Uses the block form that only returns the minimum, so the per-block cost and flag arrays stay
// untouched.
void H264PreA_FrameCost(XJ264E_PREPROC *pstPre, const XJ264E_FXN *pstFxn, int32_t bIntraOnly)
{
  PictureCost(pstPre, pstFxn, bIntraOnly, ObjectBlock);
}

void FrameCost(XJ264E_PREPROC *pstPre, const XJ264E_FXN *pstFxn, int32_t bIntraOnly)
{
  PictureCost(pstPre, pstFxn, bIntraOnly, EncoderBlock);
}

// Does not set bIntraOnly or derive results: the caller sets the flag first, then merges the sums
// of the parts and calls XJ264E_FinishFrameCost once.
void XJ264E_FrameCostRows(XJ264E_PREPROC *pstPre, const XJ264E_FXN *pstFxn,
                          std::atomic<int32_t> *piNextRow, std::atomic<int32_t> *piDone,
                          XJ264E_ROW_FXN pfnPrepare, const void *pPrepareArg)
{
  CostRows(pstPre, pstFxn, EncoderBlock, piNextRow, piDone, RowPrepare{pfnPrepare, pPrepareArg});
}

void XJ264E_AddPreASums(XJ264E_PREA_SUMS *pstTo, const XJ264E_PREA_SUMS *pstFrom)
{
  pstTo->iVectorSum += pstFrom->iVectorSum;
  pstTo->iIntraCount += pstFrom->iIntraCount;
  pstTo->iMinSum += pstFrom->iMinSum;
  pstTo->iIntraSum += pstFrom->iIntraSum;
}

void XJ264E_FinishFrameCost(XJ264E_PREPROC *pstPre)
{
  const Sums &sums = pstPre->stSums;
  const int32_t n = pstPre->iLowWidth / 8;
  const int32_t m = pstPre->iLowHeight / 8;
  const int64_t cost = pstPre->bIntraOnly ? sums.iIntraSum : sums.iMinSum;
  // Keeps the 64-bit sum within 1 to INT32_MAX.
  pstPre->iFrameCost = cost < 2 ? 1 : static_cast<int32_t>(cost > INT32_MAX ? INT32_MAX : cost);
  if (!pstPre->bIntraOnly) {
    // Normalises motion by picture size: a half-size picture of 176x144 gives scale 1, one of
    // 352x288 gives 2. An intra-only picture leaves dMotionLevel at its previous value.
    const double scale = sqrt(pstPre->iLowWidth * pstPre->iLowHeight * 4 / 101376.0);
    pstPre->dMotionLevel = static_cast<double>(sums.iVectorSum / 4) / scale / (n * m);
  }
  // The divisor matches the inner blocks that CostRows counts: 22 by 18 blocks leave 20 * 16 =
  // 320.
  pstPre->dIntraRatio = static_cast<double>(sums.iIntraCount) / ((n - 2) * (m - 2));
}

}  // extern "C"
