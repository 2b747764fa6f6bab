/* The encoder's kernel table: every per-pixel operation of the encoder core is
 * reached through one XJ264E_FXN record per context. The portable installers
 * fill it first; an accelerated layer may then overwrite members with forms
 * that keep each member's contract. */
#ifndef XJ264E_FXN_H
#define XJ264E_FXN_H

#include <stdint.h>

#include "xj264e_exports.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Partition order of every per-size family. */
enum {
  XJ264E_PART_16x16 = 0,
  XJ264E_PART_16x8,
  XJ264E_PART_8x16,
  XJ264E_PART_8x8,
  XJ264E_PART_8x4,
  XJ264E_PART_4x8,
  XJ264E_PART_4x4,
  XJ264E_PART_NUM
};

/* Slots of the transform, scan, quantisation, motion-compensation and deblocking
 * families, in the order their arrays hold them. */
enum {
  XJ264E_DCT_4x4K4 = 0,
  XJ264E_DCT_8x8K4,
  XJ264E_DCT_16x16K4,
  XJ264E_DCT_8x8K8,
  XJ264E_DCT_16x16K8,
  XJ264E_DCT_NUM
};
enum { XJ264E_ZZ_4x4 = 0, XJ264E_ZZ_8x8, XJ264E_ZZ_4x4Ac, XJ264E_ZZ_2x2Dc, XJ264E_ZZ_NUM };
enum { XJ264E_QUANT_4x4 = 0, XJ264E_QUANT_8x8, XJ264E_QUANT_NUM };
enum { XJ264E_DQ_4x4 = 0, XJ264E_DQ_8x8, XJ264E_DQ_4x4Dc, XJ264E_DQ_2x2Dc, XJ264E_DQ_NUM };
enum { XJ264E_DS_15 = 0, XJ264E_DS_16, XJ264E_DS_64, XJ264E_DS_NUM };
/* PixelWAvg: the seven partitions, then three chroma sizes. */
enum { XJ264E_WAVG_4x2 = XJ264E_PART_NUM, XJ264E_WAVG_2x4, XJ264E_WAVG_2x2, XJ264E_WAVG_NUM };
/* BlockCopy holds the 16-wide copy at its first and its last slot. */
enum { XJ264E_COPY_W16 = 0, XJ264E_COPY_W8, XJ264E_COPY_W4, XJ264E_COPY_W16_LAST, XJ264E_COPY_NUM };
/* McHorVer: horizontal (20), vertical (02) and centre (22) half samples. */
enum { XJ264E_MC_20 = 0, XJ264E_MC_02, XJ264E_MC_22, XJ264E_MC_NUM };
/* Satd8: the partitions down to 8x8. */
enum { XJ264E_SATD8_NUM = XJ264E_PART_8x8 + 1 };
enum {
  XJ264E_DEBLOCK_LUMA_H = 0,
  XJ264E_DEBLOCK_LUMA_V,
  XJ264E_DEBLOCK_CHROMA_H,
  XJ264E_DEBLOCK_CHROMA_V,
  XJ264E_DEBLOCK_NUM
};

/* Predictors write in place in the decode block (row stride 32). */
typedef void (*XJ264E_PRED_FXN)(uint8_t *pDst);
typedef void (*XJ264E_PRED8x8_FXN)(uint8_t *pDst, const uint8_t *pEdge);
typedef void (*XJ264E_PRED8x8_FILTER_FXN)(const uint8_t *pSrc, uint8_t *pEdge, int32_t iNeighbour,
                                          int32_t iParts);

/* Block metrics, and the multi-candidate and three-mode intra costs. */
typedef int32_t (*XJ264E_PIXEL_CMP_FXN)(const uint8_t *pPix1, int32_t iStride1,
                                        const uint8_t *pPix2, int32_t iStride2);
typedef void (*XJ264E_PIXEL_CMP_X3_FXN)(const uint8_t *pEnc, const uint8_t *pCand0,
                                        const uint8_t *pCand1, const uint8_t *pCand2,
                                        int32_t iCandStride, int32_t *piOut);
typedef void (*XJ264E_PIXEL_CMP_X4_FXN)(const uint8_t *pEnc, const uint8_t *pCand0,
                                        const uint8_t *pCand1, const uint8_t *pCand2,
                                        const uint8_t *pCand3, int32_t iCandStride, int32_t *piOut);
typedef void (*XJ264E_IPRED_CMP_X3_FXN)(const uint8_t *pEnc, uint8_t *pPred, int32_t *piOut);
typedef uint64_t (*XJ264E_PIXEL_VAR_FXN)(const uint8_t *pPix, int32_t iStride);
typedef int32_t (*XJ264E_PIXEL_VAR2_FXN)(const uint8_t *pEnc, const uint8_t *pDec, int32_t *piSsd);

/* Transforms and scans. */
typedef void (*XJ264E_SUB_DCT_FXN)(int16_t *pCoef, const uint8_t *pEnc, const uint8_t *pDec);
typedef void (*XJ264E_ADD_IDCT_FXN)(uint8_t *pDec, int16_t *pCoef);
typedef void (*XJ264E_DC_FXN)(int16_t *pDc);
typedef void (*XJ264E_ADD_IDCT_DC_FXN)(uint8_t *pDec, const int16_t *pDc);
typedef void (*XJ264E_ZIGZAG_FXN)(int16_t *pLevels, const int16_t *pCoef);

/* Quantisation. */
typedef int32_t (*XJ264E_QUANT_FXN)(int16_t *pCoef, const uint16_t *pMf, const uint16_t *pBias);
typedef int32_t (*XJ264E_QUANT_DC_FXN)(int16_t *pDc, int32_t iMf, int32_t iBias);
/* pTable: the six rows (QP mod 6) of 16 or 64 factors of one list. */
typedef void (*XJ264E_DEQUANT_FXN)(int16_t *pCoef, const int32_t *pTable, int32_t iQp);
typedef int32_t (*XJ264E_DECIMATE_FXN)(const int16_t *pLevels);
typedef void (*XJ264E_FLOAT_LOG2_FXN)(int16_t *pCentre, float fA, float fX);
typedef int32_t (*XJ264E_OPT_CHROMA_DC_FXN)(int16_t *pLevels, int32_t iDmf);

/* Motion compensation and planes. */
typedef void (*XJ264E_WAVG_FXN)(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc1,
                                int32_t iSrc1Stride, const uint8_t *pSrc2, int32_t iSrc2Stride,
                                int32_t iWeight);
typedef void (*XJ264E_BLOCK_COPY_FXN)(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrc,
                                      int32_t iSrcStride, int32_t iHeight);
typedef void (*XJ264E_MC_CHROMA_FXN)(uint8_t *pDstU, uint8_t *pDstV, int32_t iDstStride,
                                     const uint8_t *pSrc, int32_t iSrcStride, int32_t iMvx,
                                     int32_t iMvy, int32_t iWidth, int32_t iHeight);
typedef void (*XJ264E_HPEL_FILTER_FXN)(uint8_t *pDstH, uint8_t *pDstV, uint8_t *pDstC,
                                       const uint8_t *pSrc, int32_t iStride, int32_t iWidth,
                                       int32_t iHeight, int16_t *pTmp);
typedef void (*XJ264E_MC_HORVER_FXN)(const uint8_t *pSrc, int32_t iSrcStride, uint8_t *pDst,
                                     int32_t iDstStride, int32_t iWidth, int32_t iHeight);
typedef void (*XJ264E_LOWRES_FXN)(const uint8_t *pSrc, uint8_t *pDst, int32_t iSrcStride,
                                  int32_t iDstStride, int32_t iWidth, int32_t iHeight);
typedef void (*XJ264E_STORE_CBCR_FXN)(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU,
                                      const uint8_t *pSrcV, int32_t iRows);
typedef void (*XJ264E_LOAD_CHROMA_FXN)(uint8_t *pDst, const uint8_t *pSrc, int32_t iSrcStride,
                                       int32_t iRows);
typedef void (*XJ264E_MEMCPY_FXN)(void *pDst, const void *pSrc, int32_t iBytes);
typedef void (*XJ264E_MEMZERO_FXN)(void *pDst, int32_t iBytes);
typedef void (*XJ264E_INTERLEAVE_FXN)(uint8_t *pDst, int32_t iDstStride, const uint8_t *pSrcU,
                                      int32_t iSrcUStride, const uint8_t *pSrcV,
                                      int32_t iSrcVStride, int32_t iWidth, int32_t iHeight);
typedef void (*XJ264E_DEINTERLEAVE_FXN)(uint8_t *pDstU, int32_t iDstUStride, uint8_t *pDstV,
                                        int32_t iDstVStride, const uint8_t *pSrc,
                                        int32_t iSrcStride, int32_t iWidth, int32_t iHeight);

/* Deblocking: pix points at q0 of the first line. */
typedef void (*XJ264E_DEBLOCK_NORMAL_FXN)(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                          int32_t iBeta, const int8_t *pTc0);
typedef void (*XJ264E_DEBLOCK_STRONG_FXN)(uint8_t *pPix, int32_t iStride, int32_t iAlpha,
                                          int32_t iBeta);

/* Mode orders of the predictor families. */
enum {
  XJ264E_I16_V = 0,
  XJ264E_I16_H,
  XJ264E_I16_DC,
  XJ264E_I16_P,
  XJ264E_I16_DC_LEFT,
  XJ264E_I16_DC_TOP,
  XJ264E_I16_DC_128,
  XJ264E_I16_NUM
};
enum {
  XJ264E_I4_V = 0,
  XJ264E_I4_H,
  XJ264E_I4_DC,
  XJ264E_I4_DDL,
  XJ264E_I4_DDR,
  XJ264E_I4_VR,
  XJ264E_I4_HD,
  XJ264E_I4_VL,
  XJ264E_I4_HU,
  XJ264E_I4_DC_LEFT,
  XJ264E_I4_DC_TOP,
  XJ264E_I4_DC_128,
  XJ264E_I4_NUM
};
enum {
  XJ264E_CHROMA_DC = 0,
  XJ264E_CHROMA_H,
  XJ264E_CHROMA_V,
  XJ264E_CHROMA_P,
  XJ264E_CHROMA_DC_LEFT,
  XJ264E_CHROMA_DC_TOP,
  XJ264E_CHROMA_DC_128,
  XJ264E_CHROMA_NUM
};
/* Intra-cost order of the three-mode families; two further members stay null. */
enum {
  XJ264E_IPRED_16x16 = 0,
  XJ264E_IPRED_8x8,
  XJ264E_IPRED_CHROMA,
  XJ264E_IPRED_4x4,
  XJ264E_IPRED_FILLED,
  XJ264E_IPRED_NUM = 6
};

typedef struct {
  XJ264E_PRED_FXN PredI16x16[XJ264E_I16_NUM];
  XJ264E_PRED_FXN PredI4x4[XJ264E_I4_NUM];
  XJ264E_PRED_FXN PredChroma[XJ264E_CHROMA_NUM];
  XJ264E_PRED8x8_FXN PredI8x8[XJ264E_I4_NUM];
  XJ264E_PRED8x8_FILTER_FXN PredI8x8Filter;
} XJ264E_PREDICT_FXN;

typedef struct {
  XJ264E_PIXEL_CMP_FXN Sad[XJ264E_PART_NUM];
  XJ264E_PIXEL_CMP_FXN SadAligned[XJ264E_PART_NUM];
  XJ264E_PIXEL_CMP_FXN Satd4[XJ264E_PART_NUM];
  XJ264E_PIXEL_CMP_FXN Satd8[XJ264E_SATD8_NUM];
  XJ264E_PIXEL_CMP_FXN Ssd[XJ264E_PART_NUM];
  XJ264E_PIXEL_CMP_X3_FXN SadM3[XJ264E_PART_NUM];
  XJ264E_PIXEL_CMP_X3_FXN SatdM3[XJ264E_PART_NUM];
  XJ264E_PIXEL_CMP_X3_FXN CostM3[XJ264E_PART_NUM]; /* selector, filled by the analysis set-up */
  XJ264E_PIXEL_CMP_X4_FXN SadM4[XJ264E_PART_NUM];
  XJ264E_PIXEL_CMP_X4_FXN SatdM4[XJ264E_PART_NUM];
  XJ264E_PIXEL_CMP_X4_FXN CostM4[XJ264E_PART_NUM]; /* selector */
  XJ264E_IPRED_CMP_X3_FXN IPredSadM3[XJ264E_IPRED_NUM];
  XJ264E_IPRED_CMP_X3_FXN IPredSatdM3[XJ264E_IPRED_NUM];
  XJ264E_IPRED_CMP_X3_FXN IPredCostM3[XJ264E_IPRED_NUM]; /* selector */
  XJ264E_PIXEL_VAR_FXN Var16x16;
  XJ264E_PIXEL_VAR_FXN Var8x8;
  XJ264E_PIXEL_VAR_FXN LevelTest16x16;
  XJ264E_PIXEL_VAR2_FXN Var2_8x8;
} XJ264E_PIXEL_FXN;

typedef struct {
  XJ264E_SUB_DCT_FXN SubDct[XJ264E_DCT_NUM];
  XJ264E_ADD_IDCT_FXN AddIDct[XJ264E_DCT_NUM];
  XJ264E_DC_FXN Dct2x2Dc;
  XJ264E_DC_FXN Dct4x4Dc;
  XJ264E_DC_FXN IDct4x4Dc;
  XJ264E_ADD_IDCT_DC_FXN Add16x16IDctDc;
  XJ264E_ADD_IDCT_DC_FXN Add8x8IDctDc;
  XJ264E_SUB_DCT_FXN Sub8x8DctDc;
} XJ264E_DCT_FXN;

typedef struct {
  XJ264E_ZIGZAG_FXN Zigzag[XJ264E_ZZ_NUM];
} XJ264E_ZIGZAG_FXN_SET;

typedef struct {
  XJ264E_QUANT_FXN Quant[XJ264E_QUANT_NUM];
  XJ264E_QUANT_FXN Quant4x4x4;
  XJ264E_QUANT_DC_FXN Quant4x4Dc;
  XJ264E_QUANT_DC_FXN Quant2x2Dc;
  XJ264E_DEQUANT_FXN Dequant[XJ264E_DQ_NUM];
  XJ264E_DECIMATE_FXN DecimateScore[XJ264E_DS_NUM];
  XJ264E_FLOAT_LOG2_FXN FloatLog2;
  XJ264E_OPT_CHROMA_DC_FXN OptimizeChroma2x2Dc;
} XJ264E_QUANT_FXN_SET;

typedef struct {
  XJ264E_WAVG_FXN PixelWAvg[XJ264E_WAVG_NUM];
  XJ264E_BLOCK_COPY_FXN BlockCopy[XJ264E_COPY_NUM];
  XJ264E_MC_CHROMA_FXN McChroma;
  XJ264E_HPEL_FILTER_FXN HPelFilter;
  XJ264E_MC_HORVER_FXN McHorVer[XJ264E_MC_NUM];
  XJ264E_LOWRES_FXN DownSampleLowres;
  XJ264E_STORE_CBCR_FXN StoreInterleaveCbCr;
  XJ264E_LOAD_CHROMA_FXN LoadDeinterleaveChromaFenc;
  XJ264E_LOAD_CHROMA_FXN LoadDeinterleaveChromaFdec;
  XJ264E_MEMCPY_FXN Memcpy;
  XJ264E_MEMZERO_FXN Memzero;
  XJ264E_INTERLEAVE_FXN Interleave;
  XJ264E_DEINTERLEAVE_FXN Deinterleave;
} XJ264E_PIXELMC_FXN;

typedef struct {
  XJ264E_DEBLOCK_NORMAL_FXN FilterNormal[XJ264E_DEBLOCK_NUM];
  XJ264E_DEBLOCK_STRONG_FXN FilterStrong[XJ264E_DEBLOCK_NUM];
} XJ264E_DEBLOCK_FXN;

typedef struct {
  XJ264E_PREDICT_FXN PredictFxn;
  XJ264E_PIXEL_FXN PixelFxn;
  XJ264E_DCT_FXN DctFxn;
  XJ264E_ZIGZAG_FXN_SET ZigzagFxn;
  XJ264E_QUANT_FXN_SET QuantFxn;
  XJ264E_PIXELMC_FXN PixelMcFxn;
  XJ264E_DEBLOCK_FXN DeblockFxn;
} XJ264E_FXN;

/* Residual block categories of coeff_last. */
enum {
  XJ264E_CAT_LUMA_DC = 0,
  XJ264E_CAT_LUMA_AC,
  XJ264E_CAT_LUMA_4x4,
  XJ264E_CAT_CHROMA_DC,
  XJ264E_CAT_CHROMA_AC,
  XJ264E_CAT_LUMA_8x8,
  XJ264E_CAT_NUM
};

/* The one process-wide kernel datum; filled once per process by InitQuantFxn. */
extern XJ264E_COEFF_LAST_FXN coeff_last[XJ264E_CAT_NUM];

/* Processor feature word. */
enum { XJ264E_CPU_NONE = 0, XJ264E_CPU_ARMV6 = 1, XJ264E_CPU_NEON = 2 };

/* The caller's log callback (user data, level 0..3, printf format, arguments). */
typedef void (*XJ264E_LOG_FXN)(uint64_t ullUserData, int32_t iLevel, const char *pszFormat, ...);

/* Portable installers: each writes every member of its block except the selectors. */
void InitPredictFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void InitPixelFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void InitDctFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void InitZigzagFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void InitQuantFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void InitDeblockFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);
void InitPixelMcFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);

/* The seven portable installers in their order. */
void XJ264E_InitPortableFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags);

/* The accelerated layer of this build, installed over the portable kernels; a build
 * without one installs nothing. */
void XJ264E_InitAccelFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags, XJ264E_LOG_FXN pfnLog,
                         uint64_t ullUserData);

/* The whole installation shared by XJ264E_InitArch and XJ264PreA_InitArch: portable
 * layer, feature probe of /proc/cpuinfo, accelerated layer. Returns the feature word
 * for the context's uiCpuFlags. */
uint32_t XJ264E_InstallFxn(XJ264E_FXN *pstFxn, XJ264E_LOG_FXN pfnLog, uint64_t ullUserData);

#ifdef __cplusplus
}
#endif

#endif
