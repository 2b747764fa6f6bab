// The capturer as the channel's encoder, for cameras that encode H.264
// themselves.
#include "vie_capturer.h"
#include "vie_trace.h"

namespace lvx_engine {

int32_t ViECapturer::PreEncodeToViEEncoder(const VideoCodec &, ViEEncoder &, int32_t)
{
  VIE_TRACE(kTraceInfo, TraceId(), "(captureDeviceId: %d)", _captureId);
  return -1;
}

int ViECapturer::DeregisterFrameCallback(const ViEFrameCallback *callbackObject)
{
  return ViEFrameProviderBase::DeregisterFrameCallback(callbackObject);
}

bool ViECapturer::IsFrameCallbackRegistered(const ViEFrameCallback *callbackObject)
{
  return ViEFrameProviderBase::IsFrameCallbackRegistered(callbackObject);
}

int32_t ViECapturer::InitEncode(const VideoCodec *, int32_t, uint32_t, int32_t)
{
  return -1;
}

int32_t ViECapturer::Encode(const RawImage &, const CodecSpecificInfo *, VideoFrameType &, int32_t)
{
  return -7;
}

int32_t ViECapturer::SetNextFrameRef(int16_t)
{
  return 0;
}

int32_t ViECapturer::RegisterEncodeCompleteCallback(EncodedImageCallback *)
{
  return -7;
}

int32_t ViECapturer::Release()
{
  return 0;
}

int32_t ViECapturer::Reset()
{
  return 0;
}

int32_t ViECapturer::SetPacketLoss(uint32_t)
{
  return -7;
}

int32_t ViECapturer::SetRates(uint32_t, uint32_t)
{
  return -7;
}

int32_t ViECapturer::SetCabac(int32_t)
{
  return 0;
}

}  // namespace lvx_engine
