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
    : _vpm(vpm), _vcm(vcm), _maxPayloadLength(maxPayloadLength), _realFrameRate(realFrameRate)
{
}

int32_t ViEEncoder::QMTestVideoSettingsCallback::SetVideoQMSettings(uint32_t frameRate,
                                                                    uint32_t width, uint32_t height)
{
  // The encoder may round the size to what it can code; preprocessing scales
  // to that.
  uint32_t outWidth = 0;
  uint32_t outHeight = 0;
  _vcm->GetEncResizeResolution(width, height, 1, outWidth, outHeight);
  return _vpm->SetTargetResolution(outWidth, outHeight, frameRate);
}

void ViEEncoder::QMTestVideoSettingsCallback::RegisterVPM(VideoProcessingModule *vpm)
{
  _vpm = vpm;
}

void ViEEncoder::QMTestVideoSettingsCallback::RegisterVCM(VideoCodingModule *vcm)
{
  _vcm = vcm;
}

void ViEEncoder::QMTestVideoSettingsCallback::SetMaxPayloadLength(int32_t maxPayloadLength)
{
  _maxPayloadLength = maxPayloadLength;
}

int32_t ViEEncoder::QMTestVideoSettingsCallback::RealFrameRate() const
{
  return _realFrameRate;
}

}  // namespace lvx_engine
