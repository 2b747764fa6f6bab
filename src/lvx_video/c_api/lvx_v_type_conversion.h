// The interface's codec and packetisation numbers in the engine's terms.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_capi {

// 0, or LVX_V_ERR_PARAM with kVideoCodecUnknown for a number the engine has no codec for.
int LVX_Video_CodecTypeConversionTo(int32_t codecType, lvx_engine::VideoCodecType *out);

// 0, or LVX_V_ERR_PARAM with *out untouched for an unknown packetisation.
int LVX_Video_ERtpTypeConvert(int32_t rtpType, lvx_engine::H264Packetization *out);

}  // namespace lvx_capi
