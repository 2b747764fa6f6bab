// The encoder's construction, destruction, codec set-up and control.
#include "vie_encoder.h"

#include <string.h>

#include "clock.h"
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "h264_memory.h"
#include "engine_switches.h"
#include "process_thread.h"
#include "video_processing.h"
#include "vie_effect_filter.h"
#include "vie_trace.h"

namespace lvx_engine {

ViEEncoder::ViEEncoder(int32_t engineId, int32_t channelId, uint32_t numberOfCores,
                       ProcessThread &moduleProcessThread)
    : _rtpRtcp(nullptr),
      _engineId(engineId),
      _channelId(channelId),
      _numberOfCores(numberOfCores),
      _vcm(VideoCodingModule::Create(ViEId(engineId, channelId), 2)),
      _vpm(VideoProcessingModule::Create(ViEId(engineId, channelId))),
      // Re-entered: the effect filter, the input hooks and the codec observer are called under
      // it, and each may register again.
      _callbackCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _dataCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      _moduleProcessThread(moduleProcessThread),
      // Re-entered: OfferToOutputHook calls the output hook under it, and the hook may
      // deregister itself.
      _outputHookCritsect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive))
{
  memset(&_sendCodec, 0, sizeof(_sendCodec));
  LVX_TRACE(kTraceInfo, TraceId(), "(engineId: %d) 0x%p - Constructor", engineId,
            static_cast<void *>(this));
  _rtpRtcp = RtpRtcp::CreateRtpRtcp(ViEId(engineId, channelId), 0, 2);
  _vcm->InitializeSender();
  _vpm->EnableTemporalDecimation(1);
  _vpm->EnableContentAnalysis(0);
  if (_moduleProcessThread.RegisterModule(_vcm) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "%s: _moduleProcessThread.RegisterModule(&_vcm) failure",
              __FUNCTION__);
  }
  _rtpRtcp->InitSender();
  _rtpRtcp->RegisterIncomingVideoCallback(this);
  _rtpRtcp->RegisterIncomingRTCPCallback(this);
  if (_moduleProcessThread.RegisterModule(_rtpRtcp) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "%s: _moduleProcessThread.RegisterModule(&_rtpRtcp) failure",
              __FUNCTION__);
  }
  _qmCallback = new QMTestVideoSettingsCallback(_vpm, _vcm, _numberOfCores, 1380, 0);
  _vcm->RegisterTransportCallback(this);
  _vcm->RegisterSendStatisticsCallback(this);
  _vcm->RegisterVideoQMCallback(_qmCallback);
  _createTimeMs = Clock::Get().RealTimeMs();
}

ViEEncoder::~ViEEncoder()
{
  LVX_TRACE(kTraceInfo, TraceId(), "ViEEncoder Destructor 0x%p, engineId: %d",
            static_cast<void *>(this), _engineId);
  _framesDelivered.store(0, std::memory_order_relaxed);
  // Neither module may call into this object once it is gone, whether or not
  // the modules themselves can be freed.
  _moduleProcessThread.DeRegisterModule(_vcm);
  _moduleProcessThread.DeRegisterModule(_rtpRtcp);
  const uint32_t children = _rtpRtcp->NumberChildModules();
  if (children != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Channels still attached %d, leaking memory", children);
    _vcm->RegisterTransportCallback(nullptr);
    _vcm->RegisterSendStatisticsCallback(nullptr);
    _vcm->RegisterVideoQMCallback(nullptr);
    _vcm->RegisterProtectionCallback(nullptr);
    _rtpRtcp->RegisterIncomingVideoCallback(nullptr);
    _rtpRtcp->RegisterIncomingRTCPCallback(nullptr);
    return;
  }
  DestroyMotionHandle();
  _encInPic.Close();
  _encOutPic.Close();
  _moduleProcessThread.DeRegisterModule(_vpm);
  VideoCodingModule::Destroy(_vcm);
  VideoProcessingModule::Destroy(_vpm);
  RtpRtcp::DestroyRtpRtcp(_rtpRtcp);
  delete _callbackCritsect;
  delete _dataCritsect;
  delete _outputHookCritsect;
  delete _qmCallback;
}

int32_t ViEEncoder::TraceId() const
{
  return ViEId(_engineId, _channelId);
}

bool ViEEncoder::LogDue()
{
  return (_logCounter.fetch_add(1) & _logMask) == 0;
}

void ViEEncoder::Pause()
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  CriticalSectionScoped cs(_dataCritsect);
  _paused = 1;
}

void ViEEncoder::Restart()
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  CriticalSectionScoped cs(_dataCritsect);
  _paused = 0;
}

int32_t ViEEncoder::DropDeltaAfterKey(int32_t enable)
{
  CriticalSectionScoped cs(_dataCritsect);
  if (enable != 0) {
    ++_dropDeltaAfterKeyRequests;
    return 0;
  }
  if (_dropDeltaAfterKeyRequests <= 0) {
    _dropDeltaAfterKeyRequests = 0;
    LVX_TRACE(kTraceInfo, TraceId(), "Called too many times");
    return -1;
  }
  --_dropDeltaAfterKeyRequests;
  return 0;
}

uint8_t ViEEncoder::NumberOfCodecs()
{
  return VideoCodingModule::NumberOfCodecs();
}

int32_t ViEEncoder::IsSupportHardCodec()
{
  return VideoCodingModule::IsSupportHardCodec();
}

int32_t ViEEncoder::GetCodec(uint8_t listIndex, VideoCodec &videoCodec)
{
  if (VideoCodingModule::Codec(listIndex, &videoCodec) != 0) {
    // A static method has no engine or channel to name, hence the id of -1.
    LVX_TRACE(kTraceError, ViEId(-1), "Could not get codec");
    return -1;
  }
  return 0;
}

int32_t ViEEncoder::SetEncoder(const VideoCodec &videoCodec, int32_t rtpOnly)
{
  LVX_TRACE(kTraceInfo, TraceId(), "CodecType: %d, width: %u, height: %u", videoCodec.codecType,
            videoCodec.width, videoCodec.height);
  if (_rtpRtcp->SetSendBitrate(videoCodec.startBitrate * 1000,
                               static_cast<uint16_t>(videoCodec.minBitrate),
                               static_cast<uint16_t>(videoCodec.maxBitrate)) != 0) {
    LVX_TRACE(kTraceError, TraceId(),
              "Could not set RTP module bitrates. startBitrate: %d, minBitrateKbit: %d, "
              "maxBitrateKbit: %d",
              videoCodec.startBitrate, videoCodec.minBitrate, videoCodec.maxBitrate);
    return -1;
  }
  if (_vpm->SetTargetResolution(videoCodec.width, videoCodec.height, videoCodec.maxFramerate) !=
      0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not set VPM target dimensions");
    return -1;
  }
  _rtpRtcp->DeRegisterSendPayload(static_cast<int8_t>(videoCodec.plType));
  if (_rtpRtcp->RegisterSendPayload(videoCodec.plName, static_cast<int8_t>(videoCodec.plType), 0, 1,
                                    0) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could register RTP module video payload");
    return -1;
  }
  const uint16_t maxPayloadLength = _rtpRtcp->MaxDataPayloadLength();
  if (rtpOnly == 0) {
    _qmCallback->SetMaxPayloadLength(maxPayloadLength);
    if (_vcm->RegisterSendCodec(&videoCodec, _numberOfCores, maxPayloadLength) != 0) {
      LVX_TRACE(kTraceError, TraceId(), "Could not register send codec");
      return -1;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    _vcm->GetEncResizeResolution(videoCodec.width, videoCodec.height, 1, width, height);
    if (_vpm->SetTargetResolution(width, height, videoCodec.maxFramerate) != 0) {
      LVX_TRACE(kTraceError, TraceId(),
                "Could not set VPM target dimensions. width: %d height: %d maxFramerate: %d",
                videoCodec.width, videoCodec.height, videoCodec.maxFramerate);
      return -1;
    }
    // The hardware encoder grades no motion of its own.
    if (videoCodec.codecType == kVideoCodecH264Hardware &&
        VideoCodingModule::IsSupportHardCodec() != 0) {
      CriticalSectionScoped cs(_callbackCritsect);
      CreateMotionHandle(static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
    _vpm->SetTargetCodecType(videoCodec.codecType);
    CriticalSectionScoped cs(_dataCritsect);
    memcpy(&_sendCodec, &videoCodec, sizeof(_sendCodec));
  }
  if (_rtpRtcp->Sending()) {
    return 0;
  }
  if (_rtpRtcp->SetSendingStatus(true) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could start RTP module sending");
    return -1;
  }
  return 0;
}

int32_t ViEEncoder::GetEncoder(VideoCodec &videoCodec)
{
  const int32_t result = _vcm->SendCodec(&videoCodec);
  // A result of -7 means that no encoder exists yet. It is traced as a warning and reported as
  // success, so a return of 0 does not prove that a codec was read.
  if (result == -7) {
    LVX_TRACE(kTraceWarning, TraceId(), "encoder has not created!");
    return 0;
  }
  if (result != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not get VCM send codec");
    return -1;
  }
  return 0;
}

int32_t ViEEncoder::RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType,
                                            int32_t internalSource)
{
  // Null must be refused here, because the coding module takes a null encoder as the request to
  // deregister, which is how DeRegisterExternalEncoder uses it.
  if (encoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "encoder == NULL");
    return -1;
  }
  if (_vcm->RegisterExternalEncoder(encoder, payloadType, internalSource) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not register external encoder");
    return -1;
  }
  return 0;
}

int32_t ViEEncoder::DeRegisterExternalEncoder(uint8_t payloadType)
{
  VideoCodec current;
  memset(&current, 0, sizeof(current));
  const bool haveCodec = _vcm->SendCodec(&current) == 0;
  if (haveCodec) {
    current.startBitrate = static_cast<uint32_t>(_vcm->Bitrate());
  }
  if (_vcm->RegisterExternalEncoder(nullptr, payloadType, 0) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not deregister external encoder");
    return -1;
  }
  // The internal encoder takes over the payload type.
  if (haveCodec && current.plType == payloadType &&
      _vcm->RegisterSendCodec(&current, _numberOfCores, _rtpRtcp->MaxDataPayloadLength()) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not use internal encoder");
    return -1;
  }
  return 0;
}

int32_t ViEEncoder::SetResizeMode(int32_t mode)
{
  if (SceneMode() == 3) {
    return _vcm->SetResizeMode(static_cast<VideoRenderDisplayMode>(mode));
  }
  _resizeMode = mode;
  return 0;
}

int32_t ViEEncoder::ScaleInputImage(int32_t enable)
{
  _vpm->SetInputFrameResampleMode(enable == 1 ? kBiLinear : kFastRescaling);
  return 0;
}

RtpRtcp *ViEEncoder::SendRtpRtcpModule()
{
  // Ownership stays with the encoder: the destructor destroys the module once it has no children
  // left.
  return _rtpRtcp;
}

VideoCodecType ViEEncoder::GetCodecType()
{
  CriticalSectionScoped cs(_dataCritsect);
  return _sendCodec.codecType;
}

int32_t ViEEncoder::SetChannelDataType(int32_t dataType)
{
  {
    CriticalSectionScoped cs(_dataCritsect);
    _channelDataType = dataType;
  }
  return _vcm->SetChannelDataType(dataType);
}

int32_t ViEEncoder::SetChannelSnapshot(int32_t snapshot)
{
  _channelSnapshot = snapshot;
  return 0;
}

int32_t ViEEncoder::EnableMotionDetect(int32_t enable)
{
  _motionDetect = enable;
  return 0;
}

int32_t ViEEncoder::RegisterEffectFilter(ViEEffectFilter *effectFilter)
{
  CriticalSectionScoped cs(_callbackCritsect);
  if (effectFilter != nullptr) {
    LVX_TRACE(kTraceInfo, TraceId(), "register effect");
    if (_effectFilter != nullptr) {
      LVX_TRACE(kTraceError, TraceId(), "effect filter already added ");
      return -1;
    }
    _effectFilter = effectFilter;
    return 0;
  }
  if (_effectFilter == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "no effect filter added");
    return -1;
  }
  LVX_TRACE(kTraceInfo, TraceId(), "deregister effect filter");
  _effectFilter = nullptr;
  return 0;
}

int32_t ViEEncoder::StoreHook(CriticalSectionWrapper *lock, DataHook *&slot, DataHook *hook)
{
  CriticalSectionScoped cs(lock);
  // Overwrites whatever the slot held, so the last hook stored wins and clearing an empty slot
  // succeeds.
  slot = hook;
  return 0;
}

int32_t ViEEncoder::RegisterEncInputDataHook(DataHook &hook)
{
  return StoreHook(_callbackCritsect, _encInputHook, &hook);
}

int32_t ViEEncoder::DeregisterEncInputDataHook()
{
  return StoreHook(_callbackCritsect, _encInputHook, nullptr);
}

int32_t ViEEncoder::SetEncInPreRecord(DataHook *hook)
{
  return StoreHook(_callbackCritsect, _encInPreRecordHook, hook);
}

int32_t ViEEncoder::SetEncSrc(int32_t source)
{
  if (source < -1 || source > 1) {
    return -1;
  }
  _encSrc = source;
  return 0;
}

int32_t ViEEncoder::GetEncSrc(int32_t *source)
{
  *source = _encSrc;
  return 0;
}

int ViEEncoder::IncomingFrameRemind(int &skip, VFrameInfo &info)
{
  {
    CriticalSectionScoped cs(_dataCritsect);
    if (_dropNextFrame != 0) {
      LVX_TRACE(kTraceDebug, TraceId(), "Dropping frame after a key fame");
      _dropNextFrame = 0;
      skip = 1;
      return 0;
    }
  }
  return _vcm->IncomingFrameRemind(skip, info);
}

void ViEEncoder::DelayChanged(int /*id*/, int frameDelay)
{
  LVX_TRACE(kTraceDebug, TraceId(), "%u", frameDelay);
  _rtpRtcp->SetCameraDelay(frameDelay);
}

int ViEEncoder::GetEncRealSetFrameRate(int &frameRate)
{
  frameRate = _qmCallback != nullptr ? _qmCallback->RealFrameRate() : 0;
  return 0;
}

int32_t ViEEncoder::GetRealSetFrameRate(int32_t &frameRate)
{
  return GetEncRealSetFrameRate(frameRate);
}

int ViEEncoder::GetPreferedFrameSettings(int &width, int &height, int &frameRate)
{
  VideoCodec current;
  memset(&current, 0, sizeof(current));
  // Any nonzero result fails here, including the -7 that GetEncoder accepts, and the caller's
  // three values are left unchanged.
  if (_vcm->SendCodec(&current) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "Could not get VCM send codec");
    return -1;
  }
  width = current.width;
  height = current.height;
  frameRate = current.maxFramerate;
  return 0;
}

// The encoder keeps no pointer to its provider, so there is nothing to clear.
void ViEEncoder::ProviderDestroyed(int /*id*/) {}

}  // namespace lvx_engine
