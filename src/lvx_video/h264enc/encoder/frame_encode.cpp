// The picture sequence behind IXJ264E_Encode: input planes, picture type, POC and
// frame_num, references, parameter sets, the slice jobs, deblocking and the out-args.
#include "checked_string.h"
#include "xj264e_context.h"
#include "xj264e_pool.h"
#include "xj264e_slice.h"

namespace {

// Planes whose size or alignment does not let them be coded in place are copied into
// the own planes at the coded width, padded to the coded size (misaligned planes row by
// row, so a stride above the width is honoured). With slice threads the rows are copied
// on the pool during the pre-analysis, the first step that reads them.
void TakeInput(XJ264ENCODER *ctx, const tagIXJ264E_IN_ARGS *in)
{
  FrameStore *f = &ctx->stFrame;
  if (!f->bPadCopy && XJ264E_PlanesAligned(in->pY, in->pU, in->pV)) {
    f->iFencStride = ctx->stParam.iImgStride;
    f->pCurY = in->pY;
    f->pCurU = in->pU;
    f->pCurV = in->pV;
    ctx->bInputPending = 0;
    return;
  }
  if (f->bPadCopy) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_DEBUG, "Debug log : copy frame\n");
  }
  f->iFencStride = f->iCodedWidth;
  f->pCurY = f->pOwnY;
  f->pCurU = f->pOwnU;
  f->pCurV = f->pOwnV;
  ctx->bInputPending = ctx->iSliceCtxNum >= 2;
  if (!ctx->bInputPending) {
    for (int32_t r = 0; r < f->iMbHeight; r++) {
      XJ264E_CopyInputRows(&ctx->stParam, f, in, r);
    }
  }
}

bool IsIdr(XJ264ENCODER *ctx, const tagIXJ264E_IN_ARGS *in)
{
  XJ264E_PREPROC *a = &ctx->stPic.stPreA;
  a->ullCounter++;
  a->bUseLtr = in->bCurFrmUseLTR != 0;
  const int32_t k = ctx->stParam.iKeyInterval;
  const bool bIdr = (k >= 1 && a->ullCounter == static_cast<uint64_t>(k)) || in->bForceIdr == 1 ||
                    a->ullCounter == 0;
  if (bIdr) {
    a->ullCounter = 0;
  }
  return bIdr;
}

uint32_t SetPictureDefaults(FrameStore *f, const tagIXJ264E_IN_ARGS *in)
{
  f->bIsRef = 1;
  f->iMaxSlices = XJ264E_MAX_SLICES;
  f->iNalRefIdc = 2;
  f->uTemporalId = 0;
  f->bTemporalRef = 0;
  f->bCurFrmUseLTR = in->bCurFrmUseLTR;
  f->bCurFrmMarkLTR = in->bCurFrmMarkLTR;
  if (memcpy_s(f->aiLTRFIdx, sizeof(f->aiLTRFIdx), in->iLTRFIdxArray, sizeof(in->iLTRFIdxArray)) !=
      0) {
    return IXJ264E_ERR_MEMORY;
  }
  if (f->eFrmType == XJ264E_FRM_IDR) {
    f->bCurFrmUseLTR = 0;
    f->bCurFrmMarkLTR = 1;
    f->bDeferredUse = 0;
    f->iDeferredIdx = -1;
    f->bDeferredMark = 0;
    XJ264E_RefListReset(f->astShortList, f->iShortListSize);
    XJ264E_RefListReset(f->astLongList, f->iLongListSize);
    f->iLtrCursor = 0;
  }
  return IXJ264E_OK;
}

uint32_t TakeDecFrame(XJ264ENCODER *ctx)
{
  FrameStore *f = &ctx->stFrame;
  const XJ264E_PARAM *p = &ctx->stParam;
  const bool bLong = p->iLongTermRefFrmCnt >= 1;
  if (bLong) {
    if (f->eFrmType == XJ264E_FRM_P) {
      CheckLTRParam(f, p);
    }
    f->pstDecFrame = XJ264E_LTRF_GetDecFrm(f);
  } else {
    f->pstDecFrame = XJ264E_RefListGetBuf(f->astShortList, f->iPoc, f->bIsRef, f->iShortListSize,
                                          &f->iNumRefAvail);
  }
  if (f->pstDecFrame == nullptr) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Encode : pstDecFrame point is NULL!\n");
    return IXJ264E_ERR_MEMORY;
  }
  f->iRefMark = bLong && f->bCurFrmMarkLTR == 1 ? XJ264E_REF_LONG
                                                : (f->bIsRef ? XJ264E_REF_SHORT : XJ264E_REF_NONE);
  return IXJ264E_OK;
}

// Writes one parameter-set unit; returns its bits.
int32_t WriteParamSet(XJ264ENCODER *ctx, int32_t iNalType)
{
  XJ264E_SLICE_CTX *sc = &ctx->stMainSlice;
  XJ264E_StartNal(sc, iNalType, XJ264E_NAL_PRIORITY_HIGHEST);
  if (iNalType == XJ264E_NAL_SPS) {
    XJ264E_WriteSPS(&sc->stBs, &ctx->stSps);
  } else {
    XJ264E_WritePPS(&sc->stBs, &ctx->stPps);
  }
  int32_t iBits = 0;
  XJ264E_EndNal(sc, 0, &iBits);
  if (ctx->iSliceCtxNum >= 2) {
    ctx->stParam.StreamFxn(ctx->ullUserData, 0, &sc->stNal);
  }
  return iBits;
}

// Parameter sets of an IDR picture and the numbering; returns the parameter-set bits.
int32_t Numbering(XJ264ENCODER *ctx)
{
  FrameStore *f = &ctx->stFrame;
  if (f->eFrmType == XJ264E_FRM_IDR) {
    int32_t iBits = WriteParamSet(ctx, XJ264E_NAL_SPS);
    iBits += WriteParamSet(ctx, XJ264E_NAL_PPS);
    f->iNalRefIdc = 2;
    f->iIdrPicId = (f->iIdrPicId + 1) % 65536;
    f->iFrameNum = 0;
    f->iPrevRefFrameNum = 0;
    f->iNumRefAvail = 0;
    f->iNumRefActive = 0;
    return iBits;
  }
  // A non-reference picture takes the number after the last reference picture too, as
  // frame_num may not repeat that picture's number; only reference pictures move it.
  const int32_t iMaxFrameNum = 1 << ctx->stSps.log2_max_frame_num;
  f->iFrameNum = (f->iPrevRefFrameNum + 1) % iMaxFrameNum;
  if (f->bIsRef) {
    f->iPrevRefFrameNum = f->iFrameNum;
  }
  f->iIdrPicId = -1;
  const int32_t r = ctx->stParam.iRefNum;
  f->iNumRefActive = f->iNumRefAvail < r ? f->iNumRefAvail : r;
  return 0;
}

void TakeRefList(XJ264ENCODER *ctx)
{
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_DEBUG, "Debug log : get list buffer and update frame\n");
  FrameStore *f = &ctx->stFrame;
  if (ctx->stParam.iLongTermRefFrmCnt >= 1) {
    f->pstRefList = XJ264E_LTRF_GetRefList(f);
    return;
  }
  int32_t iStart = static_cast<int32_t>(f->pstDecFrame - f->astShortList) + 1;
  if (f->bTemporalRef == 1) {
    iStart += f->iNalRefIdc == 3 ? 3 : (f->iNalRefIdc == 2 ? 1 : 0);
  }
  f->pstRefList = iStart < f->iShortListSize ? &f->astShortList[iStart] : nullptr;
}

// The picture QP from the rate control; with iSkipMode 1 the last one is kept.
void StartPictureQp(XJ264ENCODER *ctx, int32_t iParamSetBits)
{
  if (ctx->stParam.iSkipMode != 0) {
    return;
  }
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_DEBUG, "Debug log : frame RC starting!\n");
  FrameStore *f = &ctx->stFrame;
  const XJ264E_PREPROC *a = &ctx->stPic.stPreA;
  ctx->stRc.bUseLtr = a->bUseLtr;
  f->iPicQp =
      XJ264E_RcFrameStart(ctx, &ctx->stRc, f->eFrmType, ctx->stParam.temporallayer_num,
                          f->iNalRefIdc, iParamSetBits, f->iCodedWidth * f->iCodedHeight * 4,
                          a->iFrameCost, f->ullFrameCount, a->pMbCost, a->dMotionLevel);
}

// The rate control's picture end on the handle, over the QPs of every band.
void EndPictureQp(XJ264ENCODER *ctx)
{
  for (int32_t k = 1; k < ctx->iSliceCtxNum; k++) {
    ctx->stRc.fQpSum += ctx->apSliceCtx[k]->stRc.fQpSum;
  }
  XJ264E_RcFrameEnd(&ctx->stRc, ctx->stFrame.iPicBits);
}

// After every band: the QP the handle's band ended with, the reference bookkeeping of the
// decoded frame and the intra-refresh counter.
void FinishPicture(XJ264ENCODER *ctx)
{
  FrameStore *f = &ctx->stFrame;
  f->iPicQp = ctx->stMainSlice.stSlice.iBandQp;
  FrameRec *dec = f->pstDecFrame;
  dec->iFrameNum = f->iFrameNum;
  dec->iRefState = f->iRefMark;
  if (f->eFrmType == XJ264E_FRM_P) {
    const int32_t n = XJ264E_RefListLength(f);
    dec->iRefCount = f->iNumRefAvail;
    for (int32_t k = 0; k < f->iNumRefAvail && k < n; k++) {
      dec->aiRefPoc[k] = f->pstRefList[k].iPoc;
    }
  }
  if (ctx->stParam.iMIR > 0) {
    f->iMirCount++;
    if (f->iMirCount == f->iMirPeriod || f->iMirCount == f->iMbWidth * f->iMbHeight ||
        ctx->stMainSlice.stSlice.eSliceType == XJ264E_SLICE_I) {
      f->iMirCount = 0;
    }
  }
}

void FillOutArgs(const XJ264ENCODER *ctx, tagIXJ264E_OUT_ARGS *out)
{
  const FrameStore *f = &ctx->stFrame;
  const FrameRec *dec = f->pstDecFrame;
  const bool bLongTerm = f->iRefMark == XJ264E_REF_LONG_KEPT || f->iRefMark == XJ264E_REF_LONG;
  out->eFrmType = f->eFrmType;
  out->iStreamLen = f->iPicBits / 8;
  out->iLTRFIdx = bLongTerm ? dec->iPoc : -1;
  out->bIsLongTerm = bLongTerm ? 1 : 0;
  out->bUsedLongTerm = f->bCurFrmUseLTR;
  out->dIntraRatio = ctx->stPic.stPreA.dIntraRatio;
  out->dMotionLevel = ctx->stPic.stPreA.dMotionLevel;
  out->pRecY = dec->apLuma[0] + 32 * f->iRecStride + 32;
  out->pRecC = dec->pChroma + 16 * f->iRecStride + 32;
  out->iRecStrideY = f->iRecStride;
  out->iRecStrideC = f->iRecStride;
}

}  // namespace

extern "C" {

uint32_t XJ264E_EncodePicture(XJ264ENCODER *ctx, const tagIXJ264E_IN_ARGS *in,
                              tagIXJ264E_OUT_ARGS *out)
{
  FrameStore *f = &ctx->stFrame;
  TakeInput(ctx, in);
  ctx->pstInArgs = in;
  f->eFrmType = IsIdr(ctx, in) ? XJ264E_FRM_IDR : XJ264E_FRM_P;
  if (f->eFrmType == XJ264E_FRM_IDR) {
    f->ullIdrFrameCount = f->ullFrameCount;
  }
  f->iPoc = static_cast<int32_t>(2 * (f->ullFrameCount - f->ullIdrFrameCount));
  f->ullCurFrameCount = f->ullFrameCount;
  if (f->bLayerCfgChanged) {
    f->iLayerChangePoc = f->iPoc;
  }
  uint32_t uiRet = SetPictureDefaults(&ctx->stFrame, in);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  const XJ264E_PARAM *p = &ctx->stParam;
  if (f->eFrmType == XJ264E_FRM_P && (p->iHierarchical_flag == 1 || p->svc_extension_flag == 1) &&
      p->temporallayer_num != 1) {
    XJ264E_CalcTemporalId(f, p->temporallayer_num, p->iSmallPFrame_num);
  }
  uiRet = TakeDecFrame(ctx);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  const int32_t iParamSetBits = Numbering(ctx);
  TakeRefList(ctx);
  XJ264E_SetBandRows(ctx);
  XJ264E_UpdateFrame(&ctx->stFrame, iParamSetBits);
  XJ264E_PreAnalyse(ctx);
  StartPictureQp(ctx, iParamSetBits);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_DEBUG, "Debug log : slices encoding!\n");
  if (ctx->iSliceCtxNum >= 2) {
    XJ264E_StartSliceWorkers(ctx);
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_DEBUG, "Debug log : slices encoding!\n");
  }
  XJ264E_SLICE_CTX *sc = &ctx->stMainSlice;
  sc->stSlice.iSliceNum = 0;
  sc->iJobFlag = 1;
  sc->iSliceCtxIdx = 0;
  sc->stRc = ctx->stRc;  // the caller's band codes on its own copy, taken back after it
  XJ264E_EncodeSlices(sc);
  ctx->stRc = sc->stRc;
  f->iPicBits += sc->stSlice.iBandBits;
  if (ctx->iSliceCtxNum >= 2) {
    XJ264E_JoinSliceWorkers(ctx);
  }
  FinishPicture(ctx);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_DEBUG, "Debug log : frame RC end!\n");
  if (ctx->iSliceCtxNum >= 2) {
    XJ264E_FinishSliceWorkers(ctx);  // the bands' threads deblocked the picture as they ended
  } else {
    XJ264E_LoopFilterFrame(ctx);
  }
  if (p->iSkipMode == 0) {
    EndPictureQp(ctx);
  }
  XJ264E_ApplyMarking(ctx);
  f->ullFrameCount++;
  f->bLayerCfgChanged = 0;
  ctx->uiState = XJ264E_STATE_ENCODED;
  FillOutArgs(ctx, out);
  if (p->iLongTermRefFrmCnt >= 1) {
    XJ264E_LTRF_SaveDecFrm(f, f->pstDecFrame);
  }
  return IXJ264E_OK;
}

}  // extern "C"
