// Captured frames into the encoder: the drop rules, the pacing of the wireless
// presentation mode, the native-handle rules and the key-frame requests.
#include "clock.h"
#include "critical_section_scoped.h"
#include "engine_switches.h"
#include "vcm_trace.h"
#include "video_coding_impl.h"

namespace lvx_engine {

namespace {
constexpr int32_t kUninitialized = -7;
// The wireless presentation mode sends one frame per slot of this length.
constexpr int64_t kSkyloomSlotMs = 200;
// A frame later than this behind its slot restarts the schedule.
constexpr int64_t kSkyloomBehindMs = 421;
// At this input rate or below every frame passes.
constexpr uint32_t kSkyloomMaxPassRate = 5;

// The capture back end gets its buffer back; the frame no longer names it.
void ReleaseHandle(const VideoFrame &frame)
{
  const_cast<VideoFrame &>(frame).ReleaseNativeBuffer();
}

// The encoder has taken the buffer over: forget it without releasing.
void ForgetHandle(const VideoFrame &frame)
{
  VideoFrame &owned = const_cast<VideoFrame &>(frame);
  if (owned._nativeBuffer != nullptr) {
    owned._nativeBuffer = nullptr;
    owned._surfType = kSurfaceBytes;
  }
}

void TraceDeliveryDrop()
{
  LVX_TRACE(kTraceError, -1, "Capture deliver frame to encoder, drop frame!");
}
}  // namespace

int32_t VideoCodingModuleImpl::AddVideoFrame(const VideoFrame &videoFrame,
                                             const VideoContentMetrics *contentMetrics,
                                             const CodecSpecificInfo *codecSpecificInfo)
{
  CriticalSectionScoped cs(_sendLock);
  if (_encoder == nullptr) {
    ReleaseHandle(videoFrame);
    LVX_TRACE(kTraceError, TraceId(), "Not initaialized");
    TraceDeliveryDrop();
    return kUninitialized;
  }
  ++_framesIn;
  bool emptyKind;
  {
    CriticalSectionScoped ct(_frameTypeLock);
    emptyKind = _nextFrameType == kFrameEmpty;
  }
  if (emptyKind) {
    ReleaseHandle(videoFrame);
    LVX_TRACE(kTraceInfo, TraceId(), "_nextFrameType == kFrameEmpty");
    TraceDeliveryDrop();
    return 0;
  }
  _mediaOptimization.UpdateIncomingFrameRate();
  _inputWidth = static_cast<int32_t>(videoFrame.Width());
  _inputHeight = static_cast<int32_t>(videoFrame.Height());

  bool drop = false;
  if (EnableNetAte() == 0 && _sendCodecType != kVideoCodecH264Hardware) {
    const bool byRate = _mediaOptimization.DropFrame();
    if (byRate || _sendSlowlyDrop != 0) {
      drop = true;
      if (_sendSlowlyDrop != 0) {
        _sendSlowlyDrop = 0;
        LVX_TRACE(kTraceInfo, TraceId(), "Drop frame due to send slowly");
      } else {
        LVX_TRACE(kTraceInfo, TraceId(), "Drop frame due to bitrate");
      }
    }
    if (SkyloomSkipFrame()) {
      drop = true;
      LVX_TRACE(kTraceInfo, TraceId(), "Drop frame due to Real Frame rate");
    }
  }
  if (_socketBufferLen >= kSocketBufferDropBytes) {
    LVX_TRACE(kTraceInfo, TraceId(), "_socketBufferLen:%d, drop frame...", _socketBufferLen.load());
    ReleaseHandle(videoFrame);
    TraceDeliveryDrop();
    return 0;
  }
  if (drop) {
    // Without empty frames the capture side still owns the buffer and reuses it.
    if (_emptyFrameEnabled != 0) {
      TraceDeliveryDrop();
      ReleaseHandle(videoFrame);
    }
    return 0;
  }

  _mediaOptimization.updateContentData(contentMetrics);
  FrameType frameType;
  {
    CriticalSectionScoped ct(_frameTypeLock);
    frameType = _nextFrameType;
    _nextFrameType = kVideoFrameDelta;
  }
  _mediaOptimization.SetEncDropFrame(0);
  int32_t result = _encoder->Encode(videoFrame, codecSpecificInfo, frameType, 0);
  if (result < 0 || result == 1) {
    ReleaseHandle(videoFrame);
    {
      // A requested key frame is tried again with the next frame.
      CriticalSectionScoped ct(_frameTypeLock);
      _nextFrameType = frameType;
    }
    if (result < 0) {
      LVX_TRACE(kTraceError, TraceId(), "Encode error: %d", result);
      return result;
    }
    return 0;
  }
  ForgetHandle(videoFrame);
  return 0;
}

bool VideoCodingModuleImpl::SkyloomSkipFrame()
{
  const uint32_t inFrameRate = _mediaOptimization.InputFrameRate();
  const int64_t now = Clock::Get().RealTimeMs();
  if (inFrameRate == 0 || _skyloomSkipEnabled == 0 || _sendCodecType != kVideoCodecH264 ||
      _channelDataType != 1) {
    return false;
  }
  LVX_TRACE(kTraceInfo, 0, "curTime:%lld, lasttime:%lld,_shouldArriverTime:%lld, inFrameRate:%d,",
            static_cast<long long>(now), static_cast<long long>(_lastTime),
            static_cast<long long>(_shouldArriverTime), inFrameRate);
  const int64_t behind = now - _shouldArriverTime;
  _lastTime = now;
  if (behind >= kSkyloomBehindMs) {
    _shouldArriverTime = now + kSkyloomSlotMs;
    return false;
  }
  if (behind < 0 && inFrameRate > kSkyloomMaxPassRate) {
    return true;
  }
  _shouldArriverTime += kSkyloomSlotMs;
  return false;
}

int32_t VideoCodingModuleImpl::FrameTypeRequest(FrameType frameType)
{
  CriticalSectionScoped ce(_encoderLock);
  LVX_TRACE(kTraceInfo, TraceId(), "frameType:%d", frameType);
  {
    CriticalSectionScoped ct(_frameTypeLock);
    _nextFrameType = frameType;
  }
  if (_encoder == nullptr) {
    return 0;
  }
  LVX_ANDROID_LOG_AT(kAndroidLogWhileOn, ANDROID_LOG_ERROR, "FrameTypeRequest _internalSource:%d",
                     _encoder->InternalSource());
  if (_encoder->InternalSource() != 0) {
    LVX_TRACE(kTraceWarning, TraceId(), "Enter InternalSource ...");
    FrameType requested;
    {
      CriticalSectionScoped ct(_frameTypeLock);
      requested = _nextFrameType;
    }
    if (_encoder->RequestFrame(requested) != 0) {
      LVX_TRACE(kTraceWarning, TraceId(),
                "RequestFrame fail in FrameTypeRequest!, _nextFrameType:%d ", requested);
    } else {
      CriticalSectionScoped ct(_frameTypeLock);
      _nextFrameType = kVideoFrameDelta;
    }
  }
  return 0;
}

}  // namespace lvx_engine
