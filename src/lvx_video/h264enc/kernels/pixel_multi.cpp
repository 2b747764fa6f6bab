// The encode block (stride 16) scored against three or four candidates in one call.
#include "xj264e_clip.h"
#include "xj264e_pixel.h"

namespace {

// The SAD forms score their candidates inline, without a call each.
#define XJ264E_DEFINE_SAD_INLINE(w, h)                                             \
  XJ264E_INLINE int32_t SadInline##w##x##h(const uint8_t *pPix1, int32_t iStride1, \
                                           const uint8_t *pPix2, int32_t iStride2) \
  {                                                                                \
    return XJ264E_SadBlock(pPix1, iStride1, pPix2, iStride2, w, h);                \
  }
// Each line creates one SadInlineWxH with its block size fixed as constants. The name suffix must
// equal the size, because XJ264E_DEFINE_MULTI_SIZES pastes the same suffix on to reach it;
// dropping a size here breaks that expansion.
XJ264E_DEFINE_SAD_INLINE(16, 16)
XJ264E_DEFINE_SAD_INLINE(16, 8)
XJ264E_DEFINE_SAD_INLINE(8, 16)
XJ264E_DEFINE_SAD_INLINE(8, 8)
XJ264E_DEFINE_SAD_INLINE(8, 4)
XJ264E_DEFINE_SAD_INLINE(4, 8)
XJ264E_DEFINE_SAD_INLINE(4, 4)

}  // namespace

extern "C" {

// Scores land in piOut in argument order and no minimum is picked, so piOut needs room for three
// values. The candidates share iCandStride, while pEnc steps by the fixed 16: its row 3 starts at
// byte 48.
#define XJ264E_DEFINE_X3(name, metric)                                                       \
  XJ264E_KERNEL void name(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1, \
                          const uint8_t *pCand2, int32_t iCandStride, int32_t *piOut)        \
  {                                                                                          \
    piOut[0] = metric(pEnc, XJ264E_FENC_STRIDE, pCand0, iCandStride);                        \
    piOut[1] = metric(pEnc, XJ264E_FENC_STRIDE, pCand1, iCandStride);                        \
    piOut[2] = metric(pEnc, XJ264E_FENC_STRIDE, pCand2, iCandStride);                        \
  }
// Here pCand3 sits before iCandStride, so the three- and four-candidate kernels have different
// signatures, and piOut needs four entries.
#define XJ264E_DEFINE_X4(name, metric)                                                       \
  XJ264E_KERNEL void name(const uint8_t *pEnc, const uint8_t *pCand0, const uint8_t *pCand1, \
                          const uint8_t *pCand2, const uint8_t *pCand3, int32_t iCandStride, \
                          int32_t *piOut)                                                    \
  {                                                                                          \
    piOut[0] = metric(pEnc, XJ264E_FENC_STRIDE, pCand0, iCandStride);                        \
    piOut[1] = metric(pEnc, XJ264E_FENC_STRIDE, pCand1, iCandStride);                        \
    piOut[2] = metric(pEnc, XJ264E_FENC_STRIDE, pCand2, iCandStride);                        \
    piOut[3] = metric(pEnc, XJ264E_FENC_STRIDE, pCand3, iCandStride);                        \
  }
// The define argument is itself a macro name, expanded when the pasted result is rescanned. With
// XJ264E_SAD_, _M3 and SadInline, the first entry becomes XJ264E_SAD_16x16_M3 scored by
// SadInline16x16. Sizes follow the XJ264E_PART_ order.
#define XJ264E_DEFINE_MULTI_SIZES(define, prefix, suffix, metric)                           \
  define(prefix##16x16##suffix, metric##16x16) define(prefix##16x8##suffix, metric##16x8)   \
      define(prefix##8x16##suffix, metric##8x16) define(prefix##8x8##suffix, metric##8x8)   \
          define(prefix##8x4##suffix, metric##8x4) define(prefix##4x8##suffix, metric##4x8) \
              define(prefix##4x4##suffix, metric##4x4)

// Seven sizes, two metrics and two candidate counts give 28 kernels. The SATD ones use the 4x4
// Hadamard metric XJ264E_SATD4_, although their own names leave out the 4.
XJ264E_DEFINE_MULTI_SIZES(XJ264E_DEFINE_X3, XJ264E_SAD_, _M3, SadInline)
XJ264E_DEFINE_MULTI_SIZES(XJ264E_DEFINE_X3, XJ264E_SATD_, _M3, XJ264E_SATD4_)
XJ264E_DEFINE_MULTI_SIZES(XJ264E_DEFINE_X4, XJ264E_SAD_, _M4, SadInline)
XJ264E_DEFINE_MULTI_SIZES(XJ264E_DEFINE_X4, XJ264E_SATD_, _M4, XJ264E_SATD4_)

}  // extern "C"
