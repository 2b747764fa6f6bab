// Encoded frames on their way from an encoder to the packetiser.
#include "encoded_frame_callback.h"

#include "encoded_frame.h"
#include "engine_switches.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {
// Turns each encoded image into an OutgoingData that points at the image's own payload buffer and
// passes it to the transport callback on the encoder's thread. Only a frame the transport accepted
// updates the byte count and the media optimisation statistics. The result goes back to the
// encoder: negative for an error, 1 to drop the next frame, else 0. The transport has to be set
// before the first frame, while media optimisation may stay null.
constexpr int32_t kUninitialized = -7;
}  // namespace

// The limits are per side, not per pixel count: 360 x 480 gives 1, but 480 x 360 gives 0. The size
// test comes first, so 144 x 500 gives 0 and not 2.
uint32_t ResolutionClass(uint32_t width, uint32_t height)
{
  if (width > 360 || height > 480) {
    return 0;
  }
  return width == 144 ? 2 : 1;
}

int32_t VCMEncodedFrameCallback::Encoded(EncodedImage &image, const CodecSpecificInfo *,
                                         const RTPFragmentationHeader *fragmentation)
{
  const FrameType frameType = VCMEncodedFrame::ConvertFrameType(image.frameType);
  if (_transportCallback == nullptr) {
    LVX_TRACE(kTraceError, VCMId(_id), "VCM_UNINITIALIZED");
    return kUninitialized;
  }
  // The encoders here hand over no fragmentation; the packetiser is always given one.
  static const RTPFragmentationHeader kNoFragmentation;
  OutgoingData frame;
  frame.frameType = frameType;
  frame.payloadType = _payloadType;
  frame.timeStamp = image.timeStamp;
  frame.payloadData = image.buffer;
  frame.payloadSize = image.length;
  frame.bufferSize = image.size;
  frame.fragmentation = fragmentation != nullptr ? fragmentation : &kNoFragmentation;
  frame.resolutionClass = ResolutionClass(image.encodedWidth, image.encodedHeight);
  frame.rotation = image.rotation;
  frame.camera = image.camera;
  frame.flip = image.flip;
  frame.referenceFlag = image.referenceFlag;
  frame.width = image.encodedWidth;
  frame.height = image.encodedHeight;
  // Starts at 0 so that a transport that leaves it alone asks for no drop.
  int32_t needDropFrame = 0;
  const int32_t ret = _transportCallback->SendData(frame, &needDropFrame);
  // Handled before the result is checked, so a drop request counts even when the send failed.
  if (needDropFrame != 0) {
    LVX_TRACE(kTraceWarning, VCMId(_id), "bNeedDropFrame = %d", needDropFrame);
    if (_mediaOptimization != nullptr) {
      _mediaOptimization->SetDropFrameNew(1);
    }
  }
  if (ret < 0) {
    LVX_TRACE(kTraceError, VCMId(_id), "SendData failed. Error: %d", ret);
    return ret;
  }
  _encodedBytes = image.length;
  if (_mediaOptimization != nullptr) {
    if (SceneMode() == 3 || SceneMode() == 4) {
      _mediaOptimization->UpdateIncomingFrameRate();
    }
    _mediaOptimization->UpdateWithEncodedData(static_cast<int32_t>(image.length), frameType);
  }
  if (_internalSource != 0) {
    LVX_TRACE(kTraceDebug, VCMId(_id), "Signal to encoder to drop next frame");
    // Only an encoder with an internal source is told to skip a frame through the return value;
    // for others DropFrame is not asked here.
    return _mediaOptimization != nullptr && _mediaOptimization->DropFrame() ? 1 : 0;
  }
  return 0;
}

int32_t VCMEncodedFrameCallback::TranmistRawImage(const RawImage &image)
{
  return _transportCallback != nullptr ? _transportCallback->TranmistRawImage(image)
                                       : kUninitialized;
}

int32_t VCMEncodedFrameCallback::IsRecordNeedIDR()
{
  // Without a transport the answer is 0, not the negative error code, so it can't pass for a
  // request.
  return _transportCallback != nullptr ? _transportCallback->RecordNeedIDR() : 0;
}

int32_t VCMEncodedFrameCallback::SetTransportCallback(VCMPacketizationCallback *transport)
{
  _transportCallback = transport;
  return 0;
}

void VCMEncodedFrameCallback::SetMediaOpt(VCMMediaOptimization *mediaOpt)
{
  _mediaOptimization = mediaOpt;
}

void VCMEncodedFrameCallback::SetEncoderKind(VideoCodecType codecType, int32_t internalSource)
{
  _encoderCodecType = codecType;
  _internalSource = internalSource;
}

void VCMEncodedFrameCallback::CopyCodecSpecific(const CodecSpecificInfo &, RTPVideoTypeHeader **rtp)
{
  *rtp = nullptr;
}

}  // namespace lvx_engine
