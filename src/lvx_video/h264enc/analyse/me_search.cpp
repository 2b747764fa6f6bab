// Integer motion search of one partition: the start point among candidate vectors,
// then a small-diamond descent one full pel at a time.
#include "xj264e_context.h"
#include "xj264e_me.h"

namespace {

// Directions of the descent in quarter pels: 0 stays, then left, down, right, up.
const int32_t DIR_X[5] = {0, -4, 0, 4, 0};
// Positive y points down. The directions run in a circle, so d - 1 and d + 1 are the two at right
// angles to d, which DiamondSearch relies on.
const int32_t DIR_Y[5] = {0, 0, 4, 0, -4};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

const uint8_t *FullPel(const InterBlock *b, int32_t x, int32_t y)
{
  // Vectors are in quarter pels, and the shift drops the fraction, rounding down: -4 becomes -1.
  return b->apRefPlane[0] + (y >> 2) * b->iRefStride + (x >> 2);
}

int32_t SadAt(const InterBlock *b, int32_t x, int32_t y)
{
  return b->pfSad(b->pFencY, XJ264E_FENC_STRIDE, FullPel(b, x, y), b->iRefStride);
}

bool InStartRange(const InterBlock *b, int32_t x, int32_t y)
{
  const int16_t *lim = b->pMvLimits;
  return x >= lim[XJ264E_LIM_MIN_X_FPEL] && x <= lim[XJ264E_LIM_MAX_X_FPEL] &&
         y >= lim[XJ264E_LIM_MIN_Y_FPEL] && y <= lim[XJ264E_LIM_MAX_Y_FPEL];
}

XJ264E_MV ClampToStart(const InterBlock *b, int32_t x, int32_t y)
{
  const int16_t *lim = b->pMvLimits;
  XJ264E_MV v;
  v.s.iX = static_cast<int16_t>(Clamp(x, lim[XJ264E_LIM_MIN_X_FPEL], lim[XJ264E_LIM_MAX_X_FPEL]));
  v.s.iY = static_cast<int16_t>(Clamp(y, lim[XJ264E_LIM_MIN_Y_FPEL], lim[XJ264E_LIM_MAX_Y_FPEL]));
  return v;
}

bool SeenBefore(const XJ264E_MV *pList, int32_t n, XJ264E_MV v)
{
  for (int32_t i = 0; i < n; i++) {
    // One compare of the whole word covers both components.
    if (pList[i].uiWord == v.uiWord) {
      return true;
    }
  }
  return false;
}

// Key of a cost in direction d: the lowest key wins, so ties go to the lower direction.
int32_t Key(const InterBlock *b, int32_t iSad, int32_t x, int32_t y, int32_t d)
{
  return (iSad + XJ264E_MvBits(b, x, y)) * 8 + d;
}

}  // namespace

extern "C" {

// Picks the cheapest candidate by SAD plus vector bits and sets both iCost and mv for the descent.
// The compare is strict, so the earlier of two equal candidates wins.
void GetMeStartPointQPel(InterBlock *b, int32_t n, const XJ264E_MV *pCands)
{
  XJ264E_MV seen[XJ264E_ME_MAX_CANDS];
  int32_t nSeen = 0;
  b->iCost = 0x7FFFFFFF;
  for (int32_t i = 0; i < n && i < XJ264E_ME_MAX_CANDS; i++) {
    // Masking rounds down to a full pel, also below zero: 7 becomes 4 and -1 becomes -4.
    // Candidates that meet after rounding and clamping are measured once.
    const XJ264E_MV v = ClampToStart(b, pCands[i].s.iX & ~3, pCands[i].s.iY & ~3);
    if (SeenBefore(seen, nSeen, v)) {
      continue;
    }
    seen[nSeen++] = v;
    const int32_t cost = SadAt(b, v.s.iX, v.s.iY) + XJ264E_MvBits(b, v.s.iX, v.s.iY);
    if (cost < b->iCost) {
      b->iCost = cost;
      b->mv = v;
    }
  }
}

// Unlike the QPel variant this does not reset iCost. If the first candidate rounds to zero, iCost
// and mv stay as the caller left them and the later candidates compete with that cost, so the
// caller must set both.
void GetMeStartPointFPel(InterBlock *b, int32_t n, const XJ264E_MV *pCands)
{
  XJ264E_MV seen[XJ264E_ME_MAX_CANDS];
  int32_t nSeen = 0;
  for (int32_t i = 0; i < n && i < XJ264E_ME_MAX_CANDS; i++) {
    // Adding 2 before the mask rounds to the nearest full pel: 5 becomes 4, 6 becomes 8 and -3
    // becomes -4.
    XJ264E_MV v = ClampToStart(b, pCands[i].s.iX + 2, pCands[i].s.iY + 2);
    v.s.iX = static_cast<int16_t>(v.s.iX & ~3);
    v.s.iY = static_cast<int16_t>(v.s.iY & ~3);
    if (SeenBefore(seen, nSeen, v)) {
      continue;
    }
    seen[nSeen++] = v;
    if (i == 0) {
      // A non-zero first candidate is the best so far at its distortion alone.
      if (v.uiWord != 0) {
        b->iCost = SadAt(b, v.s.iX, v.s.iY);
        b->mv = v;
      }
      continue;
    }
    const int32_t cost = SadAt(b, v.s.iX, v.s.iY) + XJ264E_MvBits(b, v.s.iX, v.s.iY);
    if (cost < b->iCost) {
      b->iCost = cost;
      b->mv = v;
    }
  }
}

// Needs a full-pel mv with its cost in iCost, as the start point search leaves them.
void DiamondSearch(InterBlock *b, int32_t iSteps)
{
  const int32_t stride = b->iRefStride;
  int32_t x = b->mv.s.iX;
  int32_t y = b->mv.s.iY;
  int32_t sad[4];
  b->pfSadM4(b->pFencY, FullPel(b, x - 4, y), FullPel(b, x, y + 4), FullPel(b, x + 4, y),
             FullPel(b, x, y - 4), stride, sad);
  // The start has direction 0, so a neighbour must be strictly cheaper to win. With cost 100 the
  // key is 800; a right neighbour at 100 gives 803 and loses, one at 99 gives 795 and wins.
  int32_t best = b->iCost * 8;
  for (int32_t d = 1; d <= 4; d++) {
    const int32_t k = Key(b, sad[d - 1], x + DIR_X[d], y + DIR_Y[d], d);
    best = k < best ? k : best;
  }
  int32_t moves = 0;
  while ((best & 7) != 0) {
    const int32_t d = best & 7;
    x += DIR_X[d];
    y += DIR_Y[d];
    // Clearing the direction makes the new position the centre; if no probe beats it, the low bits
    // stay 0 and the loop ends.
    best &= ~7;
    // Both tests come after the move, which is kept. The result can therefore lie up to one full
    // pel past a start limit, and a first improving move is made even with a step count of 0.
    if (++moves >= iSteps || !InStartRange(b, x, y)) {
      break;
    }
    // The direction opposite to d leads back to the old centre, which is known to cost more, so
    // three probes are enough. After a move left (1) they are up, left and down.
    const int32_t dirs[3] = {d == 1 ? 4 : d - 1, d, d == 4 ? 1 : d + 1};
    b->pfSadM3(b->pFencY, FullPel(b, x + DIR_X[dirs[0]], y + DIR_Y[dirs[0]]),
               FullPel(b, x + DIR_X[dirs[1]], y + DIR_Y[dirs[1]]),
               FullPel(b, x + DIR_X[dirs[2]], y + DIR_Y[dirs[2]]), stride, sad);
    for (int32_t i = 0; i < 3; i++) {
      const int32_t e = dirs[i];
      const int32_t k = Key(b, sad[i], x + DIR_X[e], y + DIR_Y[e], e);
      best = k < best ? k : best;
    }
  }
  b->mv.s.iX = static_cast<int16_t>(x);
  b->mv.s.iY = static_cast<int16_t>(y);
  b->iCost = best >> 3;
}

void XJ264E_MeSearch(XJ264E_SLICE_CTX *ctx, InterBlock *b, int32_t n, const XJ264E_MV *pCands)
{
  GetMeStartPointQPel(b, n, pCands);
  DiamondSearch(b, ctx->stAnalysis.aiQualityRow[XJ264E_QROW_ME_RANGE]);
  // The vector part is kept apart from iCost so that SubPelRefine can swap it for the bits under a
  // new predictor without measuring the SAD again.
  b->iMvCost = XJ264E_MvBits(b, b->mv.s.iX, b->mv.s.iY);
}

}  // extern "C"
