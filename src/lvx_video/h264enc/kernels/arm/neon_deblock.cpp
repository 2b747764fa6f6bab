// Installs the NEON edge filters over all eight portable ones.
#include "xj264e_arm.h"
#include "xj264e_neon_deblock.h"

extern "C" void armneon_InitDeblockFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_DEBLOCK_FXN *p = &pstFxn->DeblockFxn;
  // The H forms filter across a vertical edge through a transpose, the V forms across a horizontal
  // edge on 16-byte-aligned rows.
  p->FilterNormal[XJ264E_DEBLOCK_LUMA_H] = FilterNormalLumaH_neon;
  p->FilterNormal[XJ264E_DEBLOCK_LUMA_V] = FilterNormalLumaV_neon;
  // A tc of 0 leaves a chroma segment unchanged, while luma still filters at 0 because each side's
  // test can raise the bound by one.
  p->FilterNormal[XJ264E_DEBLOCK_CHROMA_H] = FilterNormalChromaH_neon;
  p->FilterNormal[XJ264E_DEBLOCK_CHROMA_V] = FilterNormalChromaV_neon;
  p->FilterStrong[XJ264E_DEBLOCK_LUMA_H] = FilterStrongLumaH_neon;
  p->FilterStrong[XJ264E_DEBLOCK_LUMA_V] = FilterStrongLumaV_neon;
  p->FilterStrong[XJ264E_DEBLOCK_CHROMA_H] = FilterStrongChromaH_neon;
  p->FilterStrong[XJ264E_DEBLOCK_CHROMA_V] = FilterStrongChromaV_neon;
}
