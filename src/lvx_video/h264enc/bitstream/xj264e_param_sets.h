/* The one sequence and one picture parameter set of a stream: records, generation from
 * the applied parameters, and their RBSP writers. */
#ifndef XJ264E_PARAM_SETS_H
#define XJ264E_PARAM_SETS_H

#include <stdint.h>

#include "xj264e_bs.h"
#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Macroblock counts are 16-bit, so every admitted picture size is described. */
typedef struct {
  uint8_t profile_idc;
  int32_t constraint_set0_flag;
  int32_t constraint_set1_flag;
  int32_t constraint_set2_flag;
  int32_t constraint_set3_flag;
  uint8_t level_idc;
  uint8_t seq_parameter_set_id;
  int32_t qpprime_y_zero_transform_bypass_flag;
  uint8_t log2_max_frame_num;
  uint8_t pic_order_cnt_type;
  uint8_t log2_max_pic_order_cnt_lsb;
  int32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  uint8_t num_ref_frames_in_pic_order_cnt_cycle;
  uint8_t num_ref_frames;
  int32_t gaps_in_frame_num_value_allowed_flag;
  uint16_t pic_width_in_mbs;
  uint16_t pic_height_in_map_units;
  int32_t frame_mbs_only_flag;
  int32_t mb_adaptive_frame_field_flag;
  int32_t direct_8x8_inference_flag;
  int32_t frame_cropping_flag;
  int32_t frame_crop_left; /* pixels */
  int32_t frame_crop_right;
  int32_t frame_crop_top;
  int32_t frame_crop_bottom;
  int32_t vui_parameters_present_flag;
} XJ264E_SPS;

/* Scaling-list order: 4x4 intra Y, Cb, Cr, 4x4 inter Y, Cb, Cr, 8x8 intra, 8x8 inter. */
typedef struct {
  uint8_t pic_parameter_set_id;
  uint8_t seq_parameter_set_id;
  int32_t entropy_coding_mode_flag;
  int32_t bottom_field_pic_order_in_frame_present_flag;
  uint8_t num_slice_groups;
  uint8_t slice_group_map_type;
  uint8_t num_ref_idx_l0_default_active;
  uint8_t num_ref_idx_l1_default_active;
  int32_t weighted_pred_flag;
  uint8_t weighted_bipred_idc;
  int8_t pic_init_qp;
  int8_t pic_init_qs;
  int8_t chroma_qp_index_offset;
  int32_t deblocking_filter_control_present_flag;
  int32_t constrained_intra_pred_flag;
  int32_t redundant_pic_cnt_present_flag;
  int32_t transform_8x8_mode_flag;
  uint8_t pic_scaling_matrix_present_flag;
  const uint8_t *apScalingList[8];
} XJ264E_PPS;

struct XJ264ENCODER;

void XJ264E_GenerateSPS(struct XJ264ENCODER *pstCtx);
void XJ264E_GeneratePPS(struct XJ264ENCODER *pstCtx);
/* Append the RBSP, trailing bits included; the SPS writer always adds the VUI. */
void XJ264E_WriteSPS(XJ264E_BS *pstBs, XJ264E_SPS *pstSps);
void XJ264E_WritePPS(XJ264E_BS *pstBs, const XJ264E_PPS *pstPps);

#ifdef __cplusplus
}
#endif

#endif
