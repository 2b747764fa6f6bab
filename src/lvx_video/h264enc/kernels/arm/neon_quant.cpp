// Installs the NEON quantisation and level kernels over the portable ones; the 2x2
// DC dequantiser, FloatLog2 and the chroma DC optimiser keep theirs.
#include <pthread.h>

#include "xj264e_arm.h"
#include "xj264e_neon_quant.h"

namespace {

pthread_once_t s_coeffLastOnce = PTHREAD_ONCE_INIT;

// Runs once per process, after the portable fill (every installation runs the
// portable installer first), so the NEON entries win without concurrent writes.
void FillCoeffLastNeon()
{
  coeff_last[XJ264E_CAT_LUMA_DC] = XJ264E_coeff_last16_neon;
  coeff_last[XJ264E_CAT_LUMA_AC] = XJ264E_coeff_last15_neon;
  coeff_last[XJ264E_CAT_LUMA_4x4] = XJ264E_coeff_last16_neon;
  coeff_last[XJ264E_CAT_CHROMA_DC] = XJ264E_coeff_last4_neon;
  coeff_last[XJ264E_CAT_CHROMA_AC] = XJ264E_coeff_last15_neon;
  coeff_last[XJ264E_CAT_LUMA_8x8] = XJ264E_coeff_last64_neon;
}

}  // namespace

extern "C" void armneon_InitQuantFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_QUANT_FXN_SET *p = &pstFxn->QuantFxn;
  p->Quant[XJ264E_QUANT_4x4] = XJ264E_Quant4x4_neon;
  p->Quant[XJ264E_QUANT_8x8] = XJ264E_Quant8x8_neon;
  p->Quant4x4x4 = XJ264E_Quant4x4x4_neon;
  p->Quant4x4Dc = XJ264E_Quant4x4Dc_neon;
  p->Quant2x2Dc = XJ264E_Quant2x2Dc_neon;
  p->Dequant[XJ264E_DQ_4x4] = XJ264E_Dequant4x4_neon;
  p->Dequant[XJ264E_DQ_8x8] = XJ264E_Dequant8x8_neon;
  p->Dequant[XJ264E_DQ_4x4Dc] = XJ264E_Dequant4x4Dc_neon;
  p->DecimateScore[XJ264E_DS_15] = DecimateScore15_neon;
  p->DecimateScore[XJ264E_DS_16] = DecimateScore16_neon;
  p->DecimateScore[XJ264E_DS_64] = DecimateScore64_neon;
  pthread_once(&s_coeffLastOnce, FillCoeffLastNeon);
}
