// The send codec, its checks, and the life of the encoder made for it.
#include "codec_database.h"

#include <string.h>

#include "parse_h264.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {
constexpr int32_t kBadParameter = -4;
constexpr int32_t kUninitialized = -7;
constexpr uint32_t kDefaultPayloadSize = 1440;
constexpr uint32_t kMaxCores = 32;
constexpr uint32_t kMaxStartBitrate = 1000000;
constexpr uint8_t kH263PayloadType = 34;
constexpr uint16_t kH263MaxWidth = 704;
constexpr uint16_t kH263MaxHeight = 576;

uint16_t AtMost(uint16_t value, uint16_t most)
{
  return value < most ? value : most;
}
}  // namespace

// Shared by all instances, so DeleteEncoder clears it when it points to the encoder being freed;
// otherwise it would dangle for the others.
VCMGenericEncoder *VCMCodecDataBase::_ptrHardwareEncoderOfExynos5_42 = nullptr;

VCMCodecDataBase::VCMCodecDataBase(int32_t id) : _id(id), _maxPayloadSize(kDefaultPayloadSize) {}

VCMCodecDataBase::~VCMCodecDataBase()
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "Reset");
  LVX_TRACE(kTraceDebug, VCMId(_id), "ResetSender");
  DeleteEncoder();
  _periodicKeyFrames = 0;
}

int32_t VCMCodecDataBase::Reset()
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "Reset");
  return ResetSender();
}

int32_t VCMCodecDataBase::ResetSender()
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "ResetSender");
  DeleteEncoder();
  _periodicKeyFrames = 0;
  return 0;
}

// Does nothing without an encoder, so it may be called repeatedly. _currentEncoderIsExternal must
// still describe the existing encoder at this point, which is why callers change that flag only
// afterwards.
void VCMCodecDataBase::DeleteEncoder()
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "DeleteEncoder");
  if (_ptrEncoder == nullptr) {
    return;
  }
  _ptrEncoder->Release();
  if (_ptrHardwareEncoderOfExynos5_42 == _ptrEncoder) {
    _ptrHardwareEncoderOfExynos5_42 = nullptr;
  }
  // An encoder from RegisterExternalEncoder belongs to whoever registered it and is only released;
  // one of our own is deleted. This has to come before the wrapper goes, since the wrapped encoder
  // is reached through it.
  if (_currentEncoderIsExternal == 0) {
    delete _ptrEncoder->WrappedEncoder();
  }
  delete _ptrEncoder;
  _ptrEncoder = nullptr;
}

// Checks and stores the codec without making an encoder; SetEncoder does that. All checks come
// before the first assignment, so a rejected call leaves the earlier send codec, core count and
// payload size as they were.
int32_t VCMCodecDataBase::RegisterSendCodec(const VideoCodec *sendCodec, uint32_t numberOfCores,
                                            uint32_t maxPayloadSize)
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "sendCodec: 0x%x numberOfCores: %d maxPayloadSize: %d",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(sendCodec)), numberOfCores,
            maxPayloadSize);
  if (sendCodec == nullptr) {
    LVX_TRACE(kTraceError, VCMId(_id), "sendCodec == NULL");
    return kUninitialized;
  }
  if (numberOfCores > kMaxCores) {
    LVX_TRACE(kTraceError, VCMId(_id), "numberOfCores(%d) > 32", numberOfCores);
    return kBadParameter;
  }
  // The comparison is bounded by the size of the name field, so a name that fills it without a
  // terminator is not read past its end. H263 is tied to its static RTP payload type, 34.
  if (strncmp(sendCodec->plName, "H263", sizeof(sendCodec->plName)) == 0 &&
      sendCodec->plType != kH263PayloadType) {
    LVX_TRACE(kTraceError, VCMId(_id), "VCM_PARAMETER_ERROR. plName: %.32s plType: %d",
              sendCodec->plName, sendCodec->plType);
    return kBadParameter;
  }
  if (sendCodec->plType == 0) {
    LVX_TRACE(kTraceError, VCMId(_id), "plType(%d) <= 0", sendCodec->plType);
    return kBadParameter;
  }
  if (sendCodec->startBitrate > kMaxStartBitrate) {
    LVX_TRACE(kTraceError, VCMId(_id), "startBitrate(%d) > 1000000", sendCodec->startBitrate);
    return kBadParameter;
  }
  if (sendCodec->codecType == kVideoCodecUnknown) {
    LVX_TRACE(kTraceError, VCMId(_id), "codecType(%d) == kVideoCodecUnknown", sendCodec->codecType);
    return kBadParameter;
  }
  _numberOfCores = static_cast<int32_t>(numberOfCores);
  _maxPayloadSize = maxPayloadSize != 0 ? maxPayloadSize : kDefaultPayloadSize;
  _sendCodec = *sendCodec;
  // A maximum of 0 asks for a derived one: width * height * frame rate / 1000, but at least the
  // start bitrate. 1280x720 at 30 gives 27648; with a start bitrate of 30000 the maximum becomes
  // 30000. Dividing last keeps the integer rounding small.
  if (_sendCodec.maxBitrate == 0) {
    // Counted in 64 bits: the largest pictures at high rates pass 32.
    const uint64_t byPicture = static_cast<uint64_t>(_sendCodec.width) * _sendCodec.height *
                               _sendCodec.maxFramerate / 1000;
    const uint64_t most = byPicture > _sendCodec.startBitrate ? byPicture : _sendCodec.startBitrate;
    _sendCodec.maxBitrate = most > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(most);
  }
  return 0;
}

int32_t VCMCodecDataBase::SendCodec(VideoCodec *codec) const
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "SendCodec");
  if (codec == nullptr) {
    return kBadParameter;
  }
  *codec = _sendCodec;
  return 0;
}

VideoCodec *VCMCodecDataBase::GetSendCodec()
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "GetSendCodec");
  // This is the member itself and not a copy: writes through the pointer change the stored codec,
  // and a later RegisterSendCodec or DeRegisterExternalEncoder changes what it points to.
  return &_sendCodec;
}

VideoCodecType VCMCodecDataBase::SendCodec() const
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "SendCodec type");
  // The type counts only while an encoder exists, so a codec that was registered but not yet given
  // to SetEncoder still reports kVideoCodecUnknown.
  if (_ptrEncoder == nullptr) {
    LVX_TRACE(kTraceWarning, VCMId(_id), "_ptrEncoder == NULL");
    return kVideoCodecUnknown;
  }
  return _sendCodec.codecType;
}

int32_t VCMCodecDataBase::RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType,
                                                  int32_t internalSource)
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "payloadType: %d", payloadType);
  // Only noted here. The encoder comes into use at the next SetEncoder whose settings carry the
  // same payload type, and must stay alive until it is deregistered.
  _externalEncoder = encoder;
  _externalPayloadType = payloadType;
  _externalInternalSource = internalSource;
  return 0;
}

int32_t VCMCodecDataBase::DeRegisterExternalEncoder(uint8_t payloadType, bool &wasSendCodec)
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "payloadType: %d", payloadType);
  // Set before the check, so the caller has a defined answer on the error path too.
  wasSendCodec = false;
  if (payloadType != _externalPayloadType) {
    LVX_TRACE(kTraceError, VCMId(_id), "_externalPayloadType(%d) != payloadType(%d)",
              _externalPayloadType, payloadType);
    return kBadParameter;
  }
  // The encoder has to go before the external flag is cleared; with the flag already 0,
  // DeleteEncoder would delete the caller's encoder as if it were ours. Zeroing the codec also
  // sets its payload type to 0, a value RegisterSendCodec refuses.
  if (_sendCodec.plType == payloadType) {
    _deregistering = 1;
    DeleteEncoder();
    _deregistering = 0;
    memset(&_sendCodec, 0, sizeof(_sendCodec));
    _currentEncoderIsExternal = 0;
    wasSendCodec = true;
  }
  _externalEncoder = nullptr;
  _externalPayloadType = 0;
  _externalInternalSource = 0;
  return 0;
}

// Clips the settings in place, and width and height separately, so the aspect ratio may change.
// False means a codec type with no known limits.
bool VCMCodecDataBase::LimitSize(VideoCodec &settings) const
{
  uint16_t maxWidth = 0;
  uint16_t maxHeight = 0;
  switch (settings.codecType) {
    case kVideoCodecH264:
    case kVideoCodecH264Hardware:
    case kVideoCodecH264Svc:
      // The codec's own maximum is first held to the global one and then limits the picture, so
      // the caller must have filled it in: a maximum of 0 would clip the size to 0.
      maxWidth = AtMost(settings.codecSpecific.H264.maxWidth, kH264MaxWidth);
      maxHeight = AtMost(settings.codecSpecific.H264.maxHeight, kH264MaxHeight);
      settings.codecSpecific.H264.maxWidth = maxWidth;
      settings.codecSpecific.H264.maxHeight = maxHeight;
      break;
    case kVideoCodecH263:
      // For H263 the first two words carry the maximum size. With 1024 and 576 there, an 800x600
      // picture becomes 704x576.
      maxWidth = AtMost(static_cast<uint16_t>(settings.codecSpecific.words[0]), kH263MaxWidth);
      maxHeight = AtMost(static_cast<uint16_t>(settings.codecSpecific.words[1]), kH263MaxHeight);
      settings.codecSpecific.words[0] = maxWidth;
      settings.codecSpecific.words[1] = maxHeight;
      break;
    // H265 sizes pass through unclipped.
    case kVideoCodecH265:
    case kVideoCodecH265Second:
      return true;
    default:
      LVX_TRACE(kTraceError, VCMId(_id), "err codecType:%d", settings.codecType);
      return false;
  }
  if (settings.width > maxWidth) {
    LVX_TRACE(kTraceWarning, VCMId(_id), "change inst->width:%d to usMaxWidth:%d", settings.width,
              maxWidth);
    settings.width = maxWidth;
  }
  if (settings.height > maxHeight) {
    LVX_TRACE(kTraceWarning, VCMId(_id), "change inst->height:%d to usMaxHeight:%d",
              settings.height, maxHeight);
    settings.height = maxHeight;
  }
  return true;
}

// Keeps or replaces the encoder, then clips the settings and initialises it with them. The
// settings may come back smaller than they went in. The returned encoder remains owned by this
// object, and null means that no usable one was set up.
VCMGenericEncoder *VCMCodecDataBase::SetEncoder(VideoCodec *settings,
                                                VCMEncodedFrameCallback *callback)
{
  if (settings == nullptr || callback == nullptr) {
    LVX_TRACE(kTraceError, VCMId(_id), "settings or callback == NULL");
    return nullptr;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_INFO,
                     "externalEncoder codecType %d plType %d_externalPayloadType %d",
                     settings->codecType, settings->plType, _externalPayloadType);
  LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_INFO, "externalEncoder w %d h %d DMA %d",
                     settings->width, settings->height, settings->dmaFlag);
  LVX_TRACE(kTraceDebug, VCMId(_id), "codecType: %d", settings->codecType);

  const bool sameType = _ptrEncoder != nullptr && _encoderCodecType == settings->codecType;
  // H264 and H265 encoders survive a change of size, as InitEncode below runs again in either
  // case. A hardware H264 encoder is kept only at the same size: going from 1280x720 to 640x360
  // makes a new one. Other types are made anew on each call.
  const bool keep =
      sameType &&
      (settings->codecType == kVideoCodecH264 || settings->codecType == kVideoCodecH265 ||
       (settings->codecType == kVideoCodecH264Hardware && _encoderWidth == settings->width &&
        _encoderHeight == settings->height));
  // Switching between our own and the outside encoder always starts afresh, so
  // that neither is lost behind a new wrapper nor deleted as ours.
  const bool external = _externalEncoder != nullptr && _externalPayloadType == settings->plType;
  if (!keep || external != (_currentEncoderIsExternal != 0)) {
    LVX_TRACE(kTraceError, VCMId(_id), "DeleteEncoder needRecreate 1");
    DeleteEncoder();
  }
  if (external) {
    LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_INFO,
                       "externalEncoder codecType %d plType %d", settings->codecType,
                       settings->plType);
    // Null here means there was none or it was just deleted; a kept encoder is used again. The new
    // wrapper is ours, the encoder inside it is not.
    if (_ptrEncoder == nullptr) {
      _ptrEncoder = new VCMGenericEncoder(*_externalEncoder, _id, _externalInternalSource);
    }
    _currentEncoderIsExternal = 1;
  } else {
    LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_INFO, "internal codecType %d plType %d",
                       settings->codecType, settings->plType);
    if (_ptrEncoder == nullptr) {
      _ptrEncoder = CreateEncoder(*settings);
    }
    _currentEncoderIsExternal = 0;
    // Hands over a mode that SetResizeMode stored before this encoder existed. Outside encoders
    // are not given it.
    if (_ptrEncoder != nullptr && SceneMode() == 3 && _resizeMode != 0) {
      _ptrEncoder->SetResizeMode(_resizeMode);
    }
    if (_ptrEncoder == nullptr) {
      LVX_TRACE(kTraceError, VCMId(_id), "_ptrEncoder == NULL");
      return nullptr;
    }
  }
  callback->SetPayloadType(settings->plType);

  // Even a kept encoder is dropped here, so that none stays behind that was set up for other
  // settings.
  if (!LimitSize(*settings)) {
    DeleteEncoder();
    return nullptr;
  }
  // Taken after LimitSize, so the next call compares its size with the clipped one that the
  // encoder was really given.
  _encoderCodecType = settings->codecType;
  _encoderWidth = settings->width;
  _encoderHeight = settings->height;

  // A new wrapper knows nothing of a source registered earlier, so it is handed over on each call.
  if (_specialSource != nullptr) {
    _ptrEncoder->RegSpecialSource(_specialSource);
  }
  _ptrEncoder->RegisterEncodeCallback(callback);
  // Only a negative result is a failure. The encoder is then deleted, so later calls find null and
  // not one that never started.
  if (_ptrEncoder->InitEncode(settings, _numberOfCores, _maxPayloadSize, 0) < 0) {
    LVX_TRACE(kTraceError, VCMId(_id),
              "_ptrEncoder->InitEncode fail. _numberOfCores: %d _maxPayloadSize: %d",
              _numberOfCores, _maxPayloadSize);
    DeleteEncoder();
    return nullptr;
  }
  // Brings a setting made before this encoder existed into effect. ResetSender puts it back to 0.
  _ptrEncoder->SetPeriodicKeyFrames(_periodicKeyFrames);
  return _ptrEncoder;
}

int32_t VCMCodecDataBase::SetEncInitBitrate(int32_t rate)
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "rate: %d", rate);
  // Unlike the key frame and resize settings, the rate is not remembered, so this must follow a
  // successful SetEncoder. Any failure of the encoder is returned as -1.
  if (_ptrEncoder == nullptr) {
    LVX_TRACE(kTraceError, VCMId(_id), "_ptrEncoder == NULL");
    return -1;
  }
  if (_ptrEncoder->SetEncInitBitrate(rate) != 0) {
    LVX_TRACE(kTraceError, VCMId(_id),
              "_ptrEncoder->SetEncInitBitrate fail in VCMCodecDataBase::SetEncInitBitrate!");
    return -1;
  }
  return 0;
}

int32_t VCMCodecDataBase::Enc_CombineSpsInfo(int32_t width, int32_t height, int32_t profile,
                                             int32_t level, uint8_t *buffer, int32_t *length)
{
  return _Enc_CombineSpsInfo(width, height, profile, level, buffer, length);
}

int32_t VCMCodecDataBase::SetPeriodicKeyFrames(int32_t enable)
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "enable: %d", enable);
  // Stored first, so that SetEncoder can apply it to later encoders; without an encoder the call
  // still succeeds.
  _periodicKeyFrames = enable;
  return _ptrEncoder != nullptr ? _ptrEncoder->SetPeriodicKeyFrames(enable) : 0;
}

int32_t VCMCodecDataBase::SetResizeMode(VideoRenderDisplayMode mode)
{
  // Outside scene mode 3 the mode is neither stored nor passed on, and the caller gets 1.
  if (SceneMode() != 3) {
    return 1;
  }
  _resizeMode = mode;
  return _ptrEncoder != nullptr ? _ptrEncoder->SetResizeMode(mode) : 0;
}

int32_t VCMCodecDataBase::SetAndroidMediaCodecUseType(MediaCodecType type)
{
  _mediaCodecUseType = type;
  return 0;
}

int32_t VCMCodecDataBase::StopEncoding()
{
  // The encoder is released but not deleted, so the next SetEncoder may keep it and initialise it
  // again. DeleteEncoder will call Release on it once more, which Release has to bear.
  return _ptrEncoder != nullptr ? _ptrEncoder->Release() : 0;
}

int32_t VCMCodecDataBase::RegSpecialSource(SpecialSourceModule *source)
{
  // The pointer is kept for later encoders, so the source must outlive its registration. Passing
  // null ends it: SetEncoder then hands nothing over.
  _specialSource = source;
  return _ptrEncoder != nullptr ? _ptrEncoder->RegSpecialSource(source) : 0;
}

}  // namespace lvx_engine
