// The encoder's key frames, the peer's feedback, the statistics the engine's
// interfaces read and the settings it only passes on to its modules.
#include "clock.h"
#include "engine_switches.h"
#include "video_processing.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Key-frame request messages of the RTP/RTCP module.
constexpr uint8_t kIntraRequestKey = 0;
// Asks for a key frame just as 0 does, and is also counted in _usAckIFrameCnt.
constexpr uint8_t kIntraRequestAcknowledged = 255;
// The count is handed out as a uint16_t, in which 65536 would read 0, so counting stops at 65535.
constexpr uint16_t kMaxAckCount = 0xFFFF;

// In these modes EncodedSize reports the size the codec is set to, not the decimated size of the
// preprocessing.
bool SceneModeKeepsCodecSize()
{
  return SceneMode() == 3 || SceneMode() == 4;
}

// The forwards that report a refusal as the codec's.
int32_t CodecSetting(int32_t result, int32_t traceId)
{
  // Whatever code the coding module returned is folded into -1, so callers can only tell success
  // from failure.
  if (result != 0) {
    LVX_TRACE(kTraceError, traceId, "Could not get codec");
    return -1;
  }
  return 0;
}

}  // namespace

// Limits how often the peer can force a key frame. Time is measured from the last request that was
// passed on: a refused one does not move _timeLastIntraRequestMs, so a steady stream of requests
// still gets one through per interval. A request exactly kMinIntraRequestIntervalMs after the last
// one passes. Refused requests are not counted as acknowledged either.
void ViEEncoder::OnReceivedIntraFrameRequest(int32_t, uint8_t message)
{
  const int64_t nowMs = Clock::Get().RealTimeMs();
  if (nowMs < _timeLastIntraRequestMs + kMinIntraRequestIntervalMs) {
    LVX_TRACE(kTraceWarning, TraceId(),
              "Not encoding new intra due to timing! _timeLastIntraRequestMs:%lld, "
              "MillisecondTimestamp:%lld ",
              static_cast<long long>(_timeLastIntraRequestMs),
              static_cast<long long>(Clock::Get().RealTimeMs()));
    return;
  }
  // Messages other than 0 and 255 go to the coding module under their own number, read as a
  // FrameType.
  FrameType frameType = static_cast<FrameType>(message);
  if (message == kIntraRequestKey || message == kIntraRequestAcknowledged) {
    frameType = kVideoFrameKey;
  }
  if (message == kIntraRequestAcknowledged && _usAckIFrameCnt.load() != kMaxAckCount) {
    _usAckIFrameCnt.fetch_add(1);
  }
  _vcm->FrameTypeRequest(frameType);
  _timeLastIntraRequestMs = nowMs;
}

// Skips the interval check and leaves _timeLastIntraRequestMs alone, so a peer's request right
// after this one can still be passed on.
int32_t ViEEncoder::SendKeyFrame()
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  return _vcm->FrameTypeRequest(kVideoFrameKey);
}

int32_t ViEEncoder::OnReceivedRefFrameRequest(int16_t reference)
{
  return _vcm->SetNextFrameRef(reference);
}

void ViEEncoder::OnReceivedDropFrameRequest(int32_t)
{
  _vcm->SetDropFrameFlag();
}

void ViEEncoder::OnSLIReceived(const int32_t, const uint8_t pictureId)
{
  _sli.set = true;
  _sli.pictureId = pictureId;
}

void ViEEncoder::OnRPSIReceived(const int32_t, const uint64_t pictureId)
{
  _rpsi.pictureId = pictureId;
  _rpsi.set = true;
}

// The counters start from zero and the module's result is ignored, so a call that fills in nothing
// reports 0 and 0 with success.
int32_t ViEEncoder::SendCodecStatistics(uint32_t &numKeyFrames, uint32_t &numDeltaFrames)
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  VCMFrameCount count = {};
  _vcm->SentFrameCount(count);
  numKeyFrames = count.numKeyFrames;
  numDeltaFrames = count.numDeltaFrames;
  return 0;
}

void ViEEncoder::EncodedSize(VieStatusType type, uint32_t &width, uint32_t &height)
{
  if (SceneModeKeepsCodecSize()) {
    VideoCodec codec = {};
    GetEncoder(codec);
    width = codec.width;
    height = codec.height;
    return;
  }
  width = static_cast<uint32_t>(_vpm->DecimatedWidth(type));
  height = static_cast<uint32_t>(_vpm->DecimatedHeight(type));
}

// The result speaks for the rates alone; width and height are written before the coding module is
// asked and stay set when it fails.
int32_t ViEEncoder::GetCurEncStatus(VieStatusType type, uint32_t &width, uint32_t &height,
                                    int32_t &frameRate, int32_t &bitRate, uint32_t &periodMs)
{
  EncodedSize(type, width, height);
  return _vcm->GetCurRate(type, frameRate, bitRate, periodMs);
}

int32_t ViEEncoder::GetEncChrDelay(int32_t &maxDelay, int32_t &minDelay, int32_t &averageDelay,
                                   int32_t &lastDelay)
{
  _vcm->GetCurDelay(maxDelay, minDelay, averageDelay, lastDelay);
  return 0;
}

int32_t ViEEncoder::GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *statistics)
{
  VideoCodec codec = {};
  GetEncoder(codec);
  EncodedSize(kVieStatusCurrent, statistics->uiImageWidth, statistics->uiImageHeight);
  statistics->uiEncFrameCounts = _framesDelivered.load(std::memory_order_relaxed);
  int32_t arsBitrate = 0;
  _vcm->GetCurArsSet(arsBitrate);
  const uint32_t ars = static_cast<uint32_t>(arsBitrate);
  statistics->uiEncMaxBitRateSet = codec.maxBitrate;
  statistics->uiEncMinBitRateSet = codec.minBitrate < ars ? codec.minBitrate : ars;
  statistics->uiArsBitRateSet = ars;
  _vcm->GetChrEncoderStatistics(statistics);
  return 0;
}

// Reading does not reset the acknowledged count, so a caller who wants the requests of one
// interval has to subtract two readings. It is set even if the rate query fails.
int32_t ViEEncoder::GetEncodingFpsAndRate(uint32_t interval, uint8_t &frameRate, uint16_t &bitRate,
                                          uint16_t &acknowledged)
{
  acknowledged = _usAckIFrameCnt.load();
  LVX_TRACE(kTraceInfo, TraceId(), "_usAckIFrameCnt:%d", acknowledged);
  return _vcm->GetEncodingFpsAndRate(interval, frameRate, bitRate);
}

// Only a null pointer is refused; 0 means the parameters were passed on, not that the module
// accepted them.
int32_t ViEEncoder::SetChrEncoderParams(int32_t, LVX_V_ENC_VCM_CHR_PARAMS *params)
{
  if (params == nullptr) {
    LVX_TRACE_CLASS(kTraceClassModule, kTraceError, 0, "NULL == pstChrEncParams");
    return -1;
  }
  _vcm->SetChrEncoderParams(params);
  return 0;
}

int32_t ViEEncoder::EnableH264ComplexityControlQP(int32_t controlQP)
{
  LVX_TRACE(kTraceInfo, TraceId(), "bControlQP: %d", controlQP);
  return CodecSetting(_vcm->EnableComplexityControlQP(controlQP), TraceId());
}

int32_t ViEEncoder::EnableH264FastMode(int32_t fastMode)
{
  LVX_TRACE(kTraceInfo, TraceId(), "bFastMode: %d", fastMode);
  return CodecSetting(_vcm->EnableFastMode(fastMode), TraceId());
}

int32_t ViEEncoder::SetH264ThreadNumber(int32_t threadNumber)
{
  LVX_TRACE(kTraceInfo, TraceId(), "iThreadNumber: %d", threadNumber);
  return CodecSetting(_vcm->SetThreadNumber(threadNumber), TraceId());
}

int32_t ViEEncoder::SetImageScaleType(VideoFrameResampling resampling)
{
  _vpm->SetInputFrameResampleMode(resampling);
  return 0;
}

int32_t ViEEncoder::SetUpResampleCallback(ViEUpResample *callback)
{
  _vpm->SetUpResampleCallback(callback);
  return 0;
}

int32_t ViEEncoder::EnableMirrorLeftRight(int32_t enable)
{
  _vpm->EnableMirrorLeftRight(enable);
  return 0;
}

int32_t ViEEncoder::RegisterFramerateCB(SetTargetFramerateCB *callback)
{
  return _vpm->RegisterFramerateCB(callback);
}

int32_t ViEEncoder::SetEnable16BitCrop(int8_t enable)
{
  return _vpm != nullptr ? _vpm->SetEnable16BitCrop(enable) : 0;
}

int32_t ViEEncoder::SetSessionStarting(int32_t isStarting)
{
  return _vcm->SetSessionStarting(isStarting);
}

int32_t ViEEncoder::SetConferenceStatus(int32_t status)
{
  return _vcm->SetConferenceStatus(status);
}

int32_t ViEEncoder::ResetEncoder()
{
  return _vcm->ResetEncoder();
}

// As with the 16-bit crop, a missing module counts as success and the flag is lost.
int32_t ViEEncoder::SetSkipFrameFlag(int8_t enable)
{
  return _vcm != nullptr ? _vcm->SetSkipFrameFlag(enable) : 0;
}

int32_t ViEEncoder::RegisterSurfaceEncoderCallBack(SurfaceCallBack *callback)
{
  return _vcm->RegisterSurfaceEncoderCallBack(callback);
}

int32_t ViEEncoder::DeRegisterSurfaceEncoderCallBack()
{
  return _vcm->DeRegisterSurfaceEncoderCallBack();
}

int32_t ViEEncoder::SetAndroidMediaCodecUseType(MediaCodecType type)
{
  return _vcm->SetAndroidMediaCodecUseType(type);
}

int32_t ViEEncoder::EnableMetaData(int32_t enable)
{
  return _vcm->EnableEncMetaData(enable);
}

int32_t ViEEncoder::RegSpecialSource(SpecialSourceModule *source)
{
  return _vcm->RegSpecialSource(source);
}

int32_t ViEEncoder::StopEncoding()
{
  LVX_TRACE(kTraceInfo, TraceId(), "%s", "");
  return _vcm->StopEncoding();
}

int32_t ViEEncoder::MarkRtpExtHeaderFlag(int32_t flag)
{
  _rtpExtHeaderFlag = flag;
  return 0;
}

int32_t ViEEncoder::MarkChannelType(uint8_t channelType)
{
  _channelType = channelType;
  return 0;
}

}  // namespace lvx_engine
