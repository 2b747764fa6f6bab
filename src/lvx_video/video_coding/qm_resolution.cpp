// Adaptive resolution and frame rate: the interval samples, the decision and the
// rate cap.
#include "qm_resolution.h"

#include <algorithm>
#include <iterator>

#include <stdlib.h>

#include "clock.h"
#include "qm_image_type.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Collects rate, CPU and frame-size samples over an interval and turns their averages into a size
// factor and a frame rate. Initialize must succeed first; UpdateEnvionment and UpdateEncodedSize
// then add samples, SelectResolution decides, and CleanEnvionment starts the next interval. The
// decision lives in one _qm object that is reused each time, and the last factor and frame rate
// are kept because the next decision moves on from them. checkRateOnceMore caps a rate by the size
// and frame rate chosen last.
constexpr float kMinUserFrameRate = 1.0f;
constexpr float kMaxUserFrameRate = 30.0f;
constexpr uint32_t kMinWidth = 96;
constexpr uint32_t kMaxWidth = 4096;
constexpr uint32_t kMinHeight = 96;
constexpr uint32_t kMaxHeight = 2048;
// Below this share of the size's maximum rate the size may change.
constexpr float kResizeTargetRatio = 50.0f;
// 360p mode: at or below the low mark the lower step comes in; the upper step
// returns after the target stayed at the good mark for the hold time.
constexpr float k360pLowMark = 350.0f;
constexpr float k360pGoodMark = 450.0f;
constexpr int64_t k360pHoldMs = 30000;
constexpr uint8_t k240pImageType = 1;
constexpr uint8_t k360pImageType = 2;
constexpr uint16_t kMaxFrameRate = 30;
constexpr uint16_t kMaxFactor = 4;
// Frame rate the middle of the rate range settles at.
constexpr uint16_t kMiddleFrameRate = 8;
// Frame rate moves at most this far per decision.
constexpr int32_t kFrameRateStep = 2;
constexpr uint32_t kCodecModeHalf = 2;
constexpr uint32_t kCodecModeReduced = 1;

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

const char *TrueFalse(bool value)
{
  return value ? "true" : "false";
}

}  // namespace

// One threshold for all instances, atomic so that it can be read and set without a lock.
std::atomic<uint32_t> VCMQmResolution::_cpuThreshold{90};

VCMQmResolution::VCMQmResolution() : _qm(new VCMResolutionScale()), _lowResChangeTime(NowMs())
{
  _maxRateForCurrentSTmax = 400;
  _usrMaxFrameRate = 30;
  _usrMinFrameRate = 1;
  Reset();
}

VCMQmResolution::~VCMQmResolution()
{
  delete _qm;
}

// Leaves _initialized alone, so on a running instance the interval sums are cleared too, while
// before Initialize CleanEnvionment returns early.
void VCMQmResolution::Reset()
{
  _bufferLevel = 0.0f;
  _perFrameBandwidth = 0.0f;
  _targetBitRate = 0.0f;
  _userFrameRate = 0.0f;
  _incomingFrameRate = 0.0f;
  _perFrameBudget = 0.0f;
  CleanEnvionment();
  ResetQM();
}

int32_t VCMQmResolution::Initialize(float bitRate, float userFrameRate, uint32_t width,
                                    uint32_t height, uint32_t qmCodecMode, uint32_t bUsing360p)
{
  // Checked before anything is stored, so a refused call returns -4 and leaves the earlier setup
  // in force.
  if (userFrameRate > kMaxUserFrameRate || userFrameRate < kMinUserFrameRate || width < kMinWidth ||
      width > kMaxWidth || height < kMinHeight || height > kMaxHeight) {
    LVX_TRACE(kTraceWarning, -1,
              "---ARS--- paras error width:%d height:%d userFrameRate:%f _FirstIn %d", width,
              height, static_cast<double>(userFrameRate), _initialized);
    return -4;
  }
  LVX_TRACE(kTraceInfo, -1,
            "---ARS--- enter bitRate:%f width:%u height:%u userFrameRate:%f bUsing360p:%u!",
            static_cast<double>(bitRate), width, height, static_cast<double>(userFrameRate),
            bUsing360p);
  _targetBitRate = bitRate;
  _userFrameRate = userFrameRate;
  _qm->frameRate = static_cast<uint16_t>(userFrameRate);
  _lastFrameRateSet = _qm->frameRate;
  _nativeWidth = width;
  _nativeHeight = height;
  _qmCodecMode = qmCodecMode;
  _aspectRatio = static_cast<float>(width) / static_cast<float>(height);
  _imageType = ImageTypeOf(width, height);
  if (bUsing360p == 1) {
    // 360p mode starts at its lower step.
    _qm->bUsing360p = 1;
    _qm->changeTo240P = 1;
  }
  UpdateBitrateRation(width, height);
  _curWidth = width;
  _curHeight = height;
  // Starts the virtual buffer with half a second of data at the given rate.
  _bufferLevel = 0.5f * bitRate;
  // Fixed here from the user's settings; later rate updates change _perFrameBudget instead.
  _perFrameBandwidth = bitRate / userFrameRate;
  // With no usable incoming rate yet the user's rate stands in. Otherwise the budget is the mean
  // of both: 600 kbit/s at 30 and 15 fps gives (20 + 40) / 2 = 30 kbit per frame.
  if (_incomingFrameRate < 1.0f) {
    _incomingFrameRate = userFrameRate;
    _perFrameBudget = bitRate / userFrameRate;
  } else {
    _perFrameBudget = (bitRate / userFrameRate + bitRate / _incomingFrameRate) / 2.0f;
  }
  // Has to be set before CleanEnvionment, which does nothing on an uninitialised instance.
  _initialized = 1;
  CleanEnvionment();
  LVX_TRACE(kTraceInfo, -1,
            "---ARS-codec user set-----,bitRate:%f,width:%d,height:%d,userFrameRate%f",
            static_cast<double>(bitRate), width, height, static_cast<double>(userFrameRate));
  return 0;
}

// Adds one sample to the interval. Target rates are in kbit/s but sentBitRate is in bit/s, hence
// the division by 1000.
void VCMQmResolution::UpdateEnvionment(float targetBitRate, float sentBitRate,
                                       float incomingFrameRate, uint8_t fractionLost,
                                       uint32_t cpuLoad)
{
  CpuSample &slot = _cpuRing[_updateRateCnt % kCpuRingSize];
  slot.cpuLoad = static_cast<uint16_t>(cpuLoad);
  slot.frameRate = _qm->frameRate;
  // A running mean that gives the newest load half the weight: 80 followed by 60 becomes 70.
  _instantCpuLoad = (cpuLoad + _instantCpuLoad) / 2;
  _sumTargetRate += targetBitRate;
  _sumIncomingFrameRate += _incomingFrameRate;
  _sumPacketLoss += fractionLost / 255.0f;
  if (_targetBitRate > 0.0f) {
    // Compares with the target of the previous update, which was in force while these bits were
    // sent. _targetBitRate must therefore be replaced only afterwards.
    const float diff = _targetBitRate - sentBitRate / 1000.0f;
    _sumRateMM += std::abs(diff) / _targetBitRate;
    _sumRateMMSgn += diff > 0.0f ? 1.0f : (diff < 0.0f ? -1.0f : 0.0f);
  }
  ++_updateRateCnt;
  _targetBitRate = targetBitRate;
  _incomingFrameRate = incomingFrameRate;
  // An incoming rate of 0 would divide by zero and gives no budget.
  _perFrameBudget = incomingFrameRate > 0.0f ? targetBitRate / incomingFrameRate : 0.0f;
  LVX_TRACE(kTraceDebug, -1, "---ARS-codec status-----,_targetBitRate:%f, avgSentBitRatekbps:%f",
            static_cast<double>(targetBitRate), static_cast<double>(sentBitRate / 1000.0f));
}

// Each frame adds its budget to the virtual buffer and takes out its real size. At 600 kbit/s and
// 15 fps the budget is 40 kbit; a frame of 6000 bytes is 48 kbit, so the level falls by 8. At or
// below 6 % of the target, here 36, the frame counts as low.
void VCMQmResolution::UpdateEncodedSize(uint64_t encodedBytes, FrameType)
{
  _encodedBytes += encodedBytes;
  ++_frameCnt;
  _bufferLevel += _perFrameBudget - encodedBytes * 8.0f / 1000.0f;
  if (0.06f * _targetBitRate >= _bufferLevel) {
    ++_lowBufferCnt;
  }
}

// Clears the interval's sums and counters but not the buffer level or the last average target
// rate, which carry over.
void VCMQmResolution::CleanEnvionment()
{
  if (!_initialized) {
    return;
  }
  _sumTargetRate = 0.0f;
  _sumIncomingFrameRate = 0.0f;
  _sumRateMM = 0.0f;
  _sumRateMMSgn = 0.0f;
  _sumPacketLoss = 0.0f;
  _updateRateCnt = 0;
  _lowBufferCnt = 0;
  _encodedBytes = 0;
  _frameCnt = 0;
  // A load of 0 marks an unused slot, so old loads must not survive into the new interval.
  std::fill(std::begin(_cpuRing), std::end(_cpuRing), CpuSample());
}

// Returns -7 before Initialize and leaves the output untouched. On success the caller gets a
// pointer to the object this instance owns; it must not delete it, and the next decision
// overwrites it.
int32_t VCMQmResolution::SelectResolution(VCMResolutionScale **qm)
{
  if (!_initialized) {
    return -7;
  }
  _maxRateForCurrentSTmax = _complementVideo
                                ? static_cast<uint16_t>(ComplementMaxRateOfImageType(_imageType))
                                : static_cast<uint16_t>(MaxRateOf(_imageType, _MaxBitrateRatio));
  AverageCpuLoad();
  // Without a sample in this interval the average of the last one is kept, which also avoids a
  // division by zero.
  if (_updateRateCnt > 0) {
    _avgTargetRate = _sumTargetRate / _updateRateCnt;
  }
  // The average target as a percentage of the size's maximum: 300 of 810 is about 37, under the 50
  // below which the size may change.
  _targetRatio = _avgTargetRate * 100.0f / _maxRateForCurrentSTmax;
  TraceRateStatus();
  MotionNFD();
  Spatial();
  ExpertDecision();
  // Saved only after the decision, since ExpertDecision still needs the previous values for the
  // frame-rate step and the size history.
  _lastFrameRateSet = _qm->frameRate;
  _lastResizeFactor = _qm->heightFactor;
  *qm = _qm;
  return 0;
}

// Averages the newest ring entries, skipping zeros as not measured: loads 0, 60 and 80 give 70.
// The result is 0 if no entry counts.
void VCMQmResolution::AverageCpuLoad()
{
  const uint32_t newest = std::min<uint32_t>(_updateRateCnt, kCpuRingSize);
  uint32_t sum = 0;
  uint32_t counted = 0;
  for (uint32_t i = 0; i < newest; ++i) {
    // i stays below _updateRateCnt, so the unsigned subtraction cannot wrap.
    const uint16_t load = _cpuRing[(_updateRateCnt - 1 - i) % kCpuRingSize].cpuLoad;
    if (load != 0) {
      sum += load;
      ++counted;
    }
  }
  _avgCpuLoad = counted != 0 ? sum / counted : 0;
  LVX_TRACE(kTraceDebug, -1, "---ARS--calc--CPU----,CalcNum = %d, _avgCpuLoad = %u", counted,
            _avgCpuLoad);
}

void VCMQmResolution::TraceRateStatus() const
{
  // An empty interval divides by 1 instead of 0.
  const float samples = _updateRateCnt != 0 ? static_cast<float>(_updateRateCnt) : 1.0f;
  const float frames = _frameCnt != 0 ? static_cast<float>(_frameCnt) : 1.0f;
  LVX_TRACE(kTraceInfo, -1,
            "---ARS-codec status-----,rateMisMatch = %f, avg_MM_sgn = %f,ratioBufferLow = "
            "%f,_frameCnt:%d,_lastFrameRateSet:%d,_avgTargetRate:%f,_maxRateForCurrentSTmax:%d",
            static_cast<double>(_sumRateMM / samples), static_cast<double>(_sumRateMMSgn / samples),
            static_cast<double>(_lowBufferCnt / frames), _frameCnt, _lastFrameRateSet,
            static_cast<double>(_avgTargetRate), _maxRateForCurrentSTmax);
}

// The order matters: the frame rate is chosen for the size factor or 360p step picked just before,
// and the limits come last.
void VCMQmResolution::ExpertDecision()
{
  ChooseResolution();
  ChooseFramerate();
  checkDecision();
}

// The divisor names the size being left, not the one to go to. A size is too large when the
// average is below a sixth of its maximum rate: 1280 x 720 has 2400, so the limit is 400. Sizes of
// type 0 are not reduced further.
bool VCMQmResolution::CanDownsize(uint32_t divisor)
{
  const uint32_t width = _curWidth / divisor;
  const uint32_t height = _curHeight / divisor;
  const uint32_t maxRate = MaxRateOfSize(width, height);
  const uint8_t imageType = ImageTypeOf(width, height);
  const bool down = imageType != 0 && _avgTargetRate < static_cast<float>(maxRate) / 6.0f;
  LVX_TRACE(kTraceInfo, -1,
            "#ARS# init imageType %u maxBitrate %u newBitrate %4.2f canDownsizeResolution(1/2) %s",
            imageType, maxRate, static_cast<double>(_avgTargetRate), TrueFalse(down));
  return down;
}

// Judges the reduced size in use: it is outgrown above 1.5 / 6, a quarter, of its own maximum
// rate. 640 x 360 has 773, so the limit is 193.25. CanDownsize uses a sixth of the same figure,
// about 128.8, and the gap between them holds the size steady.
bool VCMQmResolution::CanGoBack(uint32_t divisor)
{
  const uint32_t width = _curWidth / divisor;
  const uint32_t height = _curHeight / divisor;
  const uint32_t maxRate = MaxRateOfSize(width, height);
  const bool back = _avgTargetRate > 1.5 * maxRate / 6.0;
  LVX_TRACE(kTraceInfo, -1,
            "#ARS# init imageType %u maxBitrate %u newBitrate %4.2f canBackToResolution(1x) %s",
            ImageTypeOf(width, height), maxRate, static_cast<double>(_avgTargetRate),
            TrueFalse(back));
  return back;
}

void VCMQmResolution::ChooseResolution()
{
  // Native size is the default, so a target at 50 % or more, or disabled size control, returns
  // there at once without passing through the middle step.
  uint16_t factor = 1;
  if (_complementVideo) {
    // Complement video never resizes.
    _frameSizeCtrl = 0;
  } else {
    if (_frameSizeCtrl && _targetRatio < kResizeTargetRatio) {
      switch (_lastResizeFactor) {
        case 1:
          // From 1280 x 720 an average of 100 is below both 400 and 128.8, so the size goes
          // straight to a quarter of each side.
          factor = CanDownsize(1) ? (CanDownsize(2) ? 4 : 2) : 1;
          break;
        case 2:
          factor = CanGoBack(2) ? 1 : (CanDownsize(2) ? 4 : 2);
          break;
        case 4:
          // Climbing also goes step by step through the limits: the quarter size must be outgrown
          // first, and then the half size as well to reach native.
          factor = CanGoBack(4) ? (CanGoBack(2) ? 1 : 2) : 4;
          break;
        default:
          LVX_TRACE(kTraceError, -1,
                    "#ARS# wrong history paras!!history resize times: %u averageBW %4.2f "
                    "imageType %u",
                    _lastResizeFactor, static_cast<double>(_avgTargetRate), _imageType);
          break;
      }
    }
    if (_frameSizeCtrl && _qm->bUsing360p) {
      Choose360pStep();
    }
  }
  _qm->widthFactor = factor;
  _qm->heightFactor = factor;
  LVX_TRACE(kTraceInfo, -1,
            "#ARS# choose resolution!enable %d init imageType %u target bitrate %4.2f "
            "last-resolution %u now-resolution %u",
            _frameSizeCtrl, _imageType, static_cast<double>(_avgTargetRate), _lastResizeFactor,
            factor);
}

// Works on the newest target, not the interval average. The step down is immediate, the step up
// waits. If the target reaches 460 at 10 s and stays there, the upper step returns at the first
// decision from 40 s on; one decision that sees less than 450 restarts the wait. Between 350 and
// 450 the step stays as it is.
void VCMQmResolution::Choose360pStep()
{
  const int64_t now = NowMs();
  const float target = _targetBitRate;
  if (_goodTargetRateMark == 0) {
    if (target >= k360pGoodMark) {
      _goodTargetRateMark = 1;
      _goodTargetRateTime = now;
    } else {
      // Zero means that no hold time is running, which the step-up test below relies on.
      _goodTargetRateTime = 0;
    }
  } else if (target < k360pGoodMark) {
    _goodTargetRateMark = 0;
    _goodTargetRateTime = 0;
  }
  const uint32_t lastChange = _qm->changeTo240P;
  if (_qm->changeTo240P == 0 && target <= k360pLowMark) {
    _qm->changeTo240P = 1;
    _lowResChangeTime = now;
  } else if (_qm->changeTo240P == 1 && _goodTargetRateTime != 0 &&
             now - _goodTargetRateTime >= k360pHoldMs) {
    _qm->changeTo240P = 0;
    _lowResChangeTime = now;
  }
  LVX_TRACE(kTraceInfo, -1,
            "#ARS# _avgTargetRate %3.2f lastchange %d nowchange %d timeInternal %lld "
            "_goodTargetRateMark %d timeInternalTo360 %lld toGoodTargetRateTime %lld "
            "_targetBitRate %3.2f",
            static_cast<double>(_avgTargetRate), lastChange, _qm->changeTo240P,
            static_cast<long long>(now - _lowResChangeTime), _goodTargetRateMark,
            static_cast<long long>(_goodTargetRateTime != 0 ? now - _goodTargetRateTime : 0),
            static_cast<long long>(_goodTargetRateTime), static_cast<double>(target));
}

// In 360p mode the step alone fixes the type, whatever the native size. Otherwise the type follows
// the reduced size, and an unexpected factor is traced and treated as native.
uint8_t VCMQmResolution::getNewImageType()
{
  if (_qm->bUsing360p) {
    return _qm->changeTo240P ? k240pImageType : k360pImageType;
  }
  const uint16_t factor = _qm->heightFactor;
  if (factor == 2 || factor == 4) {
    const uint8_t type = ImageTypeOf(_curWidth / factor, _curHeight / factor);
    LVX_TRACE(kTraceInfo, -1, "#ARS# init-image %u resize times %u new-image %u", _imageType,
              factor, type);
    return type;
  }
  if (factor != 1) {
    LVX_TRACE(kTraceError, -1, "#ARS# wrong history paras!!init-image %u resize times %u",
              _imageType, factor);
  }
  return _imageType;
}

// With frame-rate control off the user's rate is taken, cut to a whole number. frameSize is only
// for the trace and stays 0 when no frame size was worked out.
void VCMQmResolution::ChooseFramerate()
{
  uint16_t frameRate;
  float frameSize = 0.0f;
  uint8_t imageType = _imageType;
  if (!_frameRateCtrl) {
    frameRate = static_cast<uint16_t>(_userFrameRate);
  } else {
    imageType = getNewImageType();
    frameRate = _complementVideo ? ComplementFramerate(imageType, frameSize)
                                 : NormalFramerate(imageType, frameSize);
  }
  _qm->frameRate = frameRate;
  LVX_TRACE(kTraceInfo, -1,
            "#ARS# choose framerate!enable %d init imageType %u target bitrate %4.2f "
            "new-resolution %u Framesize %3.2f new-framerate %u,_usrMaxFrameRate %d",
            _frameRateCtrl, imageType, static_cast<double>(_avgTargetRate), _qm->heightFactor,
            static_cast<double>(frameSize), frameRate, _usrMaxFrameRate);
}

uint16_t VCMQmResolution::ComplementFramerate(uint8_t imageType, float &frameSize) const
{
  const float rate = _avgTargetRate;
  const uint32_t unit = ComplementMaxRateOfImageType(imageType) / 3;
  if (rate >= 8.0f * unit) {
    return BoundByUser(kMiddleFrameRate);
  }
  if (rate > 7.0f * unit) {
    frameSize = unit;
  } else if (rate > 5.0f * unit) {
    frameSize = 1.1f * unit;
  } else if (rate > 3.0f * unit) {
    frameSize = 1.15f * unit;
  } else if (rate > 2.4f * unit) {
    frameSize = 1.2f * unit;
  } else {
    frameSize = 1.3f * unit;
  }
  return BoundByUser(static_cast<int32_t>(rate / frameSize + 0.5f));
}

// Picks the frame rate from the average in thirtieths of the size's maximum. For 640 x 480 in full
// codec mode the maximum is 810 and the unit 27, so 216 to 324 is the middle range. An average of
// 270 aims at 8 fps, 150 at 150 / 27 + 1 = 6, and 540 at 540 / 31.05 + 1 = 18.
uint16_t VCMQmResolution::NormalFramerate(uint8_t imageType, float &frameSize)
{
  if (_qm->bUsing360p && _qm->changeTo240P) {
    // The lower 360p step is 320 x 240 at its own reference size.
    LVX_TRACE(kTraceInfo, -1,
              "---ARS--- native width %u height %u imagetype %u resolution ratio %3.2f "
              "_MaxBitrateRatio change to %3.2f",
              320u, 240u, k240pImageType, static_cast<double>(_MaxBitrateRatio), 1.0);
    _MaxBitrateRatio = 1.0f;
  } else if (_qm->heightFactor == 2 || _qm->heightFactor == 4) {
    // The ratio must belong to the reduced size, because imageType already does.
    UpdateBitrateRation(_curWidth / _qm->heightFactor, _curHeight / _qm->heightFactor);
  }
  uint32_t maxRate = MaxRateOf(imageType, _MaxBitrateRatio);
  // These codec modes work with half or 80 % of the usable rate, 405 or 648 instead of 810; other
  // modes keep all of it.
  if (_qmCodecMode == kCodecModeHalf) {
    maxRate = static_cast<uint32_t>(maxRate * 0.5f);
  } else if (_qmCodecMode == kCodecModeReduced) {
    maxRate = static_cast<uint32_t>(maxRate * 0.8f);
  }
  const uint32_t unit = maxRate / 30;
  const uint32_t lower = 8 * unit;
  const uint32_t upper = static_cast<uint32_t>(1.5f * lower);
  const float rate = _avgTargetRate;
  if (rate > lower && rate < upper) {
    LVX_TRACE(kTraceInfo, -1,
              "#ARS# choose framerate!avgTargetBps %3.1f is between min(%u) and max(%u) set Fps "
              "to %u",
              static_cast<double>(rate), lower, upper, kMiddleFrameRate);
    return BoundByUser(StepLimited(kMiddleFrameRate));
  }
  frameSize = rate < lower ? unit : FrameKbitsAt(rate, unit);
  // The user's range is applied after the step limit and so wins over it.
  return BoundByUser(StepLimited(static_cast<int32_t>(rate / frameSize + 1.0f)));
}

// With 15 set last, a wish for 24 gives 17 now and can reach 19 at the next decision.
int32_t VCMQmResolution::StepLimited(int32_t frameRate) const
{
  const int32_t last = _lastFrameRateSet;
  return std::clamp(frameRate, last - kFrameRateStep, last + kFrameRateStep);
}

// The limits are unsigned, so the comparison is made in 64 bits to keep a negative frame rate from
// StepLimited below the minimum.
uint16_t VCMQmResolution::BoundByUser(int32_t frameRate) const
{
  frameRate = std::min<int64_t>(frameRate, _usrMaxFrameRate);
  frameRate = std::max<int64_t>(frameRate, _usrMinFrameRate);
  return static_cast<uint16_t>(frameRate);
}

// The last gate before the result is handed out. The user's range applies only while frame-rate
// control is on.
void VCMQmResolution::checkDecision()
{
  _qm->heightFactor = std::clamp<uint16_t>(_qm->heightFactor, 1, kMaxFactor);
  _qm->frameRate = std::clamp<uint16_t>(_qm->frameRate, 1, kMaxFrameRate);
  if (_frameRateCtrl) {
    _qm->frameRate = BoundByUser(_qm->frameRate);
  }
  LVX_TRACE(kTraceInfo, -1, "---ARS---update---,SIZE factor:%d,FR select:%d", _qm->heightFactor,
            _qm->frameRate);
}

// The size's maximum rate is allowed in full from 15 fps up and in proportion below: 640 x 480 has
// 810, so at 10 fps the cap is 10 * 810 / 15 = 540. It uses the factors and frame rate of the last
// decision, so SelectResolution should have run before.
uint32_t VCMQmResolution::checkRateOnceMore(uint32_t usableRate)
{
  uint32_t cap;
  if (_complementVideo) {
    // Complement video gets ten times its table rate, reduced only at 1 fps: type 2 gives 1500, or
    // 1000 at 1 fps.
    const uint16_t base = static_cast<uint16_t>(ComplementMaxRateOfImageType(_imageType) * 10);
    cap = std::min<uint32_t>(base, static_cast<uint32_t>(base * _lastFrameRateSet / 1.5));
  } else {
    const uint32_t maxRate =
        MaxRateOfSize(_curWidth / _qm->widthFactor, _curHeight / _qm->heightFactor);
    cap = std::min<uint32_t>(maxRate, _lastFrameRateSet * maxRate / 15);
  }
  LVX_TRACE(kTraceDebug, -1,
            "---ARS--rate check-2----,usableRate:%d,_imageType:%d,_lastFrameRateSet:%d,"
            "MaxBitrateForCurrentFps:%d",
            usableRate, _imageType, _lastFrameRateSet, cap);
  return std::min(cap, usableRate);
}

// 0 is also a valid type, so the result alone does not tell an uninitialised instance apart.
uint8_t VCMQmResolution::GetInitialImageType()
{
  if (!_initialized) {
    LVX_TRACE(kTraceError, -1, "#ARS# ars is not initialized!!");
    return 0;
  }
  return _imageType;
}

// The user's rate divided by the user's frame rate as given to Initialize, and 0 after Reset.
float VCMQmResolution::GetPerFrameBandwidth() const
{
  return _perFrameBandwidth;
}

void VCMQmResolution::EnableARSCtrlFrameSize(int32_t enable)
{
  _frameSizeCtrl = enable;
  LVX_TRACE(kTraceInfo, -1, "---ARS----EnableARSCtrlFrameSize:%d", enable);
}

void VCMQmResolution::EnableARSCtrlFrameRate(int32_t enable)
{
  _frameRateCtrl = enable;
  LVX_TRACE(kTraceInfo, -1, "---ARS----EnableARSCtrlFrameRate:%d", enable);
}

// While this is on, the next decision also clears the frame-size control, which then stays off
// until EnableARSCtrlFrameSize sets it again.
void VCMQmResolution::EnableComplementVideoARS(int32_t enable)
{
  _complementVideo = enable;
  LVX_TRACE(kTraceInfo, -1, "---ARS----EnableARSCtrComplementVideolFrameRate:%d", enable);
}

// Takes effect only while frame-rate control is on, so that has to be enabled first. A minimum of
// 0 or a range the wrong way round is ignored and the old range stays.
void VCMQmResolution::SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate)
{
  if (_frameRateCtrl && minFrameRate >= 1 && minFrameRate <= maxFrameRate) {
    _usrMaxFrameRate = maxFrameRate;
    _usrMinFrameRate = minFrameRate;
  }
}

void VCMQmResolution::SetCpuThreshold(uint32_t threshold)
{
  _cpuThreshold = threshold;
}

uint32_t VCMQmResolution::GetCpuThreshold()
{
  return _cpuThreshold;
}

}  // namespace lvx_engine
