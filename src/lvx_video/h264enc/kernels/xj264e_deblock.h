/* Deblocking edge filters (clauses 8.7.2.3 and 8.7.2.4). pix points at q0 of the
 * first line; chroma planes are Cb/Cr interleaved byte by byte. H forms filter a
 * vertical edge (lines are rows), V forms a horizontal edge (lines are columns). */
#ifndef XJ264E_DEBLOCK_H
#define XJ264E_DEBLOCK_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Luma tc0 entries are tC0 (-1 skips the segment); chroma entries are tC0 + 1. */
void FilterNormalLumaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                       const int8_t *pTc0);
void FilterNormalLumaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                       const int8_t *pTc0);
void FilterNormalChromaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                         const int8_t *pTc);
void FilterNormalChromaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta,
                         const int8_t *pTc);
void FilterStrongLumaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta);
void FilterStrongLumaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta);
void FilterStrongChromaH(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta);
void FilterStrongChromaV(uint8_t *pPix, int32_t iStride, int32_t iAlpha, int32_t iBeta);

#ifdef __cplusplus
}
#endif

#endif
