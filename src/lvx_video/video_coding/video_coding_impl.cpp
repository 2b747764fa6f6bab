// The coding module's life, its static functions and the operations that only
// store a value or hand it on to the codec database, media optimisation or the
// encoder.
#include "video_coding_impl.h"

#include <string.h>

#include "critical_section_scoped.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {
constexpr int32_t kBadParameter = -4;
constexpr int32_t kUninitialized = -7;
}  // namespace

// The caller owns the returned module and gives it back through Destroy.
VideoCodingModule *VideoCodingModule::Create(int32_t id, int32_t channelType)
{
  LVX_TRACE(kTraceDebug, VCMId(id), "VideoCodingModule::Create()");
  return new VideoCodingModuleImpl(id, channelType);
}

// Null is accepted and ignored. The static cast for the trace id requires that the module really
// is a VideoCodingModuleImpl, as those from Create are.
void VideoCodingModule::Destroy(VideoCodingModule *module)
{
  if (module == nullptr) {
    return;
  }
  LVX_TRACE(kTraceDebug, static_cast<VideoCodingModuleImpl *>(module)->Id(),
            "VideoCodingModule::Destroy()");
  delete module;
}

uint8_t VideoCodingModule::NumberOfCodecs()
{
  LVX_TRACE(kTraceDebug, -1, "NumberOfCodecs()");
  return VCMCodecDataBase::NumberOfCodecs();
}

int32_t VideoCodingModule::IsSupportHardCodec()
{
  LVX_TRACE(kTraceDebug, -1, "IsSupportHardCodec()");
  return VCMCodecDataBase::IsSupportHardCodec();
}

int32_t VideoCodingModule::Codec(uint8_t listId, VideoCodec *codec)
{
  LVX_TRACE(kTraceDebug, -1, "Codec()");
  if (codec == nullptr) {
    LVX_TRACE(kTraceError, -1, "codec == NULL");
    return kBadParameter;
  }
  return VCMCodecDataBase::Codec(listId, codec);
}

int32_t VideoCodingModule::Codec(VideoCodecType codecType, VideoCodec *codec)
{
  LVX_TRACE(kTraceDebug, -1, "Codec()");
  if (codec == nullptr) {
    LVX_TRACE(kTraceError, -1, "codec == NULL");
    return kBadParameter;
  }
  return VCMCodecDataBase::Codec(codecType, codec);
}

// Decides on the first start code alone: the buffer counts as a key frame when the unit behind it
// is a sequence parameter set, type 7. An IDR slice that comes first without parameter sets
// therefore gives 0.
int32_t VideoCodingModule::IsH264KeyFrame(const uint8_t *buffer, int32_t length)
{
  LVX_TRACE(kTraceDebug, -1, "IsH264KeyFrame()");
  if (buffer == nullptr || length <= 2) {
    return 0;
  }
  for (int32_t i = 0; i + 2 < length; ++i) {
    if (buffer[i] != 0 || buffer[i + 1] != 0) {
      continue;
    }
    int32_t header = -1;
    // Both start code lengths are recognised. For 00 00 00 01 67 the four-byte form matches at i =
    // 0, the header is at 4, and 0x67 & 0x1F is 7, so the result is 1.
    if (buffer[i + 2] == 1) {
      header = i + 3;
    } else if (buffer[i + 2] == 0 && i + 3 < length && buffer[i + 3] == 1) {
      header = i + 4;
    }
    if (header >= 0) {
      // A start code at the very end has no header byte to read and gives 0. Later units are not
      // looked at in either case.
      return header < length && (buffer[header] & 0x1F) == 7 ? 1 : 0;
    }
  }
  return 0;
}

// _dualReceiveTiming takes the extrapolator out of _receiveTiming while it is being constructed.
// Members are built in the order of their declaration, not of this list, so the class must declare
// _receiveTiming first.
VideoCodingModuleImpl::VideoCodingModuleImpl(int32_t id, int32_t channelType)
    : _id(id),
      // Re-entered: NackList and ForceIdrRequest ask the frame-type callback for a key frame
      // under it, and the channel that handles it may call the receive side back.
      _receiveLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _packetRequestLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _receiveTiming(id, 1),
      _dualReceiveTiming(id, 2, &_receiveTiming),
      _receiver(_receiveTiming, id, 1, 1, channelType),
      _dualReceiver(_dualReceiveTiming, id, 2, 0, 0),
      // Re-entered: SetSendCodec calls the QM settings callback under it and AddVideoFrame
      // the encoder, whose delivery runs the transport callback; both reach the engine's
      // encoder, which calls this module's send side back.
      _sendLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      // Re-entered: FrameTypeRequest has an internal-source encoder encode under it, and its
      // delivery reaches the engine's encoder, which may ask for a frame type again.
      _encoderLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _frameTypeLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _destructLock(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _encodedFrameSink(id),
      _mediaOptimization(id),
      _codecDataBase(id),
      _channelType(channelType)
{
}

VideoCodingModuleImpl::~VideoCodingModuleImpl()
{
  // Entering and leaving at once waits until a thread that already holds this lock has left it,
  // before the locks are deleted.
  _destructLock->Enter();
  _destructLock->Leave();
  _pendingChrParams = {0, 0};
  _appliedChrParams = {0, 0};
  _framesIn = 0;
  // The members themselves are destroyed after this body, when these locks no longer exist, so
  // nothing in their destructors may take them.
  delete _destructLock;
  delete _frameTypeLock;
  delete _encoderLock;
  delete _sendLock;
  delete _packetRequestLock;
  delete _receiveLock;
}

// Brings the send side back to having no codec, no transport callback and reset media
// optimisation. An encoder has to be set up again before methods that need _encoder do any work.
int32_t VideoCodingModuleImpl::InitializeSender()
{
  CriticalSectionScoped cs(_sendLock);
  _codecDataBase.ResetSender();
  {
    // FrameTypeRequest reads the pointer under the encoder lock alone.
    CriticalSectionScoped ce(_encoderLock);
    _encoder = nullptr;
  }
  _encodedFrameSink.SetTransportCallback(nullptr);
  _mediaOptimization.SetEncodingData(kVideoCodecUnknown, 0, 0, 0, 0, 0, 0, 0);
  _qmSettingsRelay.SetConfiguredFrameRate(0);
  _mediaOptimization.EnableMultilayerReference(0);
  _mediaOptimization.SetReferenceLayerNum(0);
  _mediaOptimization.Reset();
  return 0;
}

int32_t VideoCodingModuleImpl::ResetEncoder()
{
  CriticalSectionScoped cs(_sendLock);
  // The encoder lock is taken inside the send lock here, in InitializeSender and in
  // RegisterExternalEncoder. Taking them the other way round somewhere else could deadlock two
  // threads.
  CriticalSectionScoped ce(_encoderLock);
  // Having no encoder counts as success, since there is nothing to reset.
  return _encoder != nullptr ? _encoder->Reset() : 0;
}

int32_t VideoCodingModuleImpl::SendCodec(VideoCodec *currentSendCodec) const
{
  CriticalSectionScoped cs(_sendLock);
  const int32_t result = _codecDataBase.SendCodec(currentSendCodec);
  // The record is the caller's output: it is read only once it is filled.
  if (result == 0) {
    LVX_TRACE(kTraceDebug, TraceId(), "CodecType : %d, plName : %s, Codec : %d",
              currentSendCodec->codecType, currentSendCodec->plName, currentSendCodec->plType);
  }
  return result;
}

VideoCodecType VideoCodingModuleImpl::SendCodec() const
{
  CriticalSectionScoped cs(_sendLock);
  return _codecDataBase.SendCodec();
}

int32_t VideoCodingModuleImpl::RegisterExternalEncoder(VideoEncoder *externalEncoder,
                                                       uint8_t payloadType, int32_t internalSource)
{
  LVX_TRACE(kTraceDebug, TraceId(), "payloadType: %d internalSource: %d", payloadType,
            internalSource);
  CriticalSectionScoped cs(_sendLock);
  // A null encoder means deregistration for this payload type. Registering only tells the codec
  // database and leaves _encoder as it is.
  if (externalEncoder != nullptr) {
    return _codecDataBase.RegisterExternalEncoder(externalEncoder, payloadType, internalSource);
  }
  CriticalSectionScoped ce(_encoderLock);
  bool wasSendCodec = false;
  const int32_t ret = _codecDataBase.DeRegisterExternalEncoder(payloadType, wasSendCodec);
  // The database reports whether the removed encoder was the one in use. _encoder must then be
  // dropped, or later calls would go to an encoder that is no longer registered.
  if (wasSendCodec) {
    _encoder = nullptr;
  }
  return ret;
}

int32_t VideoCodingModuleImpl::CodecConfigParameters(uint8_t *buffer, int32_t size)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "failed");
    return kUninitialized;
  }
  return _encoder->CodecConfigParameters(buffer, size);
}

// A result of 0 can also mean that no encoder exists; only the error trace tells the two apart.
int32_t VideoCodingModuleImpl::Bitrate() const
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "failed");
    return 0;
  }
  return static_cast<int32_t>(_encoder->BitRate());
}

int32_t VideoCodingModuleImpl::FrameRate() const
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "failed");
    return 0;
  }
  return static_cast<int32_t>(_encoder->FrameRate());
}

// Whatever error the codec database gives, the caller gets -1.
int32_t VideoCodingModuleImpl::SetEncInitBitrate(int32_t initBitrate)
{
  CriticalSectionScoped cs(_sendLock);
  if (_codecDataBase.SetEncInitBitrate(initBitrate) != 0) {
    LVX_TRACE(kTraceError, TraceId(),
              "_codecDataBase.SetEncInitBitrate fail in VideoCodingModuleImpl::SetEncInitBitrate!");
    return -1;
  }
  return 0;
}

int32_t VideoCodingModuleImpl::SetChrEncoderParams(LVX_V_ENC_VCM_CHR_PARAMS *params)
{
  if (params == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "params == NULL");
    return kBadParameter;
  }
  CriticalSectionScoped cs(_sendLock);
  // With an encoder the parameters go straight to it. Without one they are copied, so the caller's
  // record need not outlive the call, and the applied set is zeroed.
  if (_encoder != nullptr) {
    _encoder->SetChrEncoderParams(params);
  } else {
    _pendingChrParams = *params;
    _appliedChrParams = {0, 0};
  }
  return 0;
}

int32_t VideoCodingModuleImpl::RegisterTransportCallback(VCMPacketizationCallback *transport)
{
  CriticalSectionScoped cs(_sendLock);
  // The sink gets media optimisation together with the transport, so it is connected before
  // encoded frames pass through it to this callback.
  _encodedFrameSink.SetMediaOpt(&_mediaOptimization);
  _encodedFrameSink.SetTransportCallback(transport);
  return 0;
}

int32_t VideoCodingModuleImpl::RegisterSendStatisticsCallback(VCMSendStatisticsCallback *sendStats)
{
  CriticalSectionScoped cs(_sendLock);
  _sendStatisticsSink = sendStats;
  return 0;
}

// Media optimisation is handed the relay, not the caller's callback. The relay's target is set
// first, so it already points to the new callback when media optimisation learns of it.
int32_t VideoCodingModuleImpl::RegisterVideoQMCallback(VCMQMSettingsCallback *videoQMSettings)
{
  CriticalSectionScoped cs(_sendLock);
  _qmSettingsCallback = videoQMSettings;
  _qmSettingsRelay.SetTarget(videoQMSettings);
  // Without a callback media optimisation makes no size decisions.
  return _mediaOptimization.RegisterVideoQMCallback(videoQMSettings != nullptr ? &_qmSettingsRelay
                                                                               : nullptr);
}

int32_t VideoCodingModuleImpl::RegisterProtectionCallback(VCMProtectionCallback *protection)
{
  CriticalSectionScoped cs(_sendLock);
  _mediaOptimization.RegisterProtectionCallback(protection);
  // The module offers itself as encoder-setting callback only while a protection callback exists;
  // passing null withdraws both.
  _mediaOptimization.RegisterEncoderSettingCallback(protection != nullptr ? this : nullptr);
  return 0;
}

int32_t VideoCodingModuleImpl::SetFecType(FECMethod method)
{
  LVX_TRACE(kTraceInfo, TraceId(), "fecType: %d", method);
  // The two SEC methods select their code and switch FEC on. XOR selects the code but leaves the
  // switch as it was, and any other method changes nothing; the result is 0 in each case.
  switch (static_cast<int32_t>(method)) {
    case kFecMethodSecRs:
      _mediaOptimization.SetInnerFecType(kFecTypeSec);
      _mediaOptimization.EnableFEC(1);
      break;
    case kFecMethodSecStnd:
      _mediaOptimization.SetInnerFecType(kFecTypeSecFixed);
      _mediaOptimization.EnableFEC(1);
      break;
    case kFecMethodXor:
      _mediaOptimization.SetInnerFecType(kFecTypeXor);
      break;
    default:
      break;
  }
  return 0;
}

int32_t VideoCodingModuleImpl::EnableMultiFrameSEC(int32_t enable)
{
  LVX_TRACE(kTraceInfo, TraceId(), "EnableMultiFrameSEC: %d", enable);
  _mediaOptimization.EnableMultiFrameSEC(enable);
  return 0;
}

// The factors are fractions of 255, so 51 stands for 20 percent.
int32_t VideoCodingModuleImpl::SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd)
{
  const int32_t ret = _mediaOptimization.SetInitFecFactor(key, delta, nrd);
  LVX_TRACE(kTraceInfo, TraceId(),
            "set init fec factor!iRet %d key %u(/255) delta %u(/255) NRD %u(/255)", ret, key, delta,
            nrd);
  return ret;
}

int32_t VideoCodingModuleImpl::SetCodecFECLossRate(FECMethod method, float lossRate, uint16_t param)
{
  return _mediaOptimization.SetCodecFECLossRate(method, lossRate, param);
}

// Without an encoder the reference is dropped, not kept for a later one, and the call still
// returns 0.
int32_t VideoCodingModuleImpl::SetNextFrameRef(int16_t reference)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder != nullptr) {
    _encoder->SetNextFrameRef(reference);
  }
  return 0;
}

int32_t VideoCodingModuleImpl::EnableFrameDropper(int32_t enable)
{
  CriticalSectionScoped cs(_sendLock);
  _mediaOptimization.EnableFrameDropper(enable);
  return 0;
}

int32_t VideoCodingModuleImpl::SentFrameCount(VCMFrameCount &frameCount) const
{
  return _mediaOptimization.SentFrameCount(frameCount);
}

int32_t VideoCodingModuleImpl::GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *stats)
{
  if (stats == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "stats == NULL");
    return kBadParameter;
  }
  CriticalSectionScoped cs(_sendLock);
  // The counters are filled in before the encoder is asked, so its own implementation gets the
  // last word on each field. Its result is not passed on.
  stats->uiReserved = 0;
  if (_encoder == nullptr) {
    stats->uiEncFrameCounts = 0;
    stats->uiSndFirFrameCount = 0;
    return 0;
  }
  stats->uiEncFrameCounts = _encoder->FramesSinceInit();
  stats->uiSndFirFrameCount = _encoder->KeyFramesSinceInit();
  stats->uiBeforePreProcessFrmCnt = _framesIn;
  _encoder->GetChrEncoderStatistics(stats);
  return 0;
}

int32_t VideoCodingModuleImpl::EnableARS(int32_t enable)
{
  _arsEnabled = enable;
  return 0;
}

// The flag is kept in two places, here and in media optimisation, and both must change together.
int32_t VideoCodingModuleImpl::EnableEmptyFrame(int32_t enable)
{
  _emptyFrameEnabled = enable;
  _mediaOptimization.SetSkipFrameFlag(static_cast<int8_t>(enable));
  return 0;
}

int32_t VideoCodingModuleImpl::EnableProtectionType(int32_t enable)
{
  _mediaOptimization.EnableProtectionType(enable);
  return 0;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlFec(int32_t enable)
{
  _mediaOptimization.EnableARSCtrlFec(enable);
  return 0;
}

// The minimum is also kept in the module because the send statistics job compares the measured
// frame rate with it. That job reads it with load(), as an atomic value.
int32_t VideoCodingModuleImpl::SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate)
{
  _arsMinFrameRate = minFrameRate;
  _mediaOptimization.SetARSFramerateRange(maxFrameRate, minFrameRate);
  return 0;
}

int32_t VideoCodingModuleImpl::SetARSFramesizeRange(uint32_t count, uint32_t *widths,
                                                    uint32_t *heights, uint32_t *minFrameRates,
                                                    uint32_t *maxFrameRates)
{
  // The list holds seven entries; a longer one would be written past its end.
  if (count > kVCMResolutionScopeEntries) {
    LVX_TRACE(kTraceError, TraceId(), "size list of %u entries, at most %d", count,
              kVCMResolutionScopeEntries);
    return kBadParameter;
  }
  // The arrays may be null only when count is 0, which sets an empty size list.
  if (count > 0 && (widths == nullptr || heights == nullptr || minFrameRates == nullptr ||
                    maxFrameRates == nullptr)) {
    LVX_TRACE(kTraceError, TraceId(), "size list == NULL");
    return kBadParameter;
  }
  VCMResolutionScope scope;
  // Entries beyond count stay 0, so the scope never carries leftover stack contents.
  memset(&scope, 0, sizeof(scope));
  for (uint32_t i = 0; i < count; ++i) {
    // The scope stores 16-bit values, so sizes and rates must not exceed 65535 to survive the
    // cast.
    scope.widthList[i] = static_cast<uint16_t>(widths[i]);
    scope.heigthList[i] = static_cast<uint16_t>(heights[i]);
    scope.minFrameRate[i] = static_cast<uint16_t>(minFrameRates[i]);
    scope.maxFrameRate[i] = static_cast<uint16_t>(maxFrameRates[i]);
  }
  scope.listSize = static_cast<uint8_t>(count);
  // The scope is built on the stack first and the lock taken only to publish it, so the scope and
  // _sizeListLength change together for threads that hold the send lock.
  CriticalSectionScoped cs(_sendLock);
  _qmResolution.SetScope(scope);
  _sizeListLength = scope.listSize;
  return 0;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlFrameSize(int32_t enable)
{
  _mediaOptimization.EnableARSCtrlFrameSize(enable);
  return 0;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlFrameRate(int32_t enable)
{
  _mediaOptimization.EnableARSCtrlFrameRate(enable);
  return 0;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlBitRate(int32_t enable)
{
  _mediaOptimization.EnableARSCtrlBitRate(enable);
  return 0;
}

int32_t VideoCodingModuleImpl::EnableComplementVideoARS(int32_t enable)
{
  _mediaOptimization.EnableComplementVideoARS(enable);
  return 0;
}

// Both rates are rounded to the nearest integer, 29.6 to 30 for instance. periodMs is filled in by
// the bit rate query.
int32_t VideoCodingModuleImpl::GetCurRate(VieStatusType type, int32_t &frameRate, int32_t &bitRate,
                                          uint32_t &periodMs)
{
  bitRate = static_cast<int32_t>(_mediaOptimization.SentBitRate(periodMs, type) + 0.5f);
  frameRate = static_cast<int32_t>(_mediaOptimization.SentFrameRate(type, 1) + 0.5f);
  return 0;
}

// These are the encoder's times per frame in milliseconds, not network delays. Without an encoder
// all four are 0 and the call still succeeds.
int32_t VideoCodingModuleImpl::GetCurDelay(int32_t &maxDelay, int32_t &minDelay,
                                           int32_t &averageDelay, int32_t &lastDelay)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr) {
    maxDelay = minDelay = averageDelay = lastDelay = 0;
    return 0;
  }
  maxDelay = static_cast<int32_t>(_encoder->MaxEncodeTimeMs());
  minDelay = static_cast<int32_t>(_encoder->MinEncodeTimeMs());
  averageDelay = static_cast<int32_t>(_encoder->AvgEncodeTimeMs());
  lastDelay = static_cast<int32_t>(_encoder->LastEncodeTimeMs());
  return 0;
}

// Gives the same value as Bitrate, but a missing encoder yields 0 without an error trace.
int32_t VideoCodingModuleImpl::GetCurArsSet(int32_t &bitRate)
{
  CriticalSectionScoped cs(_sendLock);
  bitRate = _encoder != nullptr ? static_cast<int32_t>(_encoder->BitRate()) : 0;
  return 0;
}

// Only raises the flag; no frame is dropped in this call.
int32_t VideoCodingModuleImpl::SetDropFrameFlag()
{
  _sendSlowlyDrop = 1;
  return 0;
}

// Without an encoder, or with one that keeps the default GetiMotionState, neither output is
// written although 0 is returned. Callers should initialise both.
int32_t VideoCodingModuleImpl::GetVideoMotion(double *intraShare, double *motion)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder != nullptr) {
    _encoder->GetiMotionState(intraShare, motion);
  }
  return 0;
}

int32_t VideoCodingModuleImpl::SetChannelSnapshot(int32_t snapshot)
{
  _channelSnapshot = snapshot;
  return 0;
}

int32_t VideoCodingModuleImpl::SetNeterrLevel(uint32_t level)
{
  _neterrLevel = level;
  return 0;
}

int32_t VideoCodingModuleImpl::GetEncodingFpsAndRate(uint32_t interval, uint8_t &fps,
                                                     uint16_t &rate)
{
  // The query comes before the trace because fps and rate are its outputs.
  const int32_t ret = _mediaOptimization.GetEncodingFpsAndRate(interval, fps, rate);
  LVX_TRACE(kTraceInfo, TraceId(), "senderTimeInterval %u ucTxFps %d, usTxBrRaw %d", interval, fps,
            rate);
  return ret;
}

int32_t VideoCodingModuleImpl::SetConferenceStatus(int32_t status)
{
  _conferenceStatus = 1;
  return status;
}

int32_t VideoCodingModuleImpl::SetDisplayOrientation(int32_t orientation)
{
  _displayOrientation = orientation;
  return 0;
}

int32_t VideoCodingModuleImpl::SetDisplayMode(VideoRenderDisplayMode mode)
{
  _displayMode = mode;
  return 0;
}

// The orientation is ignored and the call reports success.
int32_t VideoCodingModuleImpl::SetDevOrientation(uint8_t)
{
  return 0;
}

int32_t VideoCodingModuleImpl::SetDisplayMirror(int32_t horizontal, int32_t vertical)
{
  _displayMirror[0] = horizontal;
  _displayMirror[1] = vertical;
  return 0;
}

int32_t VideoCodingModuleImpl::SetDisplayScaleRate(float first, float second, float third)
{
  _displayScaleRate[0] = first;
  _displayScaleRate[1] = second;
  _displayScaleRate[2] = third;
  return 0;
}

// Without an encoder the result is -1 and length is not written, so it must not be read after a
// failure.
int32_t VideoCodingModuleImpl::GetVideoCodecSps(uint8_t *buffer, uint32_t size, uint32_t *length)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr) {
    return -1;
  }
  return _encoder->GetVideoCodecSps(buffer, static_cast<int32_t>(size), length);
}

int32_t VideoCodingModuleImpl::RegisterRecvNetATE(void *first, void *second)
{
  _recvNetATE[0] = first;
  _recvNetATE[1] = second;
  return 0;
}

int32_t VideoCodingModuleImpl::EnableComplexityControlQP(int32_t enable)
{
  // Stored before the checks below, so the setting is remembered even when no encoder can take it
  // now.
  _complexityControlQP = enable;
  if (_encoderStarted == 0) {
    return 0;
  }
  CriticalSectionScoped cs(_sendLock);
  // An encoder with its own frame source is left alone, and the caller sees success just as with
  // no encoder.
  if (_encoder == nullptr || _encoder->InternalSource() != 0) {
    return 0;
  }
  return _encoder->EnableComplexityControlQP(enable);
}

// Unlike EnableComplexityControlQP this stores nothing: a call made without an encoder has no
// effect later, yet returns 0.
int32_t VideoCodingModuleImpl::EnableFastMode(int32_t enable)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr || _encoder->InternalSource() != 0) {
    return 0;
  }
  return _encoder->EnableFastMode(enable);
}

// Same rule as EnableFastMode: the count is neither kept nor reported as refused when there is no
// encoder or it has an internal source.
int32_t VideoCodingModuleImpl::SetThreadNumber(int32_t threads)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr || _encoder->InternalSource() != 0) {
    return 0;
  }
  return _encoder->SetTheadNumber(threads);
}

// The call fails every time, but a non-null output is first set to 0 so that the caller doesn't
// read an old value.
int32_t VideoCodingModuleImpl::GetVideoProfile(int16_t *profile)
{
  if (profile != nullptr) {
    *profile = 0;
  }
  LVX_TRACE(kTraceWarning, TraceId(), "GetVideoProfile _decoder == null");
  return -1;
}

int32_t VideoCodingModuleImpl::SetResizeMode(VideoRenderDisplayMode mode)
{
  CriticalSectionScoped cs(_sendLock);
  return _codecDataBase.SetResizeMode(mode);
}

// A missing encoder is an error here, unlike in EnableFastMode, so it has to be set up before this
// call.
int32_t VideoCodingModuleImpl::EnableEncMetaData(int32_t enable)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "no encoder instance, register it first");
    return -1;
  }
  return _encoder->EnableMetaData(enable);
}

int32_t VideoCodingModuleImpl::SetSocketUnsentDataLen(uint32_t bytes)
{
  _socketBufferLen = static_cast<int32_t>(bytes);
  return 0;
}

// Sets the module's own flag only. The skip flag of media optimisation, whose setter has the same
// name, is changed through EnableEmptyFrame.
int32_t VideoCodingModuleImpl::SetSkipFrameFlag(int8_t enable)
{
  _skyloomSkipEnabled = enable;
  return 0;
}

int32_t VideoCodingModuleImpl::SetChannelDataType(int32_t type)
{
  _channelDataType = type;
  return 0;
}

int32_t VideoCodingModuleImpl::StopEncoding()
{
  CriticalSectionScoped cs(_sendLock);
  return _codecDataBase.StopEncoding();
}

int32_t VideoCodingModuleImpl::RegSpecialSource(SpecialSourceModule *source)
{
  CriticalSectionScoped cs(_sendLock);
  return _codecDataBase.RegSpecialSource(source);
}

// Only the pointer is stored, so the callback object must stay alive until
// DeRegisterSurfaceEncoderCallBack has cleared it.
int32_t VideoCodingModuleImpl::RegisterSurfaceEncoderCallBack(SurfaceCallBack *callback)
{
  _surfaceCallback = callback;
  return 0;
}

int32_t VideoCodingModuleImpl::DeRegisterSurfaceEncoderCallBack()
{
  _surfaceCallback = nullptr;
  return 0;
}

int32_t VideoCodingModuleImpl::SetAndroidMediaCodecUseType(MediaCodecType type)
{
  CriticalSectionScoped cs(_sendLock);
  return _codecDataBase.SetAndroidMediaCodecUseType(type);
}

// Called for each captured frame before encoding; drop tells the caller whether to discard it. The
// frame is counted first, so dropped frames are part of the measured incoming rate too.
int32_t VideoCodingModuleImpl::IncomingFrameRemind(int32_t &drop, VFrameInfo &)
{
  _mediaOptimization.UpdateIncomingFrameRate();
  // The request is cleared as it is used, so one request drops one frame. The encoder is not told
  // about a dropped frame, because the method returns before reaching it.
  if (_mediaOptimization.GetDropFrameNew() != 0) {
    _mediaOptimization.SetDropFrameNew(0);
    LVX_TRACE(kTraceWarning, TraceId(), "Encoder bit beyond target, drop frame");
    drop = 1;
    return 0;
  }
  CriticalSectionScoped cs(_sendLock);
  if (_encoder != nullptr) {
    _encoder->IncomingFrameRemind();
  }
  drop = 0;
  return 0;
}

}  // namespace lvx_engine
