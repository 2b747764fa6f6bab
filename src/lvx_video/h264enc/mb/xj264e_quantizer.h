/* Quantisation, dequantisation and motion-vector cost tables of a slice context, built
 * once for all 52 QPs, and the encoder's constant quantiser and lambda tables. */
#ifndef XJ264E_QUANTIZER_H
#define XJ264E_QUANTIZER_H

#include <stdint.h>

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XJ264E_QP_NUM 52

typedef struct {
  int32_t iCqmType;
  int32_t *pDequant4;    /* [6 lists][6][16] */
  int32_t *pDequant8;    /* [2 lists][6][64] */
  uint16_t *pQuantMf4;   /* [6][52][16] */
  uint16_t *pQuantMf8;   /* [2][52][64] */
  uint16_t *pQuantBias4; /* [6][52][16] */
  uint16_t *pQuantBias8; /* [2][52][64] */
  int16_t *pMvCostBase;
  int16_t *apMvCost[XJ264E_QP_NUM]; /* centre of each QP's cost table */
} XJ264E_QUANT;

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

/* List order of the 4x4 tables: luma intra, luma inter, Cb intra, Cb inter, Cr intra,
 * Cr inter; of the 8x8 tables: intra, inter. */
#define XJ264E_LISTS_4x4 6
#define XJ264E_LISTS_8x8 2

/* Entries of one motion-vector cost table (differences -8192..8192) and the tables of
 * the cost block. */
#define XJ264E_MV_COST_ENTRIES 16385
#define XJ264E_MV_COST_TABLES 31

/* Allocates and fills the state; on a failed allocation it returns with the tables
 * unfilled (the memory list's flag reports it). */
void XJ264E_InitQuantizer(struct XJ264E_SLICE_CTX *pstCtx);

extern const int32_t QUANT_4_SCALEING_TABLE[6][3];
extern const int32_t DEQUANT_4_SCALEING_TABLE[6][3];
extern const int32_t QUANT_8_SCALEING_TABLE[6][6];
extern const int32_t DEQUANT_8_SCALEING_TABLE[6][6];
extern const uint8_t QUANT_4_SCAN_TABLE[16];
extern const int32_t iDeadzone[6];
extern const uint8_t CQM_FLAT_8_TABLE[64];
extern const uint8_t CQM_JVT_4I_TABLE[16];
extern const uint8_t CQM_JVT_4P_TABLE[16];
extern const uint8_t CQM_JVT_8I_TABLE[64];
extern const uint8_t CQM_JVT_8P_TABLE[64];
extern const uint8_t CHROMA_QP_TABLE[52];
extern const int32_t QP_LAMBDA_TABLE[52];
extern const int32_t QP_LAMBDA_TABLE_INDEX[52];
extern const int16_t QP_LAMBDA_FLOAT_TABLE[52];
extern const int32_t XJ264_Tab_CHROMA_LAMBDA[82];
extern const int32_t XJ264_Tab_LAMBDA2[82];

#ifdef __cplusplus
}
#endif

#endif
