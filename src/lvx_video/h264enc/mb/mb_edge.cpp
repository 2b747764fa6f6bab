// The neighbour samples of the current MB: from the reconstructed frame into the
// row above and the column left of the reconstruction buffer.
#include "checked_string.h"
#include "xj264e_context.h"

extern "C" {

void XJ264E_MBUpdateInfo_UpLeftEdge(XJ264E_SLICE_CTX *ctx, int32_t iMbX)
{
  CurMb *mb = &ctx->stCurMb;
  const int32_t s = XJ264E_PicFrame(ctx)->iRecStride;
  const uint8_t *recY = mb->pRecY;
  const uint8_t *recC = mb->pRecC;  // Cb and Cr interleaved
  const uint8_t *upY = recY - s;
  const uint8_t *upC = recC - s;
  // The frame's left padding is not filled while the picture is coded.
  const int32_t tl = iMbX > 0 ? -1 : 0;
  for (int32_t r = 0; r < 16; r++) {
    mb->pFdecY[32 * r - 1] = recY[s * r - 1];
  }
  for (int32_t r = 0; r < 8; r++) {
    mb->pFdecU[32 * r - 1] = recC[s * r - 2];
    mb->pFdecV[32 * r - 1] = recC[s * r - 1];
  }
  // Above a slice's first row may lie another band, still being coded by its thread.
  if ((mb->uNeighbours & XJ264E_NB_TOP) == 0) {
    return;
  }
  mb->pFdecY[-33] = upY[tl];
  mb->pFdecU[-33] = upC[2 * tl];
  mb->pFdecV[-33] = upC[2 * tl + 1];
  if (memcpy_s(mb->pFdecY - 32, 16, upY, 16) != 0) {
    return;
  }
  for (int32_t i = 0; i < 8; i++) {
    mb->pFdecU[i - 32] = upC[2 * i];
    mb->pFdecV[i - 32] = upC[2 * i + 1];
  }
  if (iMbX < XJ264E_PicFrame(ctx)->iMbWidth - 1) {
    for (int32_t i = 0; i < 8; i++) {
      mb->pFdecY[i - 16] = upY[16 + i];
    }
  }
}

}  // extern "C"
