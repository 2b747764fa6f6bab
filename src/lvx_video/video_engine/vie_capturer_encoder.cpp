// The capturer as the channel's encoder, for cameras that encode H.264
// themselves (scene mode 4): the coding module drives the camera's encoder
// through the capturer, and the camera's coded frames go straight to the
// coding module's encoded-image callback.
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "engine_switches.h"
#include "video_capture.h"
#include "camera_encode_interface.h"
#include "video_coding.h"
#include "vie_capturer.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

// Lets the camera's encoder stand in for the channel's software path. PreEncodeToViEEncoder
// registers the capturer as external encoder and takes the channel's encoder off the raw frame
// callbacks. From then on InitEncode, Encode and SetRates pass settings to the camera, while
// DeliverCodedFrame sends its output to the registered callback. Release undoes this and puts the
// encoder back among the frame callbacks, whereas DeregisterFrameCallback drops it for good.
// Encoder state and coded output have separate locks; where both are needed, coded output comes
// first.
const int kRtpTicksPerMs = 90;

}  // namespace

int32_t ViECapturer::PreEncodeToViEEncoder(const VideoCodec &codec, ViEEncoder &vieEncoder,
                                           int32_t vieEncoderId)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(captureDeviceId: %d)", _captureId);
  {
    CriticalSectionScoped lock(_encodingCritsect);
    // One channel encoder at a time. The lock is dropped again before the registration below,
    // which may call back into methods such as InitEncode that take it themselves.
    if (_vieEncoder != nullptr) {
      LVX_TRACE(kTraceInfo, TraceId(), "(captureDeviceId: %d Capture device already encoding)",
                _captureId);
      return -1;
    }
  }
  if (_captureModule == nullptr) {
    LVX_TRACE(kTraceWarning, TraceId(), "encoder is External!");
    return -1;
  }
  if (SceneMode() != 4) {
    return -1;
  }
  // Created once and kept, also when a later step here fails; SetLocalRender refuses to work
  // without it.
  if (_vcm == nullptr) {
    _vcm = VideoCodingModule::Create(_captureId, 1);
  }
  if (vieEncoder.RegisterExternalEncoder(this, codec.plType, 1) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "RegisterExternalEncoder failed!");
    return -1;
  }
  if (vieEncoder.SetEncoder(codec, 0) != 0) {
    LVX_TRACE(kTraceError, TraceId(), "SetEncoder failed!");
    // Takes back the registration, so that on -1 the encoder is as free as before and can go on as
    // an ordinary frame callback.
    vieEncoder.DeRegisterExternalEncoder(codec.plType);
    return -1;
  }
  // The encoder must stop receiving raw frames now that the camera supplies coded ones.
  ViEFrameProviderBase::DeregisterFrameCallback(&vieEncoder);
  CriticalSectionScoped lock(_encodingCritsect);
  // Set last, so a Release during the steps above finds no encoder to hand back. The codec copy
  // supplies the payload type for deregistering and the settings that Release applies.
  _vieEncoder = &vieEncoder;
  _vieEncoderId = vieEncoderId;
  _encodedCodec = codec;
  return 0;
}

// The encoder is forgotten before it is deregistered: the coding module may
// release the capturer on the way, and must not find it encoding still.
int ViECapturer::DeregisterFrameCallback(const ViEFrameCallback *callbackObject)
{
  if (callbackObject == nullptr) {
    return -1;
  }
  ViEEncoder *encoder = nullptr;
  uint8_t payloadType = 0;
  {
    CriticalSectionScoped lock(_encodingCritsect);
    if (callbackObject == _vieEncoder) {
      encoder = _vieEncoder;
      // Copied under the lock, since the deregistration below runs without it and a new
      // PreEncodeToViEEncoder could replace the codec.
      payloadType = _encodedCodec.plType;
      _vieEncoder = nullptr;
    }
  }
  if (encoder == nullptr) {
    return ViEFrameProviderBase::DeregisterFrameCallback(callbackObject);
  }
  // If this leads to Release, _vieEncoder is already null there, so the encoder is not registered
  // as a frame callback again.
  encoder->DeRegisterExternalEncoder(payloadType);
  return 0;
}

bool ViECapturer::IsFrameCallbackRegistered(const ViEFrameCallback *callbackObject)
{
  {
    CriticalSectionScoped lock(_encodingCritsect);
    // Without the null test, a null argument would match the empty _vieEncoder and be reported as
    // registered.
    if (callbackObject != nullptr && callbackObject == _vieEncoder) {
      return true;
    }
  }
  return ViEFrameProviderBase::IsFrameCallbackRegistered(callbackObject);
}

int32_t ViECapturer::EncoderActive()
{
  CriticalSectionScoped lock(_encodingCritsect);
  return _vieEncoder != nullptr ? 1 : 0;
}

int32_t ViECapturer::SetLocalRender(void *view, int /*renderMode*/)
{
  if (_vcm == nullptr || SceneMode() != 4) {
    return -1;
  }
  {
    CriticalSectionScoped lock(_renderCritsect);
    // The view itself is not kept here; it just decides whether local rendering is on.
    if (view == nullptr) {
      _localRender = 0;
      return 0;
    }
    _localRender = 1;
  }
  CriticalSectionScoped lock(_encodingCritsect);
  // H.264 decoding has to begin at a key frame, so switching the view on asks the camera for one.
  // Without a camera encoder the call still succeeds.
  return _captureEncoder != nullptr ? _captureEncoder->EncodeFrameType(kVideoFrameKey) : 0;
}

int32_t ViECapturer::DeliverCodedFrame(VideoFrame &videoFrame)
{
  EncodedImage image;
  image.encodedWidth = videoFrame.Width();
  image.encodedHeight = videoFrame.Height();
  // Milliseconds to the 90 kHz RTP clock: 1000 ms become 90000. The product wraps at 32 bits,
  // after about 13 hours of render time, as RTP timestamps do; cutting the time to 32 bits first
  // does not change the result.
  image.timeStamp = static_cast<uint32_t>(videoFrame._renderTimeMs) * kRtpTicksPerMs;
  image.frameType = VideoCodingModule::IsH264KeyFrame(
                        videoFrame.Buffer(), static_cast<int32_t>(videoFrame.Length())) != 0
                        ? kKeyFrame
                        : kReferenceFrame;
  // The image refers to the frame's own buffer, so it is valid no longer than the frame is.
  image.buffer = videoFrame.Buffer();
  image.length = videoFrame.Length();
  image.size = videoFrame.Size();

  // Held through the callback, so Release and RegisterEncodeCompleteCallback wait until a running
  // delivery has finished. Frames arriving with no callback set are dropped with 0.
  CriticalSectionScoped lock(_codedOutputCritsect);
  if (_encodeCompleteCallback == nullptr) {
    return 0;
  }
  // Release sets this flag, so the first frame for a new callback asks the camera for a key frame.
  // The frame in hand is still delivered. Encode takes the encoder lock inside this one, which
  // fixes the lock order.
  if (_requestKeyFrame != 0) {
    RawImage empty;
    VideoFrameType keyFrame = kKeyFrame;
    Encode(empty, nullptr, keyFrame, 0);
    _requestKeyFrame = 0;
  }
  _encodeCompleteCallback->Encoded(image, nullptr, nullptr);
  return 0;
}

int32_t ViECapturer::InitEncode(const VideoCodec *codecSettings, int32_t /*numberOfCores*/,
                                uint32_t maxPayloadSize, int32_t /*longTermRefEnable*/)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(captureDeviceId: %d)", _captureId);
  CriticalSectionScoped lock(_encodingCritsect);
  if (codecSettings == nullptr || _captureEncoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "not encoder registered or codecSettings is NULL");
    return -1;
  }
  // The camera is configured directly; core count and long-term reference setting have no effect
  // here.
  return _captureEncoder->ConfigureEncoder(*codecSettings, maxPayloadSize);
}

int32_t ViECapturer::Encode(const RawImage & /*inputImage*/,
                            const CodecSpecificInfo * /*codecSpecificInfo*/,
                            VideoFrameType &frameType, int32_t /*skipHint*/)
{
  LVX_TRACE(kTraceInfo, TraceId(), "frameType:%d", static_cast<int>(frameType));
  CriticalSectionScoped lock(_encodingCritsect);
  if (_captureEncoder == nullptr) {
    return -7;
  }
  // The camera encodes its own pictures, so the input image is ignored and the call serves to
  // request a frame type. Key and alt-ref are translated for the camera; other types return -4,
  // and a missing camera encoder returns -7.
  if (frameType == kKeyFrame) {
    return _captureEncoder->EncodeFrameType(kVideoFrameKey);
  }
  if (frameType == kAltRefFrame) {
    return _captureEncoder->EncodeFrameType(kFrameEmpty);
  }
  LVX_TRACE(kTraceError, TraceId(), "wrong frame type(%d)", static_cast<int>(frameType));
  return -4;
}

int32_t ViECapturer::SetNextFrameRef(int16_t /*reference*/)
{
  // Accepted without effect: the reference choice is not passed to the camera.
  return 0;
}

int32_t ViECapturer::RegisterEncodeCompleteCallback(EncodedImageCallback *callback)
{
  LVX_TRACE(kTraceInfo, TraceId(), "(captureDeviceId: %d)", _captureId);
  CriticalSectionScoped lock(_codedOutputCritsect);
  // Same order as DeliverCodedFrame, which reaches Encode with the output lock held. Taking them
  // the other way round could deadlock the two.
  CriticalSectionScoped encoderLock(_encodingCritsect);
  if (_captureEncoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "No encoder registered");
    return -7;
  }
  _encodeCompleteCallback = callback;
  return 0;
}

int32_t ViECapturer::Release()
{
  LVX_TRACE(kTraceInfo, TraceId(), "(captureDeviceId: %d)", _captureId);
  {
    CriticalSectionScoped lock(_codedOutputCritsect);
    _requestKeyFrame = 1;
    // Output is cut off first, so no coded frame reaches the old callback while the encoder is
    // being given up.
    _encodeCompleteCallback = nullptr;
  }
  ViEEncoder *encoder = nullptr;
  int32_t encoderId = 0;
  {
    CriticalSectionScoped lock(_encodingCritsect);
    if (_captureEncoder != nullptr) {
      _captureEncoder->ConfigureEncoder(_encodedCodec, 0);
    }
    // Taken out under the lock, so a second Release finds null and does not register the encoder
    // twice.
    encoder = _vieEncoder;
    encoderId = _vieEncoderId;
    _vieEncoder = nullptr;
  }
  if (encoder != nullptr) {
    // Back to raw frames: the channel's encoder becomes a frame callback again under its old id.
    // This runs with both locks released, as the base class may call back into the capturer.
    ViEFrameProviderBase::RegisterFrameCallback(encoderId, encoder);
  }
  return 0;
}

int32_t ViECapturer::Reset()
{
  LVX_TRACE(kTraceInfo, TraceId(), "(captureDeviceId: %d)", _captureId);
  // Reports success and leaves the camera's encoder, the callback and the pending key frame
  // request untouched.
  return 0;
}

int32_t ViECapturer::SetPacketLoss(uint32_t packetLoss)
{
  LVX_TRACE(kTraceInfo, TraceId(), "packetLoss:%u", packetLoss);
  CriticalSectionScoped lock(_encodingCritsect);
  if (_captureEncoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "No encoder registered");
    return -7;
  }
  return _captureEncoder->SetPacketLoss(packetLoss);
}

int32_t ViECapturer::SetRates(uint32_t newBitRateKbit, uint32_t frameRate)
{
  LVX_TRACE(kTraceInfo, TraceId(), "newBitRate:%d frameRate:%d", newBitRateKbit, frameRate);
  CriticalSectionScoped lock(_encodingCritsect);
  if (_captureEncoder == nullptr) {
    LVX_TRACE(kTraceError, TraceId(), "No encoder registered");
    return -7;
  }
  // Both values go on unscaled, and the camera's own result is returned.
  return _captureEncoder->SetRates(static_cast<int32_t>(newBitRateKbit),
                                   static_cast<int32_t>(frameRate));
}

int32_t ViECapturer::SetCabac(int32_t /*cabac*/)
{
  // Reports success so that the caller carries on; the camera is not told.
  return 0;
}

}  // namespace lvx_engine
