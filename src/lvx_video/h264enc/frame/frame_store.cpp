// The frame store: the frame records with their planes and per-MB arrays, the own
// input planes, the picture geometry and the per-picture update of the decoded frame.
#include <cstring>

#include "xj264e_context.h"

namespace {

uint8_t *AllocBytes(MemPool *mm, int32_t iBytes)
{
  return static_cast<uint8_t *>(XJ264E_MmMalloc(mm, static_cast<uint32_t>(iBytes), XJ264E_ALIGN));
}

// Planes and per-MB arrays of one record, in the order of its fields.
void InitFrameRec(XJ264ENCODER *ctx, FrameRec *r, int32_t w, int32_t h)
{
  // The same border that iRecStride and the row padding use: 32 bytes left and right make the 64
  // extra columns. For 1920x1088 this gives 1984 * 1152 = 2285568 bytes.
  const int32_t iLuma = (w + 64) * (h + 64);
  // Interleaved CbCr has the luma row length but half the rows, so only the row count is halved:
  // 1984 * 576 bytes for 1920x1088.
  const int32_t iChroma = (w + 64) * (h / 2 + 32);
  // Half size in both directions plus margins, each side rounded up to whole MBs: 1024 * 672 for
  // 1920x1088.
  const int32_t iLowres =
      XJ264E_RoundUp(w / 2 + 64, XJ264E_MB_SIZE) * XJ264E_RoundUp(h / 2 + 128, XJ264E_MB_SIZE);
  const int32_t iMbs = w * h / 256;
  // POC -1 marks a record as free; the searches for a slot in both reference modes test for it.
  r->iPoc = -1;
  r->iLongTermIdx = -1;
  for (uint8_t *&p : r->apLuma) {
    p = AllocBytes(&ctx->stMM, iLuma);
  }
  r->pChroma = AllocBytes(&ctx->stMM, iChroma);
  r->pu8MbType = AllocBytes(&ctx->stMM, iMbs);
  r->pu8Qp = reinterpret_cast<int8_t *>(AllocBytes(&ctx->stMM, iMbs));
  r->pu8Transform8x8 = AllocBytes(&ctx->stMM, iMbs);
  r->pu8Neighbours = AllocBytes(&ctx->stMM, iMbs);
  r->pu8Nnz = AllocBytes(&ctx->stMM, 16 * iMbs);
  r->pu8Ref = reinterpret_cast<int8_t *>(AllocBytes(&ctx->stMM, iMbs));
  // Four 32-bit vectors per MB, one per 8x8 block, hence 16 bytes.
  r->pMv = reinterpret_cast<uint32_t *>(AllocBytes(&ctx->stMM, 16 * iMbs));
  r->pu8Cbp = AllocBytes(&ctx->stMM, iMbs);
  for (uint8_t *&p : r->apLowres) {
    p = AllocBytes(&ctx->stMM, iLowres);
  }
  r->pi32LowresCost = reinterpret_cast<int32_t *>(AllocBytes(&ctx->stMM, 4 * iMbs));
  r->pu8LowresFlag = AllocBytes(&ctx->stMM, iMbs);
}

// Frees the records for reuse only: the planes stay allocated and attached, so a stream can
// restart without going back to the pool.
void FreeAll(FrameRec *pList, int32_t iSize)
{
  for (int32_t i = 0; i < iSize; i++) {
    pList[i].iPoc = -1;
  }
}

}  // namespace

extern "C" {

// Fills destination rows y0 to y1 - 1. Rows below the source repeat its last row and columns to
// its right repeat the last pixel. Needs iWidth of at least 1 and iDstWidth no smaller than
// iWidth, because the pad count is unsigned.
void XJ264E_CopyPaddedRows(uint8_t *pDst, int32_t iDstStride, int32_t iDstWidth,
                           const uint8_t *pSrc, int32_t iSrcStride, int32_t iWidth, int32_t iHeight,
                           int32_t y0, int32_t y1)
{
  const size_t n = static_cast<size_t>(iWidth);
  const size_t pad = static_cast<size_t>(iDstWidth - iWidth);
  for (int32_t y = y0; y < y1; y++) {
    uint8_t *row = pDst + y * iDstStride;
    // With iHeight 1080, row 1085 reads source row 1079.
    const uint8_t *src = pSrc + (y < iHeight ? y : iHeight - 1) * iSrcStride;
    memcpy(row, src, n);
    memset(row + n, src[n - 1], pad);
  }
}

void XJ264E_CopyPadded(uint8_t *pDst, int32_t iDstStride, int32_t iDstWidth, int32_t iDstHeight,
                       const uint8_t *pSrc, int32_t iSrcStride, int32_t iWidth, int32_t iHeight)
{
  XJ264E_CopyPaddedRows(pDst, iDstStride, iDstWidth, pSrc, iSrcStride, iWidth, iHeight, 0,
                        iDstHeight);
}

// Each call writes only the rows of its own MB row. For height 1080, row 67 covers luma rows 1072
// to 1087, where 1080 onwards repeat 1079, and chroma rows 536 to 543, where 540 onwards repeat
// 539.
void XJ264E_CopyInputRows(const XJ264E_PARAM *p, const FrameStore *f, const tagIXJ264E_IN_ARGS *in,
                          int32_t iMbRow)
{
  const int32_t w = p->iImgWidth;
  const int32_t h = p->iImgHeight;
  const int32_t s = p->iImgStride;
  const int32_t cw = f->iCodedWidth;
  const int32_t y = iMbRow * XJ264E_MB_SIZE;
  XJ264E_CopyPaddedRows(f->pOwnY, cw, cw, in->pY, s, w, h, y, y + XJ264E_MB_SIZE);
  XJ264E_CopyPaddedRows(f->pOwnU, cw / 2, cw / 2, in->pU, s / 2, w / 2, h / 2, y / 2,
                        (y + XJ264E_MB_SIZE) / 2);
  XJ264E_CopyPaddedRows(f->pOwnV, cw / 2, cw / 2, in->pV, s / 2, w / 2, h / 2, y / 2,
                        (y + XJ264E_MB_SIZE) / 2);
}

// Everything is sized by the maximum dimensions, while XJ264E_SetFrame derives the geometry from
// the actual image size within them.
void XJ264E_InitFrame(XJ264ENCODER *ctx)
{
  const XJ264E_PARAM *p = &ctx->stParam;
  FrameStore *f = &ctx->stFrame;
  const int32_t w = p->iMaxWidthAligned;
  const int32_t h = p->iMaxHeightAligned;
  f->iLtrCursor = 0;
  f->pOwnY = AllocBytes(&ctx->stMM, w * h);
  f->pOwnU = AllocBytes(&ctx->stMM, w * h / 4);
  f->pOwnV = AllocBytes(&ctx->stMM, w * h / 4);
  // One record more than the references, so the picture being coded has a place beside them.
  f->iShortListSize = p->iShortTermRefFrmCnt + 1;
  f->iLongListSize = p->iLongTermRefFrmCnt;
  f->astShortList = reinterpret_cast<FrameRec *>(
      AllocBytes(&ctx->stMM, f->iShortListSize * static_cast<int32_t>(sizeof(FrameRec))));
  // One spare record, so that a handle without long-term references still gets a block.
  f->astLongList = reinterpret_cast<FrameRec *>(
      AllocBytes(&ctx->stMM, (f->iLongListSize + 1) * static_cast<int32_t>(sizeof(FrameRec))));
  if (f->astShortList == nullptr || f->astLongList == nullptr) {
    return;  // the pool's failure flag tells the create
  }
  for (int32_t i = 0; i < f->iShortListSize; i++) {
    InitFrameRec(ctx, &f->astShortList[i], w, h);
  }
  // The spare record stays outside iLongListSize and gets no planes.
  for (int32_t i = 0; i < f->iLongListSize; i++) {
    InitFrameRec(ctx, &f->astLongList[i], w, h);
  }
}

void XJ264E_SetFrame(XJ264ENCODER *ctx)
{
  const XJ264E_PARAM *p = &ctx->stParam;
  FrameStore *f = &ctx->stFrame;
  // A stride that is no multiple of 16 is enough to force the copy, even when width and height
  // fit.
  f->bPadCopy = (p->iImgWidth % 16) != 0 || (p->iImgHeight % 16) != 0 || (p->iImgStride % 16) != 0;
  // 1920x1080 is coded as 1920x1088, which gives 68 MB rows and a reconstruction stride of 1984.
  f->iCodedWidth = f->bPadCopy ? XJ264E_RoundUp(p->iImgWidth, XJ264E_MB_SIZE) : p->iImgWidth;
  f->iCodedHeight = f->bPadCopy ? XJ264E_RoundUp(p->iImgHeight, XJ264E_MB_SIZE) : p->iImgHeight;
  f->iFencStride = f->bPadCopy ? f->iCodedWidth : p->iImgStride;
  f->iMbWidth = XJ264E_MbSpan(f->iCodedWidth);
  f->iMbHeight = XJ264E_MbSpan(f->iCodedHeight);
  f->iRecStride = f->iCodedWidth + 64;
  f->bLayerCfgChanged = 0;
  f->iLayerChangePoc = 0;
  f->ullFrameCount = 0;
  f->ullIdrFrameCount = 0;
  f->iIdrPicId = -1;
  FreeAll(f->astShortList, f->iShortListSize);
  FreeAll(f->astLongList, f->iLongListSize);
}

// Needs pstDecFrame, and for a P picture pstRefList, to be set already. The reference POCs are
// copied by value because the list records are later swapped and reused for other pictures.
void XJ264E_UpdateFrame(FrameStore *f, int32_t iParamSetBits)
{
  f->iPicBits = iParamSetBits;
  FrameRec *dec = f->pstDecFrame;
  if (f->eFrmType == XJ264E_FRM_P) {
    const int32_t n = XJ264E_RefListLength(f);
    for (int32_t k = 0; k < f->iNumRefAvail && k < n; k++) {
      dec->aiRefPoc[k] = f->pstRefList[k].iPoc;
    }
  }
  dec->eFrmType = f->eFrmType;
}

}  // extern "C"
