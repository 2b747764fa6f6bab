// The workers' slice contexts: made once at create from slice context 0, queued on the
// pool for their bands and joined in order, their units handed to StreamFxn on the
// caller's thread in context order.
#include <memory>

#include "checked_string.h"
#include "xj264e_context.h"
#include "xj264e_pool.h"

namespace {

// Releases a worker whose mutex and condition exist.
void FreeWorker(XJ264E_SLICE_CTX *w, const XJ264ENCODER *h)
{
  pthread_cond_destroy(&w->stSliceCond);
  pthread_mutex_destroy(&w->stSliceMutex);
  XJ264E_DestroyMM(&w->stOwnMM);
  XJ264E_FreeBlock(w, h->stParam.FreeFxn, h->ullUserData);
}

// Its own mutex and condition; false when either cannot be made.
bool InitSync(XJ264E_SLICE_CTX *w)
{
  if (pthread_mutex_init(&w->stSliceMutex, nullptr) != 0) {
    return false;
  }
  if (pthread_cond_init(&w->stSliceCond, nullptr) != 0) {
    pthread_mutex_destroy(&w->stSliceMutex);
    return false;
  }
  return true;
}

// Half-sample planes of the worker's own, one set per reference it searches, laid out
// as the frame records' luma planes.
void AllocHalfPlanes(XJ264E_SLICE_CTX *w)
{
  const XJ264E_PARAM *p = &w->pstEnc->stParam;
  const uint32_t uiSize = static_cast<uint32_t>(p->iMaxWidthAligned + 64) *
                          static_cast<uint32_t>(p->iMaxHeightAligned + 64);
  for (int32_t r = 0; r < p->iRefNum && r < 2; r++) {
    for (uint8_t *&plane : w->apHalfPlane[r]) {
      plane = static_cast<uint8_t *>(XJ264E_MmMalloc(w->pstMM, uiSize, XJ264E_ALIGN));
    }
  }
}

// Worker k's slice context, from slice context 0 as create left it, with its own memory
// list and the records every slice context owns; null (nothing left behind) on failure.
XJ264E_SLICE_CTX *CreateWorker(XJ264ENCODER *h, int32_t k)
{
  XJ264E_SLICE_CTX *w = static_cast<XJ264E_SLICE_CTX *>(XJ264E_AllocBlock(
      h->stParam.MallocFxn, h->ullUserData, static_cast<uint32_t>(sizeof(XJ264E_SLICE_CTX))));
  if (w == nullptr) {
    XJ264E_LOG(h, IXJVIDEO_ALG_LOG_ERROR, "IXJ264E_Create : XJ264ENCODER handle malloc failed!\n");
    return nullptr;
  }
  if (memcpy_s(w, sizeof(*w), &h->stMainSlice, sizeof(h->stMainSlice)) != 0) {
    XJ264E_FreeBlock(w, h->stParam.FreeFxn, h->ullUserData);
    return nullptr;
  }
  w->pstMM = &w->stOwnMM;
  XJ264E_InitMM(w->pstMM, &h->stParam, h->ullUserData);
  w->iSliceCtxIdx = k;
  w->piRowProgress = h->piRowProgress;
  w->pstRowGate = h->pstRowGate;
  XJ264E_InitQuantizer(w);
  XJ264E_InitMB(w);
  XJ264E_InitNal(w);
  XJ264E_InitLoopFilter(&w->stLoopFilter);
  XJ264E_InitRc(&w->stRc, &h->stParam, w->pstMM);
  AllocHalfPlanes(w);
  if (!w->pstMM->bOk || !InitSync(w)) {
    XJ264E_DestroyMM(w->pstMM);
    XJ264E_FreeBlock(w, h->stParam.FreeFxn, h->ullUserData);
    return nullptr;
  }
  return w;
}

// Deblocks the picture's MB rows below iEndRow as they are handed out and made ready.
void FilterRows(XJ264E_SLICE_CTX *ctx, int32_t iEndRow)
{
  XJ264E_LoopFilterRows(ctx, ctx->piNextRow, ctx->piRowProgress, iEndRow);
}

int32_t EncodeBand(void *pArg)
{
  XJ264E_SLICE_CTX *w = static_cast<XJ264E_SLICE_CTX *>(pArg);
  const int32_t r = XJ264E_EncodeSlices(w);
  xj264_threadslice_cond_broadcast(w, XJ264E_SLICE_DONE);
  if (XJ264E_DeblocksPicture(w->pstEnc)) {
    FilterRows(w, XJ264E_PicFrame(w)->iMbHeight);
  }
  return r;
}

void HandOver(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_NAL_OUT *o = &ctx->stNalOut;
  const XJ264ENCODER *h = ctx->pstEnc;
  for (int32_t i = 0; i < o->iKeptNum; i++) {
    h->stParam.StreamFxn(h->ullUserData, ctx->iSliceCtxIdx, &o->astKept[i]);
  }
  o->iKeptNum = 0;
  o->iKeptBytes = 0;
}

int32_t WaitProgress(XJ264E_SLICE_CTX *w)
{
  pthread_mutex_lock(&w->stSliceMutex);
  while (w->iSliceProgress != XJ264E_SLICE_FULL && w->iSliceProgress != XJ264E_SLICE_DONE) {
    pthread_cond_wait(&w->stSliceCond, &w->stSliceMutex);
  }
  const int32_t v = w->iSliceProgress;
  pthread_mutex_unlock(&w->stSliceMutex);
  return v;
}

// Hands over a worker's units as its buffer fills and once its band is done.
void DrainWorker(XJ264E_SLICE_CTX *w)
{
  while (WaitProgress(w) == XJ264E_SLICE_FULL) {
    HandOver(w);
    xj264_threadslice_cond_broadcast(w, XJ264E_SLICE_DRAINED);
  }
  HandOver(w);
}

// Before a block row's costs: its input rows when they wait for a copy, then its
// half-size rows, which only that row's blocks and the rows below read.
void PrepareRow(const void *pArg, int32_t iRow)
{
  const XJ264ENCODER *h = static_cast<const XJ264ENCODER *>(pArg);
  const FrameStore *f = &h->stFrame;
  if (h->bInputPending) {
    XJ264E_CopyInputRows(&h->stParam, f, h->pstInArgs, iRow);
  }
  XJ264E_LowresStripe(&h->stFxn, f->pCurY, f->iFencStride, &h->stPic.stPreA, iRow);
}

// A worker's rows of the picture analysis, as FrameCost does them for the whole picture.
int32_t CostRows(void *pArg)
{
  XJ264E_SLICE_CTX *w = static_cast<XJ264E_SLICE_CTX *>(pArg);
  XJ264E_FrameCostRows(&w->stPreA, &w->pstEnc->stFxn, w->piNextRow, w->piRowProgress, PrepareRow,
                       w->pstEnc);
  return 0;
}

// The caller's rows of the picture analysis, on the picture's own record.
int32_t CostRowsOfPicture(void *pArg)
{
  XJ264ENCODER *h = static_cast<XJ264ENCODER *>(pArg);
  XJ264E_FrameCostRows(&h->stPic.stPreA, &h->stFxn, &h->iNextRow, h->piRowProgress, PrepareRow, h);
  return 0;
}

void ClearRowPass(XJ264ENCODER *h)
{
  // Before the pass's jobs are queued: the pool's lists publish the stores.
  for (int32_t y = 0; y < h->stFrame.iMbHeight; y++) {
    h->piRowProgress[y].store(0, std::memory_order_relaxed);
  }
  h->iNextRow.store(0, std::memory_order_relaxed);
}

// The gate's mutex and condition; false (nothing left behind) when either cannot be made.
bool InitRowGate(XJ264E_ROW_GATE *g)
{
  if (pthread_mutex_init(&g->stMutex, nullptr) != 0) {
    return false;
  }
  if (pthread_cond_init(&g->stCond, nullptr) != 0) {
    pthread_mutex_destroy(&g->stMutex);
    return false;
  }
  return true;
}

// The row records shared by the contexts' row passes; false when one cannot be made.
bool CreateRowRecords(XJ264ENCODER *h)
{
  const uint32_t uiRows = static_cast<uint32_t>(h->stParam.iMaxHeightAligned / 16);
  h->piRowProgress = static_cast<std::atomic<int32_t> *>(
      XJ264E_MmMalloc(&h->stMM, uiRows * sizeof(std::atomic<int32_t>), XJ264E_ALIGN));
  h->stMainSlice.piRowProgress = h->piRowProgress;
  XJ264E_ROW_GATE *g = static_cast<XJ264E_ROW_GATE *>(
      XJ264E_MmMalloc(&h->stMM, sizeof(XJ264E_ROW_GATE), XJ264E_ALIGN));
  if (h->piRowProgress == nullptr || g == nullptr) {
    return false;
  }
  std::uninitialized_value_construct_n(h->piRowProgress, uiRows);
  g->piReady =
      static_cast<int32_t *>(XJ264E_MmMalloc(&h->stMM, uiRows * sizeof(int32_t), XJ264E_ALIGN));
  if (g->piReady == nullptr || !InitRowGate(g)) {
    return false;
  }
  h->pstRowGate = g;
  h->stMainSlice.pstRowGate = g;
  return true;
}

// pfnJob for every worker and pfnOwn(pOwnArg) on the caller's thread, with the row
// progress cleared and the rows handed out from the first; returns when all ran.
void RunRowPass(XJ264ENCODER *h, xj264_job_fxn pfnJob, xj264_job_fxn pfnOwn, void *pOwnArg)
{
  ClearRowPass(h);
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    xj264_threadpool_run(h->pstPool, pfnJob, h->apSliceCtx[k]);
  }
  pfnOwn(pOwnArg);
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    xj264_threadpool_wait(h->pstPool, h->apSliceCtx[k]);
  }
}

void LogFrameSize(XJ264ENCODER *h)
{
  XJ264E_LOG(h, IXJVIDEO_ALG_LOG_INFO, "Debug log : frame size %d\n", h->stFrame.iPicBits / 8);
}

}  // namespace

extern "C" {

uint32_t XJ264E_CreateSliceWorkers(XJ264ENCODER *h)
{
  if (xj264_threadpool_init(h, &h->pstPool, h->stParam.iThreadNum, nullptr, nullptr) != 0) {
    h->pstPool = nullptr;
    return IXJ264E_ERR_MEMORY;
  }
  if (!CreateRowRecords(h)) {
    XJ264E_DeleteSliceWorkers(h);
    return IXJ264E_ERR_MEMORY;
  }
  for (int32_t k = 1; k < h->stParam.iThreadNum; k++) {
    XJ264E_SLICE_CTX *w = CreateWorker(h, k);
    if (w == nullptr) {
      XJ264E_DeleteSliceWorkers(h);
      return IXJ264E_ERR_MEMORY;
    }
    h->apSliceCtx[k] = w;
    h->iSliceCtxNum = k + 1;
  }
  return IXJ264E_OK;
}

void XJ264E_DeleteSliceWorkers(XJ264ENCODER *h)
{
  if (h->pstPool != nullptr) {
    xj264_threadpool_delete(h->pstPool);
    h->pstPool = nullptr;
  }
  for (int32_t k = h->iSliceCtxNum - 1; k >= 1; k--) {
    FreeWorker(h->apSliceCtx[k], h);
    h->apSliceCtx[k] = nullptr;
  }
  h->iSliceCtxNum = 1;
  if (h->pstRowGate != nullptr) {
    pthread_cond_destroy(&h->pstRowGate->stCond);
    pthread_mutex_destroy(&h->pstRowGate->stMutex);
    h->pstRowGate = nullptr;
    h->stMainSlice.pstRowGate = nullptr;
  }
}

void XJ264E_SetBandRows(XJ264ENCODER *h)
{
  const int32_t n = h->iSliceCtxNum;
  const int32_t iRows = h->stFrame.iMbHeight;
  const int32_t q = iRows / n;
  for (int32_t k = 0; k < n; k++) {
    XJ264E_SLICE_CTX *ctx = h->apSliceCtx[k];
    ctx->iFirstMbRow = k * q;
    ctx->iEndMbRow = k == n - 1 ? iRows : (k + 1) * q;
  }
}

void XJ264E_StartSliceWorkers(XJ264ENCODER *h)
{
  ClearRowPass(h);
  for (int32_t y = 0; y < h->stFrame.iMbHeight; y++) {
    h->pstRowGate->piReady[y] = 0;  // no band runs yet
  }
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    XJ264E_SLICE_CTX *w = h->apSliceCtx[k];
    w->stSlice.iSliceNum = k;
    w->iJobFlag = 1;
    w->iSliceCtxIdx = k;
    xj264_threadslice_cond_broadcast(w, XJ264E_SLICE_RUNNING);
  }
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    xj264_threadpool_run(h->pstPool, EncodeBand, h->apSliceCtx[k]);
  }
}

// A worker whose output is full waits for this thread, so it takes no row of a worker's
// band before every unit is handed over; the jobs end with their deblocking rows.
void XJ264E_JoinSliceWorkers(XJ264ENCODER *h)
{
  HandOver(&h->stMainSlice);
  LogFrameSize(h);
  const bool bFilter = XJ264E_DeblocksPicture(h) != 0;
  if (bFilter) {
    FilterRows(&h->stMainSlice, h->apSliceCtx[1]->iFirstMbRow);
  }
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    DrainWorker(h->apSliceCtx[k]);
    LogFrameSize(h);
  }
  if (bFilter) {
    FilterRows(&h->stMainSlice, h->stFrame.iMbHeight);
  }
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    xj264_threadpool_wait(h->pstPool, h->apSliceCtx[k]);
  }
}

void XJ264E_FinishSliceWorkers(XJ264ENCODER *h)
{
  FrameStore *f = &h->stFrame;
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    f->iPicBits += h->apSliceCtx[k]->stSlice.iBandBits;
  }
}

// Every worker analyses its rows with a copy of the picture's analysis state and scratch
// blocks of its own, each row after its input and half-size rows; their sums come
// together in the picture's.
void XJ264E_FrameCostByThreads(XJ264ENCODER *h)
{
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    XJ264E_SLICE_CTX *w = h->apSliceCtx[k];
    w->stPreA = h->stPic.stPreA;
    XJ264E_PreProcScratch(&w->stPreA, w->stCurMb.pFencY, w->stCurMb.pFdecU);
  }
  RunRowPass(h, CostRows, CostRowsOfPicture, h);
  h->bInputPending = 0;
  for (int32_t k = 1; k < h->iSliceCtxNum; k++) {
    XJ264E_AddPreASums(&h->stPic.stPreA.stSums, &h->apSliceCtx[k]->stPreA.stSums);
  }
  XJ264E_FinishFrameCost(&h->stPic.stPreA);
}

void XJ264E_MakeOutputRoom(XJ264E_SLICE_CTX *ctx)
{
  if (ctx->iSliceCtxIdx == 0) {
    HandOver(ctx);  // the handle's units come first and it runs on the caller's thread
    return;
  }
  xj264_threadslice_cond_broadcast(ctx, XJ264E_SLICE_FULL);
  pthread_mutex_lock(&ctx->stSliceMutex);
  while (ctx->iSliceProgress == XJ264E_SLICE_FULL) {
    pthread_cond_wait(&ctx->stSliceCond, &ctx->stSliceMutex);
  }
  ctx->iSliceProgress = XJ264E_SLICE_RUNNING;
  pthread_mutex_unlock(&ctx->stSliceMutex);
}

}  // extern "C"
