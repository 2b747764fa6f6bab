// Installs the NEON transforms and scans over the portable kernels; the 2x2 DC
// Hadamard and the 8x8 scan keep theirs.
#include "xj264e_arm.h"
#include "xj264e_neon_dct.h"

extern "C" {

void armneon_InitDctFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_DCT_FXN *p = &pstFxn->DctFxn;
  // Coefficient (u, v), u horizontal, is stored at 4u + v, or 8u + v in the K8 forms; the inverses
  // read the same layout, so change both together.
  p->SubDct[XJ264E_DCT_4x4K4] = XJ264E_SubDct4x4K4_neon;
  p->SubDct[XJ264E_DCT_8x8K4] = XJ264E_SubDct8x8K4_neon;
  p->SubDct[XJ264E_DCT_16x16K4] = XJ264E_SubDct16x16K4_neon;
  p->SubDct[XJ264E_DCT_8x8K8] = XJ264E_SubDct8x8K8_neon;
  p->SubDct[XJ264E_DCT_16x16K8] = XJ264E_SubDct16x16K8_neon;
  p->AddIDct[XJ264E_DCT_4x4K4] = XJ264E_AddIDct4x4K4_neon;
  p->AddIDct[XJ264E_DCT_8x8K4] = XJ264E_AddIDct8x8K4_neon;
  p->AddIDct[XJ264E_DCT_16x16K4] = XJ264E_AddIDct16x16K4_neon;
  p->AddIDct[XJ264E_DCT_8x8K8] = XJ264E_AddIDct8x8K8_neon;
  p->AddIDct[XJ264E_DCT_16x16K8] = XJ264E_AddIDct16x16K8_neon;
  // Only the forward pass halves: sixteen DCs of 8 become a single 64, which the inverse spreads
  // as sixteen 64s.
  p->Dct4x4Dc = XJ264E_Dct4x4Dc_neon;
  p->IDct4x4Dc = XJ264E_IDct4x4Dc_neon;
  // Takes the sixteen DCs in raster order of the blocks, not in the quadrant order of the 16x16K4
  // coefficients.
  p->Add16x16IDctDc = XJ264E_add16x16_idct_dc_neon;
  p->Add8x8IDctDc = XJ264E_add8x8_idct_dc_neon;
  p->Sub8x8DctDc = XJ264E_Sub8x8DctDc_neon;
}

// Entries not set here keep their earlier value, so the portable table must be filled first.
void armneon_InitZigzagFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  pstFxn->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4] = XJ264E_ZigzagScan4x4Frame_neon;
  pstFxn->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4Ac] = xjenc_zigzag_scan_4x4_ac_frame_neon;
  pstFxn->ZigzagFxn.Zigzag[XJ264E_ZZ_2x2Dc] = xjenc_zigzag_scan_2x2_dc_frame_neon;
}

}  // extern "C"
