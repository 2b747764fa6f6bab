// Installs the NEON edge filters over all eight portable ones.
#include "xj264e_arm.h"
#include "xj264e_neon_deblock.h"

extern "C" void armneon_InitDeblockFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_DEBLOCK_FXN *p = &pstFxn->DeblockFxn;
  p->FilterNormal[0] = FilterNormalLumaH_neon;
  p->FilterNormal[1] = FilterNormalLumaV_neon;
  p->FilterNormal[2] = FilterNormalChromaH_neon;
  p->FilterNormal[3] = FilterNormalChromaV_neon;
  p->FilterStrong[0] = FilterStrongLumaH_neon;
  p->FilterStrong[1] = FilterStrongLumaV_neon;
  p->FilterStrong[2] = FilterStrongChromaH_neon;
  p->FilterStrong[3] = FilterStrongChromaV_neon;
}
