// Exponential smoothing of a series of samples.
#include "exp_filter.h"

#include <math.h>

namespace lvx_engine {

// Holds one running average that the first sample after a Reset seeds and later samples are
// blended into.
void VCMExpFilter::Reset(float factor)
{
  _factor = factor;
  _value = kEmpty;
}

float VCMExpFilter::Apply(float exponent, float sample)
{
  if (_value == kEmpty) {
    _value = sample;
  } else {
    // With factor 0.9 and exponent 2 the old value keeps a weight of 0.81.
    const float a = exponent == 1.0f ? _factor : powf(_factor, exponent);
    _value = (1.0f - a) * sample + a * _value;
  }
  if (_limit != kEmpty && _value > _limit) {
    _value = _limit;
  }
  return _value;
}

void VCMExpFilter::UpdateBase(float factor)
{
  _factor = factor;
}

float VCMExpFilter::Value() const
{
  return _value;
}

}  // namespace lvx_engine
