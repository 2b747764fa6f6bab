// The accelerated layer of ARM builds: ARMv6 predictors, then the NEON forms, over
// the portable kernels. Installation does not depend on the feature word.
#include "ixj264e.h"
#include "xj264e_arm.h"

extern "C" void XJ264E_InitAccelFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags, XJ264E_LOG_FXN pfnLog,
                                    uint64_t ullUserData)
{
  pfnLog(ullUserData, IXJVIDEO_ALG_LOG_INFO,
         "-------------- enable ENC ARMV6 asm --------------\n");
  armv6_InitPredictFxn(pstFxn, uiCpuFlags);
  pfnLog(ullUserData, IXJVIDEO_ALG_LOG_INFO, "-------------- enable ENC NEON asm --------------\n");
  armneon_InitPixelMcFxn(pstFxn, uiCpuFlags);
  armneon_InitPixelFxn(pstFxn, uiCpuFlags);
  armneon_InitPredictFxn(pstFxn, uiCpuFlags);
  armneon_InitDctFxn(pstFxn, uiCpuFlags);
  armneon_InitZigzagFxn(pstFxn, uiCpuFlags);
  armneon_InitQuantFxn(pstFxn, uiCpuFlags);
  armneon_InitDeblockFxn(pstFxn, uiCpuFlags);
}
