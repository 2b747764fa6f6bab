/* The accelerated layer for ARM: installers that overwrite the members with ARMv6
 * or NEON forms after the portable installers ran. */
#ifndef XJ264E_ARM_H
#define XJ264E_ARM_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

void armv6_InitPredictFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void armneon_InitPixelMcFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void armneon_InitPixelFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void armneon_InitPredictFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void armneon_InitDctFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void armneon_InitZigzagFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void armneon_InitQuantFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void armneon_InitDeblockFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);

#ifdef __cplusplus
}
#endif

#endif
