/* The in-loop deblocking pass over a reconstructed picture and the border padding. */
#ifndef XJ264E_LOOPFILTER_H
#define XJ264E_LOOPFILTER_H

#include <stdint.h>

#include <atomic>

#include "xj264e_exports.h"
#include "xj264e_frame.h"
#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
} XJ264E_LOOPFILTER;

/* alpha' and beta' by indexA / indexB; tC0 by indexA and bS (column 0, bS 0, is -1). */
extern const uint8_t LOOPFILTER_ALPHA_TABLE[52];
extern const uint8_t LOOPFILTER_BETA_TABLE[52];
extern const int8_t LOOPFILTER_TC0_TABLE[52][4];

/* What the edge filtering reads of one macroblock. */
typedef struct {
  int32_t iMbType;
  int32_t iQp;
  int32_t bTransform8x8;
  int32_t iRef;
  const uint8_t *pNnz; /* 16 counts, raster inside the MB */
  const uint32_t *pMv; /* one vector per 8x8 block */
} XJ264E_LFMB;

/* Count entries (raster bits) that XJ264E_LoopFilterNnz8x8 rewrites. */
#define XJ264E_LF_NNZ_ALL 0xFFFFu
#define XJ264E_LF_NNZ_BOTTOM 0xF000u
#define XJ264E_LF_NNZ_RIGHT 0x8888u

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

void XJ264E_InitLoopFilter(XJ264E_LOOPFILTER *pstLoopFilter);
/* 1 when the pass filters the current picture: a picture nothing predicts from (not a
 * reference, or every picture an IDR) is left as coded, and its slice headers turn the
 * decoder's filter off (disable_deblocking_filter_idc 1) so that both show one picture. */
int32_t XJ264E_DeblocksPicture(const struct XJ264ENCODER *pstCtx);
/* The whole picture on the calling thread. */
void XJ264E_LoopFilterFrame(struct XJ264ENCODER *pstCtx);
/* Deblocks and pads MB rows of the handle's picture as long as *piNextRow hands out
 * rows below iEndRow; with threads each row waits until the bands have made it ready
 * and each MB until the row above (piDone) has finished the MB above and to its right. */
void XJ264E_LoopFilterRows(struct XJ264E_SLICE_CTX *pstCtx, std::atomic<int32_t> *piNextRow,
                           std::atomic<int32_t> *piDone, int32_t iEndRow);
/* Pads MB row iMbRow of the reconstructed picture into its border. */
void XJ264E_FilterHPelRaw(const FrameStore *pstFrame, int32_t iMbRow);

/* An 8x8-transform MB: the counts picked by uiMask take the coded flag of their 8x8
 * block (bit of iCbp), the only residual information that transform size leaves. */
void XJ264E_LoopFilterNnz8x8(uint8_t *pNnz, int32_t iCbp, uint32_t uiMask);
/* Filters every edge of one MB, luma at pY and interleaved chroma at pC; pLeft and
 * pTop are null when that MB edge is not filtered. */
void XJ264E_LoopFilterEdges(const struct XJ264E_SLICE_CTX *pstCtx, const XJ264E_LFMB *pCur,
                            const XJ264E_LFMB *pLeft, const XJ264E_LFMB *pTop, uint8_t *pY,
                            uint8_t *pC);

#ifdef __cplusplus
}
#endif

#endif
