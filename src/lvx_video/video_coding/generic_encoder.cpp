// The facade's handle on one encoder.
#include "generic_encoder.h"

#include <limits>

#include "clock.h"
#include "encoded_frame.h"
#include "engine_switches.h"
#include "vcm_trace.h"

namespace lvx_engine {

// While this is still 0, a gap of a single millisecond already counts as long; SetChrEncoderParams
// stores the real threshold.
std::atomic<uint32_t> g_inputGapThresholdMs{0};

namespace {
constexpr int32_t kBadParameter = -4;
constexpr uint32_t kAllBits = 0xFFFFFFFF;

int64_t NowMs()
{
  return Clock::Get().RealTimeMs();
}

// Seconds to milliseconds; an interval too long for 32 bits means "as late as
// can be", never a negative interval that would make every frame a key frame.
int32_t KeyFrameIntervalMs(uint32_t seconds)
{
  // The product is taken in 64 bits because 4294968 seconds would already wrap a 32-bit one.
  // 2147483 seconds still gives 2147483000 ms, while 2147484 seconds is cut to 2147483647.
  const uint64_t ms = static_cast<uint64_t>(seconds) * 1000;
  const uint64_t most = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ms > most ? most : ms);
}

// A picture for the encoder over the frame's own buffer.
RawImage RawImageOf(const VideoFrame &frame)
{
  // Only the buffer pointers are taken over, no pixels, so the picture is good only as long as the
  // frame keeps its buffers. The rawParam fields carry the motion state and the surface type.
  RawImage image;
  image.width = frame._width;
  image.height = frame._height;
  image.width2 = frame._width2;
  image.height2 = frame._height2;
  image.timeStamp = static_cast<uint64_t>(frame._timeStamp);
  image.renderTimeMs = frame._renderTimeMs;
  image.buffer = frame._buffer;
  image.length = frame._bufferLength;
  image.size = frame._bufferSize;
  image.rotation = static_cast<uint16_t>(frame._rotation);
  image.camera = frame._reservedA;
  image.flip = frame._reservedB;
  image.nativeHandle = static_cast<uint32_t>(frame._bMetaData);
  image.rawType = static_cast<uint32_t>(frame._rawType);
  image.rawParam1 = static_cast<uint32_t>(frame._fastMotionState);
  image.rawParam2 = static_cast<uint32_t>(frame._surfType);
  image.nativeBuffer = frame._nativeBuffer;
  return image;
}
}  // namespace

// The encoder is held by reference and never deleted here, so it has to outlive this object.
VCMGenericEncoder::VCMGenericEncoder(VideoEncoder &encoder, int32_t id, int32_t internalSource)
    : _id(id), _encoder(encoder), _internalSource(internalSource)
{
}

int32_t VCMGenericEncoder::InitEncode(const VideoCodec *settings, int32_t numberOfCores,
                                      uint32_t maxPayloadSize, int32_t longTermRefEnable)
{
  if (settings == nullptr) {
    LVX_TRACE(kTraceError, VCMId(_id), "settings == NULL");
    return kBadParameter;
  }
  LVX_TRACE(kTraceDebug, VCMId(_id), "codecType: %d numberOfCores: %d maxPayloadSize: %u",
            settings->codecType, numberOfCores, maxPayloadSize);
  _appliedBitRate = settings->startBitrate;
  _appliedFrameRate = settings->maxFramerate;
  _encoderCodecType = settings->codecType;
  // A callback may be registered before or after initialisation. It learns the codec type here in
  // the first case and in RegisterEncodeCallback in the second.
  if (_frameCallback != nullptr) {
    _frameCallback->SetEncoderKind(_encoderCodecType, _internalSource);
  }
  ClearSinceInit();
  _keyFrameIntervalMs = KeyFrameIntervalMs(settings->keyFrameIntervalSec);
  // The key-frame interval is counted from initialisation, so the first key frame forced by time
  // comes one full interval later.
  _lastKeyFrameTimeMs = NowMs();
  // Zero means no input seen yet; the first Encode then sets the time without counting the pause
  // before it as a long gap.
  _lastInputTimeMs = 0;
  _codecMaxBitRate = settings->maxBitrate;
  _codecMinBitRate = settings->minBitrate;
  return _encoder.InitEncode(settings, numberOfCores, maxPayloadSize, longTermRefEnable);
}

int32_t VCMGenericEncoder::Encode(const VideoFrame &frame,
                                  const CodecSpecificInfo *codecSpecificInfo, FrameType &frameType,
                                  int32_t drop)
{
  const RawImage image = RawImageOf(frame);
  const int64_t now = NowMs();
  if (_lastInputTimeMs == 0) {
    _lastInputTimeMs = now;
  } else if (now - _lastInputTimeMs >
             static_cast<int64_t>(g_inputGapThresholdMs.load(std::memory_order_relaxed))) {
    ++_longGapCount;
  }
  _lastInputTimeMs = now;

  // With an interval of 2000 ms and the last key frame at 10000, a frame at 11999 keeps its type
  // and one at 12000 becomes a key frame. The change goes back through the reference, so
  // AddVideoFrame can ask for the key frame again if this call fails. An interval of 0 makes each
  // frame a key frame while SceneMode is 0.
  if (now - _lastKeyFrameTimeMs >= _keyFrameIntervalMs && SceneMode() == 0) {
    frameType = kVideoFrameKey;
  }
  VideoFrameType videoFrameType = VCMEncodedFrame::ConvertFrameType(frameType);
  const int32_t result = _encoder.Encode(image, codecSpecificInfo, videoFrameType, drop);

  // The time and the frame count cover each call, whatever the encoder returned.
  NoteEncodeTime(static_cast<uint32_t>(NowMs() - now));
  ++_framesSinceInit;
  if (videoFrameType == kKeyFrame) {
    // The interval restarts from the time taken before encoding, so a slow encode does not push
    // the next key frame back.
    _lastKeyFrameTimeMs = now;
    ++_keyFrameCount;
    ++_keyFramesSinceInit;
  }
  return result;
}

void VCMGenericEncoder::NoteEncodeTime(uint32_t durationMs)
{
  // Counting first keeps the divisor of the average above zero on the first call. The average is a
  // whole number: calls of 10 and 15 ms give 12.
  ++_encodeCount;
  _lastEncodeTimeMs = durationMs;
  _sumEncodeTimeMs += durationMs;
  if (durationMs > _maxEncodeTimeMs) {
    _maxEncodeTimeMs = durationMs;
  }
  if (durationMs < _minEncodeTimeMs) {
    _minEncodeTimeMs = durationMs;
  }
  _avgEncodeTimeMs = _sumEncodeTimeMs / _encodeCount;
}

void VCMGenericEncoder::ClearSinceInit()
{
  // Only these two restart with each initialisation; the encode timings, the long gaps and
  // _keyFrameCount run on for the life of the object.
  _framesSinceInit = 0;
  _keyFramesSinceInit = 0;
}

void VCMGenericEncoder::ClearAfterRelease()
{
  // The callback is forgotten too, so it must be registered again before a later InitEncode can
  // tell it the codec type.
  _frameCallback = nullptr;
  _appliedBitRate = 0;
  _appliedFrameRate = 0;
}

int32_t VCMGenericEncoder::Reset()
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "Reset");
  ClearSinceInit();
  ClearAfterRelease();
  return _encoder.Reset();
}

int32_t VCMGenericEncoder::Release()
{
  ClearSinceInit();
  // The encoder is released first and the callback and rates are cleared afterwards, whether or
  // not the release succeeded.
  const int32_t result = _encoder.Release();
  ClearAfterRelease();
  return result;
}

int32_t VCMGenericEncoder::ReleaseEncoder()
{
  // The callback and the applied rates stay readable after this until ReleaseClearinnerparas is
  // called.
  return _encoder.Release();
}

void VCMGenericEncoder::ReleaseClearinnerparas()
{
  ClearSinceInit();
  ClearAfterRelease();
}

int32_t VCMGenericEncoder::SetRates(uint32_t bitRate, uint32_t frameRate)
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "newBitRate: %d frameRate: %d", bitRate, frameRate);
  // The new rates are stored only once the encoder has accepted them, so after a failure BitRate
  // and FrameRate still give the previous ones.
  const int32_t result = _encoder.SetRates(bitRate, frameRate);
  if (result < 0) {
    LVX_TRACE(kTraceError, VCMId(_id), "SetRates failed. error: %d", result);
    return result;
  }
  _appliedBitRate = bitRate;
  _appliedFrameRate = frameRate;
  // Kept apart from _appliedBitRate because the statistics need a value that Reset, Release and
  // InitEncode do not overwrite.
  _lastSetBitRate = bitRate;
  return 0;
}

int32_t VCMGenericEncoder::SetEncInitBitrate(int32_t rate)
{
  // Goes to the encoder without being recorded: BitRate and FrameRate do not change.
  return _encoder.SetRates(static_cast<uint32_t>(rate), kAllBits);
}

int32_t VCMGenericEncoder::SetCabac(int32_t cabac)
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "SetCabac:newCabac  %d", cabac);
  // The encoder's answer is not passed on; the caller gets 0 either way.
  _encoder.SetCabac(cabac);
  return 0;
}

int32_t VCMGenericEncoder::CodecConfigParameters(uint8_t *buffer, int32_t size)
{
  // Any result of zero or more is reported as 0, so a positive value from the encoder does not
  // reach the caller.
  const int32_t result = _encoder.CodecConfigParameters(buffer, size);
  if (result < 0) {
    LVX_TRACE(kTraceError, VCMId(_id), "CodecConfigParameters failed. error: %d", result);
    return result;
  }
  return 0;
}

int32_t VCMGenericEncoder::SetChrEncoderParams(const LVX_V_ENC_VCM_CHR_PARAMS *params)
{
  if (params == nullptr) {
    LVX_TRACE(kTraceError, VCMId(_id), "params == NULL");
    return kBadParameter;
  }
  // Stored for every codec type and for the whole process, so the last caller's threshold applies
  // to all encoders. The delay limit below goes to H.264 encoders only.
  g_inputGapThresholdMs.store(params->uiEncOverTimeInterval, std::memory_order_relaxed);
  if (_encoderCodecType == kVideoCodecH264) {
    LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS soft = {params->uiEncDelayOverTimeInterval};
    _encoder.SetChrSoftEncParams(&soft);
  }
  return 0;
}

int32_t VCMGenericEncoder::GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *stats)
{
  if (stats == nullptr) {
    LVX_TRACE(kTraceError, VCMId(_id), "stats == NULL");
    return kBadParameter;
  }
  // An H.264 encoder fills in its own statistics; for other codecs they are put together from the
  // values kept here. The frame count starts at the last initialisation, but the key-frame count
  // at creation.
  if (_encoderCodecType == kVideoCodecH264) {
    _encoder.GetChrEncoderStatistics(stats);
  } else {
    stats->uiEncCurrentBitRateSet = _lastSetBitRate;
    stats->uiEncMaxBitRateSet = _codecMaxBitRate;
    stats->uiEncMinBitRateSet = 0;
    stats->uiArsBitRateSet = 0;
    stats->uiEncFrameCounts = _framesSinceInit;
    stats->uiReserved = 0;
    stats->uiSndFirFrameCount = _keyFrameCount;
  }
  // Written last for both kinds, so the gap count always comes from Encode above and replaces
  // anything the encoder put there.
  stats->uiEncOverTimeCnt = _longGapCount;
  return 0;
}

void VCMGenericEncoder::GetiMotionState(double *intraShare, double *motion)
{
  // This call and the plain setters below go straight through and nothing is remembered, so
  // InitEncode does not apply those settings again.
  _encoder.GetiMotionState(intraShare, motion);
}

int32_t VCMGenericEncoder::SetNextFrameRef(int16_t reference)
{
  return _encoder.SetNextFrameRef(reference);
}

int32_t VCMGenericEncoder::SetPacketLoss(uint32_t packetLoss)
{
  return _encoder.SetPacketLoss(packetLoss);
}

int32_t VCMGenericEncoder::SetPeriodicKeyFrames(int32_t enable)
{
  return _encoder.SetPeriodicKeyFrames(enable);
}

int32_t VCMGenericEncoder::SetKeyFramePeriod(keyFramePeriod period)
{
  return _encoder.SetKeyFramePeriod(period);
}

int32_t VCMGenericEncoder::SetCodecQuality(codecQuality quality)
{
  return _encoder.SetCodecQuality(quality);
}

int32_t VCMGenericEncoder::EnableComplexityControlQP(int32_t enable)
{
  return _encoder.EnableH264ComplexityControlQP(enable);
}

int32_t VCMGenericEncoder::EnableFastMode(int32_t enable)
{
  return _encoder.EnableH264FaseMode(enable);
}

int32_t VCMGenericEncoder::SetTheadNumber(int32_t threads)
{
  return _encoder.SetH264ThreadNumber(threads);
}

int32_t VCMGenericEncoder::SetResizeMode(VideoRenderDisplayMode mode)
{
  return _encoder.SetResizeMode(mode);
}

int32_t VCMGenericEncoder::RegSpecialSource(SpecialSourceModule *source)
{
  return _encoder.RegSpecialSource(source);
}

int32_t VCMGenericEncoder::GetResizeResolution(uint32_t width, uint32_t height, uint8_t resizeTimes,
                                               uint32_t &outWidth, uint32_t &outHeight)
{
  // A zero count never reaches the encoder; the caller gets the input size back unchanged along
  // with the error.
  if (resizeTimes == 0) {
    outWidth = width;
    outHeight = height;
    LVX_TRACE(kTraceError, -1, "#fec# resize time is zero!!!!");
    return -1;
  }
  return _encoder.GetResizeResolution(width, height, resizeTimes, outWidth, outHeight);
}

int32_t VCMGenericEncoder::RequestFrame(FrameType frameType)
{
  // The picture has no frame behind it; only the raw type and its two parameters are set. The
  // encoder is called directly, so a request leaves the timings, the counters and the key-frame
  // interval untouched.
  RawImage image;
  image.rawType = kRawTypeCameraStream;
  image.rawParam1 = 1;
  image.rawParam2 = 5;
  VideoFrameType videoFrameType = VCMEncodedFrame::ConvertFrameType(frameType);
  return _encoder.Encode(image, nullptr, videoFrameType, 0);
}

int32_t VCMGenericEncoder::RegisterEncodeCallback(VCMEncodedFrameCallback *callback)
{
  LVX_TRACE(kTraceDebug, VCMId(_id), "callback: %p", static_cast<void *>(callback));
  // A null callback is allowed: it is passed on to the encoder, and InitEncode then has nobody to
  // tell the codec type.
  _frameCallback = callback;
  if (callback != nullptr) {
    callback->SetEncoderKind(_encoderCodecType, _internalSource);
  }
  return _encoder.RegisterEncodeCompleteCallback(callback);
}

int32_t VCMGenericEncoder::GetVideoCodecSps(uint8_t *, int32_t, uint32_t *)
{
  return 0;
}

int32_t VCMGenericEncoder::EnableMetaData(int32_t)
{
  return 0;
}

int32_t VCMGenericEncoder::IncomingFrameRemind()
{
  return 0;
}

}  // namespace lvx_engine
