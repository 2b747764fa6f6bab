// Frame dropper: the bucket, its drop ratio and the drop decisions.
#include "frame_dropper.h"

#include "vcm_trace.h"

namespace lvx_engine {

namespace {

constexpr float kKeyFrameKbitsFactor = 0.9f;
constexpr float kKeyFrameShareFactor = 0.99f;
// One key frame in 300 until the encoder says otherwise.
constexpr float kInitialKeyFrameShare = 1.0f / 300.0f;
constexpr float kDropRatioFactor = 0.9f;
constexpr float kFastDropRatioFactor = 0.8f;
constexpr float kDropRatioLimit = 0.99f;
// Ratios this close to 1 (or 0) count as "always" (or "never").
constexpr float kRatioEpsilon = 1e-5f;
constexpr int32_t kNoLimit = 99999;

}  // namespace

VCMFrameDropper::VCMFrameDropper(int32_t id)
    : _id(id),
      _keyFrameKbitsFilter(kKeyFrameKbitsFactor),
      _keyFrameShareFilter(kKeyFrameShareFactor),
      dropRatio(kDropRatioFactor, kDropRatioLimit)
{
  Reset();
}

// Also switches a disabled dropper on again. The limit of 300 kbit matches the starting rate of
// 300 kbit/s over a window of one second.
void VCMFrameDropper::Reset()
{
  _keyFrameKbitsFilter.Reset(kKeyFrameKbitsFactor);
  _keyFrameShareFilter.Reset(kKeyFrameShareFactor);
  _keyFrameShareFilter.Apply(1.0f, kInitialKeyFrameShare);
  _keyFrameSpread = 7.5f;
  _keyPaybackFrames = 0;
  accumulator = 0.0f;
  accumulatorMax = 300.0f;
  _leakRate = 300.0f;
  _dropPending = 0;
  dropRatio.Reset(kDropRatioFactor);
  dropRatio.Apply(0.0f, 0.0f);
  _dropCount = 0;
  _windowSeconds = 1.0f;
  _belowMax = 1;
  _enabled = 1;
}

void VCMFrameDropper::Enable(int32_t enable)
{
  LVX_TRACE(kTraceInfo, VCMId(_id), "_enabled %d", enable);
  _enabled = enable;
}

// Adds an encoded frame to the bucket in kbit; deltaFrame 0 marks a key frame. Of a key frame only
// the part above the running average goes in at once: with an average of 100, a frame of 140 adds
// 40. Leak brings in the average by draining less over the next frames.
void VCMFrameDropper::Fill(uint32_t frameSizeBytes, int32_t deltaFrame)
{
  if (!_enabled) {
    return;
  }
  float kbits = frameSizeBytes * 8.0f / 1000.0f;
  if (deltaFrame == 0) {
    const float average = _keyFrameKbitsFilter.Apply(1.0f, kbits);
    const float share = _keyFrameShareFilter.Apply(1.0f, 1.0f);
    // The average key frame goes into the bucket over the payback frames.
    kbits = kbits > average ? kbits - average : 0.0f;
    float paybackFrames = _keyFrameSpread;
    // When key frames come closer together than the spread, the payback is cut to their interval,
    // so it ends before the next one: a share of 0.2 gives 5 frames, while the starting spread of
    // 7.5 rounds to 8.
    if (share > kRatioEpsilon && 1.0f / share < paybackFrames) {
      paybackFrames = 1.0f / share;
    }
    _keyPaybackFrames = static_cast<int32_t>(paybackFrames + 0.5f);
  } else {
    _keyFrameShareFilter.Apply(1.0f, 0.0f);
  }
  accumulator += kbits;
}

// Meant to run once per input frame, draining that frame's part of the rate: 300 kbit/s at 15
// frames/s drains 20 kbit. During payback the drain shrinks: an average key frame of 60 over a
// spread of 7.5 takes off 8, leaving 12. The result may turn negative, and the level then rises. A
// frame rate of 0 returns early, which also avoids the division.
void VCMFrameDropper::Leak(uint32_t inputFrameRate)
{
  if (!_enabled || inputFrameRate == 0 || _leakRate < 0.0f) {
    return;
  }
  float leakPerFrame = _leakRate / inputFrameRate;
  _keyFrameSpread = 0.5f * inputFrameRate;
  if (_keyPaybackFrames >= 1) {
    const float average = _keyFrameKbitsFilter.Value();
    const float share = _keyFrameShareFilter.Value();
    // The same choice as in Fill, so the amount held back per frame fits the number of payback
    // frames set there.
    if (share > 0.0f && 1.0f / share < _keyFrameSpread) {
      leakPerFrame -= average * share;
    } else {
      leakPerFrame -= average / _keyFrameSpread;
    }
    --_keyPaybackFrames;
  }
  accumulator -= leakPerFrame;
  UpdateRatio();
  TraceLeak(leakPerFrame);
}

void VCMFrameDropper::TraceLeak(float leakPerFrame)
{
  if ((_leakTrace.count++ & _leakTrace.mask) == 0) {
    LVX_TRACE(kTraceInfo, VCMId(_id),
              "---ARS-FrameDropper leak off: dropRatio = %f accumulator = %f, accumulatorMax = "
              "%f,T:%f",
              dropRatio.Value(), accumulator, accumulatorMax, leakPerFrame);
  }
}

// Moves the drop ratio towards 1 while the level is above the limit and towards 0 otherwise. With
// a limit of 300 kbit, the faster factor applies above 390.
void VCMFrameDropper::UpdateRatio()
{
  if (accumulator > 1.3f * accumulatorMax) {
    // Far above the limit: let the ratio rise faster.
    dropRatio.UpdateBase(kFastDropRatioFactor);
  } else {
    dropRatio.UpdateBase(kDropRatioFactor);
  }
  if (accumulator > accumulatorMax) {
    // Only the step from below the limit to above it asks for a fresh drop cycle; staying above
    // does not restart the count each time.
    if (_belowMax) {
      _dropPending = 1;
    }
    dropRatio.Apply(1.0f, 1.0f);
    dropRatio.UpdateBase(kDropRatioFactor);
  } else {
    dropRatio.Apply(1.0f, 0.0f);
  }
  // Quiet periods earn no credit: a level below zero would let a later burst pass unnoticed.
  if (accumulator < 0.0f) {
    accumulator = 0.0f;
  }
  _belowMax = accumulator < accumulatorMax;
}

// Spreads drops evenly according to the ratio. The sign of _dropCount tells the pattern: positive
// counts frames dropped in a row, negative counts the steps of a cycle with one drop. Each call
// advances the pattern, so it must be called once per frame.
bool VCMFrameDropper::DropFrame()
{
  if (!_enabled) {
    return false;
  }
  // Clearing the count puts the pattern at its start, where both branches drop, so an overflow is
  // answered on this call if the ratio is above 0.
  if (_dropPending) {
    _dropPending = 0;
    _dropCount = 0;
  }
  const float ratio = dropRatio.Value();
  if (ratio >= 0.5f) {
    // Drop limit frames for every one kept.
    int32_t limit = kNoLimit;
    if (1.0f - ratio >= kRatioEpsilon) {
      // A ratio of 0.75 gives a limit of 3: three frames dropped, then one kept.
      limit = static_cast<int32_t>(1.0f / (1.0f - ratio) - 1.0f + 0.5f);
    }
    // The other branch left a negative count; flipping the sign carries its progress into this
    // pattern.
    if (_dropCount < 0) {
      _dropCount = ratio > 0.4f ? -_dropCount : 0;
    }
    LVX_TRACE(kTraceDebug, VCMId(_id), "---ARS-FrameDropper: _dropCount = %d,limit = %d",
              _dropCount, limit);
    if (_dropCount < limit) {
      ++_dropCount;
      return true;
    }
    _dropCount = 0;
    return false;
  }
  if (ratio > 0.0f) {
    // Keep -limit frames for every one dropped.
    int32_t limit = -kNoLimit;
    if (ratio >= kRatioEpsilon) {
      // A ratio of 0.25 gives -3: the call at count 0 drops, those at -1 and -2 keep, and the one
      // at -3 keeps and starts over, so one frame in four goes.
      limit = -static_cast<int32_t>(1.0f / ratio - 1.0f + 0.5f);
    }
    if (_dropCount > 0) {
      _dropCount = ratio < 0.6f ? -_dropCount : 0;
    }
    if (_dropCount > limit) {
      const bool drop = _dropCount == 0;
      --_dropCount;
      return drop;
    }
    _dropCount = 0;
    return false;
  }
  _dropCount = 0;
  return false;
}

// Takes the bit rate in kbit/s, the unit Fill and Leak work in. A frame rate of 0 or less leaves
// the key-frame spread unchanged.
void VCMFrameDropper::SetRates(float bitRate, float frameRate)
{
  accumulatorMax = bitRate * _windowSeconds;
  // Has to run before _leakRate is replaced, as it scales by new over old rate. Going from 600 to
  // 300 with a level of 400 exceeds the new limit of 300, and the level becomes 200.
  if (_leakRate > 0.0f && bitRate < _leakRate && accumulator > accumulatorMax) {
    // The level comes down with the rate.
    accumulator = bitRate / _leakRate * accumulator;
  }
  _leakRate = bitRate;
  if (frameRate > 0.0f) {
    _keyFrameSpread = 0.5f * frameRate;
  }
}

// The rate expected after drops: 20 frames/s at a ratio of 0.25 gives 15.
float VCMFrameDropper::ActualFrameRate(uint32_t inputFrameRate) const
{
  if (!_enabled) {
    return static_cast<float>(inputFrameRate);
  }
  return inputFrameRate * (1.0f - dropRatio.Value());
}

}  // namespace lvx_engine
