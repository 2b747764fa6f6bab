// Border padding of the reconstructed picture, one MB row at a time right after its
// deblocking, so motion vectors may point past the picture edges.
#include <stddef.h>

#include "checked_string.h"
#include "xj264e_frame.h"
#include "xj264e_loopfilter.h"

namespace {

// Both planes have 32 bytes of border left and right of every row.
const int32_t SIDE = 32;

// pRow points at the row's first picture sample.
void PadLumaRow(uint8_t *pRow, int32_t iWidth)
{
  (void)memset_s(pRow - SIDE, SIDE, pRow[0], SIDE);
  (void)memset_s(pRow + iWidth, SIDE, pRow[iWidth - 1], SIDE);
}

// Interleaved CbCr: the first and last pairs are repeated.
void PadChromaRow(uint8_t *pRow, int32_t iWidth)
{
  for (int32_t i = 0; i < SIDE / 2; i++) {
    pRow[2 * i - SIDE] = pRow[0];
    pRow[2 * i + 1 - SIDE] = pRow[1];
    pRow[iWidth + 2 * i] = pRow[iWidth - 2];
    pRow[iWidth + 2 * i + 1] = pRow[iWidth - 1];
  }
}

// Copies the padded row at pRow (its first border byte) into the n rows beyond it,
// upwards for iDir -1 and downwards for +1.
void CopyRowOut(uint8_t *pRow, int32_t iStride, int32_t iLen, int32_t n, int32_t iDir)
{
  for (int32_t k = 1; k <= n; k++) {
    if (memcpy_s(pRow + (ptrdiff_t)iDir * k * iStride, (size_t)iStride, pRow, (size_t)iLen) != 0) {
      return;
    }
  }
}

// Pads the picture rows iFirst..iLast of one plane; the top and bottom rows are also
// copied out into the border when the range reaches them.
void PadPlane(uint8_t *pOrigin, int32_t iStride, int32_t iWidth, int32_t iRows, int32_t iFirst,
              int32_t iLast, int32_t iBorderRows, void (*pfPadRow)(uint8_t *, int32_t))
{
  for (int32_t y = iFirst; y <= iLast; y++) {
    pfPadRow(pOrigin + (ptrdiff_t)y * iStride, iWidth);
  }
  const int32_t iLen = iWidth + 2 * SIDE;
  if (iFirst == 0) {
    CopyRowOut(pOrigin - SIDE, iStride, iLen, iBorderRows, -1);
  }
  if (iLast == iRows - 1) {
    CopyRowOut(pOrigin + (ptrdiff_t)iLast * iStride - SIDE, iStride, iLen, iBorderRows, 1);
  }
}

}  // namespace

extern "C" {

// Rows up to 16r + 11 (chroma 8r + 5) are final once MB row r is deblocked: the next
// row's top edge changes at most three luma rows (one chroma row) above it.
void XJ264E_FilterHPelRaw(const FrameStore *f, int32_t iMbRow)
{
  const int32_t H = f->iMbHeight;
  if (iMbRow < 0 || iMbRow >= H || f->iMbWidth <= 0) {
    return;
  }
  const FrameRec *r = f->pstDecFrame;
  const int32_t iStride = f->iRecStride;
  const int32_t iWidth = 16 * f->iMbWidth;
  const bool bLast = iMbRow == H - 1;
  const int32_t iFirstY = iMbRow == 0 ? 0 : 16 * iMbRow - 4;
  const int32_t iLastY = bLast ? 16 * H - 1 : 16 * iMbRow + 11;
  const int32_t iFirstC = iMbRow == 0 ? 0 : 8 * iMbRow - 2;
  const int32_t iLastC = bLast ? 8 * H - 1 : 8 * iMbRow + 5;
  PadPlane(r->apLuma[0] + iStride * XJ264E_LUMA_BORDER + SIDE, iStride, iWidth, 16 * H, iFirstY,
           iLastY, XJ264E_LUMA_BORDER, PadLumaRow);
  PadPlane(r->pChroma + iStride * XJ264E_CHROMA_BORDER_ROWS + SIDE, iStride, iWidth, 8 * H, iFirstC,
           iLastC, XJ264E_CHROMA_BORDER_ROWS, PadChromaRow);
}

}  // extern "C"
