/* The frame store of a slice context: picture geometry and picture state. The frame
 * records, reference lists and own input planes join it with the picture coding. */
#ifndef XJ264E_FRAME_H
#define XJ264E_FRAME_H

#include <stdint.h>

#include "ixj264e.h"
#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int32_t bPadCopy;
  int32_t iSliceByteBudget;
  int32_t iCodedWidth;
  int32_t iCodedHeight;
  int32_t iFencStride;
  int32_t iMbWidth;
  int32_t iMbHeight;
  int32_t iRecStride;
  uint64_t ullFrameCount;
  uint64_t ullIdrFrameCount;
  int32_t iIdrPicId;
  int32_t iFrameNum;
  int32_t eFrmType;
  uint64_t ullCurFrameCount;
  int32_t iPoc;
  int32_t bIsRef;
  int32_t iNalRefIdc;
  uint8_t uTemporalId;
  int32_t bTemporalRef;
  int32_t iMirPeriod;
  int32_t iMirCount;
  int32_t bLayerCfgChanged;
  int32_t iLayerChangePoc;
} FrameStore;

struct XJ264ENCODER;

/* Picture geometry from the applied control; restarts the picture counting. */
XJ264E_API void XJ264E_SetFrame(struct XJ264ENCODER *pstCtx);
/* Codes one checked picture; on success the out-args are filled. */
XJ264E_API uint32_t XJ264E_EncodePicture(struct XJ264ENCODER *pstCtx,
                                         const tagIXJ264E_IN_ARGS *pstInArgs,
                                         tagIXJ264E_OUT_ARGS *pstOutArgs);

#ifdef __cplusplus
}
#endif

#endif
