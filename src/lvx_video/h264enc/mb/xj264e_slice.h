/* Opening and closing a slice: the slice state, the prefix unit, the slice header with
 * its list-modification and marking commands, and the trailing bits. */
#ifndef XJ264E_SLICE_H
#define XJ264E_SLICE_H

#include <stdint.h>

#include "xj264e_fxn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XJ264E_MAX_REORDER 32
#define XJ264E_MAX_MMCO 64

typedef struct {
  uint32_t modification_of_pic_nums_idc;
  uint32_t abs_diff_pic_num_minus1;
  uint32_t long_term_pic_num;
} XJ264E_REORDER;

typedef struct {
  uint32_t memory_management_control_operation;
  uint32_t difference_of_pic_nums_minus1;
  uint32_t long_term_frame_idx;
  uint32_t max_long_term_frame_idx_plus1;
} XJ264E_MMCO;

/* The value of every slice-header syntax element; 255 for those never written. */
typedef struct {
  uint32_t first_mb_in_slice;
  uint32_t slice_type;
  uint32_t pic_parameter_set_id;
  uint32_t frame_num;
  uint32_t field_pic_flag;
  uint32_t bottom_field_flag;
  uint32_t idr_pic_id;
  uint32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  int32_t delta_pic_order_cnt[2];
  uint32_t redundant_pic_cnt;
  uint32_t direct_spatial_mv_pred_flag;
  uint32_t num_ref_idx_active_override_flag;
  uint32_t num_ref_idx_l0_active;
  uint32_t cabac_init_idc;
  int32_t slice_qp_delta;
  uint32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
  int32_t iReorderNum;
  XJ264E_REORDER astReorder[XJ264E_MAX_REORDER];
  uint32_t no_output_of_prior_pics_flag;
  uint32_t long_term_reference_flag;
  uint32_t adaptive_ref_pic_marking_mode_flag;
  int32_t iMmcoNum;
  XJ264E_MMCO astMmco[XJ264E_MAX_MMCO];
} XJ264E_SLICE_HEADER;

struct XJ264ENCODER;
struct XJ264E_SLICE_CTX;

void XJ264E_StartSlice(struct XJ264E_SLICE_CTX *pstCtx, int32_t iMbX, int32_t iMbY,
                       int32_t iSliceNum, int32_t iQp);
void XJ264E_EndSlice(struct XJ264E_SLICE_CTX *pstCtx);
/* The marking of the picture being coded, the same for each of its slices. */
void XJ264E_MarkingCommands(const struct XJ264ENCODER *pstCtx, XJ264E_SLICE_HEADER *pstHeader);
/* After the picture: the decoder's reference state that its marking leaves. */
void XJ264E_ApplyMarking(struct XJ264ENCODER *pstCtx);

#ifdef __cplusplus
}
#endif

#endif
