// The handle interface: create, control, encode, delete, version and long-term index.
#include "checked_string.h"
#include "xj264e_context.h"
#include "xj264e_pool.h"

namespace {

// Guards the encoder behind its handle, checking arguments and state before coding starts.
// Creation builds the context in a fixed order and tears it down again if a buffer or a worker
// cannot be had. A new setting is only stored by the control call and takes effect when the next
// encode call starts, so a fresh handle needs a control before its first picture. uiState carries
// this sequence and gates the calls that depend on it.
const tagIXJ264E_VERSION kVersion = {"LOG-Pravik Video CODEC_BUSINESS 2.2.1_XJ264Enc", "2019.11.05",
                                     4};

// States in which a handle may be controlled or deleted; a context with another uiState, such as
// deleted, is turned away.
bool Usable(const XJ264ENCODER *ctx)
{
  return ctx->uiState == XJ264E_STATE_CREATED || ctx->uiState == XJ264E_STATE_PARAM_SET ||
         ctx->uiState == XJ264E_STATE_ENCODED;
}

// Narrower than Usable by the created state: parameters have been applied at least once, which
// coding and the long-term query need.
bool Applied(const XJ264ENCODER *ctx)
{
  return ctx->uiState == XJ264E_STATE_PARAM_SET || ctx->uiState == XJ264E_STATE_ENCODED;
}

// Runs after XJ264E_InitArch, since the width is rounded up to ctx->iAlign, and before
// LogInitParam and InitSubRecords, which read stParam.
void TakeInitParam(XJ264ENCODER *ctx, const tagIXJ264E_INIT_PARAM *pi)
{
  XJ264E_PARAM *p = &ctx->stParam;
  ctx->ullUserData = pi->ullUserData;
  p->iMaxWidth = pi->iMaxWidth;
  p->iMaxHeight = pi->iMaxHeight;
  p->iMaxWidthAligned = XJ264E_RoundUp(pi->iMaxWidth, ctx->iAlign);
  // Height only needs whole macroblocks: with XJ264E_MB_SIZE at 16, as in H.264, 1080 becomes 1088
  // and 720 stays 720.
  p->iMaxHeightAligned = XJ264E_RoundUp(pi->iMaxHeight, XJ264E_MB_SIZE);
  p->iRefNum = pi->iRefNum;
  p->iThreadNum = pi->iThreadNum;
  p->iShortTermRefFrmCnt = pi->iShortTermRefFrmCnt;
  p->iLongTermRefFrmCnt = pi->iLongTermRefFrmCnt;
  p->iLongTermRefFrmInterval = pi->iLongTermRefFrmInterval;
  p->MallocFxn = pi->MallocFxn;
  p->FreeFxn = pi->FreeFxn;
  p->LogFxn = pi->LogFxn;
  p->StreamFxn = pi->StreamFxn;
}

void LogInitParam(const XJ264ENCODER *ctx)
{
  const XJ264E_PARAM *p = &ctx->stParam;
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "CPU             : 0x%x\n", ctx->uiCpuFlags);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "Alignment       : %d\n", ctx->iAlign);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "MaxWid(aligned) : %d\n", p->iMaxWidth);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "MaxHei(aligned) : %d\n", p->iMaxHeight);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "RefNum          : %d\n", p->iRefNum);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iThreadNum    : %d\n", p->iThreadNum);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iShortTermRefFrmCnt   : %d\n", p->iShortTermRefFrmCnt);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iLongTermRefFrmCnt    : %d\n", p->iLongTermRefFrmCnt);
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_INFO, "iLongTermRefFrmInterval    : %d\n",
             p->iLongTermRefFrmInterval);
}

// The sub-records of a context in their order; failures show in the memory list's flag.
void InitSubRecords(XJ264ENCODER *ctx)
{
  // The memory list comes first because the rate control set-up is handed it and the line buffer
  // allocates from it.
  XJ264E_InitMM(&ctx->stMM, &ctx->stParam, ctx->ullUserData);
  XJ264E_InitFrame(ctx);
  XJ264E_InitPreProc(ctx);
  XJ264E_InitQuantizer(&ctx->stMainSlice);
  ctx->stPic.bDecimate = 1;
  XJ264E_InitNal(&ctx->stMainSlice);
  XJ264E_InitMB(&ctx->stMainSlice);
  XJ264E_InitLoopFilter(&ctx->stMainSlice.stLoopFilter);
  XJ264E_InitRc(&ctx->stRc, &ctx->stParam, &ctx->stMM);
  const XJ264E_PARAM *p = &ctx->stParam;
  // The longer side is used, so the buffer suits either orientation: a 1280 by 720 maximum gives 2
  // * 1280 + 96 = 2656 bytes. A null result is caught in IXJ264E_Create through stMM.bOk.
  const int32_t iLine = p->iMaxWidth > p->iMaxHeight ? p->iMaxWidth : p->iMaxHeight;
  ctx->stMainSlice.pLineBuf = static_cast<uint8_t *>(
      XJ264E_MmMalloc(&ctx->stMM, static_cast<uint32_t>(2 * iLine + 96), 64));
}

// Checks run in order and stop at the first failure, which is logged. Missing planes and too many
// regions have their own codes, while the others share IXJ264E_ERR_ARG. The two records are tested
// first because the later checks read through in.
uint32_t CheckInArgs(const XJ264ENCODER *ctx, const tagIXJ264E_IN_ARGS *in,
                     const tagIXJ264E_OUT_ARGS *out)
{
  if (in == nullptr || out == nullptr) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Encode : input/output args is NULL!\n");
    return IXJ264E_ERR_ARG;
  }
  if (in->pY == nullptr || in->pU == nullptr || in->pV == nullptr) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Encode : input YUV Addresses is NULL!\n");
    return IXJ264E_ERR_PLANE;
  }
  if (in->bForceIdr != 0 && in->bForceIdr != 1) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Encode : input args bForceIdr =%d is error!\n",
               in->bForceIdr);
    return IXJ264E_ERR_ARG;
  }
  if (in->uiROINum > IXJ264E_MAX_ROI) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Encode : uiROINum is invalidate: %d !\n",
               in->uiROINum);
    return IXJ264E_ERR_ROI_NUM;
  }
  if (in->bCurFrmMarkLTR != 0 && in->bCurFrmMarkLTR != 1) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Encode : bCurFrmMarkLTR:%d invalid!\n",
               in->bCurFrmMarkLTR);
    return IXJ264E_ERR_ARG;
  }
  if (in->bCurFrmUseLTR != 0 && in->bCurFrmUseLTR != 1) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Encode : bRefBaseLTRF:%d invalid!\n",
               in->bCurFrmUseLTR);
    return IXJ264E_ERR_ARG;
  }
  const int32_t iLong = ctx->stParam.iLongTermRefFrmCnt;
  // Marking or using a long-term reference needs a long-term count set at creation; with a count
  // of 0 both flags must be 0.
  if ((in->bCurFrmMarkLTR != 0 || in->bCurFrmUseLTR != 0) && iLong == 0) {
    XJ264E_LOG(
        ctx, IXJVIDEO_ALG_LOG_ERROR,
        "IXJ264E_Encode : iLongTermRefFrmCnt:%d  bCurFrmMarkLTR:%d  bCurFrmUseLTR:%d  invalid!\n",
        iLong, in->bCurFrmMarkLTR, in->bCurFrmUseLTR);
    return IXJ264E_ERR_ARG;
  }
  if (in->iLTRFIdxArray[0] < -1) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Encode : iLTRFIdxArray:%d !\n",
               in->iLTRFIdxArray[0]);
    return IXJ264E_ERR_ARG;
  }
  return IXJ264E_OK;
}

// The first twenty fields, as applied (bit rates in bit/s).
void GetCtrlParam(const XJ264E_PARAM *p, tagIXJ264E_CTRL_PARAM *c)
{
  // Fields of the caller's record that are not written here keep their old contents. Values can
  // differ from what was set: a bit rate set as 2000 reads back as 2000000, and cabac, dct8x8 and
  // quality read 0 under fast encoding.
  c->quality = p->quality;
  c->iImgWidth = p->iImgWidth;
  c->iImgHeight = p->iImgHeight;
  c->iImgStride = p->iImgStride;
  c->iBitRate = p->iBitRate;
  c->iMaxBitRate = p->iMaxBitRate;
  c->fFrameRate = p->fFrameRate;
  c->iKeyInterval = p->iKeyInterval;
  c->iSliceBytes = p->iSliceBytes;
  c->eProfile = p->eProfile;
  c->eRcType = p->eRcType;
  c->cabac = p->cabac;
  c->dct8x8 = p->dct8x8;
  c->fmo = 0;
  c->iMIR = p->iMIR;
  c->fPeakRatio = p->fPeakRatio;
  c->fSkipThresh = p->fSkipThresh;
  c->iHierarchical_flag = p->iHierarchical_flag;
  c->svc_extension_flag = p->svc_extension_flag;
  c->temporallayer_num = p->temporallayer_num;
}

}  // namespace

extern "C" {

// phHandle is written only after every step has succeeded, so on failure the caller's variable
// keeps its old value.
uint32_t IXJ264E_Create(IXJ264E_HANDLE *phHandle, const tagIXJ264E_INIT_PARAM *pstInitParam)
{
  if (phHandle == nullptr || pstInitParam == nullptr) {
    return IXJ264E_ERR_ARG;
  }
  // Tested before the other parameters, as a failed context allocation is reported straight
  // through it.
  if (pstInitParam->LogFxn == nullptr) {
    return IXJ264E_ERR_LOG_FXN;
  }
  const uint32_t uiRet = CheckInitParam(pstInitParam);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  XJ264ENCODER *ctx = XJ264E_AllocContext(pstInitParam->MallocFxn, pstInitParam->ullUserData);
  if (ctx == nullptr) {
    pstInitParam->LogFxn(pstInitParam->ullUserData, IXJVIDEO_ALG_LOG_ERROR,
                         "IXJ264E_Create : XJ264ENCODER handle malloc failed!\n");
    return IXJ264E_ERR_MEMORY;
  }
  XJ264E_InitArch(ctx, pstInitParam);
  TakeInitParam(ctx, pstInitParam);
  LogInitParam(ctx);
  InitSubRecords(ctx);
  // One test covers the allocations made from the list so far, since the first failure clears bOk
  // and later requests return null. The buffers go before the context, because the list itself is
  // stored in it.
  if (!ctx->stMM.bOk) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Create : encoder buffers malloc failed!\n");
    XJ264E_DestroyMM(&ctx->stMM);
    XJ264E_FreeContext(ctx, pstInitParam->FreeFxn, pstInitParam->ullUserData);
    return IXJ264E_ERR_MEMORY;
  }
  // The main slice context counts as the first; workers are created only for two or more threads.
  ctx->iSliceCtxNum = 1;
  if (pstInitParam->iThreadNum >= 2) {
    const uint32_t uiWorkers = XJ264E_CreateSliceWorkers(ctx);
    if (uiWorkers != IXJ264E_OK) {
      XJ264E_DestroyMM(&ctx->stMM);
      XJ264E_FreeContext(ctx, pstInitParam->FreeFxn, pstInitParam->ullUserData);
      return uiWorkers;
    }
  }
  ctx->uiState = XJ264E_STATE_CREATED;
  *phHandle = ctx;
  return IXJ264E_OK;
}

uint32_t IXJ264E_Control(IXJ264E_HANDLE hHandle, int32_t iCmd, tagIXJ264E_CTRL_PARAM *pstCtrlParam)
{
  XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(hHandle);
  if (ctx == nullptr) {
    return IXJ264E_ERR_NULL_HANDLE;
  }
  if (!Usable(ctx)) {
    return IXJ264E_ERR_STATE;
  }
  if (pstCtrlParam == nullptr) {
    XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Control : pstCtrlParam is NULL!\n");
    return IXJ264E_ERR_ARG;
  }
  if (iCmd == IXJ264E_CMD_SET) {
    const uint32_t uiRet = CheckCtrlParam(ctx, pstCtrlParam);
    if (uiRet != IXJ264E_OK) {
      return uiRet;
    }
    // The record is copied, so the caller may reuse its own at once. A second set before the next
    // picture replaces the first, and a read in between still returns the values applied earlier.
    ctx->stPendingCtrl = *pstCtrlParam;
    ctx->bCtrlPending = 1;
    return IXJ264E_OK;
  }
  if (iCmd == IXJ264E_CMD_GET) {
    GetCtrlParam(&ctx->stParam, pstCtrlParam);
    return IXJ264E_OK;
  }
  XJ264E_LOG(ctx, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Control : control command error!\n");
  return IXJ264E_ERR_ARG;
}

uint32_t IXJ264E_Encode(IXJ264E_HANDLE hHandle, const tagIXJ264E_IN_ARGS *pstInArgs,
                        tagIXJ264E_OUT_ARGS *pstOutArgs)
{
  XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(hHandle);
  if (ctx == nullptr) {
    return IXJ264E_ERR_NULL_HANDLE;
  }
  // Before the state check, so that a created handle with a pending control can encode.
  if (ctx->bCtrlPending) {
    // Applied even if the arguments are then rejected; clearing the flag keeps the next call from
    // applying it twice.
    IXJ264E_DoCtrlParam(ctx);
    ctx->bCtrlPending = 0;
  }
  if (!Applied(ctx)) {
    return IXJ264E_ERR_NOT_READY;
  }
  const uint32_t uiRet = CheckInArgs(ctx, pstInArgs, pstOutArgs);
  if (uiRet != IXJ264E_OK) {
    return uiRet;
  }
  ctx->pstInArgs = pstInArgs;
  const uint32_t uiCoded = XJ264E_EncodePicture(ctx, pstInArgs, pstOutArgs);
  if (uiCoded != IXJ264E_OK) {
    return uiCoded;
  }
  ctx->uiState = XJ264E_STATE_ENCODED;
  return IXJ264E_OK;
}

// Workers go first, then the listed buffers, then the context, which holds the list and so must be
// last. Afterwards the handle points to released memory and must not be passed to another call.
uint32_t IXJ264E_Delete(IXJ264E_HANDLE hHandle)
{
  XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(hHandle);
  if (ctx == nullptr) {
    return IXJ264E_ERR_NULL_HANDLE;
  }
  if (!Usable(ctx)) {
    return IXJ264E_ERR_STATE;
  }
  ctx->uiState = XJ264E_STATE_DELETED;
  const IXJ264E_FREE_FXN pfnFree = ctx->stParam.FreeFxn;
  const uint64_t ullUserData = ctx->ullUserData;
  if (ctx->iSliceCtxNum >= 2) {
    XJ264E_DeleteSliceWorkers(ctx);
  }
  XJ264E_DestroyMM(&ctx->stMM);
  XJ264E_FreeContext(ctx, pfnFree, ullUserData);
  return IXJ264E_OK;
}

uint32_t IXJ264E_GetVersion(tagIXJ264E_VERSION *pstVersion)
{
  if (pstVersion == nullptr) {
    return IXJ264E_ERR_ARG;
  }
  memcpy_s(pstVersion, sizeof(*pstVersion), &kVersion, sizeof(kVersion));
  return IXJ264E_OK;
}

// Long-term indices of the short list's records, front first; in long-term mode these
// are pictures that left the ring and wait in the short list.
uint32_t IXJ264E_GetLongIndex(IXJ264E_HANDLE hHandle, int32_t *piLongIdx)
{
  const XJ264ENCODER *ctx = static_cast<const XJ264ENCODER *>(hHandle);
  if (ctx == nullptr) {
    return IXJ264E_ERR_NULL_HANDLE;
  }
  if (!Applied(ctx)) {
    return IXJ264E_ERR_NOT_READY;
  }
  if (piLongIdx == nullptr) {
    return IXJ264E_ERR_ARG;
  }
  // The caller's array must have room for IXJ264E_LTR_IDX_NUM entries; slots that are not filled
  // stay at -1.
  for (int32_t i = 0; i < IXJ264E_LTR_IDX_NUM; i++) {
    piLongIdx[i] = -1;
  }
  const FrameStore *f = &ctx->stFrame;
  int32_t n = 0;
  for (int32_t i = 0; f->astShortList != nullptr && i < f->iShortListSize; i++) {
    const FrameRec *r = &f->astShortList[i];
    const bool bLong = r->iRefState == XJ264E_REF_LONG_KEPT || r->iRefState == XJ264E_REF_LONG;
    // Records with iPoc -1, short-term pictures and records without an index are skipped and leave
    // no gap: a list holding long index 4, a short-term picture and long index 7 gives 4, 7, then
    // -1.
    if (r->iPoc != -1 && bLong && r->iLongTermIdx != -1 && n < IXJ264E_LTR_IDX_NUM) {
      piLongIdx[n++] = r->iLongTermIdx;
    }
  }
  return IXJ264E_OK;
}

}  // extern "C"
