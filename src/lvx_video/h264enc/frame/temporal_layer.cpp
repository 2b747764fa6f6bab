// Temporal layers: the prefix unit before each slice and the layer of a P picture.
#include "xj264e_nal.h"

extern "C" {

void XJ264E_nal_unit_header_svc_extension(XJ264E_BS *bs, int32_t bIdr, int32_t iTemporalId)
{
  BsWrite(bs, 1, bIdr ? 1 : 0);           // idr_flag
  BsWrite(bs, 6, 0);                      // priority_id
  BsWrite(bs, 1, 1);                      // no_inter_layer_pred_flag
  BsWrite(bs, 3, 0);                      // dependency_id
  BsWrite(bs, 4, 0);                      // quality_id
  BsWrite(bs, 3, (uint32_t)iTemporalId);  // temporal_id
  BsWrite(bs, 1, 0);                      // use_ref_base_pic_flag
  BsWrite(bs, 1, 0);                      // discardable_flag
  BsWrite(bs, 1, 1);                      // output_flag
  BsWrite(bs, 2, 3);                      // reserved_three_2bits
}

void XJ264E_Prefix_Nal_Unit(XJ264E_BS *bs, int32_t bIdr, int32_t iTemporalId, int32_t iNalRefIdc)
{
  BsWrite(bs, 1, 1);  // svc_extension_flag
  XJ264E_nal_unit_header_svc_extension(bs, bIdr, iTemporalId);
  if (iNalRefIdc != 0) {
    BsWrite(bs, 1, 0);  // store_ref_base_pic_flag
    BsWrite(bs, 1, 0);  // additional_prefix_nal_unit_extension_flag
  }
  BsTrailingBits(bs);
}

void XJ264E_CalcTemporalId(FrameStore *f, int32_t iTemporalLayerNum, int32_t iSmallPFrameNum)
{
  f->uTemporalId = 0;
  const int32_t iPeriod =
      iTemporalLayerNum == 2 ? 1 + iSmallPFrameNum : 1 << (iTemporalLayerNum - 1);
  // POC restarts at an IDR while the layer-change POC stays, so the distance can be
  // negative: the remainder is taken non-negative to keep the layer in range.
  const int32_t m = (((f->iPoc - f->iLayerChangePoc) / 2) % iPeriod + iPeriod) % iPeriod;
  if (iTemporalLayerNum == 2) {
    if (m % 2 != 0 || m == 2) {
      f->uTemporalId = static_cast<uint8_t>(m);
      f->bIsRef = 0;
      f->iNalRefIdc = 0;
    } else {
      f->iNalRefIdc = 2;
    }
    return;
  }
  if (m % 2 != 0) {
    f->uTemporalId = 2;
    f->bIsRef = 0;
    f->iNalRefIdc = 0;
  } else if (m == 2) {
    f->uTemporalId = 1;
    f->iNalRefIdc = 1;
  } else {
    f->uTemporalId = 0;
    f->iNalRefIdc = 2;
    f->bTemporalRef = 1;
  }
}

}  // extern "C"
