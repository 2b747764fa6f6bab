/* Jitter-buffer statistics of the coding module's receive side, shared with
 * the engine's C interface; plain C. */
#ifndef LVX_V_DEC_CHR_H
#define LVX_V_DEC_CHR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _LVX_V_DEC_CHR_JB_STATISTICS {
  uint32_t uiJBDepthMs;
  uint64_t uiJBDiscardBytes;   /* bytes of frames dropped or flushed */
  uint64_t uiJBRcvFrameCounts; /* frames the buffer started */
} LVX_V_DEC_CHR_JB_STATISTICS;

#ifdef __cplusplus
}
#endif

#endif /* LVX_V_DEC_CHR_H */
