// Media optimisation, rates: the split of each network report between media
// and protection, the CPU-only re-evaluation, and the adaptive resolution and
// frame-rate decisions they lead to.
#include <algorithm>

#include "clock.h"
#include "content_metrics_processing.h"
#include "cpu_rate_clamp.h"
#include "cpu_wrapper.h"
#include "critical_section_scoped.h"
#include "frame_dropper.h"
#include "vcm_encoder_setting_callback.h"
#include "loss_protection_logic.h"
#include "media_optimization.h"
#include "qm_resolution.h"
#include "vcm_protection_callback.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Below this rate the protection logic is told of 90 % of it.
constexpr uint32_t kLowProtectionRate = 128;
// The least age, in milliseconds, that both the last change of resize factor and the last
// SetEncodingData must have before a new selection.
constexpr int64_t kQmHoldMs = 5000;

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

// Unsigned subtraction would wrap: 100 minus 120 has to give 0, not a rate of about four billion.
uint32_t SaturatingMinus(uint32_t a, uint32_t b)
{
  return a > b ? a - b : 0;
}

// The limits are inclusive. A size of 0 x 0, which QMUpdate has when no size could be worked out,
// fails the test as well.
bool SizeInRange(uint32_t width, uint32_t height)
{
  return width >= 96 && width <= 4096 && height >= 96 && height <= 2048;
}

}  // namespace

void VCMMediaOptimization::TraceRateInput(uint32_t bitRate, uint8_t fractionLost, uint32_t rtt,
                                          uint16_t continuePacketLossMax, uint16_t in2Frame,
                                          uint16_t in3Frame)
{
  LVX_TRACE(kTraceInfo, _id,
            "#fec# input_paras  kbps:%u  fractionLost:%u rtt:%u ars_enable %d, "
            "_enableProtectionType %d,_innerFecType %d  input_continue_loss %d "
            "_bEnableMultiframeSEC %d , continuePacketLossMaxIn2Frame %d, "
            "continuePacketLossMaxIn3Frame %d",
            bitRate, static_cast<unsigned>(fractionLost), rtt, _arsCtrlFec, _enableProtectionType,
            _innerFecType, continuePacketLossMax, _bEnableMultiframeSEC, in2Frame, in3Frame);
}

// Stores the inputs from which the loss logic later works out its factors, so it has to run before
// UpdateMethod. The residual loss it passes on is the reported fractionLost, as both callers
// ignore their own residual arguments.
void VCMMediaOptimization::FeedLossLogic(uint32_t bitRate, uint8_t fractionLost, uint32_t rtt)
{
  _lossProtLogic->UpdateBitRate(static_cast<float>(bitRate));
  _lossProtLogic->UpdateRtt(rtt);
  _lossProtLogic->UpdateResidualPacketLoss(static_cast<float>(fractionLost));
  _lossProtLogic->UpdateFecType(static_cast<VCMFecTypes>(_innerFecType));
  _lossProtLogic->EnableMultiframeSEC(_bEnableMultiframeSEC);
  // The rate of frames sent is used here, not the incoming one, and it is held at 1 or more so
  // that the logic does not see zero before frames flow.
  _lossProtLogic->_frameRateFps = std::max(SentFrameRate(kVieStatusCurrent, 0), 1.0f);
}

// GetContinuelossNum reads the member _filteredLoss and not the argument, so callers must update
// that member first, as both rate splits do.
void VCMMediaOptimization::FeedBurstLengths(uint16_t continuePacketLossMax, uint16_t in2Frame,
                                            uint16_t in3Frame, uint8_t filteredLoss)
{
  _lossProtLogic->UpdateContinueLossNum(GetContinuelossNum(continuePacketLossMax));
  // Taken into a local because C++ leaves the evaluation order of arguments open, and
  // GetContinuelossNum writes traces that should come in a fixed order.
  const uint8_t burstIn2Frames = GetContinuelossNum(in2Frame);
  _lossProtLogic->UpdateContinueLossNumMultiFrame(burstIn2Frames, GetContinuelossNum(in3Frame));
  _lossProtLogic->UpdateFilteredLossPr(filteredLoss);
  _lossProtLogic->_frameLengthRatio = GetFrameLengthRatio();
}

// Expects UpdateMethod to have run already, so that the factors read here belong to the current
// report. The newPath flag only chooses the trace; the requests are the same for both rate splits.
uint8_t VCMMediaOptimization::RequestMethodProtection(VCMProtectionMethod *method, bool newPath)
{
  const uint8_t factorK = method->RequiredProtectionFactorK();
  const uint8_t factorD = method->RequiredProtectionFactorD();
  const uint8_t factorNRD = method->RequiredProtectionFactorNRD();
  // Stored even without a callback, since CheckEncoderParasOnlyByCpuLoading later reads the delta
  // factor to work out the media share.
  _lossProtLogic->_initFactorK = factorK;
  _lossProtLogic->_initFactorD = factorD;
  _lossProtLogic->_initFactorNRD = factorNRD;

  const uint16_t maxPayload = method->GetMaxPayLoadSize();
  const uint8_t media = method->GetTagetMediaNum();
  const uint8_t mediaNRD = method->GetTagetMediaNumNRD();
  const uint8_t mediaKey = method->GetTagetMediaNumKeyFrm();
  const uint8_t filterLoss = method->GetFilterLoss();
  const uint8_t maxContinue = method->GetMaxContinueNum();
  const uint8_t multiFrame = method->GetTagetMultiFrameNum();
  const uint8_t requiredLoss = method->RequiredPacketLossER();

  if (_protectionCallback != nullptr) {
    // The order here is delta, NRD, key, unlike the key-first order above. All three have the same
    // type, so a mix-up would not be caught by the compiler.
    _protectionCallback->ProtectionRequest(factorD, factorNRD, factorK, UsesNack(method) ? 1 : 0);
    _protectionCallback->SetTargetMtu(maxPayload);
    _protectionCallback->SetTargetMediaNum(media, mediaNRD, mediaKey);
    _protectionCallback->SetTargetMultiFrameNum(multiFrame);
    _protectionCallback->SetFecDecisionCause(filterLoss, maxContinue);
    if (newPath) {
      LVX_TRACE(kTraceWarning, _id,
                "#fec# change factorD %d factorNRD %d factorK %d keyFrmNum %d media:%d mediaNRD "
                "%d multiframeNum %d",
                factorD, factorNRD, factorK, mediaKey, media, mediaNRD, multiFrame);
    } else {
      LVX_TRACE(kTraceInfo, _id,
                "fec change factorD %d factorNRD %d factorK %d MTU %d media:%d mediaNRD %d "
                "keyFrmNum %d multiframeNum %d",
                factorD, factorNRD, factorK, maxPayload, media, mediaNRD, mediaKey, multiFrame);
    }
  }
  return requiredLoss;
}

// The argument only goes into the trace. The result rests on what the loss logic already holds, so
// FeedLossLogic has to come first.
uint32_t VCMMediaOptimization::RedundantBitRateByInitFactors(uint32_t bitRate)
{
  const uint32_t redundant = _lossProtLogic->GetRedundantBitrateByinitFecrate();
  LVX_TRACE(kTraceInfo, _id, "#fec# ArsCtrlFEC %d inputBps %d lossProtec %d", _arsCtrlFec,
            static_cast<int>(bitRate), static_cast<int>(redundant));
  return redundant;
}

bool VCMMediaOptimization::ArsControlsProtection() const
{
  return _arsCtrlFec != 0 && _enableProtectionType != 0;
}

// fractionLost goes in as the reported loss and comes back as the loss for the encoder. The loss
// logic is fed first, then the rate is split, and the media share passes through the adaptive
// decision and the CPU clamp before it is returned.
uint32_t VCMMediaOptimization::SetTargetRates(uint32_t bitRate, uint8_t &fractionLost, uint8_t,
                                              uint16_t continuePacketLossMax,
                                              uint16_t continuePacketLossMaxIn2Frame,
                                              uint16_t continuePacketLossMaxIn3Frame, uint8_t,
                                              uint32_t rtt)
{
  CriticalSectionScoped cs(_lock);
  TraceRateInput(bitRate, fractionLost, rtt, continuePacketLossMax, continuePacketLossMaxIn2Frame,
                 continuePacketLossMaxIn3Frame);
  uint32_t protectionInput = bitRate;
  if (bitRate < kLowProtectionRate) {
    // The fraction is cut off: 100 becomes 90 and 127 becomes 114, while 128 is passed on whole.
    // Only the protection logic sees the lowered value; the split below still works with the full
    // bitRate.
    protectionInput = static_cast<uint32_t>(bitRate * 0.9);
    LVX_TRACE(kTraceInfo, _id, "#fec# bit is low than %u change from %u to %u", kLowProtectionRate,
              bitRate, protectionInput);
  }

  VCMProtectionMethod *method = _lossProtLogic->SelectedMethod();
  FeedLossLogic(protectionInput, fractionLost, rtt);
  _lossProtLogic->UpdateLossPr(fractionLost);
  _lastFractionLost = fractionLost;
  // Read after UpdateLossPr, so that it includes this report, and before FeedBurstLengths, whose
  // burst lengths depend on the member.
  _filteredLoss = _lossProtLogic->FilteredLoss();
  FeedBurstLengths(continuePacketLossMax, continuePacketLossMaxIn2Frame,
                   continuePacketLossMaxIn3Frame, _filteredLoss);

  _protectionBitRate = 0;
  uint8_t lossToReport = _filteredLoss;
  // A method of type NACK alone is not updated in this path, and the encoder is then told the
  // filtered loss.
  if (method != nullptr && (method->Type() == kFEC || method->Type() == kNackFec)) {
    _lossProtLogic->UpdateMethod(nullptr);
    if (ArsControlsProtection()) {
      lossToReport = RequestMethodProtection(method, false);
    }
  }
  if (ArsControlsProtection()) {
    // Adding 0.5 before the cast rounds to the nearest whole rate: 37.6 gives 38, where the cast
    // alone would give 37.
    _protectionBitRate = static_cast<uint32_t>(_lossProtLogic->HighestOverhead() + 0.5f);
  } else {
    _protectionBitRate = RedundantBitRateByInitFactors(protectionInput);
  }
  // Written back before the NACK share is computed, so that the share uses the loss told to the
  // encoder and not the one that came in.
  fractionLost = lossToReport;

  if (method != nullptr && _lossProtLogic->FindMethod(kNACK) != nullptr) {
    // Loss is on a scale of 255: a previous target of 1000 with a loss of 51 gives 200 for
    // retransmissions. _targetBitRate has not been updated by this call yet, so the cap is the
    // target from before this report.
    const uint32_t nackBitRate =
        std::min(_previousTargetBitRate * fractionLost / 255, _targetBitRate);
    _dropper->SetRates(static_cast<float>(SaturatingMinus(bitRate, nackBitRate)), 0.0f);
  } else if (_enableQm == 0) {
    _dropper->SetRates(static_cast<float>(SaturatingMinus(bitRate, _protectionBitRate)), 0.0f);
  }

  // Protection may take at most half of the bandwidth.
  _protectionBitRate = std::min(_protectionBitRate, bitRate / 2);
  // Cannot wrap, because protection has just been capped at half. With 1000 available and 700
  // asked for, protection gets 500 and media keeps 500.
  _targetBitRate = bitRate - _protectionBitRate;
  TraceRateSplit(bitRate);

  const int64_t now = NowMs();
  // Has to follow the split: it hands _targetBitRate to the quality selection and may itself
  // replace it.
  DecideEncoderParameters(now);
  if (_enableQm != 0 && _arsCtrlBitRate != 0) {
    _targetBitRate = _qmSelect->checkRateOnceMore(_targetBitRate);
  }
  // The clamp comes after the quality steps, so its result is what the dropper, the caller and the
  // next report's NACK share are given.
  _targetBitRate = ClampCpuRate(static_cast<VideoCodecType>(_codecType), _targetBitRate);
  _dropper->SetRates(static_cast<float>(_targetBitRate), 0.0f);
  LVX_TRACE(kTraceInfo, _id,
            "---ARS set para--- now %lld availablebitrate %u encodebitrate %u fecbitrate %u "
            "framerate %u resolution %u",
            static_cast<long long>(now), bitRate, _targetBitRate, _protectionBitRate,
            static_cast<unsigned>(_LastFps), static_cast<unsigned>(_lastResizeFactor));
  _previousTargetBitRate = _targetBitRate;
  return _targetBitRate;
}

// The shorter split: it neither lowers small rates nor filters the loss, sets no cap of one half,
// and skips the adaptive decision and the CPU clamp. Unlike SetTargetRates, it also updates a
// method of type NACK alone. With no method selected, protection is 0 and media gets the whole
// rate.
uint32_t VCMMediaOptimization::SetTargetRatesNew(uint32_t bitRate, uint8_t &fractionLost, uint8_t,
                                                 uint16_t continuePacketLossMax,
                                                 uint16_t continuePacketLossMaxIn2Frame,
                                                 uint16_t continuePacketLossMaxIn3Frame, uint8_t,
                                                 uint32_t rtt)
{
  CriticalSectionScoped cs(_lock);
  TraceRateInput(bitRate, fractionLost, rtt, continuePacketLossMax, continuePacketLossMaxIn2Frame,
                 continuePacketLossMaxIn3Frame);
  VCMProtectionMethod *method = _lossProtLogic->SelectedMethod();
  FeedLossLogic(bitRate, fractionLost, rtt);
  // The loss handed in is filtered already.
  _lastFractionLost = fractionLost;
  // Must be set before FeedBurstLengths, because GetContinuelossNum raises short bursts according
  // to this member.
  _filteredLoss = fractionLost;
  FeedBurstLengths(continuePacketLossMax, continuePacketLossMaxIn2Frame,
                   continuePacketLossMaxIn3Frame, fractionLost);

  _protectionBitRate = 0;
  uint8_t lossToReport = fractionLost;
  if (method != nullptr &&
      (method->Type() == kNACK || method->Type() == kFEC || method->Type() == kNackFec)) {
    LVX_TRACE(kTraceInfo, _id, "#fec# select method is %d CtrlFec %d update this method!!",
              static_cast<int>(method->Type()), _arsCtrlFec);
    // Brings the method up to date with the inputs just fed, before its factors are read.
    _lossProtLogic->UpdateMethod(nullptr);
    if (ArsControlsProtection()) {
      lossToReport = RequestMethodProtection(method, true);
      // Run again because RequestMethodProtection has rewritten the initial factors; the overhead
      // is read only after that.
      _lossProtLogic->UpdateMethod(nullptr);
      _protectionBitRate = static_cast<uint32_t>(_lossProtLogic->HighestOverhead() + 0.5f);
    } else {
      _protectionBitRate = RedundantBitRateByInitFactors(bitRate);
    }
  }
  fractionLost = lossToReport;
  // There is no cap of one half in this path, so protection can exceed the rate: 100 available
  // with 130 for protection gives a target of 0.
  _targetBitRate = SaturatingMinus(bitRate, _protectionBitRate);
  TraceRateSplit(bitRate);

  _dropper->SetRates(static_cast<float>(_targetBitRate), 0.0f);
  LVX_TRACE(kTraceInfo, _id,
            "---ARS set para---  availablebitrate %u encodebitrate %u fecbitrate %u framerate %u "
            "resolution %u",
            bitRate, _targetBitRate, _protectionBitRate, static_cast<unsigned>(_LastFps),
            static_cast<unsigned>(_lastResizeFactor));
  _previousTargetBitRate = _targetBitRate;
  return _targetBitRate;
}

void VCMMediaOptimization::TraceRateSplit(uint32_t bitRate)
{
  LVX_TRACE(kTraceInfo, _id, "#fec# init_kbps %d target_kbps %d fec_kbps: %d _enableQm %d",
            static_cast<int>(bitRate), static_cast<int>(_targetBitRate),
            static_cast<int>(_protectionBitRate), _enableQm);
}

// Decides again without a network report. It starts from the configured rate, not from the last
// target, so repeated calls do not shrink the rate step by step. Both reference arguments are
// outputs only, and they are written even when the result is -1.
int32_t VCMMediaOptimization::CheckEncoderParasOnlyByCpuLoading(uint8_t &fractionLost,
                                                                uint32_t &bitRate)
{
  CriticalSectionScoped cs(_lock);
  if (_lossProtLogic != nullptr) {
    // Leave room for the initial delta-frame FEC.
    _targetBitRate = _configuredBitRate * 255 / (_lossProtLogic->_initFactorD + 255u);
  } else {
    _targetBitRate = _configuredBitRate;
    LVX_TRACE(kTraceWarning, _id,
              "_lossProtLogic is NULL! set encBitrate the same as netBitrate %d",
              static_cast<int>(_configuredBitRate));
  }
  const int64_t now = NowMs();
  // No frame or report need have arrived lately, so the measured rates are brought up to the
  // present before the decision uses them.
  RecomputeSentBitRate(now);
  ComputeInputFrameRate(now);
  DecideEncoderParameters(now);
  _previousTargetBitRate = _targetBitRate;
  fractionLost = _filteredLoss;
  bitRate = _targetBitRate;
  // The flag keeps the outcome of the latest selection that yielded a scale. If the hold stopped a
  // selection in this call, the earlier outcome is what gets reported.
  if (_fpsChangedBySelection != 0) {
    return 0;
  }
  LVX_TRACE(kTraceInfo, _id, "no need to update encoder parameters");
  return -1;
}

// The image type sets the base: 2 for types up to 2, 3 for type 3 and 4 above that. Only the SEC
// scheme lets the reported burst raise it, to 6 at most: type 3 with a burst of 9 gives 6, with a
// burst of 1 it stays 3. The other schemes ignore input.
uint8_t VCMMediaOptimization::GetContinuelossNum(uint16_t input)
{
  CriticalSectionScoped cs(_lock);
  const uint8_t initialType = _qmSelect->GetInitialImageType();
  const uint8_t currentType = _qmSelect->getNewImageType();
  int32_t lostNum = currentType <= 2 ? 2 : (currentType == 3 ? 3 : 4);
  // 15 of 255 is just under 6 % loss. Only the smallest base is raised; 3 and 4 stay as they are.
  if (_filteredLoss > 15 && lostNum == 2) {
    LVX_TRACE(kTraceInfo, _id, "#fec# filterlossrate %d(/255) change lostnum from %d to %d",
              _filteredLoss, lostNum, 3);
    lostNum = 3;
  }
  int32_t result = lostNum;
  if (_innerFecType == kFecTypeXor) {
    result = lostNum;
  } else if (_innerFecType == kFecTypeSec) {
    const int32_t wanted = std::max<int32_t>(lostNum, input);
    result = std::min(std::max(wanted, 2), 6);
    if (result != wanted) {
      LVX_TRACE(kTraceInfo, _id, "fec fecType %d change contilossnum from %d to %d!!",
                _innerFecType, wanted, result);
    }
  } else {
    LVX_TRACE(kTraceInfo, _id, "fec fecType %d no need to care about inner frame lostnum!!",
              _innerFecType);
  }
  LVX_TRACE(kTraceInfo, _id,
            "fec fecType %d init imagetype %d current %d inputLostNumInnerframe %d lossrate "
            "%d(/255) result %d",
            _innerFecType, initialType, currentType, input, _filteredLoss, result);
  return static_cast<uint8_t>(result);
}

// Runs after the target has been split, and may lower or replace it through checkRateOnceMore. The
// quality selection inside is rationed by the hold, while the environment update and the rate
// check are not.
void VCMMediaOptimization::DecideEncoderParameters(int64_t nowMs)
{
  CriticalSectionScoped cs(_lock);
  if (_enableQm != 0) {
    // Done on every call with _enableQm set, even during the hold, so that the selector keeps
    // receiving samples between two selections.
    _qmSelect->UpdateEnvionment(static_cast<float>(_targetBitRate), _sentBitRate, _inputFrameRate,
                                _lastFractionLost, static_cast<uint32_t>(g_iCpuLoad));
    // The first decision ignores the hold. After that both times must be old enough: with a size
    // change at 10000 and SetEncodingData at 12000, the next selection can run from 17000 on.
    if (_firstQmDecision != 0 ||
        (nowMs - _lastQmChangeTime >= kQmHoldMs && nowMs - _lastEncodingDataTime >= kQmHoldMs)) {
      // Cleared before the attempt, so a selection that fails uses up the exemption too.
      _firstQmDecision = 0;
      SelectQuality();
    }
    LVX_TRACE(kTraceDebug, _id,
              "---ARS--short term----OptInFps = %f,_targetBR:%d,load = %d, _LastFps:%d",
              static_cast<double>(_inputFrameRate), static_cast<int>(_targetBitRate),
              static_cast<int>(g_iCpuLoad), _LastFps);
    _contentMetrics->ResetShortTermAvgData();
  }
  // Stands outside the _enableQm test, so the rate is checked even when no quality selection takes
  // place.
  if (_arsCtrlBitRate != 0) {
    _targetBitRate = _qmSelect->checkRateOnceMore(_targetBitRate);
  }
  _lastDecisionTime = nowMs;
}

// Clears the selector, gives it the long-term content data and asks for a scale. On failure it
// returns early and leaves the noted size, frame rate and change time as they were, so the next
// call may try again.
void VCMMediaOptimization::SelectQuality()
{
  CriticalSectionScoped cs(_lock);
  _qmSelect->ResetQM();
  _qmSelect->UpdateContent(_contentMetrics->LongTermAvgData());
  VCMResolutionScale *scale = nullptr;
  if (_qmSelect->SelectResolution(&scale) < 0 || scale == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "---ARS-SelectResolution--failed!!!");
    return;
  }
  // Only a new resize factor restarts the hold; a change of frame rate alone does not. The test
  // must come before QMUpdate, which overwrites _lastResizeFactor.
  if (scale->heightFactor != _lastResizeFactor) {
    _lastQmChangeTime = NowMs();
  }
  // QMUpdate overwrites _LastFps, so the old value is saved for the comparison that follows.
  const uint8_t notedFps = _LastFps;
  QMUpdate(scale);
  const uint8_t selectedFps = static_cast<uint8_t>(scale->frameRate);
  // A noted rate of 0 means that none was set before, so the first choice does not count as a
  // change.
  _fpsChangedBySelection = (notedFps != 0 && notedFps != selectedFps) ? 1 : 0;
  LVX_TRACE(kTraceInfo, _id, "#fec# check fps changed: %d!last fps %u now fps %u",
            _fpsChangedBySelection, static_cast<unsigned>(notedFps),
            static_cast<unsigned>(selectedFps));
  _lastQmBitRate = _targetBitRate;
  _lastResizeFactor = static_cast<uint8_t>(scale->heightFactor);
  _LastFps = selectedFps;
  // Stored only after QMUpdate, which compares the new choice with the previous one but does not
  // record it.
  _lastQmSubChoice = static_cast<int32_t>(scale->changeTo240P);
  // The measurements behind this choice are dropped, so that the next selection rests on what is
  // gathered under the new settings.
  _qmSelect->CleanEnvionment();
  _contentMetrics->Reset();
}

// Returns false, without calling the QM callback, when the choice equals the settings in force;
// true means the new settings were noted and passed to the callback, if there is one. It changes
// scale by setting the width factor.
bool VCMMediaOptimization::QMUpdate(VCMResolutionScale *scale)
{
  CriticalSectionScoped cs(_lock);
  const uint32_t factor = scale->heightFactor;
  // In this mode changeTo240P fixes the size, so it is compared in place of the resize factor.
  if (scale->bUsing360p != 0) {
    if (static_cast<int32_t>(scale->changeTo240P) == _lastQmSubChoice &&
        scale->frameRate == _LastFps) {
      LVX_TRACE(kTraceInfo, _id,
                "---ARS--SET-no need-update---,no need to change FR from %d to %d changto240 %d",
                _LastFps, scale->frameRate, static_cast<int>(scale->changeTo240P));
      return false;
    }
  } else if (factor == _lastResizeFactor && scale->frameRate == _LastFps) {
    LVX_TRACE(kTraceDebug, _id, "---ARS--SET-no need-update---,FR:%d,heightFactor:%d",
              scale->frameRate, static_cast<int>(factor));
    return false;
  }
  // Both axes use the same factor, which keeps the aspect ratio.
  scale->widthFactor = scale->heightFactor;

  uint32_t width = 0;
  uint32_t height = 0;
  int32_t ret = 0;
  if (scale->bUsing360p != 0) {
    width = scale->changeTo240P == 0 ? 480 : 320;
    height = scale->changeTo240P == 0 ? 352 : 240;
  } else if (_encoderSettingCallback != nullptr) {
    // The callback may choose its own size for the factor. Its return code is only traced; whether
    // the size is used depends on the range check below.
    ret = _encoderSettingCallback->GetEncResizeResolution(_codecWidth, _codecHeight, factor, width,
                                                          height);
  } else if (factor > 0) {
    // A factor of 0 skips the division and leaves 0 x 0, which the range check then replaces. 1280
    // x 720 with factor 2 gives 640 x 360.
    width = _codecWidth / factor;
    height = _codecHeight / factor;
  }
  const int noCallback = _encoderSettingCallback == nullptr ? 1 : 0;
  LVX_TRACE(kTraceDebug, _id,
            "---ARS--- EncCallback %d initial width %u height %u resizeTimes %u target width %u "
            "height %u ret %d",
            noCallback, static_cast<unsigned>(_codecWidth), static_cast<unsigned>(_codecHeight),
            factor, width, height, ret);
  LVX_TRACE_CLASS(
      kTraceClassAlways, kTraceInfo, _id,
      "ARS_SIZE:initial width %u height %u resizeTimes %u target width %u height %u ret %d",
      static_cast<unsigned>(_codecWidth), static_cast<unsigned>(_codecHeight), factor, width,
      height, ret);
  // An unusable size does not cancel the update: the configured codec size is used and the new
  // frame rate still goes out. 160 x 120 with factor 2 would give 80 x 60, so 160 x 120 is kept.
  if (!SizeInRange(width, height)) {
    LVX_TRACE(kTraceError, _id,
              "---ARS--- resolution choise error!!!!choose([W x H]):[%u x %u] initial([W x "
              "H]):[%u x %u]",
              width, height, static_cast<unsigned>(_codecWidth),
              static_cast<unsigned>(_codecHeight));
    width = _codecWidth;
    height = _codecHeight;
  }
  if (_qmCallback != nullptr) {
    // Called with _lock held, so the receiver must not wait for another thread that needs this
    // object.
    _qmCallback->SetVideoQMSettings(scale->frameRate, width, height);
  }
  LVX_TRACE(kTraceInfo, _id, "---ARS SET---FrameRate = %d, br = %d,SizeWidth = %d, SizeHeight = %d",
            scale->frameRate, static_cast<int>(_targetBitRate), static_cast<int>(width),
            static_cast<int>(height));
  _lastQmBitRate = _targetBitRate;
  _lastResizeFactor = static_cast<uint8_t>(factor);
  // Compared before _LastFps is overwritten on the next line; the other way round, the flag would
  // be 0 for ordinary frame rates.
  _fpsChanged = scale->frameRate != _LastFps ? 1 : 0;
  _LastFps = static_cast<uint8_t>(scale->frameRate);
  return true;
}

}  // namespace lvx_engine
