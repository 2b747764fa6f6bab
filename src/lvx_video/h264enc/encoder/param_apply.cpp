// Storing an accepted control, and applying the pending one to every slice context at
// the next picture.
#include "xj264e_analyse.h"
#include "xj264e_context.h"

namespace {

// Turns the control record stored on the handle into working encoder state when the next encode
// call starts. The new values are first compared with the applied ones, then written to stParam
// with their derived fields, and finally used to set up the cost functions, the slice contexts,
// the rate control and the parameter sets. The comparison chooses between a full re-initialisation
// and a mere bit-rate update. The last step moves the handle to the state in which pictures may be
// coded.
void LogCtrlParam(const XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "Quality         : %d\n", c->quality);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "ImgWidth        : %d\n", c->iImgWidth);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "ImgHeight       : %d\n", c->iImgHeight);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "ImgStride       : %d\n", c->iImgStride);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "BitRate(kbps)   : %d\n", c->iBitRate);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "MaxBitRate(kbps): %d\n", c->iMaxBitRate);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "FrameRate       : %.1f\n",
             static_cast<double>(c->fFrameRate));
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "KeyInterval     : %d\n", c->iKeyInterval);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "SliceBytes      : %d\n", c->iSliceBytes);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "Profile         : %d\n", c->eProfile);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "Fmo             : %d\n", c->fmo);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "PeakRatio       : %.1f\n",
             static_cast<double>(c->fPeakRatio));
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "SkipThresh      : %.1f\n",
             static_cast<double>(c->fSkipThresh));
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "Cabac           : %d\n", c->cabac);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "Dct8x8          : %d\n", c->dct8x8);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "RcType          : %d\n", c->eRcType);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iHierarchical_flag          : %d\n",
             c->iHierarchical_flag);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "svc_extension_flag          : %d\n",
             c->svc_extension_flag);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "temporallayer_num           : %d\n",
             c->temporallayer_num);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iSmallPFrame_num           : %d\n", c->iSmallPFrame_num);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "i3PpDiffRatioMode           : %d\n",
             c->i3PpDiffRatioMode);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iDesktopShare               : %d\n", c->iDesktopShare);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iSkipMode                   : %d\n", c->iSkipMode);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iMinQP                      : %d\n", c->iMinQP);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iMaxQP                      : %d\n", c->iMaxQP);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iFastEncode                 : %d\n", c->isFastEncode);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "isAdaptQPmax                : %d\n", c->isAdaptQPmax);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iFmeThresh                  : %d\n", c->iFMEThresh);
}

// QP floor and ceiling of the rate control by mode, or the caller's limits.
void ApplyQpLimits(XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  XJ264E_RC *rc = &ctx->stRc;
  switch (c->eRcType) {
    case 0:
      rc->fQpMin = 13.0f;
      rc->fQpMax = 48.0f;
      break;
    case 1:
      rc->fQpMin = 0.0f;
      rc->fQpMax = 51.0f;
      break;
    default:
      // The floor depends on the picture area: 640 by 480 is 307200 and gets 22, while 704 by 576
      // is exactly 405504 and gets 24.
      rc->fQpMin = c->iImgWidth * c->iImgHeight < 405504 ? 22.0f : 24.0f;
      rc->fQpMax = 51.0f;
      break;
  }
  ctx->stParam.bUserQpLimit = c->iMinQP != 0 || c->iMaxQP != 0;
  // One non-zero limit is enough to replace both mode values: iMinQP 0 with iMaxQP 40 gives the
  // range 0 to 40.
  if (ctx->stParam.bUserQpLimit) {
    rc->fQpMin = static_cast<float>(c->iMinQP);
    rc->fQpMax = static_cast<float>(c->iMaxQP);
  }
}

void ApplyLayers(XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  XJ264E_PARAM *p = &ctx->stParam;
  // Compared before the copies below overwrite the old values. The flag makes XJ264E_EncodePicture
  // note the next picture's POC as the point of change, and is cleared once that picture is coded.
  if (c->iHierarchical_flag != p->iHierarchical_flag ||
      c->svc_extension_flag != p->svc_extension_flag ||
      c->temporallayer_num != p->temporallayer_num || c->iSmallPFrame_num != p->iSmallPFrame_num) {
    ctx->stFrame.bLayerCfgChanged = 1;
  }
  p->iHierarchical_flag = c->iHierarchical_flag;
  p->svc_extension_flag = c->svc_extension_flag;
  p->temporallayer_num = c->temporallayer_num;
  p->iSmallPFrame_num = c->iSmallPFrame_num;
  p->i3PpDiffRatioMode = c->i3PpDiffRatioMode;
  p->iDesktopShare = c->iDesktopShare;
}

// Whether the control changes what a full re-initialisation sets up.
bool NeedsFullReinit(const XJ264E_PARAM *p, const tagIXJ264E_CTRL_PARAM *c)
{
  // Bit rate, frame rate, QP limits and layers are absent, so changing only those leads to the
  // bit-rate update. A non-zero fmo forces the full path.
  return c->eRcType != p->eRcType || c->iImgWidth != p->iImgWidth ||
         c->iImgHeight != p->iImgHeight || c->iImgStride != p->iImgStride ||
         c->eProfile != p->eProfile || c->cabac != p->cabac || c->dct8x8 != p->dct8x8 ||
         c->iKeyInterval != p->iKeyInterval || c->quality != p->quality || c->fmo != 0;
}

}  // namespace

extern "C" {

void XJ264E_ApplyCtrlParam(XJ264ENCODER *ctx, const tagIXJ264E_CTRL_PARAM *c)
{
  XJ264E_PARAM *p = &ctx->stParam;
  p->iImgWidth = c->iImgWidth;
  p->iImgHeight = c->iImgHeight;
  p->iImgStride = c->iImgStride;
  p->eRcType = c->eRcType;
  p->iKeyInterval = c->iKeyInterval;
  p->iSliceBytes = c->iSliceBytes;
  p->eProfile = c->eProfile;
  p->iSkipMode = c->iSkipMode;
  p->isAdaptQPmax = c->isAdaptQPmax;
  p->iFMEThresh = c->iFMEThresh;
  p->isEnhanceRegion = c->isEnhanceRegion;
  p->isFastEncode = c->isFastEncode;
  p->iMIR = c->iMIR;
  p->fPeakRatio = c->fPeakRatio;
  p->iMinQP = c->iMinQP;
  p->iMaxQP = c->iMaxQP;
  p->iBitRate = c->iBitRate * 1000;
  // The ceiling is held to ten times the target before conversion to bit/s: a target of 500 with a
  // maximum of 8000 gives 5000, stored as 5000000.
  p->iMaxBitRate = (c->iBitRate * 10 < c->iMaxBitRate ? c->iBitRate * 10 : c->iMaxBitRate) * 1000;
  p->fFrameRate = c->fFrameRate;
  p->iLevel = 51;
  // The caller's fmo and fSkipThresh reach the log but not stParam, which gets fixed values.
  p->fmo = 0;
  p->iSpsReserved = 0;
  p->fSkipThresh = 3.0f;

  // Fast encoding overrides three of the caller's choices, so later steps must read them from
  // stParam and not from the control record.
  const bool bFast = c->isFastEncode != 0;
  p->cabac = bFast ? 0 : c->cabac;
  p->dct8x8 = bFast ? 0 : c->dct8x8;
  p->quality = bFast ? 0 : c->quality;

  ApplyLayers(ctx, c);

  // A period of -1 stands for no intra refresh; the count restarts so that a new period begins
  // with the next picture.
  ctx->stFrame.iMirPeriod = c->iMIR >= 1 ? c->iMIR : -1;
  ctx->stFrame.iMirCount = 0;
  // A slice size of 0 means no limit, expressed as the largest int32_t.
  ctx->stFrame.iSliceByteBudget = c->iSliceBytes != 0 ? c->iSliceBytes : 0x7FFFFFFF;

  ApplyQpLimits(ctx, c);

  ctx->stRc.dPeakRatio = static_cast<double>(c->fPeakRatio);

  LogCtrlParam(ctx, c);
}

void IXJ264E_DoCtrlParam(XJ264ENCODER *pstHandle)
{
  const tagIXJ264E_CTRL_PARAM *c = &pstHandle->stPendingCtrl;
  // Must precede XJ264E_ApplyCtrlParam, which overwrites the values being compared.
  const bool bFullReinit = NeedsFullReinit(&pstHandle->stParam, c);
  XJ264E_ApplyCtrlParam(pstHandle, c);
  const XJ264E_PARAM *p = &pstHandle->stParam;
  if (bFullReinit) {
    XJ264E_SetFrame(pstHandle);
  }
  XJ264E_SelectCostFxn(&pstHandle->stFxn.PixelFxn);
  // Index 0 is the encoder's own slice context and the others belong to the workers; all get the
  // same transform setting, as they code bands of one picture.
  for (int32_t k = 0; k < pstHandle->iSliceCtxNum; k++) {
    XJ264E_SLICE_CTX *sc = pstHandle->apSliceCtx[k];
    sc->stCurMb.bUse8x8Transform = p->dct8x8;
    XJ264E_InitAnalysis(sc);
    XJ264E_InitIntraBlock(sc);
    XJ264E_InitInterBlock(sc);
  }
  if (bFullReinit) {
    XJ264E_SetPreProc(pstHandle);  // takes the search range of the analysis set-up
  }
  // The workers' band rate control is reset as the encoder's: with iSkipMode on, the
  // picture start that restarts it from the encoder's does not run.
  for (int32_t k = 0; k < pstHandle->iSliceCtxNum; k++) {
    // The main slice's own stRc is passed over, since XJ264E_EncodePicture copies the encoder's
    // into it before coding and takes it back afterwards.
    XJ264E_RC *rc = k == 0 ? &pstHandle->stRc : &pstHandle->apSliceCtx[k]->stRc;
    if (bFullReinit) {
      XJ264E_ResetRc(rc, p);
    } else {
      XJ264E_SetBitRate(rc, 0, p);
    }
  }
  // Rebuilt at each applied control, once stParam is final; the picture code writes the sets out
  // with IDR pictures only.
  XJ264E_GenerateSPS(pstHandle);
  XJ264E_GeneratePPS(pstHandle);
  pstHandle->uiState = XJ264E_STATE_PARAM_SET;
}

}  // extern "C"
