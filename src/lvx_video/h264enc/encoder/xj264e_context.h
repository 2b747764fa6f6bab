/* The three records of the encoder by lifetime: the encoder behind a handle, the picture
 * being coded, and the slice context each band is coded with. */
#ifndef XJ264E_CONTEXT_H
#define XJ264E_CONTEXT_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>

#include "ixj264e.h"
#include "xj264e_analyse.h"
#include "xj264e_bs.h"
#include "xj264e_cabac.h"
#include "xj264e_frame.h"
#include "xj264e_fxn.h"
#include "xj264e_loopfilter.h"
#include "xj264e_mb.h"
#include "xj264e_me.h"
#include "xj264e_mem.h"
#include "xj264e_nal.h"
#include "xj264e_param.h"
#include "xj264e_param_sets.h"
#include "xj264e_preproc.h"
#include "xj264e_quantizer.h"
#include "xj264e_rc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handle states. */
#define XJ264E_STATE_CREATED 0x33CC44DDu
#define XJ264E_STATE_PARAM_SET 0x55EE66FFu
#define XJ264E_STATE_ENCODED 0x77008811u
#define XJ264E_STATE_DELETED 0x11AA22BBu

#define XJ264E_MAX_SLICE_CTX 4
#define XJ264E_ALIGN 16

/* Slice state of a context. */
typedef struct {
  int32_t eSliceType; /* XJ264E_SLICE_P or XJ264E_SLICE_I */
  int32_t iSliceNum;
  int32_t iFirstMbXY; /* raster index of the slice's first MB */
  int32_t iFirstMbRow;
  int32_t iFirstMbCol;
  int32_t iSliceQp;
  int32_t iSkipRun; /* P_SKIP MBs since the last coded MB */
  int32_t ref_pic_list_modification_flag_l0;
  int32_t iNumRefAvail;    /* reference indices the slice header declares */
  int32_t iPrefixSliceNum; /* slice whose prefix unit is out; -1 at the band's start */
  int32_t iBandBits;       /* bits of the units this band wrote */
  int32_t iBandQp;         /* the picture QP as this band codes it (raised by a second pass) */
} XJ264E_SLICE;

/* The picture being coded: the pre-analysis results and the state it keeps from picture
 * to picture. Written on the caller's thread before the bands start, read-only while
 * they run. */
typedef struct {
  XJ264E_PREPROC stPreA;
  /* Half-resolution vector of each MB from the pre-analysis; null while it has none. */
  const uint32_t *pPreMv;
  int32_t bDecimate; /* P blocks may drop small residuals; off for good once quality > 2 */
} XJ264E_PICTURE;

struct XJ264ENCODER;

/* What one band needs of its own: made once at create (or parameter apply), owned by one
 * thread while the bands run; the encoder and the picture are read through const
 * pointers. What the band changes (iBandBits, iBandQp, the band's rate control) is summed
 * or taken back after the join. */
typedef struct XJ264E_SLICE_CTX {
  const struct XJ264ENCODER *pstEnc;
  const XJ264E_PICTURE *pstPic;
  int32_t iSliceCtxIdx;
  int32_t iFirstMbRow; /* the band of MB rows this context codes */
  int32_t iEndMbRow;
  int32_t iJobFlag;
  int32_t iSliceProgress; /* guarded by stSliceMutex */
  pthread_mutex_t stSliceMutex;
  pthread_cond_t stSliceCond;
  /* The rows of a pass that shares out its rows, for the passes whose blocks depend on
   * the row above: the next row to take and the blocks done in each row (the handle's). */
  std::atomic<int32_t> *piNextRow;
  std::atomic<int32_t> *piRowProgress;
  /* The coded rows of the picture that the deblocking may take (threads only). */
  struct XJ264E_ROW_GATE *pstRowGate;
  /* A worker's own half-sample planes per searched reference, so that bands never write
   * shared samples; null for slice context 0, which fills the reference's own planes. */
  uint8_t *apHalfPlane[2][3];
  XJ264E_RC stRc; /* the band's rate control, started from the encoder's each picture */
  XJ264E_BS stBs;
  CabacEnc stCabac;
  XJ264E_NAL_OUT stNalOut;
  XJ264E_SLICE stSlice;
  CurMb stCurMb;
  XJ264E_ANALYSIS stAnalysis;
  XJ264E_ME stMe;
  XJ264E_PREPROC stPreA; /* a worker's copy for the analysis rows it takes */
  XJ264E_LOOPFILTER stLoopFilter;
  XJ264E_QUANT stQuant;
  uint8_t *pLineBuf;
  tagIXJ264E_NAL stNal;
  MemPool *pstMM; /* the list its blocks come from: its own, or the handle's for context 0 */
  MemPool stOwnMM;
} XJ264E_SLICE_CTX;

/* The encoder behind a handle, alive from create to delete: parameters, memory list,
 * rate control, frame store, kernel table, parameter sets and the pending control. It
 * holds the one picture record and the slice contexts; slice context 0 codes the
 * caller's band. */
typedef struct XJ264ENCODER {
  uint64_t ullUserData;
  uint32_t uiCpuFlags;
  int32_t iAlign;
  uint32_t uiState;
  XJ264E_SLICE_CTX *apSliceCtx[XJ264E_MAX_SLICE_CTX];
  int32_t iSliceCtxNum;
  struct SlicePool *pstPool;
  std::atomic<int32_t> *piRowProgress;
  std::atomic<int32_t> iNextRow;
  struct XJ264E_ROW_GATE *pstRowGate;
  XJ264E_PARAM stParam;
  XJ264E_RC stRc;
  XJ264E_SPS stSps;
  XJ264E_PPS stPps;
  FrameStore stFrame;
  XJ264E_FXN stFxn;
  MemPool stMM;
  const tagIXJ264E_IN_ARGS *pstInArgs;
  int32_t bInputPending; /* the own planes take pstInArgs' rows during the pre-analysis */
  tagIXJ264E_CTRL_PARAM stPendingCtrl;
  int32_t bCtrlPending;
  XJ264E_PICTURE stPic;
  XJ264E_SLICE_CTX stMainSlice;
} XJ264ENCODER;

/* One zero-filled block from MallocFxn holding uiLength bytes 16-byte aligned, with the
 * distance to the block's start in the byte below it. Null when MallocFxn fails. */
void *XJ264E_AllocBlock(IXJ264E_MALLOC_FXN pfnMalloc, uint64_t ullUserData, uint32_t uiLength);
void XJ264E_FreeBlock(void *pCtx, IXJ264E_FREE_FXN pfnFree, uint64_t ullUserData);
/* The handle's block, slice context 0 bound to it. */
XJ264ENCODER *XJ264E_AllocContext(IXJ264E_MALLOC_FXN pfnMalloc, uint64_t ullUserData);
void XJ264E_FreeContext(XJ264ENCODER *pstCtx, IXJ264E_FREE_FXN pfnFree, uint64_t ullUserData);

/* Fills the kernel table and sets iAlign and uiCpuFlags. */
void XJ264E_InitArch(XJ264ENCODER *pstCtx, const tagIXJ264E_INIT_PARAM *pstInitParam);

/* Slice context 0 takes its records from the handle: the encoder, the picture and the
 * handle's memory list. */
void XJ264E_BindMainSlice(XJ264ENCODER *pstCtx);

/* The frame store and the picture analysis as a band reads them: in place, read-only. */
static inline const FrameStore *XJ264E_PicFrame(const XJ264E_SLICE_CTX *pstSc)
{
  return &pstSc->pstEnc->stFrame;
}
static inline const XJ264E_PREPROC *XJ264E_PicAnalysis(const XJ264E_SLICE_CTX *pstSc)
{
  return &pstSc->pstPic->stPreA;
}

/* Logs through the context's LogFxn with its user data. */
#define XJ264E_LOG(ctx, level, ...) (ctx)->stParam.LogFxn((ctx)->ullUserData, (level), __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
