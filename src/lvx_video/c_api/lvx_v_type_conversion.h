// The interface's codec and packetisation numbers in the engine's terms.
#pragma once

#include <stdint.h>

#include "video_codec_types.h"

namespace lvx_capi {

// 0, or 0xF0000001 with kVideoCodecUnknown for a number the engine has no codec for.
uint32_t LVX_Video_CodecTypeConversionTo(int32_t codecType, lvx_engine::VideoCodecType *out);

// 0, or 0xF0000001 with *out untouched for an unknown packetisation.
uint32_t LVX_Video_ERtpTypeConvert(int32_t rtpType, lvx_engine::H264Packetization *out);

}  // namespace lvx_capi
