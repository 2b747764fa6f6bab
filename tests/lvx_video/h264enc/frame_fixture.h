// A frame record with planes and per-MB arrays, source planes and the MB's scratch
// blocks, attached to a hand-built context: what the MB load and save reach through
// the frame store.
#pragma once

#include <cstdint>
#include <vector>

#include "xj264e_context.h"

namespace xj264e_test {

class TestFrame {
 public:
  // A picture of w x h MBs; the kernel table becomes the portable one.
  void Attach(XJ264ENCODER *ctx, int32_t w, int32_t h)
  {
    const int32_t s = 16 * w + 64;
    const int32_t mbs = w * h;
    XJ264E_InitPortableFxn(&ctx->stFxn, 0);
    luma_.assign(static_cast<size_t>(s) * (16 * h + 64), 0);
    chroma_.assign(static_cast<size_t>(s) * (8 * h + 32), 0);
    source_.assign(static_cast<size_t>(256) * mbs * 3 / 2, 0);
    arrays_.assign(static_cast<size_t>(mbs) * 40, 0);
    rec_ = FrameRec{};
    rec_.apLuma[0] = luma_.data();
    rec_.pChroma = chroma_.data();
    uint8_t *a = arrays_.data();
    rec_.pu8MbType = a;
    rec_.pu8Qp = reinterpret_cast<int8_t *>(a + mbs);
    rec_.pu8Transform8x8 = a + 2 * mbs;
    rec_.pu8Neighbours = a + 3 * mbs;
    rec_.pu8Ref = reinterpret_cast<int8_t *>(a + 4 * mbs);
    rec_.pu8Cbp = a + 5 * mbs;
    rec_.pu8Nnz = a + 8 * mbs;
    rec_.pMv = reinterpret_cast<uint32_t *>(a + 24 * mbs);
    FrameStore *f = &ctx->stFrame;
    f->pstDecFrame = &rec_;
    f->iFencStride = 16 * w;
    f->pCurY = source_.data();
    f->pCurU = f->pCurY + 256 * mbs;
    f->pCurV = f->pCurU + 64 * mbs;
    CurMb *mb = &ctx->stMainSlice.stCurMb;
    mb->pFencY = fenc_;
    mb->pFencU = fenc_ + 256;
    mb->pFencV = fenc_ + 264;
    mb->pFdecY = fdec_ + 2 * 32;
    mb->pFdecU = fdec_ + 19 * 32;
    mb->pFdecV = mb->pFdecU + 16;
  }
  FrameRec &rec()
  {
    return rec_;
  }

 private:
  std::vector<uint8_t> luma_, chroma_, source_, arrays_;
  FrameRec rec_{};
  alignas(32) uint8_t fenc_[XJ264E_FENC_SIZE] = {};
  alignas(32) uint8_t fdec_[XJ264E_FDEC_SIZE] = {};
};

}  // namespace xj264e_test
