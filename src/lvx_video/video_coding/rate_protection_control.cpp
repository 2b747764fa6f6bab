// Network feedback and CPU load into the encoder's rate, frame rate and size;
// the send codec changed in place; the protection switches; and the encoder
// settings that media optimisation and the protection methods ask for.
#include "cpu_rate_clamp.h"
#include "critical_section_scoped.h"
#include "engine_switches.h"
#include "vcm_trace.h"
#include "video_coding_impl.h"

namespace lvx_engine {

namespace {
// Turns network reports and CPU load into calls on the send encoder. A network report goes through
// media optimisation to get a target rate; with a size list the chooser then picks size and frame
// rate, otherwise the relay's last frame rate is used. CPU load may set the rates only after
// network-driven decisions have been absent too long, and the next report that is acted on ends
// that mode. The rate paths run under the send lock, while the receivers' NACK modes and the
// key-frame-on-loss mode are changed under the receive lock.
constexpr int32_t kBadParameter = -4;
constexpr int32_t kUninitialized = -7;
// SetEncoderNetParameters had no rate to apply.
constexpr int32_t kNoRateUpdate = 3;
// Marks the codec record of scene mode 1.
constexpr uint32_t kSceneModeMarker = 12345;
// Used for both InitEncode and RegisterSendCodec, so the codec record is stored with the same
// values the encoder was started with.
constexpr int32_t kReinitCores = 2;
constexpr uint32_t kReinitPayload = 1024;
// Key-frame period at a low bit rate, and the quality level asked for.
constexpr uint32_t kLowRateKeyFramePeriod = 5;
constexpr uint32_t kHighQualityLevel = 2;
// Passed when a switch is turned off, both for the key-frame period and for the quality level.
constexpr uint32_t kRestoreSetting = 0xFFFF;

}  // namespace

// Without a size list the rate goes straight to SetEncoderNetParameters; with one,
// ApplySelectedResolution decides first whether the encoder must be started again.
int32_t VideoCodingModuleImpl::SetChannelParameters(uint32_t availableBandWidth, uint8_t lossRate,
                                                    uint8_t residualPacketLoss,
                                                    uint16_t continuePacketLossMax, uint16_t in2Frm,
                                                    uint16_t in3Frm, uint8_t residualFrameLoss,
                                                    uint32_t rtt, int32_t forceRateUpdate,
                                                    int32_t longTermRefEnable)
{
  LVX_TRACE(kTraceDebug, TraceId(), "SetChannelParameters()");
  LVX_TRACE(kTraceInfo, TraceId(),
            "availableBandWidth: %d lossRate: %d residualPacketLoss: %d continuePacketLossMax: %d "
            "in2Frm %d in3Frm %d residuaFrameLoss: %d RTT: %d",
            availableBandWidth, lossRate, residualPacketLoss, continuePacketLossMax, in2Frm, in3Frm,
            residualFrameLoss, rtt);
  CriticalSectionScoped cs(_sendLock);
  // The flag is taken and cleared before the early returns, so even a report that is then ignored
  // uses up the first update.
  const int32_t first = _firstRateUpdate;
  _firstRateUpdate = 0;
  // With the adaptive switch off, a report changes the encoder only when the caller forces it.
  // Ignoring it counts as success.
  if (_arsEnabled == 0 && forceRateUpdate == 0) {
    return 0;
  }
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceWarning, TraceId(), "Not initaialized");
    return kUninitialized;
  }
  // Network feedback takes over again: ConfigEncoderOnlyByCpuLoading stays idle until media
  // optimisation next reports that its interval has run out.
  _cpuOnlyMode = 0;
  uint8_t encoderLoss = lossRate;
  if (!SizeListConfigured()) {
    // Must run before SetEncoderNetParameters, which reads the relay's frame rate; a decision
    // applied in this call is then already in place.
    const uint32_t target = _mediaOptimization.SetTargetRates(
        availableBandWidth, encoderLoss, residualPacketLoss, continuePacketLossMax, in2Frm, in3Frm,
        residualFrameLoss, rtt);
    return SetEncoderNetParameters(encoderLoss, target, first, _cpuOnlyMode);
  }
  const uint32_t target = _mediaOptimization.SetTargetRatesNew(
      availableBandWidth, encoderLoss, residualPacketLoss, continuePacketLossMax, in2Frm, in3Frm,
      residualFrameLoss, rtt);
  return ApplySelectedResolution(target, encoderLoss, first, longTermRefEnable);
}

// Needs the send lock held and an encoder present, as SetChannelParameters ensures. An encoder
// without an internal source gets only new rates, and the size goes out through the callback. One
// with an internal source is started again at the chosen size.
int32_t VideoCodingModuleImpl::ApplySelectedResolution(uint32_t target, uint8_t lossRate,
                                                       int32_t first, int32_t longTermRefEnable)
{
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t frameRate = 0;
  // Saturation matters here: a target of 70000 becomes 65535, where a plain cast would leave 4464
  // and pull the size down.
  _qmResolution.SelectResolution(SaturatedKbps(target), width, height, frameRate);
  if (_encoder->InternalSource() == 0) {
    if (_qmSettingsCallback != nullptr) {
      _qmSettingsCallback->SetVideoQMSettings(frameRate, width, height);
    }
    return SetEncoderNetParameters(lossRate, target, first, _cpuOnlyMode);
  }
  // Starts from the registered codec so that settings other than size, rates and scene word carry
  // over into the new start.
  VideoCodec codec = {};
  _codecDataBase.SendCodec(&codec);
  codec.width = width;
  codec.height = height;
  codec.maxFramerate = frameRate;
  codec.startBitrate = target;
  if (SceneMode() == 1) {
    codec.sceneWord = kSceneModeMarker;
  }
  // The callback and the codec record follow only once the encoder has accepted the new settings,
  // so a refused size is not recorded as the current one.
  if (_encoder->InitEncode(&codec, kReinitCores, kReinitPayload, longTermRefEnable) == 0) {
    if (SceneMode() == 1 && _qmSettingsCallback != nullptr) {
      _qmSettingsCallback->SetVideoQMSettings(frameRate, width, height);
    }
    _codecDataBase.RegisterSendCodec(&codec, kReinitCores, kReinitPayload);
  }
  return 0;
}

// Returns the encoder's own SetRates result, kNoRateUpdate for a zero rate, or 0 when CPU load
// asks for no change. The callers here hold the send lock.
int32_t VideoCodingModuleImpl::SetEncoderNetParameters(uint8_t lossRate, uint32_t bitRate,
                                                       int32_t first, int32_t cpuOnly)
{
  // Both ways below set the frame rate, so the configured one of a first
  // update is never what reaches the encoder.
  (void)first;
  uint32_t frameRate = 0;
  // With a size list the frame rate comes from the chooser at this bit rate; width and height are
  // needed only to make the call.
  if (_arsEnabled == 1 && SizeListConfigured()) {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t selected = 0;
    _qmResolution.SelectResolution(SaturatedKbps(bitRate), width, height, selected);
    frameRate = selected;
  } else {
    frameRate = _qmSettingsRelay.LastFrameRate();
  }
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_encoder = NULL");
    return kUninitialized;
  }
  // Set ahead of the zero-rate check, so the encoder learns the new loss even when there is no
  // rate to apply.
  _encoder->SetPacketLoss(lossRate);
  if (bitRate == 0) {
    LVX_TRACE(kTraceDebug, TraceId(), "No need to update rate");
    return kNoRateUpdate;
  }
  if (cpuOnly == 1) {
    // In CPU-only mode the rates are left alone unless the load has changed the frame rate.
    if (_mediaOptimization.IsCPUChangedFps() != 1) {
      return 0;
    }
    // Scales the rate with the frame rate so that the bits per frame hold, instead of using
    // bitRate. Adding 0.5 rounds to the nearest whole number: a product of 307.5 becomes 308. The
    // clamp then limits the result for the codec type.
    const uint32_t rate = ClampCpuRate(
        _sendCodecType,
        static_cast<uint32_t>(_mediaOptimization.GetPerFrameBitrate() * frameRate + 0.5));
    const int32_t ret = _encoder->SetRates(rate, frameRate);
    LVX_TRACE(kTraceInfo, TraceId(), "OnlyByHighCpuLoading, set encoder,bitrate %u framerate %u",
              rate, frameRate);
    if (ret < 0) {
      LVX_TRACE(kTraceWarning, TraceId(),
                "OnlyByHighCpuLoading,SetRates failed.bitrate %u framerate %u Error:%d", rate,
                frameRate, ret);
    }
    return ret;
  }
  const int32_t ret = _encoder->SetRates(bitRate, frameRate);
  LVX_TRACE(kTraceInfo, TraceId(), "Set encoder,bitrate %u framerate %u", bitRate, frameRate);
  if (ret < 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "SetRates failed.bitrate %u framerate %u Error:%d", bitRate,
              frameRate, ret);
  }
  return ret;
}

// Does nothing while a size list is set, since the chooser then owns the frame rate, nor for the
// hardware H.264 codec.
void VideoCodingModuleImpl::ConfigEncoderOnlyByCpuLoading()
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr || SizeListConfigured() || _sendCodecType == kVideoCodecH264Hardware) {
    return;
  }
  // The mode persists across calls once entered; the interval is not asked about again until
  // SetChannelParameters clears it.
  if (_cpuOnlyMode == 0 && _mediaOptimization.IsQMDecitionMaxInternalTimeup()) {
    LVX_TRACE(kTraceWarning, TraceId(), "too long time not to check CPU load!!");
    _cpuOnlyMode = 1;
  }
  uint8_t lossRate = 0;
  uint32_t bitRate = 0;
  // A result other than 0 from the check means there is nothing to apply, and _firstRateUpdate is
  // then left as it was.
  if (_cpuOnlyMode == 0 ||
      _mediaOptimization.CheckEncoderParasOnlyByCpuLoading(lossRate, bitRate) != 0) {
    return;
  }
  // Every nonzero result is logged as a failure, kNoRateUpdate included.
  if (SetEncoderNetParameters(lossRate, bitRate, _firstRateUpdate, _cpuOnlyMode) != 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "SetEncoderNetParameters failed!");
  }
  LVX_TRACE(kTraceInfo, TraceId(), "set encoder by CPU loading!lossrate %u new bitrate %u first %d",
            lossRate, bitRate, _firstRateUpdate);
  _firstRateUpdate = 0;
}

// Changes size, rates and conference state on top of the registered codec and keeps its other
// settings. The size callback is told first, before the encoder is checked or has accepted
// anything.
int32_t VideoCodingModuleImpl::SetSendCodec(VideoCodec &codec)
{
  CriticalSectionScoped cs(_sendLock);
  if (_qmSettingsCallback != nullptr) {
    _qmSettingsCallback->SetVideoQMSettings(codec.maxFramerate, codec.width, codec.height);
  }
  VideoCodec current = {};
  _codecDataBase.SendCodec(&current);
  current.width = codec.width;
  current.height = codec.height;
  current.maxFramerate = codec.maxFramerate;
  current.startBitrate = codec.targetBitrate;
  current.conferenceState = codec.conferenceState;
  if (SceneMode() == 1) {
    current.sceneWord = kSceneModeMarker;
  }
  if (_encoder == nullptr) {
    return -1;
  }
  int32_t ret = _encoder->SetRates(codec.targetBitrate, codec.maxFramerate);
  // Compares with the last size that InitEncode accepted in this method, not with the registered
  // record.
  const bool newSize = current.width != _lastInitencWidth || current.height != _lastInitencHeight;
  // Outside scene mode 0 a new size needs a fresh start of the encoder, and the result of
  // InitEncode replaces that of SetRates. In scene mode 0, or with the size unchanged, SetRates
  // alone decides whether the codec is registered.
  if (SceneMode() != 0 && newSize) {
    ret = _encoder->InitEncode(&current, kReinitCores, kReinitPayload, 0);
    LVX_TRACE(kTraceError, TraceId(),
              "g_sceneMode:%d, ret:%d, _lastInitencWidth %d, currentCodec.width %d, "
              "_lastInitencHeight %d, currentCodec.height %d",
              SceneMode(), ret, _lastInitencWidth, current.width, _lastInitencHeight,
              current.height);
    // The remembered size moves only on success, so a failed start is tried again at the next call
    // with the same size.
    if (ret == 0) {
      _lastInitencWidth = current.width;
      _lastInitencHeight = current.height;
      _codecDataBase.RegisterSendCodec(&current, kReinitCores, kReinitPayload);
    }
  } else if (ret == 0) {
    _codecDataBase.RegisterSendCodec(&current, kReinitCores, kReinitPayload);
  }
  return ret;
}

// Each case takes just the lock of the side it changes. The receiver has a single NACK mode, so
// the latest switch that touches it replaces what an earlier one set.
int32_t VideoCodingModuleImpl::SetVideoProtection(VCMVideoProtection protection, int32_t enable)
{
  LVX_TRACE(kTraceDebug, TraceId(), "videoProtection: %d  enable: %d", protection, enable);
  switch (static_cast<int32_t>(protection)) {
    case kProtectionNack:
      // Calls itself for the two halves, which take and release their own locks one after the
      // other.
      SetVideoProtection(kProtectionNackSender, enable);
      SetVideoProtection(kProtectionNackReceiver, enable);
      return 0;
    case kProtectionNackSender: {
      CriticalSectionScoped cs(_sendLock);
      _mediaOptimization.EnableNack(enable);
      return 0;
    }
    case kProtectionNackReceiver: {
      CriticalSectionScoped cr(_receiveLock);
      _receiver.SetNackMode(enable != 0 ? kNackInfinite : kNoNack);
      return 0;
    }
    case kProtectionDualDecoder: {
      CriticalSectionScoped cr(_receiveLock);
      // Enabling moves retransmission requests from the main receiver to the dual one. Disabling
      // stops the dual one only; the main receiver stays without NACK until another switch sets
      // it.
      if (enable != 0) {
        _receiver.SetNackMode(kNoNack);
        _dualReceiver.SetNackMode(kNackInfinite);
      } else {
        _dualReceiver.SetNackMode(kNoNack);
      }
      return 0;
    }
    case kProtectionFEC: {
      CriticalSectionScoped cs(_sendLock);
      _mediaOptimization.EnableFEC(enable);
      return 0;
    }
    case kProtectionNackFEC: {
      {
        // The inner block releases the receive lock before the send lock is taken. Holding both
        // would fix a lock order that other code would have to follow to avoid a deadlock.
        CriticalSectionScoped cr(_receiveLock);
        _receiver.SetNackMode(enable != 0 ? kNackHybrid : kNoNack);
      }
      CriticalSectionScoped cs(_sendLock);
      _mediaOptimization.EnableNackFEC(enable);
      return 0;
    }
    case kProtectionKeyOnLoss:
      return SetKeyFrameOnLoss(2, enable);
    case kProtectionKeyOnKeyLoss:
      return SetKeyFrameOnLoss(1, enable);
    case kProtectionPeriodicKeyFrames: {
      CriticalSectionScoped cs(_sendLock);
      return _codecDataBase.SetPeriodicKeyFrames(enable);
    }
  }
  // Reached only when no case matches, since each case returns.
  LVX_TRACE(kTraceError, TraceId(), "failed.");
  return kBadParameter;
}

// One field holds the mode, so enabling one kind replaces the other. Disabling works only for the
// mode in force: with mode 2 set, turning off mode 1 gives kBadParameter and leaves 2 in place.
// Turning off a mode when none is set fails too.
int32_t VideoCodingModuleImpl::SetKeyFrameOnLoss(uint32_t mode, int32_t enable)
{
  CriticalSectionScoped cr(_receiveLock);
  if (enable != 0) {
    _keyFrameOnLossMode = mode;
    return 0;
  }
  if (_keyFrameOnLossMode != mode) {
    LVX_TRACE(kTraceError, TraceId(), "VCM_PARAMETER_ERROR");
    return kBadParameter;
  }
  _keyFrameOnLossMode = 0;
  return 0;
}

int32_t VideoCodingModuleImpl::SetKeyFramePeriodAtLowBitrate(int32_t enable)
{
  LVX_TRACE(kTraceDebug, TraceId(), "bKeyFramePeriod: %d", enable);
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_encoder = NULL");
    return kUninitialized;
  }
  // Turning the switch off sends kRestoreSetting rather than a period kept from before; no earlier
  // value is stored here.
  const uint32_t period = enable != 0 ? kLowRateKeyFramePeriod : kRestoreSetting;
  const int32_t ret = _encoder->SetKeyFramePeriod(static_cast<keyFramePeriod>(period));
  if (ret < 0) {
    LVX_TRACE(kTraceInfo, TraceId(), "#fec# SetKeyFramePeriod failed! period %u Error: %d", period,
              ret);
  }
  return ret;
}

// Works like the key-frame period switch: one of two fixed values goes to the encoder, and a
// failure is logged and handed back to the caller.
int32_t VideoCodingModuleImpl::SetCodecHighQuality(int32_t enable)
{
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "_encoder = NULL");
    return kUninitialized;
  }
  const uint32_t quality = enable != 0 ? kHighQualityLevel : kRestoreSetting;
  const int32_t ret = _encoder->SetCodecQuality(static_cast<codecQuality>(quality));
  if (ret < 0) {
    if (quality == kRestoreSetting) {
      LVX_TRACE(kTraceInfo, TraceId(), "#fec# SetCodecHighQuality failed! period %u Error:%d",
                quality, ret);
    } else {
      LVX_TRACE(kTraceInfo, TraceId(), "#fec# SetCodecHighQuality failed! quality %u Error:%d",
                quality, ret);
    }
  }
  return ret;
}

// Asks the encoder for the reduced size and falls back to plain division. The outputs are filled
// on every path, so a negative result means the size did not come from the encoder, not that there
// is none.
int32_t VideoCodingModuleImpl::GetEncResizeResolution(uint32_t width, uint32_t height,
                                                      uint32_t resizeTimes, uint32_t &outWidth,
                                                      uint32_t &outHeight)
{
  outWidth = 0;
  outHeight = 0;
  // Also keeps zero away from the divisions below.
  if (resizeTimes == 0) {
    outWidth = width;
    outHeight = height;
    LVX_TRACE(kTraceWarning, -1,
              "#fec# resizeTimes is 0!!!set taget resolution to initial width %u height %u", width,
              height);
    return -1;
  }
  int32_t ret = -1;
  if (_encoder != nullptr) {
    ret = _encoder->GetResizeResolution(width, height, static_cast<uint8_t>(resizeTimes & 0xFF),
                                        outWidth, outHeight);
    if (ret >= 0) {
      return ret;
    }
  }
  // Overwrites whatever a failed encoder call left in the outputs. Each side is divided and cut to
  // an integer, so 1280x720 with 3 gives 426x240, about a ninth of the area.
  outWidth = width / resizeTimes;
  outHeight = height / resizeTimes;
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceWarning, -1,
              "#fec# encoder is NUll!!!set taget resolution to width %u height %u", outWidth,
              outHeight);
  } else {
    LVX_TRACE(kTraceWarning, -1,
              "#fec# GetEncResizeResolution failed!set taget resolution to width %u height %u",
              outWidth, outHeight);
  }
  return ret;
}

}  // namespace lvx_engine
