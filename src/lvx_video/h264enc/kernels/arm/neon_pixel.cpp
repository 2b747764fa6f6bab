// Installs the NEON metric, multi-candidate, three-mode and variance forms. SadAligned
// 4x8 and 4x4, Satd8 16x8 and 8x16 and the level test keep their portable kernels.
#include "xj264e_arm.h"
#include "xj264e_neon_pixel.h"

// Points the pixel-metric members of the caller's table at NEON kernels, indexed by partition size
// for the plain and multi-candidate metrics and by intra block kind for the three-mode forms.
// Nothing is computed here; the encoder reaches the kernels through the table. Slots not assigned
// keep their earlier contents, so the portable kernels have to be in place first. Slots of one
// array share a type, so a kernel stored under the wrong size would still compile.
extern "C" void armneon_InitPixelFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_PIXEL_FXN *p = &pstFxn->PixelFxn;
  p->Sad[XJ264E_PART_16x16] = XJ264E_SAD_16x16_neon;
  p->Sad[XJ264E_PART_16x8] = XJ264E_SAD_16x8_neon;
  p->Sad[XJ264E_PART_8x16] = XJ264E_SAD_8x16_neon;
  p->Sad[XJ264E_PART_8x8] = XJ264E_SAD_8x8_neon;
  p->Sad[XJ264E_PART_8x4] = XJ264E_SAD_8x4_neon;
  p->Sad[XJ264E_PART_4x8] = XJ264E_SAD_4x8_neon;
  p->Sad[XJ264E_PART_4x4] = XJ264E_SAD_4x4_neon;
  p->SadAligned[XJ264E_PART_16x16] = XJ264E_SAD_16x16_aligned_neon;
  p->SadAligned[XJ264E_PART_16x8] = XJ264E_SAD_16x8_aligned_neon;
  p->SadAligned[XJ264E_PART_8x16] = XJ264E_SAD_8x16_aligned_neon;
  p->SadAligned[XJ264E_PART_8x8] = XJ264E_SAD_8x8_aligned_neon;
  p->SadAligned[XJ264E_PART_8x4] = XJ264E_SAD_8x4_aligned_neon;
  p->Satd4[XJ264E_PART_16x16] = XJ264E_SATD4_16x16_neon;
  p->Satd4[XJ264E_PART_16x8] = XJ264E_SATD4_16x8_neon;
  p->Satd4[XJ264E_PART_8x16] = XJ264E_SATD4_8x16_neon;
  p->Satd4[XJ264E_PART_8x8] = XJ264E_SATD4_8x8_neon;
  p->Satd4[XJ264E_PART_8x4] = XJ264E_SATD4_8x4_neon;
  p->Satd4[XJ264E_PART_4x8] = XJ264E_SATD4_4x8_neon;
  p->Satd4[XJ264E_PART_4x4] = XJ264E_SATD4_4x4_neon;
  // Only the two square sizes are replaced, so this array mixes NEON and earlier kernels.
  p->Satd8[XJ264E_PART_16x16] = XJ264E_SATD8_16x16_neon;
  p->Satd8[XJ264E_PART_8x8] = XJ264E_SATD8_8x8_neon;
  p->Ssd[XJ264E_PART_16x16] = XJ264E_SSD_16x16_neon;
  p->Ssd[XJ264E_PART_16x8] = XJ264E_SSD_16x8_neon;
  p->Ssd[XJ264E_PART_8x16] = XJ264E_SSD_8x16_neon;
  p->Ssd[XJ264E_PART_8x8] = XJ264E_SSD_8x8_neon;
  p->Ssd[XJ264E_PART_8x4] = XJ264E_SSD_8x4_neon;
  p->Ssd[XJ264E_PART_4x8] = XJ264E_SSD_4x8_neon;
  p->Ssd[XJ264E_PART_4x4] = XJ264E_SSD_4x4_neon;
  // The M3 and M4 arrays below are filled for the same seven sizes as Sad, so none of those sizes
  // falls back to an earlier kernel.
  p->SadM3[XJ264E_PART_16x16] = XJ264E_SAD_16x16_M3_neon;
  p->SadM3[XJ264E_PART_16x8] = XJ264E_SAD_16x8_M3_neon;
  p->SadM3[XJ264E_PART_8x16] = XJ264E_SAD_8x16_M3_neon;
  p->SadM3[XJ264E_PART_8x8] = XJ264E_SAD_8x8_M3_neon;
  p->SadM3[XJ264E_PART_8x4] = XJ264E_SAD_8x4_M3_neon;
  p->SadM3[XJ264E_PART_4x8] = XJ264E_SAD_4x8_M3_neon;
  p->SadM3[XJ264E_PART_4x4] = XJ264E_SAD_4x4_M3_neon;
  p->SatdM3[XJ264E_PART_16x16] = XJ264E_SATD_16x16_M3_neon;
  p->SatdM3[XJ264E_PART_16x8] = XJ264E_SATD_16x8_M3_neon;
  p->SatdM3[XJ264E_PART_8x16] = XJ264E_SATD_8x16_M3_neon;
  p->SatdM3[XJ264E_PART_8x8] = XJ264E_SATD_8x8_M3_neon;
  p->SatdM3[XJ264E_PART_8x4] = XJ264E_SATD_8x4_M3_neon;
  p->SatdM3[XJ264E_PART_4x8] = XJ264E_SATD_4x8_M3_neon;
  p->SatdM3[XJ264E_PART_4x4] = XJ264E_SATD_4x4_M3_neon;
  p->SadM4[XJ264E_PART_16x16] = XJ264E_SAD_16x16_M4_neon;
  p->SadM4[XJ264E_PART_16x8] = XJ264E_SAD_16x8_M4_neon;
  p->SadM4[XJ264E_PART_8x16] = XJ264E_SAD_8x16_M4_neon;
  p->SadM4[XJ264E_PART_8x8] = XJ264E_SAD_8x8_M4_neon;
  p->SadM4[XJ264E_PART_8x4] = XJ264E_SAD_8x4_M4_neon;
  p->SadM4[XJ264E_PART_4x8] = XJ264E_SAD_4x8_M4_neon;
  p->SadM4[XJ264E_PART_4x4] = XJ264E_SAD_4x4_M4_neon;
  p->SatdM4[XJ264E_PART_16x16] = XJ264E_SATD_16x16_M4_neon;
  p->SatdM4[XJ264E_PART_16x8] = XJ264E_SATD_16x8_M4_neon;
  p->SatdM4[XJ264E_PART_8x16] = XJ264E_SATD_8x16_M4_neon;
  p->SatdM4[XJ264E_PART_8x8] = XJ264E_SATD_8x8_M4_neon;
  p->SatdM4[XJ264E_PART_8x4] = XJ264E_SATD_8x4_M4_neon;
  p->SatdM4[XJ264E_PART_4x8] = XJ264E_SATD_4x8_M4_neon;
  p->SatdM4[XJ264E_PART_4x4] = XJ264E_SATD_4x4_M4_neon;
  // Takes the fused form, not the predict-then-score IPredict_V_H_DC_SAD_16x16_M3_neon.
  p->IPredSadM3[XJ264E_IPRED_16x16] = IPredict_V_H_DC_SAD_16x16_M3_fused_neon;
  p->IPredSadM3[XJ264E_IPRED_8x8] = IPredict_V_H_DC_SAD_8x8_M3_fused_neon;
  p->IPredSadM3[XJ264E_IPRED_CHROMA] = IPredict_V_H_DC_SAD_Chroma_M3_fused_neon;
  p->IPredSadM3[XJ264E_IPRED_4x4] = IPredict_V_H_DC_SAD_4x4_M3_fused_neon;
  // Scores come out as V, H, DC, and the DC prediction is what remains in the caller's block.
  p->IPredSatdM3[XJ264E_IPRED_16x16] = IPredict_V_H_DC_SATD_16x16_M3_neon;
  // Here the second argument is the edge array, and predictions go to a local scratch block, so no
  // predicted pixels are left for the caller.
  p->IPredSatdM3[XJ264E_IPRED_8x8] = IPredict_V_H_DC_SATD_8x8_M3_neon;
  // The order differs from the other sizes: scores come out as DC, H, V, and the V prediction
  // stays behind. Code that picks a mode by score index must allow for this.
  p->IPredSatdM3[XJ264E_IPRED_CHROMA] = IPredict_V_H_DC_SATD_Chroma_M3_neon;
  p->IPredSatdM3[XJ264E_IPRED_4x4] = IPredict_V_H_DC_SATD_4x4_M3_neon;
  // These are single members and not arrays, so each kernel serves one fixed size.
  p->Var16x16 = XJ264E_pixel_var_16x16_neon;
  p->Var8x8 = XJ264E_pixel_var_8x8_neon;
  p->Var2_8x8 = XJ264E_pixel_var2_8x8_neon;
}
