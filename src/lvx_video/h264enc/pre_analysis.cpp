// The picture analysis record. The analysis of the half-size picture comes with the
// motion search; until then every picture gets what the analysis gives a first picture:
// intra-only, every block intra, no motion.
#include "xj264e_context.h"

extern "C" {

void XJ264E_SetPreProc(XJ264ENCODER *ctx)
{
  ctx->stPreA.ullCounter = UINT64_MAX;
}

void XJ264E_PreAnalyse(XJ264ENCODER *ctx)
{
  XJ264E_PREA *a = &ctx->stPreA;
  a->dIntraRatio = 1.0;
  a->dMotionLevel = 0.0;
  a->bMostlyIntra = 1;
  a->bHighActivity = 0;
}

}  // extern "C"
