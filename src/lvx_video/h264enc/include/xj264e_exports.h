/* Routines of the encoder that the library exports beside its interface (ixj264e.h)
 * under their own names; the encoder's own road calls none of them but coeff_last.
 * The records they take are the encoder's own and opaque here. */
#ifndef XJ264E_EXPORTS_H
#define XJ264E_EXPORTS_H

#include <stdint.h>

#include "ixj264e.h"

#ifdef __cplusplus
extern "C" {
#endif

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;
typedef struct XJ264E_BS XJ264E_BS;
typedef struct FrameRec FrameRec;
typedef struct xj264_sync_frame_list_t xj264_sync_frame_list_t;
typedef struct xj264_frame_t xj264_frame_t;

/* Writes ue(v) and rbsp_trailing_bits; the encoder emits no SEI. */
IXJ264E_EXPORT void XJ264E_WriteSEI(XJ264E_BS *pstBs, uint32_t uiValue);

/* Plain (src1 + src2 + 1) >> 1 over a block. */
IXJ264E_EXPORT void XJ264E_PixelAvg16x16(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                         int32_t iSrc1Stride, const uint8_t *pSrc2,
                                         int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg16x8(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                        int32_t iSrc1Stride, const uint8_t *pSrc2,
                                        int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg8x16(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                        int32_t iSrc1Stride, const uint8_t *pSrc2,
                                        int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg8x8(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                       int32_t iSrc1Stride, const uint8_t *pSrc2,
                                       int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg8x4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                       int32_t iSrc1Stride, const uint8_t *pSrc2,
                                       int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg4x8(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                       int32_t iSrc1Stride, const uint8_t *pSrc2,
                                       int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg4x4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                       int32_t iSrc1Stride, const uint8_t *pSrc2,
                                       int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg4x2(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                       int32_t iSrc1Stride, const uint8_t *pSrc2,
                                       int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg2x4(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                       int32_t iSrc1Stride, const uint8_t *pSrc2,
                                       int32_t iSrc2Stride);
IXJ264E_EXPORT void XJ264E_PixelAvg2x2(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                       int32_t iSrc1Stride, const uint8_t *pSrc2,
                                       int32_t iSrc2Stride);

/* SSD of two planes of any size: both pointers, the size, then both strides. */
IXJ264E_EXPORT uint32_t PixelSSD(const uint8_t *pPix1, const uint8_t *pPix2, int32_t iWidth,
                                 int32_t iHeight, int32_t iStride1, int32_t iStride2);

/* The index of the last non-zero level of a residual block, per block category
 * (filled once per process when the first encoder is created). */
typedef int32_t (*XJ264E_COEFF_LAST_FXN)(const int16_t *pLevels);
IXJ264E_EXPORT extern XJ264E_COEFF_LAST_FXN coeff_last[];

/* Frame-record lists. Descending iPoc; whole records move, planes with them. */
IXJ264E_EXPORT void ReorderList(FrameRec *pstList, int32_t iSize);
/* Index of the oldest short-term record, else of the oldest long-term one (state 2,
 * then 3); 0 when there is none. */
IXJ264E_EXPORT int32_t FindPopedFrame(const FrameRec *pstList, int32_t iSize);
/* Index of the long-term record whose iLongTermIdx is the largest one found in the
 * 32 entries of piLTRFIdx, with that value written to piLongTermIdx; -1 when none. */
IXJ264E_EXPORT int32_t XJ264E_LTRFModeGetLTRFIdx(const FrameRec *pstList, int32_t iSize,
                                                 const int32_t *piLTRFIdx, int32_t *piLongTermIdx);
/* A combined list: the decoded record is taken and the list sorted as for short-term
 * references; the requested long-term record is marked long-term and the older
 * records after it lose their reference state. Null for a size below 1. */
IXJ264E_EXPORT FrameRec *XJ264E_LTRFModeRefListGetBuf(FrameRec *pstList, int32_t iSize,
                                                      int32_t iPoc, const int32_t *piLTRFIdx);

/* Filters the current MB in the reconstructed frame (after its save) from CurMb and the
 * neighbour cache; neighbours count as present by the cache's neighbour bits. */
IXJ264E_EXPORT void XJ264E_LoopFilterMB(struct XJ264E_SLICE_CTX *pstCtx);

/* The bounded synchronised list, its entries from the context's memory list. */
IXJ264E_EXPORT int32_t xj264_sync_frame_list_init(xj264_sync_frame_list_t *pstList,
                                                  int32_t iCapacity, struct XJ264ENCODER *pstCtx);
IXJ264E_EXPORT void xj264_sync_frame_list_delete(xj264_sync_frame_list_t *pstList);
IXJ264E_EXPORT void xj264_sync_frame_list_push(xj264_sync_frame_list_t *pstList, void *pEntry);
/* Removes the last entry, waiting while the list is empty. */
IXJ264E_EXPORT void *xj264_sync_frame_list_pop(xj264_sync_frame_list_t *pstList);

/* Null-terminated pointer arrays. */
IXJ264E_EXPORT void xj264_frame_push(void **ppList, void *pEntry);
IXJ264E_EXPORT void *xj264_frame_pop(void **ppList);
IXJ264E_EXPORT void *xj264_frame_shift(void **ppList);
IXJ264E_EXPORT void xj264_frame_delete(xj264_frame_t *pstFrame);
IXJ264E_EXPORT void xj264_frame_delete_list(xj264_frame_t **ppList);
/* Frees a block through the pointer kept just below it. */
IXJ264E_EXPORT void xj264_Free(void *p);

#ifdef __cplusplus
}
#endif

#endif
