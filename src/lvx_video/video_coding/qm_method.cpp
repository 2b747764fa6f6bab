// The quality-mode base: size classification and the content levels.
#include "qm_method.h"

#include "qm_image_type.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Turns picture sizes into usable bit rates and the content metrics into low, default or high
// levels. UpdateContent copies the metrics, and MotionNFD and Spatial later judge that copy, so
// new metrics show only after those two run again. Spatial also reads _imageType, which must be
// set first. _MaxBitrateRatio is shared state and belongs to the size that was classified last.
constexpr float kLowMotion = 0.04f;
constexpr float kHighMotion = 0.075f;
constexpr float kLowSpatial = 0.025f;
constexpr float kHighSpatial = 0.035f;
// From image type 4 on, the spatial thresholds are a tenth lower.
constexpr uint8_t kLargeImageType = 4;
constexpr float kLargeImageSpatialScale = 0.9f;

}  // namespace

VCMQmMethod::VCMQmMethod() : _contentMetrics() {}

// Clears the two measures only; the stored metrics and the ratio stay.
void VCMQmMethod::ResetQM()
{
  _motion = Measure();
  _spatial = Measure();
}

// A null pointer keeps the previous metrics.
void VCMQmMethod::UpdateContent(const VideoContentMetrics *contentMetrics)
{
  if (contentMetrics != nullptr) {
    _contentMetrics = *contentMetrics;
  }
}

uint8_t VCMQmMethod::UpdateBitrateRation(uint32_t width, uint32_t height)
{
  const uint8_t imageType = ImageTypeOf(width, height);
  LVX_TRACE(kTraceInfo, -1, "---ARS--- native width %u height %u imagetype %u", width, height,
            imageType);
  const float ratio = BitrateRatioOf(width, height, imageType);
  LVX_TRACE(kTraceInfo, -1,
            "---ARS--- native width %u height %u imagetype %u resolution ratio %3.2f "
            "_MaxBitrateRatio change to %3.2f",
            width, height, imageType, static_cast<double>(_MaxBitrateRatio),
            static_cast<double>(ratio));
  _MaxBitrateRatio = ratio;
  return imageType;
}

// Not a plain query: it replaces _MaxBitrateRatio with the ratio of the size asked about. 320 x
// 240 matches the type 1 reference, so the ratio is 1 and the result 420.
uint32_t VCMQmMethod::MaxRateOfSize(uint32_t width, uint32_t height)
{
  const uint8_t imageType = UpdateBitrateRation(width, height);
  return MaxRateOf(imageType, _MaxBitrateRatio);
}

// Values exactly on a threshold count as default.
void VCMQmMethod::MotionNFD()
{
  _motion.value = _contentMetrics.motionMagnitude;
  _motion.level = _motion.value < kLowMotion    ? kLow
                  : _motion.value > kHighMotion ? kHigh
                                                : kDefault;
  LVX_TRACE(kTraceDebug, -1, "---ARS--MotionNFD---,_motion.value:%f,_motion.level:%d",
            static_cast<double>(_motion.value), _motion.level);
}

// Averages the three prediction errors. 0.032 is default for type 1, whose high mark is 0.035, but
// high for type 4, whose mark is 0.9 * 0.035 = 0.0315.
void VCMQmMethod::Spatial()
{
  const VideoContentMetrics &m = _contentMetrics;
  _spatial.value = (m.spatialPredErr + m.spatialPredErrH + m.spatialPredErrV) / 3.0f;
  const float scale = _imageType < kLargeImageType ? 1.0f : kLargeImageSpatialScale;
  _spatial.level = _spatial.value > kHighSpatial * scale  ? kHigh
                   : _spatial.value < kLowSpatial * scale ? kLow
                                                          : kDefault;
  LVX_TRACE(kTraceDebug, -1,
            "---ARS--Spatial---,_spatial.value:%f,spatialErr:%f,spatialErrH:%f,spatialErrV:%f,"
            "_spatial.level:%d",
            static_cast<double>(_spatial.value), static_cast<double>(m.spatialPredErr),
            static_cast<double>(m.spatialPredErrH), static_cast<double>(m.spatialPredErrV),
            _spatial.level);
}

}  // namespace lvx_engine
