// Slice start and end: the slice state, the prefix unit, the header values with the
// list-modification and marking commands that carry the long-term rules, and the
// trailing bits.
#include "xj264e_context.h"
#include "xj264e_slice.h"

namespace {

// Fills header fields that WriteHeader does not emit, so the value never reaches the stream.
constexpr uint32_t kNeverWritten = 255;
constexpr uint32_t kFilterOff = 1;  // disable_deblocking_filter_idc

// Builds one command per active reference, bounded by the length of the list. The command count is
// reset first, so a slice without modification leaves with none.
void SetListModification(const XJ264E_SLICE_CTX *ctx, XJ264E_SLICE_HEADER *h)
{
  const FrameStore *f = XJ264E_PicFrame(ctx);
  const XJ264E_PARAM *p = &ctx->pstEnc->stParam;
  h->iReorderNum = 0;
  if (!ctx->stSlice.ref_pic_list_modification_flag_l0) {
    return;
  }
  const int32_t n = XJ264E_RefListLength(f);
  for (int32_t k = 0; k < f->iNumRefActive && k < n; k++) {
    XJ264E_REORDER *r = &h->astReorder[h->iReorderNum++];
    // A long-term reference is named by its index within the long-term count: with a count of 2,
    // index 5 becomes picture number 1. The count is the divisor, so it must not be 0 when the
    // frame uses a long-term reference.
    if (f->bCurFrmUseLTR) {
      r->modification_of_pic_nums_idc = 2;
      r->long_term_pic_num =
          static_cast<uint32_t>(f->pstRefList[k].iLongTermIdx % p->iLongTermRefFrmCnt);
    } else {
      // Each command steps back from the previous prediction, starting at the current picture, by
      // this value plus one. With 0 the first two commands name the pictures one and two back;
      // with three temporal layers the value 1 makes each step two.
      r->modification_of_pic_nums_idc = 0;
      r->abs_diff_pic_num_minus1 = p->temporallayer_num == 3 ? 1 : 0;
    }
  }
}

// Sets the plain header values. The modification commands and the marking fields are not touched
// here, so the caller has to fill them before the header is written.
void SetHeader(const XJ264E_SLICE_CTX *ctx, XJ264E_SLICE_HEADER *h)
{
  const FrameStore *f = XJ264E_PicFrame(ctx);
  const XJ264E_SLICE *s = &ctx->stSlice;
  const bool bIdr = f->eFrmType == XJ264E_FRM_IDR;
  h->first_mb_in_slice = static_cast<uint32_t>(s->iFirstMbXY);
  h->slice_type = static_cast<uint32_t>(s->eSliceType);
  h->pic_parameter_set_id = ctx->pstEnc->stPps.pic_parameter_set_id;
  // May be larger than its field: BsWrite keeps the low log2_max_frame_num bits, which gives the
  // wrap-around that the syntax expects. The picture order count below is cut to its 16 bits the
  // same way.
  h->frame_num = static_cast<uint32_t>(f->iFrameNum);
  h->field_pic_flag = 0;
  h->bottom_field_flag = 0;
  h->idr_pic_id = static_cast<uint32_t>(f->iIdrPicId);
  h->pic_order_cnt_lsb = static_cast<uint32_t>(f->iPoc);
  h->delta_pic_order_cnt_bottom = kNeverWritten;
  h->delta_pic_order_cnt[0] = h->delta_pic_order_cnt[1] = kNeverWritten;
  h->redundant_pic_cnt = kNeverWritten;
  h->direct_spatial_mv_pred_flag = kNeverWritten;
  h->num_ref_idx_active_override_flag = bIdr ? 0 : 1;
  // The writer sends this minus one, so an IDR picture with no references still gets 1.
  h->num_ref_idx_l0_active = static_cast<uint32_t>(f->iNumRefAvail > 1 ? f->iNumRefAvail : 1);
  h->cabac_init_idc = 0;
  // With pic_init_qp at 26, a slice QP of 30 is sent as 4 and one of 20 as -6.
  h->slice_qp_delta = s->iSliceQp - ctx->pstEnc->stPps.pic_init_qp;
  // When the picture is not deblocked, the header has to say so whatever the loop filter state
  // holds; otherwise the decoder would filter its references and drift from the encoder.
  h->disable_deblocking_filter_idc =
      XJ264E_DeblocksPicture(ctx->pstEnc)
          ? static_cast<uint32_t>(ctx->stLoopFilter.disable_deblocking_filter_idc)
          : kFilterOff;
  h->slice_alpha_c0_offset_div2 = ctx->stLoopFilter.slice_alpha_c0_offset_div2;
  h->slice_beta_offset_div2 = ctx->stLoopFilter.slice_beta_offset_div2;
}

void WriteListModification(XJ264E_BS *bs, int32_t bFlag, const XJ264E_SLICE_HEADER *h)
{
  BsWrite(bs, 1, bFlag ? 1 : 0);
  if (!bFlag) {
    return;
  }
  for (int32_t i = 0; i < h->iReorderNum; i++) {
    const XJ264E_REORDER *r = &h->astReorder[i];
    BsWriteUe(bs, r->modification_of_pic_nums_idc);
    BsWriteUe(bs, r->modification_of_pic_nums_idc == 2 ? r->long_term_pic_num
                                                       : r->abs_diff_pic_num_minus1);
  }
  // The value 3 ends the command loop; without it a decoder would read the next header element as
  // another command.
  BsWriteUe(bs, 3);
}

// An IDR picture has two flags in place of commands, since it already empties the reference
// buffer. For other pictures a mode flag of 0 means sliding-window marking and nothing follows.
void WriteMarking(XJ264E_BS *bs, bool bIdr, const XJ264E_SLICE_HEADER *h)
{
  if (bIdr) {
    BsWrite(bs, 1, h->no_output_of_prior_pics_flag);
    BsWrite(bs, 1, h->long_term_reference_flag);
    return;
  }
  BsWrite(bs, 1, h->adaptive_ref_pic_marking_mode_flag);
  // No end command is added after the loop, so the list itself must close with operation 0, which
  // writes just its own number.
  for (int32_t i = 0; h->adaptive_ref_pic_marking_mode_flag && i < h->iMmcoNum; i++) {
    const XJ264E_MMCO *m = &h->astMmco[i];
    const uint32_t op = m->memory_management_control_operation;
    BsWriteUe(bs, op);
    // Operation 3 turns a short-term picture into a long-term one and needs both the picture
    // difference and the index, in this order, which is why the conditions overlap.
    if (op == 1 || op == 3) {
      BsWriteUe(bs, m->difference_of_pic_nums_minus1);
    }
    if (op == 3 || op == 6) {
      BsWriteUe(bs, m->long_term_frame_idx);
    }
    if (op == 4) {
      BsWriteUe(bs, m->max_long_term_frame_idx_plus1);
    }
  }
}

// The header in the syntax order, each element under its condition.
void WriteHeader(XJ264E_SLICE_CTX *ctx, const XJ264E_SLICE_HEADER *h)
{
  XJ264E_BS *bs = &ctx->stBs;
  const XJ264E_SPS *sps = &ctx->pstEnc->stSps;
  const XJ264E_PPS *pps = &ctx->pstEnc->stPps;
  const bool bIdr = XJ264E_PicFrame(ctx)->eFrmType == XJ264E_FRM_IDR;
  const bool bP = h->slice_type == XJ264E_SLICE_P;
  BsWriteUe(bs, h->first_mb_in_slice);
  BsWriteUe(bs, h->slice_type + 5);
  BsWriteUe(bs, h->pic_parameter_set_id);
  BsWrite(bs, sps->log2_max_frame_num, h->frame_num);
  if (!sps->frame_mbs_only_flag) {
    BsWrite(bs, 1, h->field_pic_flag);
  }
  if (bIdr) {
    BsWriteUe(bs, h->idr_pic_id);
  }
  if (sps->pic_order_cnt_type == 0) {
    BsWrite(bs, sps->log2_max_pic_order_cnt_lsb, h->pic_order_cnt_lsb);
  }
  if (bP) {
    BsWrite(bs, 1, h->num_ref_idx_active_override_flag);
    if (h->num_ref_idx_active_override_flag) {
      BsWriteUe(bs, h->num_ref_idx_l0_active - 1);
    }
    WriteListModification(bs, ctx->stSlice.ref_pic_list_modification_flag_l0, h);
  }
  // Marking belongs to reference pictures only. The value comes from the unit opened last, so
  // XJ264E_StartNal for the slice must come before this.
  if (ctx->stNalOut.iCurNalRefIdc != 0) {
    WriteMarking(bs, bIdr, h);
  }
  if (pps->entropy_coding_mode_flag && bP) {
    BsWriteUe(bs, h->cabac_init_idc);
  }
  BsWriteSe(bs, h->slice_qp_delta);
  if (pps->deblocking_filter_control_present_flag) {
    BsWriteUe(bs, h->disable_deblocking_filter_idc);
    if (h->disable_deblocking_filter_idc != 1) {
      BsWriteSe(bs, h->slice_alpha_c0_offset_div2);
      BsWriteSe(bs, h->slice_beta_offset_div2);
    }
  }
}

// cabac_alignment_one_bit, then the contexts and the coder from the next byte on.
void StartCabac(XJ264E_SLICE_CTX *ctx, const XJ264E_SLICE_HEADER *h)
{
  XJ264E_BS *bs = &ctx->stBs;
  // CABAC data must begin on a byte boundary. With 3 free bits, the mask in BsWrite cuts 0xFF to
  // 111 and the byte is complete.
  if (bs->iBitsLeft != 8) {
    BsWrite(bs, bs->iBitsLeft, 0xFFu);
  }
  XJ264E_CabacContextInit(&ctx->stCabac, ctx->stSlice.eSliceType, ctx->stSlice.iSliceQp,
                          static_cast<int32_t>(h->cabac_init_idc));
  // From here the coder writes straight into the RBSP buffer, and bs->pCur stands still until
  // XJ264E_EndSlice moves it on. Nothing may be appended through bs in between.
  XJ264E_CabacEncodeInit(&ctx->stCabac, bs->pCur, bs->pEnd);
}

// Opens, writes and closes a complete unit in the same RBSP buffer that the slice uses, so it has
// to finish before the slice's own unit is started. Its bits count towards the band.
void WritePrefix(XJ264E_SLICE_CTX *ctx)
{
  const FrameStore *f = XJ264E_PicFrame(ctx);
  XJ264E_StartNal(ctx, XJ264E_NAL_PREFIX, f->iNalRefIdc);
  XJ264E_Prefix_Nal_Unit(&ctx->stBs, f->eFrmType == XJ264E_FRM_IDR, f->uTemporalId, f->iNalRefIdc);
  int32_t iBits = 0;
  // With 0 for bSliceUnit the prefix gets the long start code, whatever the slice number.
  XJ264E_EndNal(ctx, 0, &iBits);
  ctx->stSlice.iBandBits += iBits;
}

}  // namespace

extern "C" {

// Sets the slice state first, because the prefix unit, the header and the CABAC contexts all read
// it. The bit writer is left right after the header, ready for macroblock data.
void XJ264E_StartSlice(XJ264E_SLICE_CTX *ctx, int32_t iMbX, int32_t iMbY, int32_t iSliceNum,
                       int32_t iQp)
{
  const FrameStore *f = XJ264E_PicFrame(ctx);
  XJ264E_SLICE *s = &ctx->stSlice;
  const bool bIdr = f->eFrmType == XJ264E_FRM_IDR;
  s->iSkipRun = 0;
  s->eSliceType = bIdr ? XJ264E_SLICE_I : XJ264E_SLICE_P;
  s->iSliceNum = iSliceNum;
  // Raster address of the first macroblock: column 0 of row 17 in a picture 120 wide gives 2040.
  s->iFirstMbXY = iMbX + iMbY * f->iMbWidth;
  s->iFirstMbRow = iMbY;
  s->iFirstMbCol = iMbX;
  s->iSliceQp = iQp;
  s->iNumRefAvail = f->iNumRefAvail > 1 ? f->iNumRefAvail : 1;
  // A slice coded twice under the size limit keeps the prefix unit already out.
  if (ctx->pstEnc->stParam.svc_extension_flag == 1 && s->iPrefixSliceNum != iSliceNum) {
    WritePrefix(ctx);
    s->iPrefixSliceNum = iSliceNum;
  }
  // Rewinds the writer to the start of the RBSP buffer and sets the type and nal_ref_idc that
  // framing and marking use.
  XJ264E_StartNal(ctx, bIdr ? XJ264E_NAL_SLICE_IDR : XJ264E_NAL_SLICE, f->iNalRefIdc);
  // An IDR slice has no list to modify, a long-term reference always needs the commands, and other
  // P slices need them just when the temporal layering asks for it.
  s->ref_pic_list_modification_flag_l0 = bIdr ? 0 : (f->bCurFrmUseLTR ? 1 : f->bTemporalRef);
  XJ264E_SLICE_HEADER h;
  // The record starts out unset, so these three steps must all run before WriteHeader reads it.
  SetHeader(ctx, &h);
  SetListModification(ctx, &h);
  XJ264E_MarkingCommands(ctx->pstEnc, &h);
  WriteHeader(ctx, &h);
  if (ctx->pstEnc->stParam.cabac) {
    StartCabac(ctx, &h);
  }
}

// Closes the slice data; framing is left to XJ264E_EndNal, which needs the whole-byte payload
// produced here.
void XJ264E_EndSlice(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_BS *bs = &ctx->stBs;
  if (ctx->pstEnc->stParam.cabac) {
    XJ264E_CabacEncodeTerminal(&ctx->stCabac, 1);
    XJ264E_CabacEncodeFlush(&ctx->stCabac);
    // Hands the position back to the bit writer. Its partial byte has been empty since the
    // alignment in StartCabac, so BsBitCount gives whole bytes. BsTrailingBits is skipped on this
    // path, so the flush has to supply the stop bit itself.
    bs->pCur = ctx->stCabac.pOutCur;
    return;
  }
  // Skipped macroblocks at the end of a slice have no coded one after them to carry their run, so
  // it is written here. A decoder would otherwise miss them.
  if (ctx->stSlice.iSkipRun > 0) {
    BsWriteUe(bs, static_cast<uint32_t>(ctx->stSlice.iSkipRun));
  }
  BsTrailingBits(bs);
}

}  // extern "C"
