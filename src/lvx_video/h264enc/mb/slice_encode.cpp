// The slice job of one slice context: its band of MB rows in raster order, slices cut
// by the byte budget, and one more pass at a higher QP when a desktop-sharing picture
// overshoots its size limit.
#include "xj264e_analyse.h"
#include "xj264e_context.h"
#include "xj264e_mb_encode.h"
#include "xj264e_pool.h"
#include "xj264e_slice.h"

namespace {

// Room the slice cut keeps at the end of the payload buffer.
constexpr int32_t kSliceReserve = 4096;

// The inner blocks whose neighbours never change: no top-right, or all four.
void SetFixedBlkNeighbours(CurMb *mb)
{
  const uint8_t kNoTopRight[] = {4 + 3, 4 + 7, 4 + 11, 4 + 13, 4 + 15};
  const uint8_t kAll[] = {4 + 6, 4 + 9, 4 + 12, 4 + 14};
  mb->auBlkNeighbours[3] = 11;
  for (uint8_t i : kNoTopRight) {
    mb->auBlkNeighbours[i] = 11;
  }
  for (uint8_t i : kAll) {
    mb->auBlkNeighbours[i] = 15;
  }
}

void CodeMb(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_AnalyseMB(ctx);
  XJ264E_EncodeMB(ctx);
  XJ264E_WriteMb(ctx);
}

// With CABAC the slice data lies in the coder, which writes into the same buffer.
int32_t PayloadBytes(const XJ264E_SLICE_CTX *ctx)
{
  if (ctx->pstEnc->stParam.cabac) {
    const CabacEnc *c = &ctx->stCabac;
    return static_cast<int32_t>(c->pOutCur - ctx->stBs.pStart) + c->iBytesOutstanding;
  }
  return static_cast<int32_t>(ctx->stBs.pCur - ctx->stBs.pStart);
}

// The coder before an MB. A carry of the MB's bins can still raise the byte before the
// coder's position, so that byte is kept too.
struct CabacBefore {
  CabacEnc stCoder;
  uint8_t uPrevByte;
};

void SaveCabac(const XJ264E_SLICE_CTX *ctx, CabacBefore *s)
{
  if (ctx->pstEnc->stParam.cabac) {
    s->stCoder = ctx->stCabac;
    s->uPrevByte = ctx->stCabac.pOutCur[-1];
  }
}

void RestoreCabac(XJ264E_SLICE_CTX *ctx, const CabacBefore *s)
{
  if (ctx->pstEnc->stParam.cabac) {
    ctx->stCabac = s->stCoder;
    ctx->stCabac.pOutCur[-1] = s->uPrevByte;
  }
}

// The slice's bit position, for the rate control's count of each MB.
int32_t MbBitPos(const XJ264E_SLICE_CTX *ctx)
{
  return ctx->pstEnc->stParam.cabac ? 8 * PayloadBytes(ctx) + ctx->stCabac.iQueue
                                    : BsBitCount(&ctx->stBs);
}

bool CutBefore(const XJ264E_SLICE_CTX *ctx, int32_t iMbsBefore)
{
  const int32_t n = PayloadBytes(ctx);
  const FrameStore *f = XJ264E_PicFrame(ctx);
  if (n >= ctx->stNalOut.iNalBufSize - kSliceReserve) {
    return true;
  }
  return n >= f->iSliceByteBudget && ctx->stSlice.iSliceNum < f->iMaxSlices - 1 && iMbsBefore >= 2;
}

void EndSliceNal(XJ264E_SLICE_CTX *ctx)
{
  int32_t iBits = 0;
  XJ264E_EndNal(ctx, 1, &iBits);
  ctx->stSlice.iBandBits += iBits;
}

// A pass after which the band cannot be coded again.
bool LastPass(const XJ264E_PARAM *p, int32_t iPass)
{
  return iPass != 0 || p->iDesktopShare != 1 || p->iSliceBytes != 0;
}

// Row y of the band is coded: the row above it in the band, and a last row itself, are
// final unless the pass may still be repeated.
void RowCoded(XJ264E_SLICE_CTX *ctx, int32_t y, bool bLastPass)
{
  if (bLastPass) {
    XJ264E_SetRowsReady(ctx->pstRowGate, y > ctx->iFirstMbRow ? y - 1 : y,
                        y == ctx->iEndMbRow - 1 ? y + 1 : y);
  }
}

// One pass over the band; returns with the last slice closed but its unit not ended.
void CodeBand(XJ264E_SLICE_CTX *ctx, int32_t *piSliceNum, bool bLastPass)
{
  CurMb *mb = &ctx->stCurMb;
  const FrameStore *f = XJ264E_PicFrame(ctx);
  SetFixedBlkNeighbours(mb);
  XJ264E_StartSlice(ctx, 0, ctx->iFirstMbRow, *piSliceNum, ctx->stSlice.iBandQp);
  int32_t iMbsInSlice = 0;
  for (int32_t y = ctx->iFirstMbRow; y < ctx->iEndMbRow; y++) {
    for (int32_t x = 0; x < f->iMbWidth; x++) {
      const int32_t xy = x + y * f->iMbWidth;
      int32_t qp = 0;
      XJ264E_RcMBStart(&ctx->stRc, XJ264E_PicAnalysis(ctx)->pMbQpOffset[xy], &qp, f->bIsRef);
      XJ264E_MBUpdateInfo(ctx, x, y, xy, qp, qp);
      const XJ264E_BS stBefore = ctx->stBs;
      CabacBefore stCabacBefore = {};
      SaveCabac(ctx, &stCabacBefore);
      int32_t iMbBits = -MbBitPos(ctx);
      CodeMb(ctx);
      iMbBits += MbBitPos(ctx);
      if (CutBefore(ctx, iMbsInSlice)) {
        ctx->stBs = stBefore;
        RestoreCabac(ctx, &stCabacBefore);
        XJ264E_EndSlice(ctx);
        EndSliceNal(ctx);
        XJ264E_StartSlice(ctx, x, y, ++*piSliceNum, ctx->stSlice.iBandQp);
        XJ264E_InvalidLeftMbInfo(ctx, qp);
        iMbsInSlice = 0;
        iMbBits = -MbBitPos(ctx);
        CodeMb(ctx);
        iMbBits += MbBitPos(ctx);
      }
      XJ264E_RcMBEnd(ctx, &ctx->stRc, iMbBits, x, y);
      XJ264E_MBSaveInfo(ctx);
      ctx->stSlice.iSkipRun = mb->iMbType == XJ264E_MB_P_SKIP ? ctx->stSlice.iSkipRun + 1 : 0;
      iMbsInSlice++;
    }
    XJ264E_MBLineUpdate(&ctx->stCurMb);
    RowCoded(ctx, y, bLastPass);
  }
  XJ264E_EndSlice(ctx);
}

int32_t Truncate(float v)
{
  return static_cast<int32_t>(v);
}

// The QP of a second pass for a slice of iBits bits, or the picture QP when none helps.
int32_t ReencodeQp(const XJ264E_SLICE_CTX *ctx, int64_t iBits)
{
  const XJ264E_PARAM *p = &ctx->pstEnc->stParam;
  const int64_t iRate = p->iBitRate > 160000 ? p->iBitRate : 160000;
  int64_t iLimit = iRate * static_cast<int64_t>(p->fPeakRatio) * 11 / 10;
  if (iBits <= iLimit) {
    return ctx->stSlice.iBandQp;
  }
  const int32_t m = Truncate(ctx->stRc.fQpMin);
  const int32_t M = Truncate(ctx->stRc.fQpMax);
  int32_t q = ctx->stSlice.iBandQp;
  while (q < M && q > m && iLimit < iBits) {
    iLimit = iLimit * 144 / 128;
    q++;
  }
  return q < m ? m : (q < M ? q : M);
}

}  // namespace

extern "C" {

int32_t XJ264E_EncodeSlices(XJ264E_SLICE_CTX *ctx)
{
  const XJ264E_PARAM *p = &ctx->pstEnc->stParam;
  const XJ264E_BS stSaved = ctx->stBs;
  ctx->stSlice.iPrefixSliceNum = -1;
  ctx->stSlice.iBandBits = 0;
  ctx->stSlice.iBandQp = XJ264E_PicFrame(ctx)->iPicQp;
  const int32_t iFirstSliceNum = ctx->stSlice.iSliceNum;
  for (int32_t iPass = 0; iPass < 2; iPass++) {
    ctx->stBs = stSaved;
    const XJ264E_RC stRcSaved = ctx->stRc;
    int32_t iSliceNum = iFirstSliceNum;
    CodeBand(ctx, &iSliceNum, LastPass(p, iPass));
    if (LastPass(p, iPass)) {
      break;
    }
    const int64_t iBits = 8 * (static_cast<int64_t>(PayloadBytes(ctx)) + 1);
    const int32_t q = ReencodeQp(ctx, iBits);
    if (q <= ctx->stSlice.iBandQp) {
      break;
    }
    // Only a pass that runs again gives back what the first one counted.
    ctx->stRc = stRcSaved;
    ctx->stSlice.iBandQp = q;
    XJ264E_RcRestartBand(ctx, &ctx->stRc, q);
  }
  EndSliceNal(ctx);
  XJ264E_SetRowsReady(ctx->pstRowGate, ctx->iFirstMbRow, ctx->iEndMbRow);
  return 0;
}

}  // extern "C"
