/*
 * Translates the interface's codec and packetisation numbers into engine enums, through a switch
 * for the first and a small table for the second. Neither function keeps state.
 */
#include "lvx_v_type_conversion.h"

#include "lvx_v_engine_api.h"
#include "lvx_v_enc_params_env.h"

namespace lvx_capi {

int LVX_Video_CodecTypeConversionTo(int32_t codecType, lvx_engine::VideoCodecType *out)
{
  switch (codecType) {
    case LVX_V_ENCODER_H264_SW:
      *out = lvx_engine::kVideoCodecH264;
      return 0;
    case LVX_V_ENCODER_H264_HW:
      *out = lvx_engine::kVideoCodecH264Hardware;
      return 0;
    case LVX_V_ENCODER_SVC_SW:
      *out = lvx_engine::kVideoCodecH264Svc;
      return 0;
    case LVX_V_ENCODER_H263_SW:
      *out = lvx_engine::kVideoCodecH263;
      return 0;
    case LVX_V_ENCODER_H265_SW:
      *out = lvx_engine::kVideoCodecH265;
      return 0;
    case LVX_V_ENCODER_H265_HW:
      *out = lvx_engine::kVideoCodecH265Second;
      return 0;
    // The output is written on this path too, so it never keeps a stale codec.
    default:
      *out = lvx_engine::kVideoCodecUnknown;
      return LVX_V_ERR_PARAM;
  }
}

int LVX_Video_ERtpTypeConvert(int32_t rtpType, lvx_engine::H264Packetization *out)
{
  // The packetiser's numbering: 1 single NAL unit, 3 and 2 the multi-packet modes.
  static constexpr int32_t kEngineModes[] = {1, 3, 2};
  // Guards the table index: 0 becomes 1, 1 becomes 3 and 2 stays 2, while -1 or 3 is refused.
  if (rtpType < 0 || rtpType > 2) {
    return LVX_V_ERR_PARAM;
  }
  *out = static_cast<lvx_engine::H264Packetization>(kEngineModes[rtpType]);
  return 0;
}

}  // namespace lvx_capi
