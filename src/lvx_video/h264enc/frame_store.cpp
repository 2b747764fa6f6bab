// Picture geometry of the frame store, derived at every full re-initialisation.
#include "xj264e_context.h"

extern "C" {

void XJ264E_SetFrame(XJ264ENCODER *ctx)
{
  const XJ264E_PARAM *p = &ctx->stParam;
  FrameStore *f = &ctx->stFrame;
  // A stride off the 16 grid forces the padded copy even when width and height fit.
  f->bPadCopy = (p->iImgWidth % 16) != 0 || (p->iImgHeight % 16) != 0 || (p->iImgStride % 16) != 0;
  f->iCodedWidth = f->bPadCopy ? (p->iImgWidth + 15) / 16 * 16 : p->iImgWidth;
  // 1080 rows become 1088.
  f->iCodedHeight = f->bPadCopy ? (p->iImgHeight + 15) / 16 * 16 : p->iImgHeight;
  f->iFencStride = f->bPadCopy ? f->iCodedWidth : p->iImgStride;
  f->iMbWidth = f->iCodedWidth / 16;
  f->iMbHeight = f->iCodedHeight / 16;
  // Room for XJ264E_LUMA_BORDER, 32 samples, on both sides of a row.
  f->iRecStride = f->iCodedWidth + 64;
  f->bLayerCfgChanged = 0;
  // XJ264E_CalcTemporalId takes its distance from this POC, so POC 0 falls in layer 0.
  f->iLayerChangePoc = 0;
  f->ullFrameCount = 0;
  f->ullIdrFrameCount = 0;
  f->iIdrPicId = -1;
}

}  // extern "C"
