// Media optimisation: construction, reset, configuration and the protection
// methods the engine core switches on.
#include "media_optimization.h"

#include "clock.h"
#include "content_metrics_processing.h"
#include "critical_section_scoped.h"
#include "fec_method.h"
#include "frame_dropper.h"
#include "loss_protection_logic.h"
#include "qm_resolution.h"
#include "vcm_protection_callback.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

}  // namespace

// The helpers are created here and held as owning raw pointers, with the destructor as their
// counterpart. Rates, switches and callbacks take their starting values from the initialisers in
// the header.
VCMMediaOptimization::VCMMediaOptimization(int32_t id)
    // Re-entered: SetTargetRates calls DecideEncoderParameters, then SelectQuality, then
    // QMUpdate, each taking it.
    : _lock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _id(id),
      _dropper(new VCMFrameDropper(id)),
      _lossProtLogic(new VCMLossProtectionLogic(id)),
      _contentMetrics(new VCMContentMetricsProcessing()),
      _qmSelect(new VCMQmResolution()),
      _statsStartTime(NowMs())
{
  EmptyFrameTimes();
  // Size 0 at time 0: every slot counts as filled and lies outside every
  // window until a reset empties them.
  for (EncodedSample &sample : _encodedSamples) {
    sample = {0, 0};
  }
  EmptyFrameSizeRing(_refFrameSizes);
  EmptyFrameSizeRing(_deltaFrameSizes);
}

// The loss logic drops its protection methods before it is deleted itself, and the lock goes last.
// Registered callbacks are not deleted here; they stay the property of whoever registered them.
VCMMediaOptimization::~VCMMediaOptimization()
{
  _lossProtLogic->ClearLossProtections();
  delete _lossProtLogic;
  delete _dropper;
  delete _contentMetrics;
  delete _qmSelect;
  delete _lock;
}

// Clears measurements, counters and the codec size, but leaves registered callbacks, the ARS
// switches, the FEC type and _enableQm as configured. SetEncodingData has to run afterwards to
// give the object a rate and a size again.
int32_t VCMMediaOptimization::Reset()
{
  CriticalSectionScoped cs(_lock);
  const int64_t now = NowMs();
  // The slots are emptied first, so that the frame rate is computed over an empty window and not
  // over frames from before the reset.
  EmptyFrameTimes();
  ComputeInputFrameRate(now);

  _dropper->Reset();
  _dropper->SetRates(0.0f, 0.0f);
  _lossProtLogic->Reset();
  _contentMetrics->Reset();
  _qmSelect->Reset();
  _lossProtLogic->_frameRateFps = _inputFrameRate;
  _lossProtLogic->Reset();

  _previousTargetBitRate = 0;
  LVX_TRACE(kTraceDebug, _id, "---ARS---mediaOpt reset!----");

  // With both times at zero, the five-second hold in DecideEncoderParameters counts from clock
  // zero; the next SetEncodingData starts it afresh.
  _lastQmChangeTime = 0;
  _lastEncodingDataTime = 0;
  // A zero size differs from any real one, so the next SetEncodingData sees a size change and
  // resets the dropper even if the same size comes back.
  _codecWidth = 0;
  _codecHeight = 0;
  _userFrameRate = 0.0f;
  _targetBitRate = 0;
  _configuredBitRate = 0;
  _protectionBitRate = 0;
  _sentKeyFrames = 0;
  _sentDeltaFrames = 0;
  _fpsChangedBySelection = 0;
  _lastDecisionTime = 0;
  _frameRateCount = 0;
  _sentBitRate = 0.0f;
  _minSentBitRate = 0.0f;
  _maxSentBitRate = 0.0f;
  _avgSentBitRate = 0.0f;
  _sentBitRateSum = 0;
  _sentBitRateCount = 0;
  for (EncodedSample &sample : _encodedSamples) {
    // Size -1 marks the slot as empty, unlike the {0, 0} of the constructor, which counts as a
    // filled slot.
    sample = {-1, 0};
  }
  _statsStartTime = now;
  return 0;
}

// A time of -1 stands for a slot that holds no frame.
void VCMMediaOptimization::EmptyFrameTimes()
{
  for (int64_t &time : _inputFrameTimes) {
    time = -1;
  }
}

void VCMMediaOptimization::EmptyFrameSizeRing(FrameSizeRing &ring)
{
  for (int32_t &size : ring.sizes) {
    size = -1;
  }
  ring.index = 0;
}

// Makes bitRate the target, the previous target and the configured rate at once, so the protection
// share of earlier reports is forgotten. The configured rate is then left alone by the rate
// updates, which lets CheckEncoderParasOnlyByCpuLoading start from it again.
void VCMMediaOptimization::SetEncodingData(VideoCodecType codecType, int32_t maxBitRate,
                                           uint32_t frameRate, uint32_t bitRate, uint16_t width,
                                           uint16_t height, uint32_t qmCodecMode,
                                           uint32_t bUsing360p)
{
  CriticalSectionScoped cs(_lock);
  // Starts the hold in DecideEncoderParameters: apart from the very first decision, no new
  // resolution or frame rate is selected until this time is five seconds old.
  _lastEncodingDataTime = NowMs();
  _contentMetrics->Reset();
  _contentMetrics->UpdateFrameRate(frameRate);

  // Saved before _codecType is overwritten, because the comparison further down needs the old
  // type.
  const uint32_t previousCodecType = _codecType;
  _qmCodecMode = qmCodecMode;
  _codecMaxBitRate = maxBitRate;
  _codecType = codecType;
  _previousTargetBitRate = bitRate;
  _targetBitRate = bitRate;
  _configuredBitRate = bitRate;

  _lossProtLogic->UpdateBitRate(static_cast<float>(bitRate));
  _lossProtLogic->_frameRateFps = static_cast<float>(frameRate);
  _lossProtLogic->UpdateFrameSize(width, height);

  // The dropper loses its state only when the codec or the size changes; a mere change of rate
  // keeps it. _codecWidth and _codecHeight must still hold the old size here, so they are assigned
  // after this test.
  if (width != _codecWidth || height != _codecHeight ||
      static_cast<uint32_t>(codecType) != previousCodecType) {
    _dropper->Reset();
  }
  _dropper->SetRates(static_cast<float>(bitRate), static_cast<float>(frameRate));

  // This is the rate that SelectQuality and QMUpdate compare a new choice with. It is kept in
  // eight bits, so frame rates have to stay within 255.
  _LastFps = static_cast<uint8_t>(frameRate);
  _userFrameRate = static_cast<float>(frameRate);
  _codecWidth = width;
  _codecHeight = height;
  LVX_TRACE(kTraceInfo, _id,
            "#fec# _targetBitRate %d, _userFrameRate %f, _codecWidth %d, _codecHeight %d, "
            "bUsing360p %d",
            static_cast<int>(_targetBitRate), static_cast<double>(_userFrameRate), _codecWidth,
            _codecHeight, static_cast<int>(bUsing360p));
  _qmSelect->Initialize(static_cast<float>(_targetBitRate), _userFrameRate, width, height,
                        _qmCodecMode, bUsing360p);
}

void VCMMediaOptimization::SetMtu(int32_t mtu)
{
  CriticalSectionScoped cs(_lock);
  _mtu = mtu;
}

// The callback is kept without taking ownership and may be null; it is tested before each use. It
// is called with _lock held.
int32_t VCMMediaOptimization::RegisterProtectionCallback(VCMProtectionCallback *protectionCallback)
{
  CriticalSectionScoped cs(_lock);
  LVX_TRACE(kTraceInfo, _id, "#fec# RegisterProtectionCallback!");
  _protectionCallback = protectionCallback;
  return 0;
}

int32_t VCMMediaOptimization::RegisterEncoderSettingCallback(
    VCMEncoderSettingCallback *encoderSettingCallback)
{
  CriticalSectionScoped cs(_lock);
  _encoderSettingCallback = encoderSettingCallback;
  VCMProtectionMethod *method = _lossProtLogic->SelectedMethod();
  // With no method selected, the callback is only kept here, where QMUpdate asks it for the
  // resized resolution.
  if (method != nullptr) {
    method->RegisterEncoderSettingCallback(encoderSettingCallback);
  }
  return 0;
}

// Registration doubles as the switch for the adaptive decisions: a null callback sets _enableQm to
// 0, and DecideEncoderParameters then skips the selection.
int32_t VCMMediaOptimization::RegisterVideoQMCallback(VCMQMSettingsCallback *videoQMSettings)
{
  CriticalSectionScoped cs(_lock);
  _qmCallback = videoQMSettings;
  _enableQm = videoQMSettings != nullptr ? 1 : 0;
  return 0;
}

void VCMMediaOptimization::EnableFrameDropper(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  _dropper->Enable(enable);
}

// Enabling builds a method object and hands it over; disabling passes null, so that the type alone
// tells ChangeProtectionMethod what to remove. EnableFEC and EnableNackFEC work the same way.
bool VCMMediaOptimization::EnableNack(int32_t enable)
{
  return ChangeProtectionMethod(enable != 0 ? new VCMNackMethod(_id) : nullptr, kNACK);
}

bool VCMMediaOptimization::EnableFEC(int32_t enable)
{
  return ChangeProtectionMethod(enable != 0 ? new VCMFecMethod(_id) : nullptr, kFEC);
}

bool VCMMediaOptimization::EnableNackFEC(int32_t enable)
{
  return ChangeProtectionMethod(enable != 0 ? new VCMNackFecMethod(_id) : nullptr, kNackFec);
}

// Takes over created: the loss logic keeps it if AddMethod accepts it, otherwise it is deleted
// here, so callers must not touch it afterwards. False can mean a refused method, a failed removal
// or a false result from the final UpdateMethod.
bool VCMMediaOptimization::ChangeProtectionMethod(VCMProtectionMethod *created,
                                                  VCMProtectionMethodEnum type)
{
  CriticalSectionScoped cs(_lock);
  if (created != nullptr) {
    if (!_lossProtLogic->AddMethod(created)) {
      delete created;
      return false;
    }
  } else if (!_lossProtLogic->RemoveMethod(type)) {
    return false;
  }
  return _lossProtLogic->UpdateMethod(nullptr);
}

// These are starting values only: RequestMethodProtection replaces all three once ARS controls the
// protection. The delta factor also sets how much room CheckEncoderParasOnlyByCpuLoading leaves
// for FEC.
int32_t VCMMediaOptimization::SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd)
{
  CriticalSectionScoped cs(_lock);
  if (_lossProtLogic == nullptr) {
    LVX_TRACE(kTraceError, _id, "_lossProtLogic is NULL");
    return -1;
  }
  _lossProtLogic->_initFactorK = key;
  _lossProtLogic->_initFactorD = delta;
  _lossProtLogic->_initFactorNRD = nrd;
  return 0;
}

// Pushes the selected method's factors to the engine core at once, without waiting for the next
// network report. Without a selected method or a callback, the loss rate is only stored in the
// loss logic.
int32_t VCMMediaOptimization::SetCodecFECLossRate(FECMethod method, float lossPercent,
                                                  uint16_t frameSize)
{
  CriticalSectionScoped cs(_lock);
  _lossProtLogic->SetIniteLossRate(method, lossPercent, frameSize, nullptr);
  VCMProtectionMethod *selected = _lossProtLogic->SelectedMethod();
  if (selected != nullptr && _protectionCallback != nullptr) {
    _protectionCallback->ProtectionRequest(
        selected->RequiredProtectionFactorD(), selected->RequiredProtectionFactorNRD(),
        selected->RequiredProtectionFactorK(), UsesNack(selected) ? 1 : 0);
  }
  return 0;
}

bool VCMMediaOptimization::UsesNack(VCMProtectionMethod *method)
{
  return method->Type() == kNACK || method->Type() == kNackFec;
}

void VCMMediaOptimization::EnableMultilayerReference(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  _lossProtLogic->_multiRef = enable;
}

void VCMMediaOptimization::SetReferenceLayerNum(uint8_t layerNum)
{
  CriticalSectionScoped cs(_lock);
  _lossProtLogic->_referenceLayerNum = layerNum;
}

// Works only together with EnableARSCtrlFec: ArsControlsProtection asks for both switches to be
// non-zero.
void VCMMediaOptimization::EnableProtectionType(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  LVX_TRACE(kTraceInfo, _id, "_enableProtectionType %d", enable);
  _enableProtectionType = enable;
}

void VCMMediaOptimization::EnableARSCtrlFec(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  _arsCtrlFec = enable;
}

// Gates the extra rate check of _qmSelect. DecideEncoderParameters applies that check even with
// _enableQm at 0, while the one in SetTargetRates needs both switches.
void VCMMediaOptimization::EnableARSCtrlBitRate(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  _arsCtrlBitRate = enable;
  LVX_TRACE(kTraceDebug, _id, "---ARS---EnableARSCtrlBitRate:%d", enable);
}

void VCMMediaOptimization::EnableARSCtrlFrameSize(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  LVX_TRACE(kTraceDebug, _id, "---ARS-currently,size-changed not allowed! 2012-3-24");
  // Whatever the trace says, the switch is passed on unchanged.
  _qmSelect->EnableARSCtrlFrameSize(enable);
}

void VCMMediaOptimization::EnableARSCtrlFrameRate(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  LVX_TRACE(kTraceInfo, _id, "---ARS--- EnableARSCtrlFrameRate %d!", enable);
  _qmSelect->EnableARSCtrlFrameRate(enable);
}

void VCMMediaOptimization::EnableComplementVideoARS(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  _qmSelect->EnableComplementVideoARS(enable);
}

// The maximum comes first; both are plain unsigned values, so swapped arguments would compile
// unnoticed.
void VCMMediaOptimization::SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate)
{
  CriticalSectionScoped cs(_lock);
  _qmSelect->SetARSFramerateRange(maxFrameRate, minFrameRate);
}

// Setting the same state twice is only traced, and the result is 0 either way.
int32_t VCMMediaOptimization::SetSessionStarting(int32_t isStarting)
{
  CriticalSectionScoped cs(_lock);
  if (_bStarting == isStarting) {
    LVX_TRACE(kTraceInfo, _id, "the channel is already _bStarting %d before", _bStarting);
  } else {
    LVX_TRACE(kTraceInfo, _id, "Set _bStarting %d to isStarting %d", _bStarting, isStarting);
    _bStarting = isStarting;
  }
  return 0;
}

void VCMMediaOptimization::SetSkipFrameFlag(int8_t skip)
{
  CriticalSectionScoped cs(_lock);
  _skipFrameFlag = skip;
}

void VCMMediaOptimization::SetEncDropFrame(int32_t drop)
{
  CriticalSectionScoped cs(_lock);
  _encDropFrame = drop;
}

void VCMMediaOptimization::SetDropFrameNew(int32_t drop)
{
  CriticalSectionScoped cs(_lock);
  _dropFrameNew = drop;
}

// Reading does not clear the request; it stands until SetDropFrameNew stores another value.
int32_t VCMMediaOptimization::GetDropFrameNew()
{
  CriticalSectionScoped cs(_lock);
  return _dropFrameNew;
}

// The metrics themselves are ignored. The one effect is to switch the adaptive decisions on, even
// after a null QM callback had switched them off.
void VCMMediaOptimization::updateContentData(const VideoContentMetrics *)
{
  CriticalSectionScoped cs(_lock);
  _enableQm = 1;
}

// Takes effect with the next rate report, when FeedLossLogic passes it on as a VCMFecTypes value
// and GetContinuelossNum chooses the burst length by it.
void VCMMediaOptimization::SetInnerFecType(int32_t fecType)
{
  CriticalSectionScoped cs(_lock);
  _innerFecType = fecType;
}

void VCMMediaOptimization::EnableMultiFrameSEC(int32_t enable)
{
  CriticalSectionScoped cs(_lock);
  _bEnableMultiframeSEC = enable;
}

}  // namespace lvx_engine
