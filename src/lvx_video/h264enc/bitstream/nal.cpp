// NAL framing: start code, header byte and emulation prevention into the unit buffer.
#include "xj264e_context.h"
#include "xj264e_pool.h"

namespace {

constexpr int32_t kMinNalBuf = 131072;
constexpr int32_t kStartAndHeader = 5;
constexpr int32_t kMaxPrefixBytes = 16;

// Start code and header byte; returns the bytes written.
int32_t WriteHead(uint8_t *pDst, int32_t bLongStart, int32_t iNalRefIdc, int32_t iNalType)
{
  int32_t n = 0;
  if (bLongStart) {
    pDst[n++] = 0;
  }
  pDst[n++] = 0;
  pDst[n++] = 0;
  pDst[n++] = 1;
  pDst[n++] = static_cast<uint8_t>((iNalRefIdc << 5) | iNalType);
  return n;
}

// Copies the RBSP behind the header with an escape byte before every 00 00 0x (x <= 3).
int32_t WriteEscaped(uint8_t *pDst, const uint8_t *pSrc, int32_t iBytes)
{
  int32_t n = 0;
  int32_t iZeros = 0;
  for (int32_t i = 0; i < iBytes; i++) {
    const uint8_t b = pSrc[i];
    if (iZeros == 2 && b <= 3) {
      pDst[n++] = 3;
      iZeros = 0;
    }
    pDst[n++] = b;
    iZeros = b == 0 ? iZeros + 1 : 0;
  }
  return n;
}

// Most bytes a unit of iPayload RBSP bytes takes: one escape per two bytes at worst.
int32_t UnitBound(int32_t iPayload)
{
  return kStartAndHeader + iPayload + iPayload / 2 + 1;
}

// Frames the current unit into pDst and returns its size in bytes.
int32_t FrameUnit(XJ264E_SLICE_CTX *ctx, uint8_t *pDst, int32_t bLongStart)
{
  XJ264E_NAL_OUT *o = &ctx->stNalOut;
  const int32_t iPayload = BsBitCount(&ctx->stBs) / 8;
  int32_t n = WriteHead(pDst, bLongStart, o->iCurNalRefIdc, o->iCurNalType);
  n += WriteEscaped(pDst + n, o->pRbspBuf, iPayload);
  return n;
}

bool IsParamSet(int32_t iType)
{
  return iType == XJ264E_NAL_SEI || iType == XJ264E_NAL_SPS || iType == XJ264E_NAL_PPS;
}

// Where the unit is framed: behind the kept units of the band, after room was made.
uint8_t *KeptDest(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_NAL_OUT *o = &ctx->stNalOut;
  const int32_t iNeed = UnitBound(BsBitCount(&ctx->stBs) / 8);
  if (o->iKeptNum == XJ264E_KEPT_UNITS || o->iKeptBytes + iNeed > o->iKeptBufSize) {
    XJ264E_MakeOutputRoom(ctx);
  }
  return o->pKeptBuf + o->iKeptBytes;
}

}  // namespace

extern "C" {

// The unit buffer holds the worst escaped payload, which grows by up to half.
void XJ264E_InitNal(XJ264E_SLICE_CTX *ctx)
{
  const XJ264E_PARAM *p = &ctx->pstEnc->stParam;
  const int32_t iSize = 3 * p->iMaxWidthAligned * p->iMaxHeightAligned;
  XJ264E_NAL_OUT *o = &ctx->stNalOut;
  o->iNalBufSize = iSize < 2 * kMinNalBuf ? kMinNalBuf : iSize / 2;
  const uint32_t uiUnitSize =
      static_cast<uint32_t>(kStartAndHeader + o->iNalBufSize + o->iNalBufSize / 2);
  o->pRbspBuf = static_cast<uint8_t *>(
      XJ264E_MmMalloc(ctx->pstMM, static_cast<uint32_t>(o->iNalBufSize), XJ264E_ALIGN));
  o->pNalBuf = static_cast<uint8_t *>(XJ264E_MmMalloc(ctx->pstMM, uiUnitSize, XJ264E_ALIGN));
  // Room for the largest slice and its prefix unit; more units wait for the hand-over.
  o->iKeptNum = 0;
  o->iKeptBytes = 0;
  o->iKeptBufSize = 0;
  o->pKeptBuf = nullptr;
  if (p->iThreadNum >= 2) {
    o->iKeptBufSize = UnitBound(o->iNalBufSize) + UnitBound(kMaxPrefixBytes);
    o->pKeptBuf = static_cast<uint8_t *>(
        XJ264E_MmMalloc(ctx->pstMM, static_cast<uint32_t>(o->iKeptBufSize), XJ264E_ALIGN));
  }
}

void XJ264E_StartNal(XJ264E_SLICE_CTX *ctx, int32_t iNalType, int32_t iNalRefIdc)
{
  XJ264E_NAL_OUT *o = &ctx->stNalOut;
  o->iCurNalType = iNalType;
  o->iCurNalRefIdc = iNalRefIdc;
  XJ264E_BS *bs = &ctx->stBs;
  bs->pStart = o->pRbspBuf;
  bs->pCur = o->pRbspBuf;
  bs->pEnd = o->pRbspBuf + o->iNalBufSize;
  bs->iBitsLeft = 8;
}

void XJ264E_EndNal(XJ264E_SLICE_CTX *ctx, int32_t bSliceUnit, int32_t *piBits)
{
  const int32_t iType = ctx->stNalOut.iCurNalType;
  const int32_t iSliceNum = ctx->stSlice.iSliceNum;
  // Parameter sets of several contexts are handed over by the frame driver itself.
  const bool bKeep = ctx->pstEnc->iSliceCtxNum >= 2 && !IsParamSet(iType);
  uint8_t *pDst = bKeep ? KeptDest(ctx) : ctx->stNalOut.pNalBuf;
  const int32_t iSize = FrameUnit(ctx, pDst, !(bSliceUnit && iSliceNum != 0));
  const FrameStore *f = XJ264E_PicFrame(ctx);
  tagIXJ264E_NAL *pstNal = &ctx->stNal;
  pstNal->pucData = pDst;
  pstNal->iSize = iSize;
  pstNal->iNalType = iType;
  pstNal->iNalRefIdc = ctx->stNalOut.iCurNalRefIdc;
  pstNal->ullFrameCount = f->ullCurFrameCount;
  if (IsParamSet(iType)) {
    pstNal->bFirstSlice = 1;
    pstNal->bLastMb = 1;
  } else {
    pstNal->bFirstSlice = iSliceNum == 0;
    pstNal->bLastMb = ctx->stCurMb.iMbXY == f->iMbWidth * f->iMbHeight - 1;
  }
  if (bKeep) {
    XJ264E_NAL_OUT *o = &ctx->stNalOut;
    o->astKept[o->iKeptNum++] = *pstNal;
    o->iKeptBytes += iSize;
  } else if (ctx->pstEnc->iSliceCtxNum < 2) {
    ctx->pstEnc->stParam.StreamFxn(ctx->pstEnc->ullUserData, 0, pstNal);
  }
  *piBits = iSize * 8;
}

void XJ264E_EndSpsPpsNal(XJ264E_SLICE_CTX *ctx, XJ264E_NAL_UNIT *pstUnit)
{
  pstUnit->iSize = FrameUnit(ctx, ctx->stNalOut.pNalBuf, 1);
  pstUnit->pucData = ctx->stNalOut.pNalBuf;
  pstUnit->iNalType = ctx->stNalOut.iCurNalType;
  pstUnit->iNalRefIdc = ctx->stNalOut.iCurNalRefIdc;
}

void XJ264E_WriteSEI(XJ264E_BS *pstBs, uint32_t uiValue)
{
  BsWriteUe(pstBs, uiValue);
  BsTrailingBits(pstBs);
}

}  // extern "C"
