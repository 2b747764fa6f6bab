// The sequence and picture parameter sets: values from the applied parameters, and the
// RBSP syntax of both.
#include "xj264e_context.h"

namespace {

// Room for frame_num: more than the references, and with no periodic IDR more than the
// macroblock columns; long-term references take the widest field.
uint8_t Log2MaxFrameNum(const XJ264E_PARAM *p)
{
  // Sixteen bits is the widest frame_num the syntax can describe, so this case needs no search.
  if (p->iLongTermRefFrmCnt > 0) {
    return 16;
  }
  // The long-term count is 0 from here on, so this is the short-term count plus one.
  int32_t g = p->iShortTermRefFrmCnt + p->iLongTermRefFrmCnt + 1;
  const int32_t iColumnsLess1 = XJ264E_MbSpan(p->iImgWidth) - 1;
  // The column count matters just when no periodic IDR restarts frame_num; otherwise the reference
  // count alone sets the width.
  if (p->iKeyInterval == 0 && iColumnsLess1 > g) {
    g = iColumnsLess1;
  }
  uint8_t i = 4;
  // Finds the smallest i from 4 up with 2^i above g. One short-term reference gives g = 2 and
  // stays at 4; with no periodic IDR and 120 macroblock columns g becomes 119 and i ends at 7,
  // since 64 <= 119 < 128. Starting at 4 also keeps the "minus 4" element of the SPS from going
  // below zero.
  while ((1 << i) <= g) {
    i++;
  }
  return i;
}

// Eight zero flags leave out the optional VUI groups, so the bitstream restriction group is the
// one block with content. The element order is fixed by the syntax; a flag turned on here would
// also need its own elements written right after it.
void WriteVui(XJ264E_BS *bs, const XJ264E_SPS *s)
{
  BsWrite(bs, 1, 0);  // aspect_ratio_info_present_flag
  BsWrite(bs, 1, 0);  // overscan_info_present_flag
  BsWrite(bs, 1, 0);  // video_signal_type_present_flag
  BsWrite(bs, 1, 0);  // chroma_loc_info_present_flag
  BsWrite(bs, 1, 0);  // timing_info_present_flag
  BsWrite(bs, 1, 0);  // nal_hrd_parameters_present_flag
  BsWrite(bs, 1, 0);  // vcl_hrd_parameters_present_flag
  BsWrite(bs, 1, 0);  // pic_struct_present_flag
  BsWrite(bs, 1, 1);  // bitstream_restriction_flag
  BsWrite(bs, 1, 1);  // motion_vectors_over_pic_boundaries_flag
  BsWriteUe(bs, 0);   // max_bytes_per_pic_denom
  BsWriteUe(bs, 0);   // max_bits_per_mb_denom
  BsWriteUe(bs, 16);  // log2_max_mv_length_horizontal
  BsWriteUe(bs, 16);  // log2_max_mv_length_vertical
  BsWriteUe(bs, 0);   // max_num_reorder_frames
  // max_dec_frame_buffering: one picture more than the references, within the 16 frames
  // that the syntax admits.
  BsWriteUe(bs, s->num_ref_frames < 16 ? s->num_ref_frames + 1u : 16u);
}

}  // namespace

extern "C" {

// Fills the record from the applied parameters after clearing it, so fields without an assignment
// are 0. That matters for pic_order_cnt_type, which makes the slice header carry
// pic_order_cnt_lsb, and for seq_parameter_set_id, which the PPS copies. Run it before
// XJ264E_GeneratePPS.
void XJ264E_GenerateSPS(XJ264ENCODER *ctx)
{
  const XJ264E_PARAM *p = &ctx->stParam;
  XJ264E_SPS *s = &ctx->stSps;
  *s = XJ264E_SPS{};
  s->profile_idc = static_cast<uint8_t>(p->eProfile);
  s->constraint_set0_flag = p->eProfile == 66;
  s->level_idc = static_cast<uint8_t>(p->iLevel);
  s->qpprime_y_zero_transform_bypass_flag = p->iSpsReserved;
  // The slice header writes frame_num with exactly this many bits, so the SPS sent and the record
  // used for the slices must agree.
  s->log2_max_frame_num = Log2MaxFrameNum(p);
  s->log2_max_pic_order_cnt_lsb = 16;
  s->num_ref_frames = static_cast<uint8_t>(p->iShortTermRefFrmCnt + p->iLongTermRefFrmCnt);
  // With this flag a decoder accepts jumps in frame_num instead of treating them as lost pictures,
  // as happens when a temporal layer is removed from the stream.
  s->gaps_in_frame_num_value_allowed_flag =
      p->iHierarchical_flag == 1 || p->svc_extension_flag == 1;
  s->pic_width_in_mbs = static_cast<uint16_t>(XJ264E_MbSpan(p->iImgWidth));
  s->pic_height_in_map_units = static_cast<uint16_t>(XJ264E_MbSpan(p->iImgHeight));
  // With frames only, a map unit is one macroblock row, and the slice header leaves out
  // field_pic_flag.
  s->frame_mbs_only_flag = 1;
  s->direct_8x8_inference_flag = 1;
  // Pixels that the macroblock grid adds to the right and at the bottom. A height of 1080 takes 68
  // rows, so 16 * 68 - 1080 = 8 pixels are cropped, while a width of 1920 fills 120 columns and
  // crops none.
  s->frame_crop_right = 16 * s->pic_width_in_mbs - p->iImgWidth;
  s->frame_crop_bottom = 16 * s->pic_height_in_map_units - p->iImgHeight;
  s->frame_cropping_flag = s->frame_crop_right != 0 || s->frame_crop_bottom != 0;
}

// Besides the parameters this reads the SPS id and the matrix type of the main slice context, so
// both must be set before the call.
void XJ264E_GeneratePPS(XJ264ENCODER *ctx)
{
  const XJ264E_PARAM *p = &ctx->stParam;
  XJ264E_PPS *q = &ctx->stPps;
  *q = XJ264E_PPS{};
  q->pic_parameter_set_id = ctx->stSps.seq_parameter_set_id;
  q->seq_parameter_set_id = ctx->stSps.seq_parameter_set_id;
  q->entropy_coding_mode_flag = p->cabac;
  q->num_slice_groups = 1;
  q->slice_group_map_type = 1;
  // The writer sends this count minus one, so the two reference counts must add up to at least 1.
  q->num_ref_idx_l0_default_active =
      static_cast<uint8_t>(p->iShortTermRefFrmCnt + p->iLongTermRefFrmCnt);
  q->num_ref_idx_l1_default_active = 1;
  // Slice QPs are coded as a difference from this value, and the writer subtracts the same 26, so
  // the PPS itself carries 0 for it.
  q->pic_init_qp = 26;
  q->pic_init_qs = 26;
  q->chroma_qp_index_offset = p->quality < 3 ? 4 : 0;
  q->deblocking_filter_control_present_flag = 1;
  q->transform_8x8_mode_flag = p->dct8x8;
  q->pic_scaling_matrix_present_flag = static_cast<uint8_t>(ctx->stMainSlice.stQuant.iCqmType);
  const bool bJvt = ctx->stMainSlice.stQuant.iCqmType == 1;
  // Entries 0 to 2 are the 4x4 intra lists and 3 to 5 the 4x4 inter lists. The tables stay in the
  // record as pointers; XJ264E_WritePPS never sends their contents.
  for (int32_t i = 0; i < 3; i++) {
    q->apScalingList[i] = bJvt ? CQM_JVT_4I_TABLE : CQM_FLAT_8_TABLE;
    q->apScalingList[3 + i] = bJvt ? CQM_JVT_4P_TABLE : CQM_FLAT_8_TABLE;
  }
  q->apScalingList[6] = bJvt ? CQM_JVT_8I_TABLE : CQM_FLAT_8_TABLE;
  q->apScalingList[7] = bJvt ? CQM_JVT_8P_TABLE : CQM_FLAT_8_TABLE;
}

// Appends the syntax elements in their fixed order. The record is not const because the VUI flag
// is set in it on the way.
void XJ264E_WriteSPS(XJ264E_BS *bs, XJ264E_SPS *s)
{
  BsWrite(bs, 8, s->profile_idc);
  BsWrite(bs, 1, (uint32_t)s->constraint_set0_flag);
  BsWrite(bs, 1, (uint32_t)s->constraint_set1_flag);
  BsWrite(bs, 1, (uint32_t)s->constraint_set2_flag);
  BsWrite(bs, 1, (uint32_t)s->constraint_set3_flag);
  BsWrite(bs, 4, 0);  // reserved_zero_4bits
  BsWrite(bs, 8, s->level_idc);
  BsWriteUe(bs, s->seq_parameter_set_id);
  // Profiles numbered 100 and up carry the chroma format and bit depths. For the lower ones the
  // elements must be left out, and a decoder assumes 4:2:0 with 8 bits.
  if (s->profile_idc > 99) {
    BsWriteUe(bs, 1);  // chroma_format_idc 4:2:0
    BsWriteUe(bs, 0);  // bit_depth_luma_minus8
    BsWriteUe(bs, 0);  // bit_depth_chroma_minus8
    BsWrite(bs, 1, (uint32_t)s->qpprime_y_zero_transform_bypass_flag);
    BsWrite(bs, 1, 0);  // seq_scaling_matrix_present_flag
  }
  BsWriteUe(bs, s->log2_max_frame_num - 4u);
  // Just the element that follows type 0 is written next; types 1 and 2 have a different syntax at
  // this point.
  BsWriteUe(bs, s->pic_order_cnt_type);
  BsWriteUe(bs, s->log2_max_pic_order_cnt_lsb - 4u);
  BsWriteUe(bs, s->num_ref_frames);
  BsWrite(bs, 1, (uint32_t)s->gaps_in_frame_num_value_allowed_flag);
  BsWriteUe(bs, s->pic_width_in_mbs - 1u);
  BsWriteUe(bs, s->pic_height_in_map_units - 1u);
  BsWrite(bs, 1, (uint32_t)s->frame_mbs_only_flag);
  BsWrite(bs, 1, (uint32_t)s->direct_8x8_inference_flag);
  BsWrite(bs, 1, (uint32_t)s->frame_cropping_flag);
  if (s->frame_cropping_flag) {
    // In 4:2:0 crop units of two pixels.
    BsWriteUe(bs, (uint32_t)s->frame_crop_left / 2);
    // The 8 spare rows of a 1080-line picture go out as 4 in the bottom offset, and a decoder
    // multiplies by two again.
    BsWriteUe(bs, (uint32_t)s->frame_crop_right / 2);
    BsWriteUe(bs, (uint32_t)s->frame_crop_top / 2);
    BsWriteUe(bs, (uint32_t)s->frame_crop_bottom / 2);
  }
  s->vui_parameters_present_flag = 1;
  BsWrite(bs, 1, 1);
  WriteVui(bs, s);
  BsTrailingBits(bs);
}

void XJ264E_WritePPS(XJ264E_BS *bs, const XJ264E_PPS *q)
{
  BsWriteUe(bs, q->pic_parameter_set_id);
  BsWriteUe(bs, q->seq_parameter_set_id);
  BsWrite(bs, 1, (uint32_t)q->entropy_coding_mode_flag);
  BsWrite(bs, 1, (uint32_t)q->bottom_field_pic_order_in_frame_present_flag);
  // One slice group is coded as 0, and then no map syntax follows, so slice_group_map_type stays
  // out of the stream.
  BsWriteUe(bs, q->num_slice_groups - 1u);
  BsWriteUe(bs, q->num_ref_idx_l0_default_active - 1u);
  BsWriteUe(bs, q->num_ref_idx_l1_default_active - 1u);
  BsWrite(bs, 1, (uint32_t)q->weighted_pred_flag);
  BsWrite(bs, 2, q->weighted_bipred_idc);
  BsWriteSe(bs, q->pic_init_qp - 26);
  BsWriteSe(bs, q->pic_init_qs - 26);
  BsWriteSe(bs, q->chroma_qp_index_offset);
  BsWrite(bs, 1, (uint32_t)q->deblocking_filter_control_present_flag);
  BsWrite(bs, 1, (uint32_t)q->constrained_intra_pred_flag);
  BsWrite(bs, 1, (uint32_t)q->redundant_pic_cnt_present_flag);
  // These elements are optional at the end of the PPS. When they are absent a decoder finds the
  // trailing bits here and infers no 8x8 transform, flat matrices and the same chroma offset for
  // Cr.
  if (q->transform_8x8_mode_flag || q->pic_scaling_matrix_present_flag) {
    BsWrite(bs, 1, (uint32_t)q->transform_8x8_mode_flag);
    BsWrite(bs, 1, q->pic_scaling_matrix_present_flag != 0);
    if (q->pic_scaling_matrix_present_flag == 1) {
      // No list is sent, so the standard's fall-back selects the default matrices.
      BsWrite(bs, 6, 0);
      // The two 8x8 lists have presence flags just when the 8x8 transform is on; writing them
      // otherwise would shift the element after them.
      if (q->transform_8x8_mode_flag) {
        BsWrite(bs, 2, 0);
      }
    }
    // Cr takes the same offset as Cb.
    BsWriteSe(bs, q->chroma_qp_index_offset);  // second_chroma_qp_index_offset
  }
  BsTrailingBits(bs);
}

}  // extern "C"
