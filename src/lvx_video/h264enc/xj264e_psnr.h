/* Picture quality of a reconstruction: PSNR of Y, U, V and of the whole picture. */
#ifndef XJ264E_PSNR_H
#define XJ264E_PSNR_H

#include <stdint.h>

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Two I420 pictures of the same size; chroma strides are half iStride. adPsnr gets Y,
 * U, V and the whole picture, 100 dB for no error or no samples. */
XJ264E_API void CalculateMBPSNRFunc(const uint8_t *const apPic1[3], const uint8_t *const apPic2[3],
                                    int32_t iWidth, int32_t iHeight, int32_t iStride,
                                    double adPsnr[4]);

#ifdef __cplusplus
}
#endif

#endif
