/* The encoder context behind a handle: one per slice context, an aggregate of the
 * sub-records that the encoder's parts own. The handle is slice context 0. */
#ifndef XJ264E_CONTEXT_H
#define XJ264E_CONTEXT_H

#include <pthread.h>
#include <stdint.h>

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

typedef struct XJ264ENCODER {
  uint64_t ullUserData;
  uint32_t uiCpuFlags;
  int32_t iAlign;
  uint32_t uiState;
  struct XJ264ENCODER *apSliceCtx[XJ264E_MAX_SLICE_CTX];
  int32_t iSliceCtxNum;
  int32_t iSliceCtxIdx;
  int32_t iFirstMbRow; /* the band of MB rows this context codes */
  int32_t iEndMbRow;
  int32_t iJobFlag;
  int32_t iSliceProgress; /* guarded by stSliceMutex */
  pthread_mutex_t stSliceMutex;
  pthread_cond_t stSliceCond;
  struct SlicePool *pstPool;
  /* With slice threads: the MBs (blocks) done so far in each MB row of a pass that
   * shares out its rows, for the passes whose blocks depend on the row above. */
  int32_t *piRowProgress;
  int32_t iNextRow; /* the next row such a pass hands out */
  /* A worker's own half-sample planes per searched reference, so that bands never write
   * shared samples; null for the handle, which fills the reference's own planes. */
  uint8_t *apHalfPlane[2][3];
  XJ264E_PARAM stParam;
  XJ264E_RC stRc;
  XJ264E_BS stBs;
  CabacEnc stCabac;
  XJ264E_NAL_OUT stNalOut;
  XJ264E_SPS stSps;
  XJ264E_PPS stPps;
  FrameStore stFrame;
  XJ264E_SLICE stSlice;
  CurMb stCurMb;
  XJ264E_ANALYSIS stAnalysis;
  XJ264E_ME stMe;
  XJ264E_PREPROC stPreA;
  XJ264E_LOOPFILTER stLoopFilter;
  XJ264E_QUANT stQuant;
  XJ264E_FXN stFxn;
  MemPool stMM;
  uint8_t *pLineBuf;
  tagIXJ264E_NAL stNal;
  const tagIXJ264E_IN_ARGS *pstInArgs;
  tagIXJ264E_CTRL_PARAM stPendingCtrl;
  int32_t bCtrlPending;
} XJ264ENCODER;

/* One zero-filled block from MallocFxn holding the context 16-byte aligned, with the
 * distance to the block's start in the byte below it. Null when MallocFxn fails. */
XJ264ENCODER *XJ264E_AllocContext(IXJ264E_MALLOC_FXN pfnMalloc, uint64_t ullUserData);
void XJ264E_FreeContext(XJ264ENCODER *pstCtx, IXJ264E_FREE_FXN pfnFree, uint64_t ullUserData);

/* Fills the kernel table and sets iAlign and uiCpuFlags. */
void XJ264E_InitArch(XJ264ENCODER *pstCtx, const tagIXJ264E_INIT_PARAM *pstInitParam);

/* The picture's frame store and analysis live in the handle, slice context 0: every band
 * reads them there, and nothing writes them while the bands run. */
static inline const FrameStore *XJ264E_PicFrame(const XJ264ENCODER *pstCtx)
{
  return &pstCtx->apSliceCtx[0]->stFrame;
}
static inline const XJ264E_PREPROC *XJ264E_PicAnalysis(const XJ264ENCODER *pstCtx)
{
  return &pstCtx->apSliceCtx[0]->stPreA;
}

/* Logs through the context's LogFxn with its user data. */
#define XJ264E_LOG(ctx, level, ...) (ctx)->stParam.LogFxn((ctx)->ullUserData, (level), __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
