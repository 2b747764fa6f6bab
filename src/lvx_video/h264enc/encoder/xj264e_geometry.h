/* Picture geometry: the one place where sizes in samples round up to whole macroblocks
 * and to buffer alignments. */
#ifndef XJ264E_GEOMETRY_H
#define XJ264E_GEOMETRY_H

#include <stdint.h>

#define XJ264E_MB_SIZE 16

/* v rounded up to a multiple of a (a > 0, v >= 0). */
static inline int32_t XJ264E_RoundUp(int32_t v, int32_t a)
{
  return (v + a - 1) / a * a;
}

/* Macroblocks that cover iSamples, a partial one included. */
static inline int32_t XJ264E_MbSpan(int32_t iSamples)
{
  return (iSamples + XJ264E_MB_SIZE - 1) / XJ264E_MB_SIZE;
}

#endif
