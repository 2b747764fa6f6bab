/* Block metrics (SAD, SATD with 4x4 and 8x8 Hadamard, SSD), the multi-candidate
 * and three-mode intra costs, the sums and variances and the level test. */
#ifndef XJ264E_PIXEL_H
#define XJ264E_PIXEL_H

#include "xj264e_exports.h"
#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (pix1, stride1, pix2, stride2) -> metric over the whole block. */
int32_t XJ264E_SAD_16x16(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                         int32_t iStride2);
/* Sizes read width by height, so this covers 8 rows of 16 samples. The largest possible sum is 128
   * 255 = 32640, which still fits in a signed 16-bit value, while a full 16x16 block can reach
   65280 and does not. */
int32_t XJ264E_SAD_16x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                        int32_t iStride2);
/* Same sample count as 16x8, but it walks 16 rows of 8, so both pointers need 15 full strides of
   readable rows below them. */
int32_t XJ264E_SAD_8x16(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                        int32_t iStride2);
/* SAD is additive: the four 8x8 quadrants of a macroblock sum to its 16x16 value, so costs of
   partitions can be compared with the whole. */
int32_t XJ264E_SAD_8x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                       int32_t iStride2);
int32_t XJ264E_SAD_8x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                       int32_t iStride2);
int32_t XJ264E_SAD_4x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                       int32_t iStride2);
/* Smallest SAD shape: 16 samples, at most 16 * 255 = 4080. */
int32_t XJ264E_SAD_4x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                       int32_t iStride2);
/* The digit after SATD is the Hadamard size, not a block dimension. The signature matches the SAD
   functions, so a caller can switch metric through one function pointer type. */
int32_t XJ264E_SATD4_16x16(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                           int32_t iStride2);
int32_t XJ264E_SATD4_16x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                          int32_t iStride2);
int32_t XJ264E_SATD4_8x16(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                          int32_t iStride2);
int32_t XJ264E_SATD4_8x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                         int32_t iStride2);
int32_t XJ264E_SATD4_8x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                         int32_t iStride2);
int32_t XJ264E_SATD4_4x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                         int32_t iStride2);
/* One single 4x4 transform; the larger SATD4 shapes have sides that are multiples of 4, so they
   tile exactly into blocks of this size. */
int32_t XJ264E_SATD4_4x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                         int32_t iStride2);
/* The worst case is 256 * 255 * 255 = 16646400, well inside int32_t. */
int32_t XJ264E_SSD_16x16(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                         int32_t iStride2);
int32_t XJ264E_SSD_16x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                        int32_t iStride2);
int32_t XJ264E_SSD_8x16(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                        int32_t iStride2);
int32_t XJ264E_SSD_8x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                       int32_t iStride2);
int32_t XJ264E_SSD_8x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                       int32_t iStride2);
int32_t XJ264E_SSD_4x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                       int32_t iStride2);
/* Squaring weights large errors more than SAD does: a difference of 3 on each of the 16 samples
   gives an SAD of 48 and an SSD of 144. The maximum, 16 * 65025 = 1040400, already needs more than
   16 bits. */
int32_t XJ264E_SSD_4x4(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                       int32_t iStride2);
/* The 8x8 transform needs both sides to be multiples of 8, so this family has four shapes and no
   counterpart for 8x4, 4x8 or 4x4. */
int32_t XJ264E_SATD8_16x16(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                           int32_t iStride2);
int32_t XJ264E_SATD8_16x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                          int32_t iStride2);
int32_t XJ264E_SATD8_8x16(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                          int32_t iStride2);
int32_t XJ264E_SATD8_8x8(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                         int32_t iStride2);

/* The argument order differs from the fixed-size forms: both pointers come first, then the size,
   then the strides. The last four arguments are all int32_t, so the compiler will not notice a
   size and a stride being swapped. */
int32_t XJ264E_SATD8_Block(const uint8_t *pPix1, const uint8_t *pPix2, int32_t iWidth,
                           int32_t iHeight, int32_t iStride1, int32_t iStride2);

/* Multi-candidate forms: the encode block at stride 16 against 3 or 4 candidates. */
void XJ264E_SAD_16x16_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                         const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* One stride serves all the candidates, so they must lie in planes with the same layout, for
   example p, p + 1 and p + iCandStride in one reference plane. piOut needs room for three costs. */
void XJ264E_SAD_16x8_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SAD_8x16_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* With the encode block's fixed stride of 16, the bottom-right 8x8 quadrant starts at pEnc + 8 *
   16 + 8 = pEnc + 136. */
void XJ264E_SAD_8x8_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                       const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SAD_8x4_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                       const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SAD_4x8_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                       const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SAD_4x4_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                       const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* These names carry no transform digit, unlike the single-candidate forms, and the family goes
   down to 4x4, where an 8x8 transform would not fit. */
void XJ264E_SATD_16x16_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                          const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_16x8_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                         const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_8x16_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                         const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_8x8_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_8x4_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_4x8_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_4x4_M3(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* The fourth candidate sits before iCandStride, so the M3 and M4 forms need different function
   pointer types, and piOut must hold four values here. */
void XJ264E_SAD_16x16_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                         const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                         int32_t *piOut);
void XJ264E_SAD_16x8_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                        int32_t *piOut);
void XJ264E_SAD_8x16_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                        int32_t *piOut);
void XJ264E_SAD_8x8_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                       const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                       int32_t *piOut);
void XJ264E_SAD_8x4_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                       const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                       int32_t *piOut);
void XJ264E_SAD_4x8_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                       const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                       int32_t *piOut);
void XJ264E_SAD_4x4_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                       const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                       int32_t *piOut);
/* Takes the same arguments as the SAD M4 form of this size, so a search can change metric without
   changing its call. */
void XJ264E_SATD_16x16_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                          const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                          int32_t *piOut);
void XJ264E_SATD_16x8_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                         const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                         int32_t *piOut);
void XJ264E_SATD_8x16_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                         const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                         int32_t *piOut);
void XJ264E_SATD_8x8_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                        int32_t *piOut);
void XJ264E_SATD_8x4_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                        int32_t *piOut);
void XJ264E_SATD_4x8_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                        int32_t *piOut);
void XJ264E_SATD_4x4_M4(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                        const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                        int32_t *piOut);

/* Three-mode intra costs: luma results V, H, DC; chroma DC, H, V. The 8x8 forms take
 * the edge array and predict into a scratch block; the others predict in place and
 * leave the last prediction there. */
void IPredict_V_H_DC_SAD_16x16_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut);
/* The edge array must be filled first, by XJ264E_predict_8x8_filter_c with at least the left and
   top parts. Vertical prediction reads pEdge[16..23], horizontal reads pEdge[14] for row 0 down to
   pEdge[7] for row 7, and DC needs both. The decode block is not an argument, so the chosen mode
   still has to be predicted there afterwards. */
void IPredict_V_H_DC_SAD_8x8_M3(const uint8_t *pEnc, uint8_t *pEdge, int32_t *piOut);
/* Here the result order does not follow the function name: piOut[0] is DC and piOut[2] is V, the
   reverse of luma. Only H keeps the same index, 1, so a luma index-to-mode mapping must not be
   reused. */
void IPredict_V_H_DC_SAD_Chroma_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut);
/* V and H are both costed, so the row above and the column to the left must hold valid samples, at
   pDst - 32 and pDst - 1 for the first sample. A block missing either neighbour needs the DCLeft,
   DCTop or DC128 predictors instead. */
void IPredict_V_H_DC_SAD_4x4_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut);
void IPredict_V_H_DC_SATD_16x16_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut);
/* pEdge has the same type as the pDst of the other forms, so passing a decode block pointer by
   mistake compiles without a warning. */
void IPredict_V_H_DC_SATD_8x8_M3(const uint8_t *pEnc, uint8_t *pEdge, int32_t *piOut);
void IPredict_V_H_DC_SATD_Chroma_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut);
/* Blocks are addressed with two strides: the 4x4 block at x = 4, y = 8 is pEnc + 8 * 16 + 4 = pEnc
   + 132, but 8 * 32 + 4 = 260 into the decode block. */
void IPredict_V_H_DC_SATD_4x4_M3(const uint8_t *pEnc, uint8_t *pDst, int32_t *piOut);

/* Sum of samples in the low 32 bits, sum of squares in the high 32 bits. */
uint64_t XJ264E_pixel_var_16x16(const uint8_t *pPix, int32_t iStride);
/* Example: 64 samples of value 10 give a sum of 640 and squares of 6400, returned as (6400 << 32)
   + 640. The caller gets the variation as squares - sum * sum / 64, here 6400 - 6400 = 0; for
   16x16 the divisor is 256. */
uint64_t XJ264E_pixel_var_8x8(const uint8_t *pPix, int32_t iStride);
/* Cb and Cr differences of the encode block (stride 16) and decode block (stride 32). */
int32_t XJ264E_pixel_var2_8x8(const uint8_t *pEnc, const uint8_t *pDec, int32_t *piSsd);
/* Shares its signature with XJ264E_pixel_var_16x16, so the compiler will not catch one being used
   in place of the other. */
uint64_t XJ264E_pixel_level_test_16x16(const uint8_t *pPix, int32_t iStride);

#ifdef __cplusplus
}
#endif

#endif
