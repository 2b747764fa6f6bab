// The picture analysis as an object of its own: a context set up with only what the
// analysis needs, which scores each picture a caller hands it against the previous one.
#include "checked_string.h"
#include "xj264e_analyse.h"
#include "xj264e_context.h"
#include "xj264e_preproc.h"

namespace {

// Reports the first failed check only. It logs through LogFxn without testing it, so the caller
// must have done that.
uint32_t CheckPreAInitParam(const tagIXJ264PREA_INIT_PARAM *p)
{
  if (p->MallocFxn == nullptr) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckPreAInitParam : MallocFxn is null!\n");
    return IXJ264E_ERR_MALLOC_FXN;
  }
  if (p->FreeFxn == nullptr) {
    p->LogFxn(p->ullUserData, IXJVIDEO_ALG_LOG_ERROR, "CheckPreAInitParam : FreeFxn is null!\n");
    return IXJ264E_ERR_FREE_FXN;
  }
  // The encoder's own size checks, which fail a dimension near INT_MAX before rounding it.
  return XJ264E_CheckMaxSize(p->LogFxn, p->ullUserData, "CheckPreAInitParam", p->iMaxWidth,
                             p->iMaxHeight);
}

// Copies the caller's settings into the context. iAlign and uiCpuFlags must be set before the call
// because they are logged here.
void TakeParam(XJ264ENCODER *ctx, const tagIXJ264PREA_INIT_PARAM *pi)
{
  XJ264E_PARAM *p = &ctx->stParam;
  ctx->ullUserData = pi->ullUserData;
  // The maximum size is rounded up to whole MBs while iImgWidth and iImgHeight keep the real size:
  // a height of 1080 gives iMaxHeight 1088 and iImgHeight 1080. PrepareLuma uses the real size to
  // decide whether padding is needed.
  p->iMaxWidth = XJ264E_RoundUp(pi->iMaxWidth, XJ264E_MB_SIZE);
  p->iMaxHeight = XJ264E_RoundUp(pi->iMaxHeight, XJ264E_MB_SIZE);
  p->iMaxWidthAligned = p->iMaxWidth;
  p->iMaxHeightAligned = p->iMaxHeight;
  p->iImgWidth = pi->iMaxWidth;
  p->iImgHeight = pi->iMaxHeight;
  p->iImgStride = XJ264E_RoundUp(pi->iMaxWidth, XJ264E_MB_SIZE);
  p->MallocFxn = pi->MallocFxn;
  p->FreeFxn = pi->FreeFxn;
  p->LogFxn = pi->LogFxn;
  p->quality = 2;
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "CPU             : 0x%x\n", ctx->uiCpuFlags);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "Alignment       : %d\n", ctx->iAlign);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "MaxWid(aligned) : %d\n", p->iMaxWidth);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "MaxHei(aligned) : %d\n", p->iMaxHeight);
}

// The luma the analysis reads: the caller's, or a copy padded to 16 or aligned.
const uint8_t *PrepareLuma(XJ264ENCODER *ctx, const tagIXJ264PREA_IN_ARGS *in, uint32_t *pRet)
{
  const XJ264E_PARAM *p = &ctx->stParam;
  uint8_t *copy = ctx->stPic.stPreA.pLumaCopy;
  const int32_t w = p->iImgWidth;
  const int32_t h = p->iImgHeight;
  // A 1920x1080 picture takes this path because 1080 leaves a remainder of 8, and it is padded to
  // 1920x1088. The caller's rows are read with a stride of exactly w.
  if (w % 16 != 0 || h % 16 != 0) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_DEBUG, "Debug log : copy frame\n");
    XJ264E_CopyPadded(copy, XJ264E_RoundUp(w, XJ264E_MB_SIZE), XJ264E_RoundUp(w, XJ264E_MB_SIZE),
                      XJ264E_RoundUp(h, XJ264E_MB_SIZE), in->pY, w, w, h);
    return copy;
  }
  // All three planes are tested although only the luma is copied. The width is a multiple of 16
  // here, so a plain copy already has the stride iImgStride, as do the other two results.
  if (!XJ264E_PlanesAligned(in->pY, in->pU, in->pV)) {
    const size_t n = static_cast<size_t>(w) * h;
    if (memcpy_s(copy, n, in->pY, n) != 0) {
      *pRet = IXJ264E_ERR_MEMORY;
      return nullptr;
    }
    return copy;
  }
  return in->pY;
}

uint32_t CheckAnalyseArgs(const XJ264ENCODER *ctx, const tagIXJ264PREA_IN_ARGS *in,
                          const double *out)
{
  // The pointers are tested first because the later checks read through in. Each failure returns
  // before the picture is touched.
  if (in == nullptr || out == nullptr) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264_PreAnalyse : input/output args is NULL!\n");
    return IXJ264E_ERR_ARG;
  }
  if (ctx->uiState != XJ264E_STATE_CREATED) {
    return IXJ264E_ERR_STATE;
  }
  if (in->isIdr != 0 && in->isIdr != 1) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264_PreAnalyse : input args isIdr =%d is error!\n",
               in->isIdr);
    return IXJ264E_ERR_ARG;
  }
  // The chroma planes are required too, even though only the luma is passed on to the analysis.
  if (in->pY == nullptr || in->pU == nullptr || in->pV == nullptr) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264_PreAnalyse : input YUV Addresses is NULL!\n");
    return IXJ264E_ERR_PLANE;
  }
  return IXJ264E_OK;
}

}  // namespace

extern "C" {

// Builds the context in dependency order and writes the handle only on success, so after a failure
// the caller's variable is unchanged.
uint32_t IXJ264PreA_Create(IXJ264PREA_HANDLE *phHandle,
                           const tagIXJ264PREA_INIT_PARAM *pstInitParam)
{
  if (phHandle == nullptr || pstInitParam == nullptr) {
    return IXJ264E_ERR_ARG;
  }
  // Tested before the other parameters because their failures are reported through this function.
  if (pstInitParam->LogFxn == nullptr) {
    return IXJ264E_ERR_LOG_FXN;
  }
  const uint32_t uiRet = CheckPreAInitParam(pstInitParam);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  XJ264ENCODER *ctx = XJ264E_AllocContext(pstInitParam->MallocFxn, pstInitParam->ullUserData);
  if (ctx == nullptr) {
    pstInitParam->LogFxn(pstInitParam->ullUserData, IXJVIDEO_ALG_LOG_ERROR,
                         "IXJ264E_Create : XJ264ENCODER handle malloc failed!\n");
    return IXJ264E_ERR_MEMORY;
  }
  ctx->iAlign = XJ264E_ALIGN;
  ctx->uiCpuFlags = XJ264E_InstallFxn(&ctx->stFxn, pstInitParam->LogFxn, pstInitParam->ullUserData);
  // The parameters must be in place before InitMM, which takes them to set up the memory manager.
  TakeParam(ctx, pstInitParam);
  XJ264E_InitMM(&ctx->stMM, &ctx->stParam, ctx->ullUserData);
  XJ264E_BindMainSlice(ctx);
  XJ264PreA_InitPreProc(ctx);
  XJ264E_InitQuantizer(&ctx->stMainSlice);
  XJ264E_InitMB(&ctx->stMainSlice);
  // One test of the memory manager's flag after the set-up steps stands in for a check after each.
  // The buffers are released before the context, since stMM lives inside it.
  if (!ctx->stMM.bOk) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Create : encoder buffers malloc failed!\n");
    XJ264E_DestroyMM(&ctx->stMM);
    XJ264E_FreeContext(ctx, pstInitParam->FreeFxn, pstInitParam->ullUserData);
    return IXJ264E_ERR_MEMORY;
  }
  XJ264E_SelectCostFxn(&ctx->stFxn.PixelFxn);
  XJ264E_InitAnalysis(&ctx->stMainSlice);
  XJ264E_InitIntraBlock(&ctx->stMainSlice);
  XJ264PreA_SetPreProc(ctx);
  // Set once everything is ready; PreAnalyse accepts a context in this state only.
  ctx->uiState = XJ264E_STATE_CREATED;
  ctx->iSliceCtxNum = 1;
  *phHandle = ctx;
  return IXJ264E_OK;
}

// Scores one picture against the one from the previous call, so pictures must be handed in one
// after another in the order they are to be compared. adOut receives the intra ratio first, then
// the motion level.
uint32_t IXJ264_PreAnalyse(IXJ264PREA_HANDLE hHandle, const tagIXJ264PREA_IN_ARGS *pstInArgs,
                           double adOut[2])
{
  XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(hHandle);
  if (ctx == nullptr) {
    return IXJ264E_ERR_NULL_HANDLE;
  }
  uint32_t uiRet = CheckAnalyseArgs(ctx, pstInArgs, adOut);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  const uint8_t *luma = PrepareLuma(ctx, pstInArgs, &uiRet);
  // Returning before the swap keeps the low-resolution pair and the call count as they were when
  // the copy fails.
  if (luma == nullptr) {
    return uiRet;
  }
  XJ264E_PREPROC *pre = &ctx->stPic.stPreA;
  // The previous picture's low-resolution record becomes the reference, and the older record is
  // reused for the new picture, so nothing is copied. The swap must come before GetLowreFrame, or
  // the picture needed as reference would be replaced.
  const XJ264E_LOWRES t = pre->stCur;
  pre->stCur = pre->stRef;
  pre->stRef = t;
  GetLowreFrame(&ctx->stFxn, luma, ctx->stParam.iImgStride, pre);
  // The first call has no earlier picture to compare with, so it is scored as an IDR whatever the
  // caller passed.
  H264PreA_FrameCost(pre, &ctx->stFxn, pre->ullCalls == 0 ? 1 : pstInArgs->isIdr);
  pre->ullCalls++;
  adOut[0] = pre->dIntraRatio;
  adOut[1] = pre->dMotionLevel;
  return IXJ264E_OK;
}

uint32_t IXJ264PreA_Delete(IXJ264PREA_HANDLE hHandle)
{
  XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(hHandle);
  if (ctx == nullptr) {
    return IXJ264E_ERR_NULL_HANDLE;
  }
  // A context in any other state is refused before anything is released.
  if (ctx->uiState != XJ264E_STATE_CREATED && ctx->uiState != XJ264E_STATE_PARAM_SET &&
      ctx->uiState != XJ264E_STATE_ENCODED) {
    return IXJ264E_ERR_STATE;
  }
  ctx->uiState = XJ264E_STATE_DELETED;
  // The free function and user data are copied out first because they are stored in the context
  // that is about to be released.
  const IXJ264E_FREE_FXN pfnFree = ctx->stParam.FreeFxn;
  const uint64_t ullUserData = ctx->ullUserData;
  XJ264E_DestroyMM(&ctx->stMM);
  XJ264E_FreeContext(ctx, pfnFree, ullUserData);
  return IXJ264E_OK;
}

}  // extern "C"
