/* List routines of the frame records that the picture coding does not call itself:
 * the shared descending-POC sort and the helpers of a combined short/long-term list. */
#ifndef XJ264E_REF_LIST_H
#define XJ264E_REF_LIST_H

#include <stdint.h>

#include "xj264e_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Descending iPoc; whole records move, planes with them. */
void ReorderList(FrameRec *pstList, int32_t iSize);
/* Index of the oldest short-term record, else of the oldest long-term one (state 2,
 * then 3); 0 when there is none. */
int32_t FindPopedFrame(const FrameRec *pstList, int32_t iSize);
/* Index of the long-term record whose iLongTermIdx is the largest one found in the
 * 32 entries of piLTRFIdx, with that value written to piLongTermIdx; -1 when none. */
int32_t XJ264E_LTRFModeGetLTRFIdx(const FrameRec *pstList, int32_t iSize, const int32_t *piLTRFIdx,
                                  int32_t *piLongTermIdx);
/* A combined list: the decoded record is taken and the list sorted as for short-term
 * references; the requested long-term record is marked long-term and the older
 * records after it lose their reference state. Null for a size below 1. */
FrameRec *XJ264E_LTRFModeRefListGetBuf(FrameRec *pstList, int32_t iSize, int32_t iPoc,
                                       const int32_t *piLTRFIdx);

#ifdef __cplusplus
}
#endif

#endif
