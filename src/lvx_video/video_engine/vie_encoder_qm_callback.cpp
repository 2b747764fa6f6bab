// Resolution and frame-rate changes of the coding module's quality logic,
// passed on to preprocessing.
#include "video_processing.h"
#include "vie_encoder.h"

namespace lvx_engine {

ViEEncoder::QMTestVideoSettingsCallback::QMTestVideoSettingsCallback(VideoProcessingModule *vpm,
                                                                     VideoCodingModule *vcm,
                                                                     uint32_t /*numOfCores*/,
                                                                     int32_t maxPayloadLength,
                                                                     int32_t realFrameRate)
    : vpm_(vpm), vcm_(vcm), maxPayloadLength_(maxPayloadLength), realFrameRate_(realFrameRate)
{
}

int32_t ViEEncoder::QMTestVideoSettingsCallback::SetVideoQMSettings(uint32_t frameRate,
                                                                    uint32_t width, uint32_t height)
{
  // The encoder may round the size to what it can code; preprocessing scales
  // to that.
  uint32_t outWidth = 0;
  uint32_t outHeight = 0;
  vcm_->GetEncResizeResolution(width, height, 1, outWidth, outHeight);
  return vpm_->SetTargetResolution(outWidth, outHeight, frameRate);
}

void ViEEncoder::QMTestVideoSettingsCallback::RegisterVPM(VideoProcessingModule *vpm)
{
  vpm_ = vpm;
}

void ViEEncoder::QMTestVideoSettingsCallback::RegisterVCM(VideoCodingModule *vcm)
{
  vcm_ = vcm;
}

void ViEEncoder::QMTestVideoSettingsCallback::SetMaxPayloadLength(int32_t maxPayloadLength)
{
  maxPayloadLength_ = maxPayloadLength;
}

int32_t ViEEncoder::QMTestVideoSettingsCallback::RealFrameRate() const
{
  return realFrameRate_;
}

}  // namespace lvx_engine
