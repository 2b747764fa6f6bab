/* Separable resampling filter banks of the RESIZE scaler and the row kernels
 * that apply them. Coefficients are Q14 int16 (Q15 for the fast kernels);
 * horizontal kernels produce Q6 int16 samples, vertical kernels 8-bit ones. */
#ifndef RESIZE_FILTER_H
#define RESIZE_FILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Filter types of InitFilter. */
enum {
  RESIZE_FILTER_NEAREST = 0,
  RESIZE_FILTER_BILINEAR = 1,
  RESIZE_FILTER_CUBIC = 2,
  RESIZE_FILTER_LANCZOS3 = 5
};
#define RESIZE_ERR_FILTER_TYPE 257

/* Horizontal kernels: source row, output row, coefficient table, position
 * table (start, end per output), output count, coefficient stride. The fixed
 * tap kernels take the stride too so that one slot type holds them all. */
typedef void (*ResizeHorzKernel)(const uint8_t *src, int16_t *dst, const int16_t *coef,
                                 const int32_t *pos, int count, int stride);
/* Vertical kernels: taps rows of Q6 samples, output row, the widened
 * coefficients of this output row, width, tap count. */
typedef void (*ResizeVertKernel)(const int16_t *const *rows, uint8_t *dst, const int16_t *coef,
                                 int width, int taps);
typedef void (*ResizeNearestKernel)(const uint8_t *src, uint8_t *dst, const int32_t *colPos,
                                    const int32_t *rowPos, int width, int height, int srcPitch,
                                    int dstPitch);

/* ceil(base x src / dst) + 1; 1 for a destination of 0. */
int GetTapCount(int src, int dst, int base);
/* Designs one bank from the memory cursor; 0, or 257 for a refused type. */
int InitFilter(int reserved, int direction, int16_t **coef, int32_t **pos, int32_t *taps,
               int32_t *stride, int src, int dst, int type, uintptr_t *cursor);
/* Carves a table holding each of the first taps coefficients of every row in 8 lanes. */
void ExtendVertFilter(const int16_t *coef, int16_t **wide, int rows, int taps, int stride,
                      uintptr_t *cursor);
/* Q14 to Q15 in place; magnitudes of 16384 and more wrap. */
void DoubleFilter(int16_t *coef, int taps, int stride, int rows);

void HorzScale1Tap_C(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                     int count, int stride);
void HorzScaleAnyTap_C(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                       int count, int stride);
void HorzScale4Tap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                        int count, int stride);
void HorzScale8Tap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                        int count, int stride);
void HorzScaleAnyTap_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef, const int32_t *pos,
                          int count, int stride);
void HorzScale4Tap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                             const int32_t *pos, int count, int stride);
void HorzScale8Tap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                             const int32_t *pos, int count, int stride);
void HorzScaleAnyTap_fast_NEON(const uint8_t *src, int16_t *dst, const int16_t *coef,
                               const int32_t *pos, int count, int stride);

void VertScale1Tap_C(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                     int taps);
void VertScaleAnyTap_C(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                       int taps);
void VertScale3Tap_NEON(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                        int taps);
void VertScaleAnyTap_NEON(const int16_t *const *rows, uint8_t *dst, const int16_t *coef, int width,
                          int taps);

void NearestNeighborScale_C(const uint8_t *src, uint8_t *dst, const int32_t *colPos,
                            const int32_t *rowPos, int width, int height, int srcPitch,
                            int dstPitch);

#ifdef __cplusplus
}
#endif

#endif /* RESIZE_FILTER_H */
