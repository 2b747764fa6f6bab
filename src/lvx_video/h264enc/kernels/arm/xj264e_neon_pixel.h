/* NEON forms of the block metrics, multi-candidate and three-mode intra costs and
 * variances. Each returns the portable kernel's value; the first block (or the
 * encode block) has its row starts aligned to the block width. */
#ifndef XJ264E_NEON_PIXEL_H
#define XJ264E_NEON_PIXEL_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (pix1, stride1, pix2, stride2) -> metric; SadAligned needs both blocks aligned. */
int32_t XJ264E_SAD_16x16_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2);
/* Swapping the two blocks would not change a sum of absolute differences, but it can break the
   alignment rule: pPix1 and iStride1 must be multiples of 16 here, while pPix2 has no such
   condition. The result is at most 128 x 255 = 32640. */
int32_t XJ264E_SAD_16x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                             int32_t iStride2);
/* The alignment follows the width and not the height, so multiples of 8 are enough for pPix1 and
   iStride1 even though the block has 16 rows. */
int32_t XJ264E_SAD_8x16_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                             int32_t iStride2);
int32_t XJ264E_SAD_8x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                            int32_t iStride2);
int32_t XJ264E_SAD_8x4_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                            int32_t iStride2);
/* Four-wide blocks need pPix1 and iStride1 to be multiples of 4 only, so any 4x4 block position on
   the grid of an aligned plane qualifies. */
int32_t XJ264E_SAD_4x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                            int32_t iStride2);
int32_t XJ264E_SAD_4x4_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                            int32_t iStride2);
/* Here pPix2 and iStride2 must be multiples of 16 as well. A motion candidate at column 5 of an
   aligned plane does not qualify and has to go to XJ264E_SAD_16x16_neon, which takes the same
   arguments. */
int32_t XJ264E_SAD_16x16_aligned_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                      int32_t iStride2);
int32_t XJ264E_SAD_16x8_aligned_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                     int32_t iStride2);
int32_t XJ264E_SAD_8x16_aligned_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                     int32_t iStride2);
int32_t XJ264E_SAD_8x8_aligned_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                    int32_t iStride2);
/* The narrowest aligned form: both blocks need row starts at multiples of 8. The 4-wide sizes have
   no aligned counterpart declared here, so they use the plain forms. */
int32_t XJ264E_SAD_8x4_aligned_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                    int32_t iStride2);
/* SATD sums the absolute values of the Hadamard-transformed difference, so its costs are on a
   different scale from SAD. Candidates are only comparable when all of them were scored with the
   same metric. */
int32_t XJ264E_SATD4_16x16_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                int32_t iStride2);
int32_t XJ264E_SATD4_16x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                               int32_t iStride2);
int32_t XJ264E_SATD4_8x16_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                               int32_t iStride2);
int32_t XJ264E_SATD4_8x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2);
int32_t XJ264E_SATD4_8x4_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2);
int32_t XJ264E_SATD4_4x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2);
int32_t XJ264E_SATD4_4x4_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2);
/* The SATD8 family is declared for 16x16 and 8x8 only, while SATD4 covers all seven block sizes; a
   table indexed by block size cannot be filled from this family alone. */
int32_t XJ264E_SATD8_16x16_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                                int32_t iStride2);
int32_t XJ264E_SATD8_8x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2);
/* The largest result is 256 x 255 x 255 = 16646400, which fits int32_t easily. A 16-bit
   accumulator would not do: one squared difference can reach 65025, so two of them can already
   overflow it. */
int32_t XJ264E_SSD_16x16_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                              int32_t iStride2);
int32_t XJ264E_SSD_16x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                             int32_t iStride2);
int32_t XJ264E_SSD_8x16_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                             int32_t iStride2);
int32_t XJ264E_SSD_8x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                            int32_t iStride2);
int32_t XJ264E_SSD_8x4_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                            int32_t iStride2);
int32_t XJ264E_SSD_4x8_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                            int32_t iStride2);
int32_t XJ264E_SSD_4x4_neon(const uint8_t *pPix1, int32_t iStride1, const uint8_t *pPix2,
                            int32_t iStride2);

/* The encode block (stride 16) against three or four candidates. */
void XJ264E_SAD_16x16_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                              const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* There is no stride argument for pEnc: row y is read at pEnc + 16 * y. The three candidates share
   iCandStride, so they must come from planes of equal stride. */
void XJ264E_SAD_16x8_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SAD_8x16_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* The encode stride stays 16 although the block is 8 wide, so a block inside a picture must first
   be copied to a 16-stride buffer. */
void XJ264E_SAD_8x8_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                            const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SAD_8x4_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                            const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SAD_4x8_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                            const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* With the fixed encode stride the last row of this block starts at pEnc + 48, not at pEnc + 12 as
   it would in a packed 4x4 array. */
void XJ264E_SAD_4x4_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                            const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* The argument list is the same as that of the three-candidate SAD forms, so one function pointer
   type can hold either metric. */
void XJ264E_SATD_16x16_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                               const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_16x8_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                              const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_8x16_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                              const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_8x8_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_8x4_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_4x8_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
void XJ264E_SATD_4x4_M3_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut);
/* The fourth candidate comes before the stride, so this signature differs from the three-candidate
   one and the two kinds cannot share a function pointer type. piOut needs room for four costs. */
void XJ264E_SAD_16x16_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                              const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                              int32_t *piOut);
void XJ264E_SAD_16x8_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                             int32_t *piOut);
void XJ264E_SAD_8x16_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                             int32_t *piOut);
void XJ264E_SAD_8x8_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                            const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                            int32_t *piOut);
void XJ264E_SAD_8x4_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                            const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                            int32_t *piOut);
void XJ264E_SAD_4x8_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                            const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                            int32_t *piOut);
void XJ264E_SAD_4x4_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                            const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                            int32_t *piOut);
/* Same argument list as the four-candidate SAD forms, with the same fixed encode stride and shared
   candidate stride. */
void XJ264E_SATD_16x16_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                               const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                               int32_t *piOut);
void XJ264E_SATD_16x8_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                              const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                              int32_t *piOut);
void XJ264E_SATD_8x16_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                              const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                              int32_t *piOut);
void XJ264E_SATD_8x8_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                             int32_t *piOut);
void XJ264E_SATD_8x4_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                             int32_t *piOut);
void XJ264E_SATD_4x8_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                             int32_t *piOut);
void XJ264E_SATD_4x4_M4_neon(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1,
                             const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride,
                             int32_t *piOut);

/* Three-mode intra costs. The fused SAD forms build the predictions in registers and
 * leave the decode block unchanged; the SATD forms predict in place as the portable
 * kernels do. */
void IPredict_V_H_DC_SAD_16x16_M3_fused_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
/* pPred is not const, yet the block it points to is left as it was. After the call it holds none
   of the three predictions, so the chosen mode still has to be predicted before a residual is
   formed against it. */
void IPredict_V_H_DC_SAD_8x8_M3_fused_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
/* Vertical prediction needs the row above and horizontal prediction the column to the left. No
   argument reports a missing neighbour, so call this only where both exist. */
void IPredict_V_H_DC_SAD_Chroma_M3_fused_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
void IPredict_V_H_DC_SAD_4x4_M3_fused_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
/* V, H, DC predicted in place, each scored with the 16x16 SAD; no member holds it. */
void IPredict_V_H_DC_SAD_16x16_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
/* Unlike the fused SAD forms, this one overwrites the block at pPred. Save anything still needed
   there first, and predict the chosen mode again afterwards instead of relying on what is left
   behind. */
void IPredict_V_H_DC_SATD_16x16_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
void IPredict_V_H_DC_SATD_8x8_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
void IPredict_V_H_DC_SATD_Chroma_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
/* The neighbours come from the decode buffer, so the 4x4 blocks above and to the left must be
   reconstructed before this call; otherwise the costs describe predictions a decoder would not
   form. */
void IPredict_V_H_DC_SATD_4x4_M3_neon(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);

/* Returns two values in one word: the pixel sum in the low 32 bits and the sum of squares in the
   high 32. A block filled with 3 gives 768 and 2304, and 2304 - (768 * 768 >> 8) = 0. The sum can
   reach 65280, whose square, 4261478400, fits uint32_t but not int32_t, so square it unsigned. */
uint64_t XJ264E_pixel_var_16x16_neon(const uint8_t *pPix, int32_t iStride);
/* Packed like the 16x16 form, but with 64 pixels the shift is 6. Half zeros and half tens give a
   sum of 320 and squares of 3200, so 3200 - (320 * 320 >> 6) = 1600, which is 64 times the
   variance of 25. */
uint64_t XJ264E_pixel_var_8x8_neon(const uint8_t *pPix, int32_t iStride);
/* Handles two 8x8 blocks per call and returns their variance terms added together, while piSsd[0]
   and piSsd[1] receive the separate squared differences with the mean still included. If encode
   minus decode is 2 throughout the first block and 0 in the second, piSsd becomes 256 and 0, but
   the result is 256 - (128 * 128 >> 6) = 0. Both strides are fixed constants, so the pointers must
   lead into the encode and decode block buffers. */
int32_t XJ264E_pixel_var2_8x8_neon(const uint8_t *pEnc, const uint8_t *pDec, int32_t *piSsd);

#ifdef __cplusplus
}
#endif

#endif
