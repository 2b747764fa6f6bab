// Block copies, chroma layout conversions between the interleaved planes and the
// macroblock work blocks, plane (de)interleaving, and the byte copy and clear.
#include <stddef.h>
#include <string.h>

#include "xj264e_clip.h"
#include "xj264e_mc.h"

namespace {

// Moves rows of bytes between buffers whose strides may differ, either unchanged or while
// splitting or joining Cb and Cr samples. The exported fixed-width copies pass their width to one
// shared row loop, and the two work-block loaders share another that differs only in stride and Cr
// offset. Strides are added after each row, so bytes between the row's width and the stride stay
// untouched. No state is kept between calls, and buffer sizes are the caller's to guarantee, since
// nothing here checks them.
XJ264E_INLINE void CopyRows(uint8_t *__restrict pDst, int32_t iDstStride,
                            const uint8_t *__restrict pSrc, int32_t iSrcStride, int32_t iWidth,
                            int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      pDst[x] = pSrc[x];
    }
    pDst += iDstStride;
    pSrc += iSrcStride;
  }
}

// 8 rows of 8 pairs into a work block with Cr iCrOffset bytes after Cb.
XJ264E_INLINE void LoadDeinterleave8(uint8_t *__restrict pDst, int32_t iDstStride,
                                     int32_t iCrOffset, const uint8_t *__restrict pSrc,
                                     int32_t iSrcStride)
{
  for (int32_t y = 0; y < 8; y++) {
    for (int32_t x = 0; x < 8; x++) {
      pDst[x] = pSrc[2 * x];
      // Source pair x sits at bytes 2x and 2x + 1, so x = 3 reads bytes 6 and 7; with an offset of
      // 16 they land at columns 3 and 19 of the row.
      pDst[iCrOffset + x] = pSrc[2 * x + 1];
    }
    pDst += iDstStride;
    pSrc += iSrcStride;
  }
}

}  // namespace

extern "C" {

XJ264E_KERNEL void BlockCopyW16(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc,
                                int32_t iSrcStride, int32_t iHeight)
{
  CopyRows(pDst, iDstStride, pSrc, iSrcStride, 16, iHeight);
}

XJ264E_KERNEL void BlockCopyW8(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc,
                               int32_t iSrcStride, int32_t iHeight)
{
  CopyRows(pDst, iDstStride, pSrc, iSrcStride, 8, iHeight);
}

XJ264E_KERNEL void BlockCopyW4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc,
                               int32_t iSrcStride, int32_t iHeight)
{
  CopyRows(pDst, iDstStride, pSrc, iSrcStride, 4, iHeight);
}

// The height argument is unnamed and ignored: the call writes 8 rows of 16 bytes whatever is
// passed. Both sources are read at the decode block's stride.
XJ264E_KERNEL void StoreInterleaveCbCr(uint8_t *__restrict pDst, int32_t iDstStride,
                                       const uint8_t *__restrict pSrcU,
                                       const uint8_t *__restrict pSrcV, int32_t)
{
  // A pair as one little-endian 16-bit word (Cb in the low byte): the vectoriser widens,
  // shifts and stores whole rows where byte stores stayed scalar.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pairs are stored as words");
  for (size_t y = 0; y < 8; y++) {
    uint16_t pair[8];
    for (size_t x = 0; x < 8; x++) {
      // Cb 0x12 and Cr 0x34 make 0x3412, which little-endian memory holds as 12 34, the
      // interleaved order.
      pair[x] = static_cast<uint16_t>(pSrcU[y * XJ264E_FDEC_STRIDE + x] |
                                      pSrcV[y * XJ264E_FDEC_STRIDE + x] << 8);
    }
    // memcpy lets pDst have any alignment, which a store through a uint16_t pointer would not.
    memcpy(pDst, pair, sizeof(pair));
    pDst += iDstStride;
  }
}

XJ264E_KERNEL void XJ264E_LoadDeinterleaveChromaFenc(uint8_t *pDst, const uint8_t *pSrc,
                                                     int32_t iSrcStride, int32_t)
{
  // Cr lies directly after the 8 Cb bytes of the same row; the height argument is ignored, as 8
  // rows are fixed.
  LoadDeinterleave8(pDst, XJ264E_FENC_STRIDE, 8, pSrc, iSrcStride);
}

XJ264E_KERNEL void XJ264E_LoadDeinterleaveChromaFdec(uint8_t *pDst, const uint8_t *pSrc,
                                                     int32_t iSrcStride, int32_t)
{
  // Here Cr starts at column 16, so columns 8 to 15 of each row keep their old contents.
  LoadDeinterleave8(pDst, XJ264E_FDEC_STRIDE, 16, pSrc, iSrcStride);
}

// iWidth counts samples per plane, so a destination row takes 2 * iWidth bytes.
XJ264E_KERNEL void Interleave(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU,
                              int32_t iSrcUStride, const uint8_t *pSrcV, int32_t iSrcVStride,
                              int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      pDst[2 * x] = pSrcU[x];
      pDst[2 * x + 1] = pSrcV[x];
    }
    pDst += iDstStride;
    pSrcU += iSrcUStride;
    pSrcV += iSrcVStride;
  }
}

// Inverse of Interleave, with iWidth again in pairs: 2 * iWidth source bytes are read per row.
XJ264E_KERNEL void Deinterleave(uint8_t *pDstU, int32_t iDstUStride, uint8_t *pDstV,
                                int32_t iDstVStride, const uint8_t *pSrc, int32_t iSrcStride,
                                int32_t iWidth, int32_t iHeight)
{
  for (int32_t y = 0; y < iHeight; y++) {
    for (int32_t x = 0; x < iWidth; x++) {
      pDstU[x] = pSrc[2 * x];
      pDstV[x] = pSrc[2 * x + 1];
    }
    pDstU += iDstUStride;
    pDstV += iDstVStride;
    pSrc += iSrcStride;
  }
}

// Forward, one byte at a time: the plain form has no alignment demands.
XJ264E_KERNEL void XJ264E_Memcpy(void *pDst, const void *pSrc, int32_t iBytes)
{
  uint8_t *pD = static_cast<uint8_t *>(pDst);
  const uint8_t *pS = static_cast<const uint8_t *>(pSrc);
  // The signed count makes zero or a negative size a no-op.
  for (int32_t i = 0; i < iBytes; i++) {
    pD[i] = pS[i];
  }
}

XJ264E_KERNEL void XJ264E_Memzero(void *pDst, int32_t iBytes)
{
  uint8_t *pD = static_cast<uint8_t *>(pDst);
  for (int32_t i = 0; i < iBytes; i++) {
    pD[i] = 0;
  }
}

}  // extern "C"
