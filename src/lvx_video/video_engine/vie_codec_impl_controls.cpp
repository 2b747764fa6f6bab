// The codec interface's encoding controls: each finds the channel's encoder
// or channel and hands the values on unchanged.
#include "video_capture.h"
#include "vie_capturer.h"
#include "vie_channel.h"
#include "vie_codec_impl.h"
#include "vie_codec_trace.h"
#include "vie_encoder.h"
#include "vie_input_manager.h"

namespace lvx_engine {

using codec_trace::kNoChannel;
using codec_trace::kNoEncoder;
using codec_trace::TraceEntry;

namespace {

// NotFound fills the %d with the channel. The calls that use this text look the encoder up at info
// level, so a missing encoder shows as an info line, though the call still returns -1 with 12104
// recorded.
const char kNoEncoderFound[] = "No encoder found for channel %d";

}  // namespace

// The encoder's own answer goes back unchanged. Only a missing encoder is traced and recorded
// here, so a non-zero result from the encoder itself gets no trace line or last error from this
// layer.
int ViECodecImpl::EnableH264ComplexityControlQP(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  // Capturing by reference works because WithEncoder runs the lambda before it returns, while
  // enable is still alive and the scoped access is still held. A lambda that was stored for later
  // could not capture this way.
  return WithEncoder(videoChannel, kTraceError, kNoEncoder, [&](ViEEncoder &encoder) {
    return encoder.EnableH264ComplexityControlQP(enable);
  });
}

int ViECodecImpl::EnableH264FastMode(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoEncoder,
                     [&](ViEEncoder &encoder) { return encoder.EnableH264FastMode(enable); });
}

int ViECodecImpl::SetH264ThreadNum(int videoChannel, int threadNum)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoEncoder,
                     [&](ViEEncoder &encoder) { return encoder.SetH264ThreadNumber(threadNum); });
}

int ViECodecImpl::SetResizeMode(int videoChannel, int mode)
{
  // A missing encoder is only an info line here, but the caller still gets -1 and 12104.
  return WithEncoder(videoChannel, kTraceInfo, "No encoder found for channel",
                     [&](ViEEncoder &encoder) { return encoder.SetResizeMode(mode); });
}

int ViECodecImpl::SetImageScaleStatus(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  // The kNoChannel text stands for a failed encoder lookup. The channel itself is not looked up,
  // here or in the other encoder calls that use this text.
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.ScaleInputImage(enable); });
}

int ViECodecImpl::SetChrEncoderParams(int videoChannel, _LVX_V_ENC_VCM_CHR_PARAMS *params) const
{
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    // The encoder gets the channel number along with the parameters. Its outcome is not examined,
    // so the 0 below says only that an encoder was found.
    encoder.SetChrEncoderParams(videoChannel, params);
    return 0;
  });
}

int ViECodecImpl::SendKeyFrame(int videoChannel)
{
  TraceEntry(_instanceId, videoChannel);
  // Nothing is captured, since the call needs no value besides the encoder that WithEncoder hands
  // in.
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [](ViEEncoder &encoder) { return encoder.SendKeyFrame(); });
}

// The adaptation (ARS) switches and ranges.

int ViECodecImpl::EnableARS(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.EnableARS(enable); });
}

int ViECodecImpl::EnableMotionDetect(int videoChannel, int enable)
{
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    // As with the other switches that end in a fixed 0, success means the encoder existed and was
    // called, not that it confirmed the setting.
    encoder.EnableMotionDetect(enable);
    return 0;
  });
}

int ViECodecImpl::EnableEmptyFrame(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.EnableEmptyFrame(enable); });
}

int ViECodecImpl::EnableProtectionType(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.EnableProtectionType(enable); });
}

int ViECodecImpl::EnableARSCtrlSize(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, " No channel %d", [&](ViEEncoder &encoder) {
    encoder.EnableARSCtrlSize(enable);
    return 0;
  });
}

int ViECodecImpl::EnableARSCtrlFps(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    encoder.EnableARSCtrlFps(enable);
    return 0;
  });
}

int ViECodecImpl::EnableARSCtrlBR(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    encoder.EnableARSCtrlBR(enable);
    return 0;
  });
}

int ViECodecImpl::EnableARSCtrlFec(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    encoder.EnableARSCtrlFec(enable);
    return 0;
  });
}

int ViECodecImpl::EnableComplementVideoARS(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    encoder.EnableComplementVideoARS(enable);
    return 0;
  });
}

// The bitrate range belongs to the channel, but the call also demands an encoder. Both lookups
// share one scoped access, which is why this does not go through WithEncoder or WithChannel, each
// of which finds just one object.
int ViECodecImpl::SetARSBitrateRange(int videoChannel, unsigned startBitrate, unsigned maxBitrate,
                                     unsigned minBitrate)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel),
            "videoChannel: %d startBitrate: %d maxBitrate:%d minBitrate: %d", videoChannel,
            startBitrate, maxBitrate, minBitrate);
  ViEChannelManagerScoped cs(*_channelManager);
  // The encoder is only tested for presence and never used. Testing it before the channel is
  // touched means a failed call changes neither bitrate setting. The leading space in this text
  // tells the failure apart in the trace from the missing channel below.
  if (cs.Encoder(videoChannel) == nullptr) {
    return NotFound(videoChannel, kTraceError, " No channel %d");
  }
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    return NotFound(videoChannel, kTraceError, kNoChannel);
  }
  // The ceiling is set first, then the whole range, in the order start, max, min. With start 300,
  // max 1000 and min 100 the channel gets SetMaxBitrate(1000), then SetARSBitrateRange(300, 1000,
  // 100).
  channel->SetMaxBitrate(static_cast<int32_t>(maxBitrate));
  channel->SetARSBitrateRange(startBitrate, maxBitrate, minBitrate);
  return 0;
}

int ViECodecImpl::EnableARSCtrlBandWidth(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  // This switch goes to the channel, unlike the size, frame rate, bitrate and FEC switches above,
  // which go to the encoder.
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    channel.EnableARSCtrlBandWidth(enable);
    return 0;
  });
}

int ViECodecImpl::SetARSFramerateRange(int videoChannel, unsigned maxFramerate,
                                       unsigned minFramerate)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    // The maximum comes before the minimum, as in the interface. Both are unsigned, so swapping
    // them would compile without complaint.
    encoder.SetARSFramerateRange(maxFramerate, minFramerate);
    return 0;
  });
}

int ViECodecImpl::SetARSFramesizeRange(int videoChannel, unsigned count, unsigned *widths,
                                       unsigned *heights, unsigned *minFramerates,
                                       unsigned *maxFramerates)
{
  // The coding module refuses a ladder longer than its seven entries.
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    // The four arrays are passed as bare pointers, with count as the one length for them. The
    // outcome is not reported to the caller: the 0 below means only that an encoder was found.
    encoder.SetARSFramesizeRange(count, widths, heights, minFramerates, maxFramerates);
    return 0;
  });
}

// Call-state, picture and hardware-encoder controls.

int ViECodecImpl::SetSessionStarting(int videoChannel, int starting)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.SetSessionStarting(starting); });
}

int ViECodecImpl::SetConferenceStatus(int videoChannel, int status)
{
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.SetConferenceStatus(status); });
}

int ViECodecImpl::SetImageScaleType(int videoChannel, VieVideoResampling type)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.SetImageScaleType(type); });
}

int ViECodecImpl::SetUpResampleCallback(int videoChannel, ViEUpResample *callback)
{
  TraceEntry(_instanceId, videoChannel);
  // The pointer goes on as given, null included, and the encoder's result tells whether it was
  // taken.
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.SetUpResampleCallback(callback); });
}

int ViECodecImpl::EnableMirrorLeftRight(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.EnableMirrorLeftRight(enable); });
}

int ViECodecImpl::ResetEncoder(int videoChannel)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [](ViEEncoder &encoder) { return encoder.ResetEncoder(); });
}

int ViECodecImpl::EnableMetaData(int videoChannel, int enable)
{
  return WithEncoder(videoChannel, kTraceInfo, kNoEncoderFound,
                     [&](ViEEncoder &encoder) { return encoder.EnableMetaData(enable); });
}

// Ties a capture device to the channel's encoder. The capture id comes first and the channel
// second, the reverse of the usual channel-first order, and both are int, so swapped arguments
// compile.
int ViECodecImpl::RegisterSurfaceEncoderCallBack(int captureId, int videoChannel)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(captureId: %d, videoChannel: %d)",
            captureId, videoChannel);
  return WithEncoder(videoChannel, kTraceInfo, kNoEncoderFound, [&](ViEEncoder &encoder) {
    // The input manager's access is opened inside the channel manager's, and both last until the
    // encoder has been given the surface, so neither the encoder nor the capturer is used outside
    // its scope. Other code that needs both should keep this nesting order.
    ViEInputManagerScoped is(*_inputManager);
    ViECapturer *capturer = is.Capture(captureId);
    if (capturer == nullptr) {
      // The trace id is built from the capture id here, not the channel, because the device is
      // what is missing. The separate error code lets the caller tell this from a missing encoder,
      // since both return -1.
      LVX_TRACE(kTraceError, ViEId(_instanceId, captureId), "Capture device %d doesn't exist",
                captureId);
      SetLastError(kViECodecCaptureDoesNotExist);
      return -1;
    }
    // Only camera back ends that feed a hardware encoder offer the surface.
    SurfaceCallBack *surface = dynamic_cast<SurfaceCallBack *>(capturer->GetVideoCaptureModule());
    // The surface is null when the capture module does not implement SurfaceCallBack, and the
    // encoder's answer then decides the result. The cast keeps this return an int like the -1
    // above, as a lambda with a deduced return type needs all its returns to agree.
    return static_cast<int>(encoder.RegisterSurfaceEncoderCallBack(surface));
  });
}

int ViECodecImpl::DeRegisterSurfaceEncoderCallBack(int videoChannel)
{
  return WithEncoder(videoChannel, kTraceInfo, kNoEncoderFound, [](ViEEncoder &encoder) {
    return encoder.DeRegisterSurfaceEncoderCallBack();
  });
}

int ViECodecImpl::SetAndroidMediaCodecUseType(int videoChannel, MediaCodecType type)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "( videoChannel: %d)", videoChannel);
  // The channel is only checked for presence. The inner WithEncoder opens a second scoped access
  // while the first is held, so the manager has to allow nesting on one thread. A missing channel
  // is traced as an error, a channel without an encoder only as info; both return -1 with 12104.
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &) {
    return WithEncoder(videoChannel, kTraceInfo, kNoEncoderFound, [&](ViEEncoder &encoder) {
      return encoder.SetAndroidMediaCodecUseType(type);
    });
  });
}

int ViECodecImpl::EnableCA(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    // No result is taken from the encoder, so the 0 confirms only that it was found.
    encoder.EnableCA(enable);
    return 0;
  });
}

}  // namespace lvx_engine
