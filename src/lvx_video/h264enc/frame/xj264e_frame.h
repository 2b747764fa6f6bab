/* The frame store of a slice context: the frame records with their planes and
 * per-macroblock arrays, the reference lists, the own input planes and the state of
 * the picture being coded. */
#ifndef XJ264E_FRAME_H
#define XJ264E_FRAME_H

#include <stdint.h>

#include "ixj264e.h"
#include "xj264e_exports.h"
#include "xj264e_fxn.h"
#include "xj264e_param.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XJ264E_FRM_IDR 3
#define XJ264E_FRM_P 0

/* iRefState values; a record in the second long-term state is read as long-term too. */
#define XJ264E_REF_NONE 0
#define XJ264E_REF_SHORT 1
#define XJ264E_REF_LONG_KEPT 2
#define XJ264E_REF_LONG 3

#define XJ264E_MAX_SLICES 1024
#define XJ264E_LUMA_BORDER 32
#define XJ264E_CHROMA_BORDER_ROWS 16

/* The four planes of apLuma. */
enum { XJ264E_PLANE_FULL = 0, XJ264E_PLANE_H, XJ264E_PLANE_V, XJ264E_PLANE_C };

/* One picture buffer with everything later pictures need of it. */
struct FrameRec {
  int32_t iPoc; /* -1: the record is free */
  int32_t iFrameNum;
  int32_t eFrmType;
  int32_t iRefState;
  int32_t iLongTermIdx;
  uint8_t *apLuma[4]; /* full-sample plane, then the three half-sample planes */
  uint8_t *pChroma;   /* interleaved CbCr */
  int32_t aiRefPoc[32];
  int32_t iRefCount;
  uint8_t *pu8MbType;
  int8_t *pu8Qp;
  uint8_t *pu8Transform8x8;
  uint8_t *pu8Neighbours;
  uint8_t *pu8Nnz; /* 16 per MB, raster inside the MB */
  int8_t *pu8Ref;
  uint32_t *pMv; /* 4 per MB */
  uint8_t *pu8Cbp;
  uint8_t *apLowres[4];
  int32_t *pi32LowresCost;
  uint8_t *pu8LowresFlag;
};

/* What a decoder holds after the marking of each picture in long-term mode: the
 * short-term references by frame_num (oldest first) and the long-term indices in use. */
typedef struct {
  int32_t aiShortFrameNum[16];
  int32_t iShortCount;
  uint32_t uiLongMask;
  int32_t bLongIdxLimitSent;
} XJ264E_DPB_MIRROR;

typedef struct {
  int32_t bPadCopy;
  int32_t iSliceByteBudget;
  int32_t iShortListSize;
  FrameRec *astShortList;
  int32_t iLongListSize;
  FrameRec *astLongList;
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
  const uint8_t *pCurY;
  const uint8_t *pCurU;
  const uint8_t *pCurV;
  uint8_t *pOwnY;
  uint8_t *pOwnU;
  uint8_t *pOwnV;
  FrameRec *pstDecFrame;
  FrameRec *pstRefList;
  int32_t bCurFrmUseLTR;
  int32_t aiLTRFIdx[32];
  int32_t bCurFrmMarkLTR;
  int32_t bDeferredUse;
  int32_t iDeferredIdx;
  int32_t bDeferredMark;
  int32_t iLtrCursor;
  int32_t iRefMark;
  int32_t iNumRefAvail;
  int32_t iNumRefActive;
  int32_t bIsRef;
  int32_t iNalRefIdc;
  uint8_t uTemporalId;
  int32_t bTemporalRef;
  int32_t iMaxSlices;
  int32_t iPicBits;
  int32_t iPicQp;
  int32_t iMirPeriod;
  int32_t iMirCount;
  int32_t bLayerCfgChanged;
  int32_t iLayerChangePoc;
  int32_t iPrevRefFrameNum; /* frame_num of the last reference picture */
  XJ264E_DPB_MIRROR stDpb;
} FrameStore;

/* iWidth x iHeight samples into a plane of iDstWidth x iDstHeight, each row extended by
 * its last sample and the last row repeated below. */
void XJ264E_CopyPadded(uint8_t *pDst, int32_t iDstStride, int32_t iDstWidth, int32_t iDstHeight,
                       const uint8_t *pSrc, int32_t iSrcStride, int32_t iWidth, int32_t iHeight);
/* Rows [y0, y1) of that plane alone. */
void XJ264E_CopyPaddedRows(uint8_t *pDst, int32_t iDstStride, int32_t iDstWidth,
                           const uint8_t *pSrc, int32_t iSrcStride, int32_t iWidth, int32_t iHeight,
                           int32_t y0, int32_t y1);

/* Block row iMbRow of the caller's planes into the own ones, at the coded width and
 * stride: 16 luma rows and 8 of each chroma plane, padded to the coded size. */
void XJ264E_CopyInputRows(const XJ264E_PARAM *pstParam, const FrameStore *pstFrame,
                          const tagIXJ264E_IN_ARGS *pstIn, int32_t iMbRow);

/* Whether picture planes can be read in place: luma 16-byte, chroma 8-byte aligned. */
static inline int XJ264E_PlanesAligned(const uint8_t *pY, const uint8_t *pU, const uint8_t *pV)
{
  return ((uintptr_t)pY & 15u) == 0 && ((uintptr_t)pU & 7u) == 0 && ((uintptr_t)pV & 7u) == 0;
}

/* Records of the reference list: one in long-term mode; otherwise those up to the end
 * of the short list, which can be fewer than iNumRefAvail when the list starts past the
 * newest references (the list is null when it starts past the end). */
static inline int32_t XJ264E_RefListLength(const FrameStore *pstFrame)
{
  if (pstFrame->pstRefList == 0) {
    return 0;
  }
  if (pstFrame->iLongListSize >= 1) {
    return 1;
  }
  return (int32_t)(pstFrame->astShortList + pstFrame->iShortListSize - pstFrame->pstRefList);
}

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

/* At create: the own input planes and every record of both lists. */
void XJ264E_InitFrame(struct XJ264ENCODER *pstCtx);
/* Picture geometry from the applied control; restarts the picture counting. */
void XJ264E_SetFrame(struct XJ264ENCODER *pstCtx);
/* Once per picture, with the bits of the parameter sets written for it. */
void XJ264E_UpdateFrame(FrameStore *pstFrame, int32_t iParamSetBits);
/* Codes one checked picture; on success the out-args are filled. */
uint32_t XJ264E_EncodePicture(struct XJ264ENCODER *pstCtx, const tagIXJ264E_IN_ARGS *pstInArgs,
                              tagIXJ264E_OUT_ARGS *pstOutArgs);
/* The slice job of one slice context. */
int32_t XJ264E_EncodeSlices(struct XJ264E_SLICE_CTX *pstCtx);

/* Reference lists, short-term and long-term. */
void XJ264E_RefListReset(FrameRec *pstList, int32_t iSize);
FrameRec *XJ264E_RefListGetBuf(FrameRec *pstList, int32_t iPoc, int32_t bIsRef, int32_t iSize,
                               int32_t *piNumRefAvail);
void CheckLTRParam(FrameStore *pstFrame, const XJ264E_PARAM *pstParam);
FrameRec *XJ264E_LTRF_GetDecFrm(FrameStore *pstFrame);
FrameRec *XJ264E_LTRF_GetRefList(FrameStore *pstFrame);
void XJ264E_LTRF_SaveDecFrm(FrameStore *pstFrame, FrameRec *pstDecFrame);

#ifdef __cplusplus
}
#endif

#endif
