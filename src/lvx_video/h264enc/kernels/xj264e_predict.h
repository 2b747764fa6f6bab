/* Intra predictors. They write in place in the decode block (stride 32) and read
 * their neighbours around the block: row -1 (with the top-right samples), column -1
 * and the corner at -33. The 8x8 predictors read the filtered edge array instead:
 * edge[14 - y] left of row y, edge[15] the corner, edge[16 + x] the top row. */
#ifndef XJ264E_PREDICT_H
#define XJ264E_PREDICT_H

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

void PredI16x16V(uint8_t *pDst);
void PredI16x16H(uint8_t *pDst);
void PredI16x16DC(uint8_t *pDst);
void PredI16x16P(uint8_t *pDst);
void PredI16x16DCLeft(uint8_t *pDst);
void PredI16x16DCTop(uint8_t *pDst);
void PredI16x16DC128(uint8_t *pDst);

void PredI4x4V(uint8_t *pDst);
void PredI4x4H(uint8_t *pDst);
void PredI4x4DC(uint8_t *pDst);
void PredI4x4DDL(uint8_t *pDst);
void PredI4x4DDR(uint8_t *pDst);
void PredI4x4VR(uint8_t *pDst);
void PredI4x4HD(uint8_t *pDst);
void PredI4x4VL(uint8_t *pDst);
void PredI4x4HU(uint8_t *pDst);
void PredI4x4DCLeft(uint8_t *pDst);
void PredI4x4DCTop(uint8_t *pDst);
void PredI4x4DC128(uint8_t *pDst);

/* One 8x8 chroma plane. */
void PredChromaDC(uint8_t *pDst);
void PredChromaH(uint8_t *pDst);
void PredChromaV(uint8_t *pDst);
void PredChromaP(uint8_t *pDst);
void PredChromaDCLeft(uint8_t *pDst);
void PredChromaDCTop(uint8_t *pDst);
void PredChromaDC128(uint8_t *pDst);

void XJ264E_predict_8x8_v_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_h_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_dc_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_ddl_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_ddr_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_vr_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_hd_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_vl_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_hu_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_dc_left_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_dc_top_c(uint8_t *pDst, const uint8_t *pEdge);
void XJ264E_predict_8x8_dc_128_c(uint8_t *pDst, const uint8_t *pEdge);

/* Neighbour flags (the block's auBlkNeighbours byte): bit 2 top-right, bit 3 top-left
 * available. Wanted edges: bit 0 the left column and corner, bit 1 the top samples
 * 0..7, bit 2 the top-right samples 8..15 (only with bit 1). */
enum { XJ264E_NB_TOPRIGHT = 4, XJ264E_NB_TOPLEFT = 8 };
enum { XJ264E_EDGE_LEFT = 1, XJ264E_EDGE_TOP = 2, XJ264E_EDGE_TOPRIGHT = 4 };
/* Size of an edge array. */
enum { XJ264E_EDGE_SIZE = 36 };
void XJ264E_predict_8x8_filter_c(const uint8_t *pSrc, uint8_t *pEdge, int32_t iNeighbour,
                                 int32_t iParts);

#ifdef __cplusplus
}
#endif

#endif
