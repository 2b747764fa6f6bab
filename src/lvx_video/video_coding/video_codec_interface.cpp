// What an encoder does for the operations it does not override.
#include "video_codec_interface.h"

namespace lvx_engine {

namespace {
constexpr int32_t kNotSupported = -1;
constexpr int32_t kBadParameter = -4;
}  // namespace

// Writes neither output, so callers must initialise both values themselves.
void VideoEncoder::GetiMotionState(double *, double *) {}

// Reports success and leaves the record as the caller filled it.
int32_t VideoEncoder::GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *)
{
  return 0;
}

int32_t VideoEncoder::SetKeyFramePeriod(keyFramePeriod)
{
  return kNotSupported;
}

int32_t VideoEncoder::SetCodecQuality(codecQuality)
{
  return kNotSupported;
}

// Integer division drops the remainder: 1279 by 2 gives 639. A scale of 0 is refused before the
// division and leaves both outputs unwritten.
int32_t VideoEncoder::GetResizeResolution(uint32_t width, uint32_t height, uint8_t scale,
                                          uint32_t &outWidth, uint32_t &outHeight)
{
  if (scale == 0) {
    return kBadParameter;
  }
  outWidth = width / scale;
  outHeight = height / scale;
  return 0;
}

int32_t VideoEncoder::SetPeriodicKeyFrames(int32_t)
{
  return kNotSupported;
}

// Returns 0 rather than the not-supported code, so a caller can't tell from the result that the
// parameters were ignored.
int32_t VideoEncoder::SetChrSoftEncParams(LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS *)
{
  return 0;
}

int32_t VideoEncoder::CodecConfigParameters(uint8_t *, int32_t)
{
  return kNotSupported;
}

int32_t VideoEncoder::EnableH264ComplexityControlQP(int32_t)
{
  return kNotSupported;
}

int32_t VideoEncoder::EnableH264FaseMode(int32_t)
{
  return kNotSupported;
}

int32_t VideoEncoder::SetH264ThreadNumber(int32_t)
{
  return kNotSupported;
}

int32_t VideoEncoder::SetResizeMode(VideoRenderDisplayMode)
{
  return kNotSupported;
}

// Success without keeping the pointer; an encoder that needs the source has to override this.
int32_t VideoEncoder::RegSpecialSource(SpecialSourceModule *)
{
  return 0;
}

}  // namespace lvx_engine
