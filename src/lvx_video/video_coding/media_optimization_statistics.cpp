// Media optimisation, per frame and statistics: the incoming frame-rate window,
// the encoded samples behind the sent bit rate, the drop decision and the
// figures the coding module reports.
#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "frame_dropper.h"
#include "loss_protection_logic.h"
#include "media_optimization.h"
#include "qm_resolution.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Keeps two sliding windows, the arrival times of input frames and the sizes of encoded ones, and
// works out frame and bit rates from them whenever they change or are asked for. Each encoded
// frame goes through UpdateWithEncodedData, which feeds the bit-rate window first and then the
// dropper, the loss protection, the QM selection and the counters. A statistics tick takes the
// same path into UpdateBitRateEstimate and moves the minimum, maximum and average on. Helpers such
// as ComputeInputFrameRate and ScanEncodedSamples take no lock themselves and rely on their
// callers holding _lock.
constexpr int64_t kFrameRateWindowMs = 2000;
// The age test is inclusive, so ages 0 to 999 span a full second and the bytes in the window times
// 8 are bits per second.
constexpr int64_t kBitRateWindowMs = 999;
// The facade's statistics tick passes this length instead of a frame size.
constexpr int64_t kStatisticsTick = -2;
// After this long without a resolution decision one is overdue.
constexpr int64_t kQmDecisionMaxIntervalMs = 10000;

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

// A golden frame counts as a key frame in the dropper, the packet statistics and the sent-frame
// counters.
bool IsKeyFrame(FrameType frameType)
{
  return frameType == kVideoFrameKey || frameType == kVideoFrameGolden;
}

uint32_t RoundedRate(float rate)
{
  return static_cast<uint32_t>(rate + 0.5f);
}

}  // namespace

// Counts the intervals between now and the oldest frame still inside the window. With n = 10 and
// slot 10 stamped 1000 ms ago the rate is 10 * 1000 / 1000 = 10. The result is also stored in
// _inputFrameRate. The caller must hold _lock.
float VCMMediaOptimization::ComputeInputFrameRate(int64_t nowMs)
{
  // Slot 0, the newest frame, only closes the window.
  int n = 0;
  for (int slot = 1; slot < kFrameTimeSlots - 1; ++slot) {
    const int64_t time = _inputFrameTimes[slot];
    // Times run from newest to oldest, so the first empty or expired slot ends the search.
    if (time <= 0 || nowMs - time > kFrameRateWindowMs) {
      break;
    }
    n = slot;
  }
  if (n == 0) {
    _inputFrameRate = 0.0f;
  } else {
    const int64_t span = nowMs - _inputFrameTimes[n];
    // A span of zero, with all counted frames in the same millisecond, would divide by zero and
    // yields 1 instead.
    _inputFrameRate = span == 0 ? 1.0f : static_cast<float>(n) * 1000.0f / span;
  }
  return _inputFrameRate;
}

void VCMMediaOptimization::UpdateIncomingFrameRate()
{
  CriticalSectionScoped cs(_lock);
  const int64_t now = NowMs();
  // A frame the encoder dropped takes the newest slot instead of a new one.
  if (_encDropFrame == 0 && _inputFrameTimes[0] != 0) {
    memmove(&_inputFrameTimes[1], &_inputFrameTimes[0],
            sizeof(_inputFrameTimes[0]) * (kFrameTimeSlots - 1));
  }
  // On the first frame slot 0 is still empty, so nothing was shifted and the time goes straight
  // in.
  _inputFrameTimes[0] = now;
  ++_ucTxFps;
  ComputeInputFrameRate(now);
}

uint32_t VCMMediaOptimization::InputFrameRate()
{
  CriticalSectionScoped cs(_lock);
  return RoundedRate(ComputeInputFrameRate(NowMs()));
}

// The dropper leaks one frame's share at the current input rate before it is asked, so this is
// meant to run once per incoming frame; an extra call would leak again.
bool VCMMediaOptimization::DropFrame()
{
  CriticalSectionScoped cs(_lock);
  _dropper->Leak(RoundedRate(ComputeInputFrameRate(NowMs())));
  return _dropper->DropFrame();
}

// Slots fill from the highest index down, so the scan goes from the oldest sample to the newest
// and can stop at the first slot of size -1. That slot is where the next sample goes; emptySlot
// stays -1 when the array is full.
VCMMediaOptimization::SampleWindow VCMMediaOptimization::ScanEncodedSamples(int64_t nowMs) const
{
  SampleWindow window = {0, false, -1};
  for (int slot = kEncodedSampleSlots - 1; slot >= 0; --slot) {
    const EncodedSample &sample = _encodedSamples[slot];
    if (sample.size == -1) {
      window.emptySlot = slot;
      break;
    }
    if (nowMs - sample.time <= kBitRateWindowMs) {
      window.sum += sample.size;
      window.any = true;
    }
  }
  return window;
}

// The window must come from a scan made after the last store, or emptySlot no longer points at the
// free slot. In a full array everything moves up one slot, the oldest sample falls off the end and
// the new one goes to slot 0.
void VCMMediaOptimization::StoreEncodedSample(const SampleWindow &window, int64_t encodedLength,
                                              int64_t nowMs)
{
  int slot = window.emptySlot;
  if (slot < 0) {
    memmove(&_encodedSamples[1], &_encodedSamples[0],
            sizeof(_encodedSamples[0]) * (kEncodedSampleSlots - 1));
    slot = 0;
  }
  _encodedSamples[slot] = {encodedLength, nowMs};
}

// Takes _lock again although UpdateWithEncodedData already holds it, so the lock has to be
// re-entrant for the owning thread.
void VCMMediaOptimization::UpdateBitRateEstimate(int64_t encodedLength, int64_t nowMs)
{
  CriticalSectionScoped cs(_lock);
  // Scanned before the new sample is stored, so its bytes are added separately below. With 2500
  // bytes in the window and a new frame of 500, the rate is 3000 * 8 = 24000 bit/s.
  const SampleWindow window = ScanEncodedSamples(nowMs);
  if (encodedLength > 0) {
    StoreEncodedSample(window, encodedLength, nowMs);
  }
  if (!window.any) {
    if (encodedLength > 0) {
      _sentBitRate = static_cast<float>(encodedLength * 8);
      return;
    }
    _sentBitRate = 0.0f;
  } else {
    _sentBitRate = static_cast<float>((window.sum + encodedLength) * 8);
  }
  if (encodedLength == kStatisticsTick) {
    TakeSentBitRateTick(nowMs);
  }
}

// The count doubles as the started flag. Ticks before the first non-zero rate are ignored, and
// that first rate seeds every figure and the start time. Later ticks count even at zero, so a
// pause can pull the minimum down to 0.
void VCMMediaOptimization::TakeSentBitRateTick(int64_t nowMs)
{
  if (_sentBitRateCount == 0) {
    if (_sentBitRate != 0.0f) {
      _sentBitRateCount = 1;
      _minSentBitRate = _sentBitRate;
      _maxSentBitRate = _sentBitRate;
      _avgSentBitRate = _sentBitRate;
      _sentBitRateSum = static_cast<int64_t>(_sentBitRate);
      _statsStartTime = nowMs;
    }
    return;
  }
  ++_sentBitRateCount;
  if (_sentBitRate < _minSentBitRate) {
    _minSentBitRate = _sentBitRate;
  }
  if (_sentBitRate > _maxSentBitRate) {
    _maxSentBitRate = _sentBitRate;
  }
  _sentBitRateSum += static_cast<int64_t>(_sentBitRate);
  _avgSentBitRate = static_cast<float>(_sentBitRateSum / _sentBitRateCount);
}

// Asking for the current rate overwrites _sentBitRate as well, so the stored value follows the
// clock even when no frame is encoded.
float VCMMediaOptimization::RecomputeSentBitRate(int64_t nowMs)
{
  const SampleWindow window = ScanEncodedSamples(nowMs);
  _sentBitRate = window.any ? static_cast<float>(window.sum * 8 - 8) : 0.0f;
  return _sentBitRate;
}

// Rates are kept in bit/s and returned in kbit/s. The current rate covers a fixed 1000 ms; the
// others cover the time since the statistics started. An unknown kind returns 0 and leaves
// periodMs untouched.
float VCMMediaOptimization::SentBitRate(uint32_t &periodMs, VieStatusType kind)
{
  CriticalSectionScoped cs(_lock);
  const int64_t now = NowMs();
  float bitRate;
  switch (kind) {
    case kVieStatusCurrent:
      periodMs = 1000;
      return RecomputeSentBitRate(now) / 1000.0f;
    case kVieStatusAverage:
      bitRate = _avgSentBitRate;
      break;
    case kVieStatusMin:
      bitRate = _minSentBitRate;
      break;
    case kVieStatusMax:
      bitRate = _maxSentBitRate;
      break;
    default:
      return 0.0f;
  }
  periodMs = static_cast<uint32_t>(now - _statsStartTime);
  return bitRate / 1000.0f;
}

void VCMMediaOptimization::ProcessIncomingFrameRate(int64_t nowMs, int32_t countStatistics)
{
  CriticalSectionScoped cs(_lock);
  const float rate = ComputeInputFrameRate(nowMs);
  // The rate is refreshed in any case; only a value of 1 lets it into the statistics.
  if (countStatistics != 1) {
    return;
  }
  // -1 marks a figure not taken yet. A zero rate may set the maximum but not the minimum, so a
  // silent start does not pin the minimum at 0.
  if (rate != 0.0f && (rate < _minFrameRate || _minFrameRate == -1.0f)) {
    _minFrameRate = rate;
  }
  if (rate > _maxFrameRate || _maxFrameRate == -1.0f) {
    _maxFrameRate = rate;
  }
  _frameRateSum += static_cast<int64_t>(rate);
  // The count starts only once the sum is non-zero, which keeps leading idle ticks out of the
  // average. Rates 0, 0 and 14.9 give a sum of 14 over a count of 1.
  if (_frameRateSum != 0) {
    ++_frameRateCount;
    _avgFrameRate = static_cast<float>(_frameRateSum / _frameRateCount);
  }
}

// Returns -6 when there is no dropper or the kind is unknown, and -1 for a statistic not taken
// yet. Otherwise the dropper corrects the input rate, unless _skipFrameFlag is set.
float VCMMediaOptimization::SentFrameRate(VieStatusType kind, int32_t)
{
  CriticalSectionScoped cs(_lock);
  if (_dropper == nullptr) {
    return -6.0f;
  }
  float rate;
  switch (kind) {
    case kVieStatusCurrent:
      rate = static_cast<float>(RoundedRate(ComputeInputFrameRate(NowMs())));
      break;
    case kVieStatusAverage:
      rate = _avgFrameRate;
      break;
    case kVieStatusMin:
      rate = _minFrameRate;
      break;
    case kVieStatusMax:
      rate = _maxFrameRate;
      break;
    default:
      return -6.0f;
  }
  // A statistic not taken yet (-1) has no frame rate to correct.
  if (_skipFrameFlag != 0 || rate < 0.0f) {
    return rate;
  }
  return _dropper->ActualFrameRate(static_cast<uint32_t>(rate));
}

int32_t VCMMediaOptimization::UpdateWithEncodedData(int32_t encodedLength, FrameType frameType)
{
  CriticalSectionScoped cs(_lock);
  // Runs before the length check, because a tick or an empty frame must still refresh the bit rate
  // though it counts as no frame below.
  UpdateBitRateEstimate(encodedLength, NowMs());
  if (encodedLength < 1) {
    return 0;
  }
  const bool key = IsKeyFrame(frameType);
  _dropper->Fill(static_cast<uint32_t>(encodedLength), key ? 0 : 1);
  // Key and golden frames go into neither ring, so they cannot distort the reference to delta
  // ratio.
  if (frameType == kVideoFrameDelta) {
    PushFrameSize(_deltaFrameSizes, encodedLength);
  } else if (frameType == kVideoFrameReference) {
    PushFrameSize(_refFrameSizes, encodedLength);
  }
  // Guards the division. Packets stay fractional: 3000 bytes at an MTU of 1200 count as 2.5. The
  // QM sizes sit under the same condition, so without an MTU they are not updated either.
  if (_mtu > 0) {
    const float packets = static_cast<float>(encodedLength) / static_cast<float>(_mtu);
    if (key) {
      _lossProtLogic->UpdatePacketsPerFrameKey(packets);
    } else {
      _lossProtLogic->UpdatePacketsPerFrame(packets);
    }
    if (_enableQm != 0) {
      _qmSelect->UpdateEncodedSize(static_cast<uint64_t>(encodedLength), frameType);
    }
  }
  if (key) {
    _lossProtLogic->UpdateKeyFrameSize(static_cast<float>(encodedLength));
    ++_sentKeyFrames;
  } else {
    ++_sentDeltaFrames;
  }
  _usTxBrRaw += static_cast<uint64_t>(encodedLength);
  return 0;
}

// The index names the oldest entry, which is overwritten. The order inside the ring does not
// matter, since GetFrameLengthRatio only sums it.
void VCMMediaOptimization::PushFrameSize(FrameSizeRing &ring, int32_t size)
{
  ring.sizes[ring.index] = size;
  ring.index = (ring.index + 1) % kFrameSizeRing;
}

// Compares the summed sizes of recent reference and delta frames, held within 1 to 5. Sums of
// 24000 and 8000 give 3.0. Until both rings are filled with positive sizes the ratio is 1, and the
// traced sums are then only partial.
float VCMMediaOptimization::GetFrameLengthRatio()
{
  CriticalSectionScoped cs(_lock);
  int64_t sumRef = 0;
  int64_t sumDelta = 0;
  bool complete = true;
  for (int i = 0; i < kFrameSizeRing; ++i) {
    if (_refFrameSizes.sizes[i] <= 0 || _deltaFrameSizes.sizes[i] <= 0) {
      complete = false;
      break;
    }
    sumRef += _refFrameSizes.sizes[i];
    sumDelta += _deltaFrameSizes.sizes[i];
  }
  float ratio = complete ? static_cast<float>(sumRef) / static_cast<float>(sumDelta) : 1.0f;
  if (ratio < 1.0f) {
    ratio = 1.0f;
  } else if (ratio > 5.0f) {
    ratio = 5.0f;
  }
  LVX_TRACE(kTraceInfo, _id,
            "#fec# calc frame length ratio!sumRefFrameLength %d sumDeltaFrameLength %d ratio is "
            "%2.3f",
            static_cast<int>(sumRef), static_cast<int>(sumDelta), static_cast<double>(ratio));
  return ratio;
}

int32_t VCMMediaOptimization::SentFrameCount(VCMFrameCount &frameCount)
{
  CriticalSectionScoped cs(_lock);
  frameCount.numKeyFrames = _sentKeyFrames;
  frameCount.numDeltaFrames = _sentDeltaFrames;
  return 0;
}

void VCMMediaOptimization::GetCodeSize(uint16_t &width, uint16_t &height)
{
  CriticalSectionScoped cs(_lock);
  width = _codecWidth;
  height = _codecHeight;
}

uint32_t VCMMediaOptimization::GetEncodingConfigFrame()
{
  CriticalSectionScoped cs(_lock);
  return static_cast<uint32_t>(_userFrameRate);
}

// Averages the raw counters over the interval, where bytes * 8 / ms is kbit/s. 30 frames and
// 250000 bytes in 2000 ms give 15 fps and 1000 kbit/s. The counters are not cleared here, so the
// interval must match the time they have been running. A zero interval returns -1 and leaves both
// outputs untouched.
int32_t VCMMediaOptimization::GetEncodingFpsAndRate(uint32_t senderTimeInterval, uint8_t &fps,
                                                    uint16_t &kbps)
{
  CriticalSectionScoped cs(_lock);
  if (senderTimeInterval == 0) {
    LVX_TRACE(kTraceError, _id,
              "senderTimeInterval == 0, could not get the session info, _ucTxFps %d _usTxBrRaw %d",
              static_cast<int>(_ucTxFps), static_cast<int>(_usTxBrRaw));
    return -1;
  }
  fps = static_cast<uint8_t>(_ucTxFps * 1000 / senderTimeInterval);
  kbps = static_cast<uint16_t>(_usTxBrRaw * 8 / senderTimeInterval);
  LVX_TRACE(kTraceInfo, _id,
            "_ucTxFps %f _usTxBrRaw %f senderTimeInterval:%d ucTxFps:%d usTxBrRaw:%d",
            static_cast<double>(_ucTxFps), static_cast<double>(_usTxBrRaw),
            static_cast<int>(senderTimeInterval), fps, kbps);
  return 0;
}

bool VCMMediaOptimization::IsQMDecitionMaxInternalTimeup()
{
  CriticalSectionScoped cs(_lock);
  return NowMs() - _lastDecisionTime > kQmDecisionMaxIntervalMs;
}

// Only reads the flag; asking does not clear it.
int32_t VCMMediaOptimization::IsCPUChangedFps()
{
  CriticalSectionScoped cs(_lock);
  return _fpsChanged;
}

// Needs no lock, since the threshold is a static atomic shared by all instances.
uint32_t VCMMediaOptimization::GetCpuPayload()
{
  return VCMQmResolution::GetCpuThreshold();
}

float VCMMediaOptimization::GetPerFrameBitrate()
{
  CriticalSectionScoped cs(_lock);
  return _qmSelect->GetPerFrameBandwidth();
}

}  // namespace lvx_engine
