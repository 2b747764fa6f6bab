// The filtered loss (an average, and a one-second maximum kept for 30 s), the
// slowly decaying loss peak the methods protect against, and the methods.
#include "loss_protection_logic.h"

#include <atomic>

#include "clock.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

constexpr float kFilterFactor = 0.9999f;
constexpr int64_t kLossMaximumMs = 1000;
// The newest maxima always count; older ones only while this young.
constexpr int kRecentMaxima = 6;
constexpr int64_t kMaximaKeptMs = 10000;
// Decay steps a loss peak is held before it moves towards the current loss.
constexpr int32_t kPeakHoldSteps = 20;

// One counter for the whole process, shared by every logic. Once it reached
// the hold length only that fact counts, so it stops there.
std::atomic<int32_t> g_peakHoldCount{0};

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

// Folds a sample into a filter, weighted by the milliseconds since its last one.
void ApplySince(VCMExpFilter &filter, int64_t &lastMs, float sample)
{
  // One clock reading both weighs the sample and starts the next interval, so no time is lost or
  // counted twice.
  const int64_t now = NowMs();
  filter.Apply(static_cast<float>(now - lastMs), sample);
  lastMs = now;
}

VCMProtectionMethod *MethodOf(const ListItem *item)
{
  return static_cast<VCMProtectionMethod *>(item->GetItem());
}

}  // namespace

VCMLossProtectionLogic::VCMLossProtectionLogic(int32_t id)
    : _avgLossFilter(kFilterFactor),
      _packetsFilter(kFilterFactor),
      _keyPacketsFilter(kFilterFactor),
      _id(id)
{
  Reset();
}

VCMLossProtectionLogic::~VCMLossProtectionLogic()
{
  DeleteMethods();
}

void VCMLossProtectionLogic::DeleteMethods()
{
  while (!_methods.Empty()) {
    delete MethodOf(_methods.First());
    _methods.PopFront();
  }
  // Would otherwise point at a deleted method, which SelectedMethod hands out and FilteredLoss
  // reads.
  _currentMethod = nullptr;
}

void VCMLossProtectionLogic::ClearLossProtections()
{
  DeleteMethods();
}

// Besides clearing the loss history this deletes the methods, so they must be added again, and
// pointers from FindMethod or SelectedMethod are dead afterwards.
void VCMLossProtectionLogic::Reset()
{
  const int64_t now = NowMs();
  _lastLossUpdateTime = now;
  _lastPacketsUpdateTime = now;
  _lastKeyPacketsUpdateTime = now;
  _avgLossFilter.Reset(kFilterFactor);
  _packetsFilter.Reset(kFilterFactor);
  _initFactorK = 0;
  _initFactorD = 0;
  for (VCMLossProbabilitySample &sample : _lossMaxima) {
    sample.maxLoss = 0;
    // UpdateMaxLossHistory and MaxFilteredLossPr read -1 as an empty slot; 0 would pass for a
    // start time.
    sample.startMs = -1;
  }
  _secondMaxLoss = 0;
  DeleteMethods();
}

ListItem *VCMLossProtectionLogic::FindItem(VCMProtectionMethodEnum methodType) const
{
  for (ListItem *item = _methods.First(); item != nullptr; item = _methods.Next(item)) {
    if (MethodOf(item)->Type() == methodType) {
      return item;
    }
  }
  return nullptr;
}

bool VCMLossProtectionLogic::AddMethod(VCMProtectionMethod *newMethod)
{
  if (newMethod == nullptr) {
    LVX_TRACE(kTraceError, VCMId(_id), "newMethod == NULL");
    return false;
  }
  // One method per type lets FindItem stop at the first match and RemoveMethod delete just one
  // entry.
  if (FindItem(newMethod->Type()) != nullptr) {
    LVX_TRACE(kTraceWarning, VCMId(_id), "Methodtype is the same as before. newMethodtype:%d",
              newMethod->Type());
    return false;
  }
  _methods.PushBack(newMethod);
  return true;
}

bool VCMLossProtectionLogic::RemoveMethod(VCMProtectionMethodEnum methodType)
{
  ListItem *item = FindItem(methodType);
  if (item == nullptr) {
    return false;
  }
  VCMProtectionMethod *method = MethodOf(item);
  if (method == _currentMethod) {
    _currentMethod = nullptr;
  }
  _methods.Erase(item);
  delete method;
  return true;
}

VCMProtectionMethod *VCMLossProtectionLogic::FindMethod(VCMProtectionMethodEnum methodType)
{
  ListItem *item = FindItem(methodType);
  if (item == nullptr) {
    LVX_TRACE(kTraceWarning, VCMId(_id), "Not found type %d", methodType);
    return nullptr;
  }
  return MethodOf(item);
}

VCMProtectionMethod *VCMLossProtectionLogic::SelectedMethod() const
{
  return _currentMethod;
}

float VCMLossProtectionLogic::HighestOverhead()
{
  float highest = 0.0f;
  for (ListItem *item = _methods.First(); item != nullptr; item = _methods.Next(item)) {
    const float overhead = MethodOf(item)->RequiredBitRate();
    highest = overhead > highest ? overhead : highest;
  }
  return highest;
}

// Parameters are refreshed first, because the methods all work from the same _params. The loop
// moves _currentMethod along, so the last one added ends up selected and its type decides which
// loss FilteredLoss returns.
bool VCMLossProtectionLogic::UpdateMethod(VCMProtectionMethod *)
{
  UpdateCurrentParameter();
  for (ListItem *item = _methods.First(); item != nullptr; item = _methods.Next(item)) {
    VCMProtectionMethod *method = MethodOf(item);
    _currentMethod = method;
    LVX_TRACE(kTraceInfo, VCMId(_id),
              "#fec# UpdateMethod select method: %d  kNACK(0),kFEC(1),kNackFec(2)", method->Type());
    method->PreparingForUpdateParameters(&_params);
    method->UpdateParameters(&_params);
  }
  if (_currentMethod != nullptr && _currentMethod->Type() != kFEC) {
    _currentMethod = MethodOf(_methods.Last());
  }
  return true;
}

// Slot 0 is the newest one-second maximum. Loss 10 at 0 ms fills it; 40 at 400 ms only raises
// _secondMaxLoss; 5 at 1000 ms shifts the 10 to slot 1 and stores the 40 in slot 0.
void VCMLossProtectionLogic::UpdateMaxLossHistory(uint8_t loss, int64_t nowMs)
{
  VCMLossProbabilitySample &newest = _lossMaxima[0];
  if (newest.startMs != -1 && nowMs - newest.startMs < kLossMaximumMs) {
    _secondMaxLoss = loss > _secondMaxLoss ? loss : _secondMaxLoss;
    return;
  }
  if (newest.startMs == -1) {
    _secondMaxLoss = loss;
  } else {
    // Moves from the oldest end so each entry is read before it is overwritten; the thirtieth
    // drops out.
    for (int i = kLossMaximaCount - 1; i > 0; --i) {
      _lossMaxima[i].maxLoss = _lossMaxima[i - 1].maxLoss;
      _lossMaxima[i].startMs = _lossMaxima[i - 1].startMs;
    }
  }
  // After a second without loss, the sample that ends it is stored instead.
  if (_secondMaxLoss == 0) {
    _secondMaxLoss = loss;
  }
  newest.maxLoss = _secondMaxLoss;
  newest.startMs = nowMs;
  _secondMaxLoss = 0;
}

uint8_t VCMLossProtectionLogic::MaxFilteredLossPr(int64_t nowMs) const
{
  uint8_t highest = _secondMaxLoss;
  for (int i = 0; i < kLossMaximaCount; ++i) {
    const VCMLossProbabilitySample &sample = _lossMaxima[i];
    // Entries run from newest to oldest, so the first empty or too old one ends the search. The
    // first six count at any age; a seventh begun 11000 ms ago does not.
    if (sample.startMs == -1 || (i >= kRecentMaxima && nowMs - sample.startMs > kMaximaKeptMs)) {
      break;
    }
    highest = sample.maxLoss > highest ? sample.maxLoss : highest;
  }
  return highest;
}

// The loss is on a scale of 0 to 255: an average of 51 makes _lossPr 0.2. The sample goes both to
// the maxima and to the average, as FilteredLoss may read either.
void VCMLossProtectionLogic::UpdateLossPr(uint8_t loss)
{
  UpdateMaxLossHistory(loss, NowMs());
  ApplySince(_avgLossFilter, _lastLossUpdateTime, loss);
  _lossPr = _avgLossFilter.Value() / 255.0f;
}

uint8_t VCMLossProtectionLogic::FilteredLoss()
{
  // FEC is sized for the worst recent loss; any other selection, or none, gets the average.
  if (_currentMethod != nullptr && _currentMethod->Type() == kFEC) {
    return MaxFilteredLossPr(NowMs());
  }
  return SaturatedByte(_avgLossFilter.Value() + 0.5f);
}

// Overrides the value until the next UpdateLossPr replaces it; the filter itself is untouched.
void VCMLossProtectionLogic::UpdateFilteredLossPr(uint8_t filteredLoss)
{
  _lossPr = filteredLoss / 255.0f;
}

void VCMLossProtectionLogic::UpdateBitRate(float bitRate)
{
  _bitRateKbps = bitRate;
}

void VCMLossProtectionLogic::UpdateRtt(uint32_t rtt)
{
  _rttMs = rtt;
}

void VCMLossProtectionLogic::UpdateResidualPacketLoss(float residualPacketLoss)
{
  _residualLoss = residualPacketLoss;
}

void VCMLossProtectionLogic::UpdateFecType(VCMFecTypes fecType)
{
  _fecType = fecType;
}

void VCMLossProtectionLogic::EnableMultiframeSEC(int32_t enable)
{
  _multiFrameSEC = enable;
}

void VCMLossProtectionLogic::UpdateKeyFrameSize(float keyFrameSize)
{
  _keyFrameBytes = keyFrameSize;
}

void VCMLossProtectionLogic::UpdateFrameSize(uint16_t width, uint16_t height)
{
  _codecWidth = width;
  _codecHeight = height;
}

void VCMLossProtectionLogic::UpdateContinueLossNum(uint8_t continueLossNum)
{
  _continueLossNum = continueLossNum;
}

void VCMLossProtectionLogic::UpdateContinueLossNumMultiFrame(uint8_t in2Frames, uint8_t in3Frames)
{
  _continueLossNumIn2Frame = in2Frames;
  _continueLossNumIn3Frame = in3Frames;
}

void VCMLossProtectionLogic::UpdatePacketsPerFrame(float packets)
{
  ApplySince(_packetsFilter, _lastPacketsUpdateTime, packets);
}

void VCMLossProtectionLogic::UpdatePacketsPerFrameKey(float packets)
{
  ApplySince(_keyPacketsFilter, _lastKeyPacketsUpdateTime, packets);
}

uint32_t VCMLossProtectionLogic::GetRedundantBitrateByinitFecrate()
{
  const float d = _initFactorD;
  const float n = _initFactorNRD;
  const float r = _frameLengthRatio;
  const float b = _bitRateKbps;
  // With _multiRef 0, b 600 and d 51 give 600 * 51 / 306 = 100. Otherwise, n 51 and r 1 give 600 *
  // 102 / 612 = 100 too. The 255 terms keep the divisors above zero when the factors are 0.
  const float redundant =
      _multiRef == 0 ? b * d / (d + 255) : b * (n + r * d) / (r * (d + 255) + 255 + n);
  const uint32_t redundantKbps = TruncatedCount(redundant);
  LVX_TRACE(kTraceInfo, VCMId(_id),
            "#fec# enable multiRef %d inputBps %3.2f redBps %u delta %d nrd %d ratio %3.2f",
            _multiRef, b, redundantKbps, _initFactorD, _initFactorNRD, r);
  return redundantKbps;
}

// Turns the collected values into _params for the methods. The held peak jumps to a higher loss at
// once, waits when the loss is lower, then sinks step by step.
void VCMLossProtectionLogic::UpdateCurrentParameter()
{
  const int64_t now = NowMs();
  // A zero time marks the first call, which then takes one step instead of one per second since
  // the clock's origin.
  if (_lastDecayTime == 0) {
    _lastDecayTime = now;
  }
  const int64_t elapsed = now - _lastDecayTime;
  // A call within a second still makes one step; 3500 ms make 3, and the remaining 500 ms are
  // dropped as _lastDecayTime moves to now.
  const int64_t steps = elapsed <= 999 ? 1 : elapsed / 1000;
  _lastDecayTime = now;
  for (int64_t i = 0; i < steps; ++i) {
    if (_lossPr >= _fLastlossPr) {
      _fLastlossPr = _lossPr;
      g_peakHoldCount.store(0, std::memory_order_relaxed);
      continue;
    }
    const int32_t held = g_peakHoldCount.load(std::memory_order_relaxed);
    if (held < kPeakHoldSteps) {
      g_peakHoldCount.store(held + 1, std::memory_order_relaxed);
      continue;
    }
    // Each step closes 5% of the gap: peak 0.2 with no loss becomes 0.19. Without loss a result of
    // 0.01 or less snaps to 0, as the decay alone would only creep towards it.
    const float v = _lossPr * 5 / 100 + _fLastlossPr * 95 / 100;
    _fLastlossPr = (v > 0.01f || _lossPr != 0.0f) ? v : 0.0f;
  }
  LVX_TRACE(kTraceInfo, VCMId(_id), "_fLastlossPr %f _lossPr %f", _fLastlossPr, _lossPr);

  _params.rtt = _rttMs;
  // Methods see twice the held peak, so 0.1 arrives as 0.2, while _fLastlossPr keeps its plain
  // value for the next decay.
  _params.lossPr = 2 * _fLastlossPr;
  _params.bitRate = _bitRateKbps;
  _params.packetsDelta = _packetsFilter.Value();
  _params.packetsKey = _keyPacketsFilter.Value();
  _params.frameRate = _frameRateFps;
  _params.keyFrameSize = _keyFrameBytes;
  _params.initFactorD = _initFactorD;
  _params.initFactorK = _initFactorK;
  _params.residualPacketLoss = _residualLoss;
  _params.fecType = _fecType;
  _params.multiFrameSEC = _multiFrameSEC;
  _params.codecWidth = _codecWidth;
  _params.codecHeight = _codecHeight;
  _params.continueLossNum = _continueLossNum;
  _params.continueLossNumIn2Frame = _continueLossNumIn2Frame;
  _params.continueLossNumIn3Frame = _continueLossNumIn3Frame;
  _params.multiRef = _multiRef;
  _params.referenceLayerNum = _referenceLayerNum;
  _params.frameLengthRatio = _frameLengthRatio;
}

void VCMLossProtectionLogic::SetIniteLossRate(FECMethod method, float lossPercent,
                                              uint16_t frameSize, VCMProtectionMethod *only)
{
  if (only != nullptr) {
    return;
  }
  for (ListItem *item = _methods.First(); item != nullptr; item = _methods.Next(item)) {
    VCMProtectionMethod *current = MethodOf(item);
    _currentMethod = current;
    LVX_TRACE(kTraceInfo, VCMId(_id),
              "#fec# UpdateMethod select method: %d  kNACK(0),kFEC(1),kNackFec(2)",
              current->Type());
    current->SetIniteLossRate(method, lossPercent, frameSize);
    // Converts percent to a fraction, 5 to 0.05, and seeds the peak, so the next
    // UpdateCurrentParameter holds or decays from it. With no methods the loop does not run and
    // the peak stays as it was.
    _fLastlossPr = lossPercent / 100;
    LVX_TRACE(kTraceInfo, VCMId(_id), "_fLastlossPr %f", _fLastlossPr);
  }
}

}  // namespace lvx_engine
