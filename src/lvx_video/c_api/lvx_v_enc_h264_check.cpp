/*
 * Judges a set of H.264 options against the channel's data type and its stored codec type, and
 * changes neither. One else-if chain tests the channel first, then the codec, then the option
 * fields, and stops at the first row that fails. The last row can therefore compare packet mode
 * and codec knowing that both are valid.
 */
#include "lvx_v_enc_h264_check.h"

namespace lvx_capi {

bool IsH264CodecType(int32_t codecType)
{
  return codecType == LVX_V_ENCODER_H264_SW || codecType == LVX_V_ENCODER_H264_HW ||
         codecType == LVX_V_ENCODER_SVC_SW;
}

int EncoderChannel_CheckH264Params(const EncParamsEnv &env, int32_t storedCodecType,
                                   const _LVX_V_H264_PARAMS &params)
{
  // Set only by rows whose text takes no arguments. The other rows print their own line and leave
  // it null, which keeps the tail from printing a second one.
  const char *reason = nullptr;
  if (env.channelDataType == LVX_V_DATATYPE_ONLY_RTCP) {
    EncParamsLine(env, EncLine::kError, "Enc Channel(%p) is LVX_V_DATATYPE_ONLY_RTCP", env.channel);
  } else if (!IsH264CodecType(storedCodecType)) {
    reason =
        "eCodecType is not LVX_V_ENCODER_H264_SW or LVX_V_ENCODER_SVC_SW or LVX_V_ENCODER_H264_HW";
  } else if (params.uiScalePNum > kLvxMaxScalePNum) {
    EncParamsLine(env, EncLine::kError,
                  "Enc channel(%p) ARS uiScalePNum(%u) is not in the Range[0,%d]!", env.channel,
                  params.uiScalePNum, static_cast<int>(kLvxMaxScalePNum));
  } else if (params.uiPeakRatio == 0) {
    EncParamsLine(env, EncLine::kError, "H264 enc params uiPeakRatio(%d) is invalid !Min value(%d)",
                  static_cast<int>(params.uiPeakRatio), 1);
  } else if (params.uiSliceBytes != 0 && params.uiSliceBytes < kLvxMinSliceBytes) {
    // 0 passes as a value of its own: 1 to 99 are refused, 100 and up pass.
    EncParamsLine(env, EncLine::kError, "SliceBytes[%d] is invalid !Range{0,>=%d}",
                  static_cast<int>(params.uiSliceBytes), static_cast<int>(kLvxMinSliceBytes));
  } else if (params.eProfile != LVX_V_H264_BP && params.eProfile != LVX_V_H264_MP &&
             params.eProfile != LVX_V_H264_HP) {
    EncParamsLine(env, EncLine::kError,
                  "Enc channel(%p) ARS eProfile(%u) is not LVX_V_H264_BP or LVX_V_H264_MP or "
                  "LVX_V_H264_HP!",
                  env.channel, static_cast<uint32_t>(params.eProfile));
  } else if (static_cast<uint32_t>(params.eRtpType) > LVX_V_H264_PACKET_INTERLEAVED) {
    // The cast above turns a negative type into a huge number, so one comparison refuses both ends
    // of the range.
    EncParamsLine(env, EncLine::kError, "H264 enc params eRtpType(%d) is invalid !range[%d, %d]",
                  params.eRtpType, LVX_V_H264_PACKET_SINGLE, LVX_V_H264_PACKET_INTERLEAVED);
  } else if (params.eRtpType == LVX_V_H264_PACKET_SINGLE &&
             storedCodecType == LVX_V_ENCODER_H264_HW) {
    // Single packet mode is refused for the hardware codec alone; both software types pass with
    // it.
    reason = "hardware encode not support LVX_V_H264_PACKET_SINGLE";
  } else {
    return 0;
  }
  if (reason != nullptr) {
    EncParamsLine(env, EncLine::kError, "%s", reason);
  }
  return LVX_V_ERR_PARAM;
}

}  // namespace lvx_capi
