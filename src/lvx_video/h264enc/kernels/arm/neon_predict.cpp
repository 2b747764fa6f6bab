// Installs the NEON predictors. The four ARMv6 4x4 members and the members without
// a NEON form (the 128 DC forms, the remaining 4x4 and 8x8 modes and the 8x8 edge
// filter) are left as they are.
#include "xj264e_arm.h"
#include "xj264e_neon_predict.h"

extern "C" void armneon_InitPredictFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_PREDICT_FXN *p = &pstFxn->PredictFxn;
  p->PredI16x16[XJ264E_I16_V] = PredI16x16V_neon;
  p->PredI16x16[XJ264E_I16_H] = PredI16x16H_neon;
  p->PredI16x16[XJ264E_I16_DC] = PredI16x16DC_neon;
  p->PredI16x16[XJ264E_I16_P] = PredI16x16P_neon;
  p->PredI16x16[XJ264E_I16_DC_LEFT] = PredI16x16DCLeft_neon;
  p->PredI16x16[XJ264E_I16_DC_TOP] = PredI16x16DCTop_neon;

  p->PredI4x4[XJ264E_I4_DDL] = PredI4x4DDL_neon;
  p->PredI4x4[XJ264E_I4_DC_TOP] = PredI4x4DCTop_neon;

  p->PredChroma[XJ264E_CHROMA_DC] = PredChromaDC_neon;
  p->PredChroma[XJ264E_CHROMA_H] = PredChromaH_neon;
  p->PredChroma[XJ264E_CHROMA_V] = PredChromaV_neon;
  p->PredChroma[XJ264E_CHROMA_P] = PredChromaP_neon;
  p->PredChroma[XJ264E_CHROMA_DC_LEFT] = PredChromaDCLeft_neon;
  p->PredChroma[XJ264E_CHROMA_DC_TOP] = PredChromaDCTop_neon;

  p->PredI8x8[XJ264E_I4_V] = XJ264E_predict_8x8_v_neon;
  p->PredI8x8[XJ264E_I4_H] = XJ264E_predict_8x8_h_neon;
  p->PredI8x8[XJ264E_I4_DC] = XJ264E_predict_8x8_dc_neon;
  p->PredI8x8[XJ264E_I4_DDL] = XJ264E_predict_8x8_ddl_neon;
  p->PredI8x8[XJ264E_I4_DDR] = XJ264E_predict_8x8_ddr_neon;
  p->PredI8x8[XJ264E_I4_VR] = XJ264E_predict_8x8_vr_neon;
  p->PredI8x8[XJ264E_I4_HD] = XJ264E_predict_8x8_hd_neon;
  p->PredI8x8[XJ264E_I4_VL] = XJ264E_predict_8x8_vl_neon;
  p->PredI8x8[XJ264E_I4_HU] = XJ264E_predict_8x8_hu_neon;
}
