// The averaged content metrics and their reset rules.
#include "content_metrics_processing.h"

#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Clears a record but for word 10, which a reset keeps.
void ClearKeepingWord10(VideoContentMetrics &metrics)
{
  const int32_t word10 = metrics.reserved2[2];
  metrics = VideoContentMetrics();
  metrics.reserved2[2] = word10;
}

}  // namespace

VCMContentMetricsProcessing::VCMContentMetricsProcessing()
    : _longTermAvg(new VideoContentMetrics()),
      _shortTermAvg(new VideoContentMetrics()),
      _contentFrameRate(0),
      _recursiveFactor(1.0f / 150.0f),
      _longTermCount(0),
      _shortTermCount(0),
      _shortTermSum0(0.0f),
      _shortTermSum2(0.0f)
{
}

VCMContentMetricsProcessing::~VCMContentMetricsProcessing()
{
  delete _longTermAvg;
  delete _shortTermAvg;
}

int32_t VCMContentMetricsProcessing::Reset()
{
  ClearKeepingWord10(*_longTermAvg);
  ClearKeepingWord10(*_shortTermAvg);
  _longTermCount = 0;
  _shortTermCount = 0;
  _shortTermSum0 = 0.0f;
  _shortTermSum2 = 0.0f;
  _contentFrameRate = 0;
  return 0;
}

void VCMContentMetricsProcessing::UpdateFrameRate(uint32_t frameRate)
{
  _contentFrameRate = frameRate;
  // A time constant of about five seconds; in float so that no rate overflows.
  _recursiveFactor = frameRate == 0 ? 1.0f : 1000.0f / (static_cast<float>(frameRate) * 5000.0f);
}

VideoContentMetrics *VCMContentMetricsProcessing::LongTermAvgData()
{
  if (_longTermCount == 0) {
    LVX_TRACE(kTraceInfo, -1, "LongTermAvgData no frame incoming!!");
    return nullptr;
  }
  return _longTermAvg;
}

void VCMContentMetricsProcessing::ResetShortTermAvgData()
{
  _shortTermCount = 0;
  _shortTermSum0 = 0.0f;
  _shortTermSum2 = 0.0f;
}

}  // namespace lvx_engine
