/* The picture analysis record of a slice context: what the analysis of the half-size
 * picture tells the mode decision, the rate control and the caller. */
#ifndef XJ264E_PREA_H
#define XJ264E_PREA_H

#include <stdint.h>

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  uint64_t ullCounter; /* pictures since the last IDR; all ones after a full re-initialisation */
  double dMotionLevel;
  double dIntraRatio;
  int32_t bHighActivity;
  int32_t bMostlyIntra;
  int32_t bUseLtr;
} XJ264E_PREA;

struct XJ264ENCODER;

XJ264E_API void XJ264E_SetPreProc(struct XJ264ENCODER *pstCtx);
XJ264E_API void XJ264E_PreAnalyse(struct XJ264ENCODER *pstCtx);

#ifdef __cplusplus
}
#endif

#endif
