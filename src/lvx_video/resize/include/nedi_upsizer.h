/* Building blocks of the edge-directed (NEDI) twofold upsizer of the RESIZE
 * scaler. Offsets are positions on the doubled grid of a source plane of
 * width W: r rows and c columns is r x 2W + c. */
#ifndef NEDI_UPSIZER_H
#define NEDI_UPSIZER_H

#include <stdint.h>

#include "lvx_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NEDI_MAX_COLUMNS 7680
#define NEDI_MAX_ROWS 4320
#define NEDI_POSITION_BLOCKS 7

/* Q13 positions: fraction (i x q) & 0x1FFF, integer part (i x q) >> 13. */
typedef struct {
  int32_t colFrac[NEDI_MAX_COLUMNS];
  int32_t colInt[NEDI_MAX_COLUMNS];
  int32_t rowFrac[NEDI_MAX_ROWS];
  int32_t rowInt[NEDI_MAX_ROWS];
} NEDIPositionBlock;

typedef struct {
  NEDIPositionBlock blocks[NEDI_POSITION_BLOCKS];
  int32_t tenth; /* 819: 0.1 in Q13 */
} NEDIPositionTables;

/* Midpoint cubic between b and c of four consecutive samples. */
typedef int (*NEDICubicKernel)(int a, int b, int c, int d);

typedef struct {
  double conditionLimit; /* a fit reaching it is rejected; 0 or less: no test */
  int32_t fallbackMode;  /* 1 range 0..255, 2 range of the neighbours +-5, else clamp */
  int32_t cubicChoice;   /* 0 cubic50, 1 cubic625, 2 cubic75, 3 cubic875, else cubic10 */
  int32_t threshold;     /* 16 x the variance parameter */
  int32_t centreCount;   /* 4 */
  int32_t rings[60];     /* the window's rings around its central 2x2, innermost first */
  int32_t innerCount;    /* 16 */
  int32_t neighbourOffsets[8];
  int32_t diagWindow[64];
  int32_t axialWindow[64];
  int32_t *mapA;
  int32_t *mapB;
  void *spare[3];
  int8_t *directionMap;
  int8_t *edgeMask;
  NEDIPositionTables positions;
  NEDICubicKernel cubic;
} NEDIUpsizer;

int cubic50(int a, int b, int c, int d);
int cubic625(int a, int b, int c, int d);
int cubic75(int a, int b, int c, int d);
int cubic875(int a, int b, int c, int d);
int cubic10(int a, int b, int c, int d);

void InitNEDIUpsizer(NEDIUpsizer *state, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                     int fallbackMode, int cubicChoice, int varianceParam, double conditionLimit,
                     uintptr_t *cursor);
void ResizeFactorsInit(NEDIPositionTables *tables, uint32_t srcWidth, uint32_t dstWidth,
                       uint32_t srcHeight, uint32_t dstHeight);
LVX_API void PrepareResizeFactors(NEDIPositionBlock *block, uint32_t srcWidth, uint32_t dstWidth,
                                  uint32_t srcHeight, uint32_t dstHeight);
void CalNEDICubPos(NEDIUpsizer *state, int srcWidth);
/* 1 when the threshold is below 4 x (sum of squares) - sum^2 of the four samples. */
LVX_API int CheckVariance(const uint8_t samples[4], int threshold);
/* Column offset -6..6 from the upper to the lower row at column j, or 127. */
LVX_API int8_t FindDir(int j, const uint8_t *upper, const uint8_t *lower);
LVX_API void EdgeAnalyse(NEDIUpsizer *state, const uint8_t *plane, int width, int height);
/* inverse must hold the identity on entry; 1, or 0 on a zero pivot. */
int GaussianInvert(double inverse[16], const double matrix[16]);
double ConditionNumber(const double inverse[16], const double matrix[16]);
LVX_API int CalNEDICoff(const double *conditionLimit, const uint8_t *targets,
                        const uint8_t *neighbours, int count, double coefficients[4]);
LVX_API int nEDI_8x8(const NEDIUpsizer *state, const uint8_t window[64],
                     const uint8_t neighbours[256], int reserved, int kind);
LVX_API int FallBackFunc_New(const NEDIUpsizer *state, const uint8_t window[64], int kind);
LVX_API int FallBackFunc(const NEDIUpsizer *state, const uint8_t patch[52], int kind);

#ifdef __cplusplus
}
#endif

#endif /* NEDI_UPSIZER_H */
