// The reference marking of a picture: the commands its slice headers carry and the
// reference state they leave in a decoder. In long-term mode the commands are checked
// against that state, so that no command names a picture the decoder does not hold as
// short-term and the decoder never holds more references than the parameter set allows.
#include "xj264e_context.h"
#include "xj264e_slice.h"

namespace {

void AddMmco(XJ264E_SLICE_HEADER *h, uint32_t uOp, uint32_t uDiff, uint32_t uIdx)
{
  XJ264E_MMCO *m = &h->astMmco[h->iMmcoNum++];
  m->memory_management_control_operation = uOp;
  m->difference_of_pic_nums_minus1 = uDiff;
  m->long_term_frame_idx = uIdx;
  m->max_long_term_frame_idx_plus1 = uIdx;
}

// POC of the newest picture of the long-term ring.
int32_t NewestLongTermPoc(const FrameStore *f)
{
  const int32_t iSlot = (f->iLtrCursor != 0 ? f->iLtrCursor : f->iLongListSize) - 1;
  return f->astLongList[iSlot].iPoc;
}

int32_t MaxFrameNum(const XJ264E_SPS *sps)
{
  return 1 << sps->log2_max_frame_num;
}

// difference_of_pic_nums_minus1 that names the short-term picture of frame_num fn.
uint32_t DiffMinus1(const FrameStore *f, const XJ264E_SPS *sps, int32_t fn)
{
  const int32_t cur = f->iFrameNum;
  const int32_t wrap = fn > cur ? fn - MaxFrameNum(sps) : fn;
  return static_cast<uint32_t>(cur - wrap - 1);
}

// frame_num of the picture difference + 1 pictures before the current one.
int32_t FrameNumBack(const FrameStore *f, const XJ264E_SPS *sps, uint32_t uDiff)
{
  const int32_t m = MaxFrameNum(sps);
  return ((f->iFrameNum - 1 - static_cast<int32_t>(uDiff)) % m + m) % m;
}

int32_t FindShort(const XJ264E_DPB_MIRROR *d, int32_t fn)
{
  for (int32_t i = 0; i < d->iShortCount; i++) {
    if (d->aiShortFrameNum[i] == fn) {
      return i;
    }
  }
  return -1;
}

void RemoveShort(XJ264E_DPB_MIRROR *d, int32_t i)
{
  for (int32_t k = i; k + 1 < d->iShortCount; k++) {
    d->aiShortFrameNum[k] = d->aiShortFrameNum[k + 1];
  }
  d->iShortCount--;
}

int32_t LongCount(uint32_t uiMask)
{
  int32_t n = 0;
  for (; uiMask != 0; uiMask &= uiMask - 1) {
    n++;
  }
  return n;
}

// Removal of the short-term picture difference+1 pictures back, when the decoder holds it.
void RemoveByDifference(const FrameStore *f, const XJ264E_SPS *sps, XJ264E_DPB_MIRROR *d,
                        XJ264E_SLICE_HEADER *h, uint32_t uDiff)
{
  const int32_t i = FindShort(d, FrameNumBack(f, sps, uDiff));
  if (i >= 0) {
    AddMmco(h, 1, uDiff, 0);
    RemoveShort(d, i);
  }
}

// The long-term commands of a reference P picture.
void LongTermCommands(const XJ264ENCODER *ctx, XJ264E_SLICE_HEADER *h)
{
  const FrameStore *f = &ctx->stFrame;
  const XJ264E_PARAM *p = &ctx->stParam;
  XJ264E_DPB_MIRROR d = f->stDpb;
  // The long-term IDR leaves the largest index at 0: open the whole ring first.
  if (!d.bLongIdxLimitSent && p->iLongTermRefFrmCnt >= 2) {
    AddMmco(h, 4, 0, static_cast<uint32_t>(p->iLongTermRefFrmCnt));
  }
  if (f->bCurFrmMarkLTR) {
    const uint32_t idx = static_cast<uint32_t>(f->pstDecFrame->iLongTermIdx);
    AddMmco(h, 6, 0, idx);
    d.uiLongMask |= 1u << idx;
  }
  if (p->temporallayer_num == 3 && f->iNalRefIdc == 2) {
    const bool bNear = f->iPoc == NewestLongTermPoc(f) + 8 || f->iPoc == f->iLayerChangePoc;
    RemoveByDifference(f, &ctx->stSps, &d, h, bNear ? 0 : 1);
  } else if (p->temporallayer_num != 3) {
    RemoveByDifference(f, &ctx->stSps, &d, h, 0);
  }
  const int32_t iCurShort = f->bCurFrmMarkLTR ? 0 : 1;
  while (d.iShortCount > 0 &&
         d.iShortCount + iCurShort + LongCount(d.uiLongMask) > ctx->stSps.num_ref_frames) {
    AddMmco(h, 1, DiffMinus1(f, &ctx->stSps, d.aiShortFrameNum[0]), 0);
    RemoveShort(&d, 0);
  }
  AddMmco(h, 0, 0, 0);
}

void ApplyCommand(XJ264E_DPB_MIRROR *d, const FrameStore *f, const XJ264E_SPS *sps,
                  const XJ264E_MMCO *m)
{
  switch (m->memory_management_control_operation) {
    case 1: {
      const int32_t i = FindShort(d, FrameNumBack(f, sps, m->difference_of_pic_nums_minus1));
      if (i >= 0) {
        RemoveShort(d, i);
      }
      break;
    }
    case 4:
      d->bLongIdxLimitSent = 1;
      break;
    case 6:
      d->uiLongMask |= 1u << m->long_term_frame_idx;
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" {

void XJ264E_MarkingCommands(const XJ264ENCODER *ctx, XJ264E_SLICE_HEADER *h)
{
  const FrameStore *f = &ctx->stFrame;
  const uint32_t bLong = ctx->stParam.iLongTermRefFrmCnt >= 1;
  h->iMmcoNum = 0;
  h->no_output_of_prior_pics_flag = f->eFrmType == XJ264E_FRM_IDR ? bLong : 0;
  h->long_term_reference_flag = h->no_output_of_prior_pics_flag;
  h->adaptive_ref_pic_marking_mode_flag = 0;
  if (f->eFrmType == XJ264E_FRM_IDR || f->iRefMark == XJ264E_REF_NONE || !f->bIsRef || !bLong) {
    return;
  }
  h->adaptive_ref_pic_marking_mode_flag = 1;
  LongTermCommands(ctx, h);
}

void XJ264E_ApplyMarking(XJ264ENCODER *ctx)
{
  FrameStore *f = &ctx->stFrame;
  XJ264E_DPB_MIRROR *d = &f->stDpb;
  if (ctx->stParam.iLongTermRefFrmCnt < 1) {
    return;  // the sliding window of the short list does it all
  }
  if (f->eFrmType == XJ264E_FRM_IDR) {
    *d = XJ264E_DPB_MIRROR{};
    d->uiLongMask = 1;
    return;
  }
  if (!f->bIsRef || f->iRefMark == XJ264E_REF_NONE) {
    return;
  }
  XJ264E_SLICE_HEADER h;
  XJ264E_MarkingCommands(ctx, &h);
  for (int32_t i = 0; i < h.iMmcoNum; i++) {
    ApplyCommand(d, f, &ctx->stSps, &h.astMmco[i]);
  }
  if (!f->bCurFrmMarkLTR && d->iShortCount < 16) {
    d->aiShortFrameNum[d->iShortCount++] = f->iFrameNum;
  }
}

}  // extern "C"
