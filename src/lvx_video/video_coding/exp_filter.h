// Exponential smoothing of a series of samples, with an optional ceiling.
#pragma once

namespace lvx_engine {

class VCMExpFilter {
 public:
  explicit VCMExpFilter(float factor, float limit = kEmpty)
      : _factor(factor), _value(kEmpty), _limit(limit)
  {
  }
  virtual ~VCMExpFilter() {}

  // Empties the filter; the ceiling stays.
  void Reset(float factor);
  // Folds in one sample; exponent stands for the number of sample periods it covers.
  float Apply(float exponent, float sample);
  void UpdateBase(float factor);
  float Value() const;

  // The value of an empty filter and of a filter without ceiling.
  static constexpr float kEmpty = -1.0f;

 private:
  float _factor;
  float _value;
  float _limit;
};

}  // namespace lvx_engine
