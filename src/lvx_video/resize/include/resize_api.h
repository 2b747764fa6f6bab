/* RESIZE scaler: resizes 8-bit planar pictures (I420 and single grey planes)
 * through a handle that lives entirely in memory the caller provides. Order of
 * calls: RESIZE_QuerryMem, allocate, RESIZE_Create, then RESIZE_Zoom or
 * RESIZE_Zoom_Gray with the aspect policy given at creation. */
#ifndef RESIZE_API_H
#define RESIZE_API_H

#include <stdint.h>

#include "lvx_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Scaling modes 0..6 choose the filter banks: 0 cubic/bilinear, 1 nearest,
 * 2 bilinear, 3 cubic/bilinear, 4 cubic, 5 Lanczos-3, 6 cubic with the NEDI
 * upsizer state. Aspect policies: 1 fit with black bars, 2 centre crop, any
 * other value stretch. */
enum { RESIZE_ASPECT_FIT = 1, RESIZE_ASPECT_CROP = 2 };

/* Results. */
#define RESIZE_OK 0
#define RESIZE_ERR_NULL_MEMORY 258
#define RESIZE_ERR_PARAM 259
#define RESIZE_ERR_NULL_HANDLE 512
#define RESIZE_ERR_STATE 514
#define RESIZE_ERR_DESIGN 516
#define RESIZE_ERR_MEMORY_SIZE 1024
#define RESIZE_ERR_NULL_PLANE 1026
#define RESIZE_ERR_ALIGNMENT 1030

typedef struct ResizeHandle ResizeHandle;
typedef void (*RESIZE_LOG_FXN)(int level, const char *text);

/* The log callback of the last creation; the scaler itself never calls it. */
LVX_API extern RESIZE_LOG_FXN g_ResampleLog;

LVX_API int32_t RESIZE_QuerryMem(uint32_t mode, uint32_t srcWidth, uint32_t srcHeight,
                                 uint32_t srcStride, uint32_t dstWidth, uint32_t dstHeight,
                                 uint32_t dstStride, int32_t *memSize, uint32_t aspect);
LVX_API int32_t RESIZE_Create(ResizeHandle **handle, uint32_t reserved, uint32_t mode,
                              uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                              void *memory, int32_t memSize, RESIZE_LOG_FXN log, uint32_t aspect);
/* src and dst are arrays of the Y, U and V plane pointers; the crop policy
 * leaves the source pointers advanced. */
LVX_API int32_t RESIZE_Zoom(ResizeHandle *handle, uint8_t *src[3], uint8_t *dst[3],
                            uint32_t aspect);
LVX_API int32_t RESIZE_Zoom_Gray(ResizeHandle *handle, uint8_t **src, uint8_t **dst,
                                 uint32_t aspect);
LVX_API int32_t RESIZE_GetTapCount(ResizeHandle *handle, int32_t *lumaHorz, int32_t *chromaHorz,
                                   int32_t *lumaVert, int32_t *chromaVert);
/* Stand-alone test of unpadded parameters: 0 or -1. */
int32_t CheckParam(uint32_t reserved, uint32_t mode, uint32_t srcWidth, uint32_t srcHeight,
                   uint32_t srcStride, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);
/* Replicates the last column to the padded width and the last row to the padded height. */
void XJ264E_PadPlane(uint8_t *plane, int width, int height, int pitch, int paddedWidth,
                     int paddedHeight);

#ifdef __cplusplus
}
#endif

#endif /* RESIZE_API_H */
