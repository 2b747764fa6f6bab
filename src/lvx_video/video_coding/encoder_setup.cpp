// Send codec registration and the encoder made for it: created when the
// session starts, re-created on every later registration, and replaced by the
// software encoder when the hardware one cannot be made.
#include "critical_section_scoped.h"
#include "engine_switches.h"
#include "vcm_trace.h"
#include "video_coding_impl.h"

namespace lvx_engine {

namespace {
// Keeps the send codec in the codec database and makes the encoder from that stored copy, but only
// once the session has started. Registration before the start just saves the parameters, and
// SetSessionStarting then creates the encoder from them. Both entry points hold _sendLock while
// they call ConfigEncoder, which takes _encoderLock inside it, so the lock order is _sendLock
// first.
constexpr int32_t kBadParameter = -4;
constexpr int32_t kNoEncoder = -6;
constexpr int32_t kSendChannel = 2;
}  // namespace

int32_t VideoCodingModuleImpl::RegisterSendCodec(const VideoCodec *sendCodec,
                                                 uint32_t numberOfCores, uint32_t maxPayloadSize)
{
  CriticalSectionScoped cs(_sendLock);
  LVX_TRACE(kTraceDebug, TraceId(), "RegisterSendCodec()");
  if (sendCodec == nullptr) {
    return kBadParameter;
  }
  // A negative result leaves before the encoder or media optimisation is touched, so both keep
  // their earlier settings.
  const int32_t ret = _codecDataBase.RegisterSendCodec(sendCodec, numberOfCores, maxPayloadSize);
  if (ret < 0) {
    LVX_TRACE(kTraceError, TraceId(),
              "RegisterSendCodec failed. CodecType: %d numberOfCores: %d maxPayloadSize: %d "
              "ret: %d",
              sendCodec->codecType, numberOfCores, maxPayloadSize, ret);
    return ret;
  }
  if (_encoderStarted != 0) {
    // The database keeps its own copy; a fallback rewrites that copy's type.
    ConfigEncoder(_codecDataBase.GetSendCodec());
  } else {
    LVX_TRACE(kTraceDebug, TraceId(), "Encoder is not started,save params");
  }
  // After a fallback the stored copy says software, and so does the module.
  _sendCodecType = _codecDataBase.GetSendCodec()->codecType;
  LVX_TRACE(kTraceDebug, TraceId(), "bUsing360p: %u", sendCodec->bUsing360p);
  // The codec type comes from the stored copy, because a fallback may have changed it; the rates
  // and sizes come from the caller's settings.
  _mediaOptimization.SetEncodingData(_sendCodecType, sendCodec->maxBitrate, sendCodec->maxFramerate,
                                     sendCodec->startBitrate, sendCodec->width, sendCodec->height,
                                     sendCodec->qmCodecMode, sendCodec->bUsing360p);
  _qmSettingsRelay.SetConfiguredFrameRate(sendCodec->maxFramerate);
  const VideoCodecH264 &h264 = sendCodec->codecSpecific.H264;
  // Without temporal layers the layer count is passed as 0, whatever numLayers holds.
  const bool layered = h264.temporalLayerMode != 0;
  _mediaOptimization.EnableMultilayerReference(layered ? 1 : 0);
  _mediaOptimization.SetReferenceLayerNum(layered ? static_cast<uint8_t>(h264.numLayers) : 0);
  LVX_TRACE(kTraceInfo, TraceId(),
            "#slice_header# codectype %d  enableMultilayer %d  multilayer number %u",
            sendCodec->codecType, layered ? 1 : 0, layered ? h264.numLayers : 0);
  _mediaOptimization.SetMtu(static_cast<int32_t>(maxPayloadSize));
  if (SceneMode() == 1 || SceneMode() == 3 || SceneMode() == 4) {
    _mediaOptimization.EnableFrameDropper(0);
  }
  _qmResolution.SetResolution(sendCodec->width, sendCodec->height);
  return 0;
}

int32_t VideoCodingModuleImpl::ConfigEncoder(VideoCodec *codec)
{
  // Runs at most twice: a failed hardware encoder switches the type to software, and with that
  // type the second pass breaks out whether or not it gets an encoder. External payload types get
  // no fallback.
  for (;;) {
    CriticalSectionScoped ce(_encoderLock);
    LVX_TRACE(kTraceDebug, TraceId(), "ConfigEncoder");
    _encoder = _codecDataBase.SetEncoder(codec, &_encodedFrameSink);
    if (_encoder != nullptr || _codecDataBase.IsExternalPayloadType(codec->plType) ||
        codec->codecType != kVideoCodecH264Hardware) {
      break;
    }
    LVX_TRACE(kTraceWarning, TraceId(),
              "===hardware encoder create failed,now switch to create software encoder!");
    // Written into the database's copy, since both callers pass that one, so a later session start
    // with the same copy asks for software at once.
    codec->codecType = kVideoCodecH264;
  }
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "Failed to initialize encoder");
    return kNoEncoder;
  }
  if (_pendingChrParams.uiEncOverTimeInterval != _appliedChrParams.uiEncOverTimeInterval ||
      _pendingChrParams.uiEncDelayOverTimeInterval !=
          _appliedChrParams.uiEncDelayOverTimeInterval) {
    _encoder->SetChrEncoderParams(&_pendingChrParams);
    // Remembering what was applied skips the call next time, until one of the two intervals
    // differs again.
    _appliedChrParams = _pendingChrParams;
  }
  if (_encoder->InternalSource() == 0) {
    _encoder->EnableComplexityControlQP(_complexityControlQP.load());
  }
  return 0;
}

int32_t VideoCodingModuleImpl::SetSessionStarting(int32_t isStarting)
{
  LVX_TRACE(kTraceInfo, TraceId(), "isStarting:%d _channelType:%d", isStarting, _channelType);
  if (_channelType != kSendChannel) {
    LVX_TRACE(kTraceDebug, TraceId(), "_channelType %d", _channelType);
    return -1;
  }
  CriticalSectionScoped cs(_sendLock);
  // Set before the codec is looked up: a start without a registered codec returns -1, yet the next
  // RegisterSendCodec then creates the encoder.
  _encoderStarted = isStarting;
  VideoCodec *sendCodec = _codecDataBase.GetSendCodec();
  if (sendCodec == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "getSendCodec is NULL");
    return -1;
  }
  // Must be stored before ConfigEncoder, which builds the encoder from this copy.
  sendCodec->conferenceState = static_cast<uint32_t>(_conferenceStatus.load());
  // With a zero width or height no encoder is made, but media optimisation still learns of the
  // start.
  if (isStarting != 0 && sendCodec->width != 0 && sendCodec->height != 0) {
    const int32_t ret = ConfigEncoder(sendCodec);
    if (ret != 0) {
      LVX_TRACE(kTraceError, TraceId(), "ConfigEncoder failed");
      return ret;
    }
  }
  return _mediaOptimization.SetSessionStarting(isStarting);
}

}  // namespace lvx_engine
