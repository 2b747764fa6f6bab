/* NEON forms of the deblocking edge filters. The horizontal-edge forms need pix and
 * the stride 16-byte aligned; the chroma normal forms need every tc entry >= 0. */
#ifndef XJ264E_NEON_DEBLOCK_H
#define XJ264E_NEON_DEBLOCK_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

void FilterNormalLumaH_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                            const int8_t *pTc0);
void FilterNormalLumaV_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                            const int8_t *pTc0);
void FilterNormalChromaH_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                              const int8_t *pTc);
void FilterNormalChromaV_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                              const int8_t *pTc);
void FilterStrongLumaH_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta);
void FilterStrongLumaV_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta);
void FilterStrongChromaH_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta);
void FilterStrongChromaV_neon(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta);

#ifdef __cplusplus
}
#endif

#endif
