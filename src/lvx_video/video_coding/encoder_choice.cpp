// Which encoder a codec gets: the hardware H.264 encoder where the device
// offers a path to it, else our software encoder.
#include "codec_database.h"
#include "hard_codec_support.h"
#include "vcm_trace.h"
#include "h264_encoder.h"
#include "tazor_mediacodec_java_encoder.h"

namespace lvx_engine {

namespace {

// Any of these paths leads to the hardware encoder.
bool OffersHardwareEncoder(int32_t mask, bool exynosTaken)
{
  const int32_t paths = kHardCodecOutside | kHardCodecMakerSoc | kHardCodecOmx |
                        kHardCodecQualcomm | kHardCodecMediaTek;
  return (mask & paths) != 0 || (!exynosTaken && (mask & kHardCodecExynos) != 0);
}

}  // namespace

VCMGenericEncoder *VCMCodecDataBase::CreateEncoder(const VideoCodec &settings) const
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "settings->codecType:%d g_sceneMode %d", settings.codecType,
            SceneMode());
  if (settings.codecType == kVideoCodecH265) {
    return nullptr;
  }
  if (settings.codecType == kVideoCodecH264Hardware) {
    const int32_t mask = IsSupportHardCodec();
    if ((mask & kHardCodecForceSoftware) == 0 &&
        OffersHardwareEncoder(mask, _ptrHardwareEncoderOfExynos5_42 != nullptr)) {
      return new VCMGenericEncoder(*new TazorMediacodecJavaEncoder(1), _id, 1);
    }
    if ((mask & kHardCodecForceSoftware) == 0) {
      LVX_TRACE(kTraceInfo, VCMId(_id), "Hardware_Enc:Not support H264HW,change to H264SW");
    }
  }
  return new VCMGenericEncoder(*new H264Encoder(), _id, 0);
}

}  // namespace lvx_engine
