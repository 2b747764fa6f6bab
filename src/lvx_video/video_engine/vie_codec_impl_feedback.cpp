// The codec interface's feedback, display, hook and statistics operations:
// each finds the channel or its encoder, hands the values on unchanged and
// turns a refusal into the last error where the caller is told of it.
#include <stdint.h>

#include "lvx_v_enc_chr.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_codec_impl.h"
#include "vie_codec_trace.h"
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

using codec_trace::kNoChannel;
using codec_trace::kNoEncoder;
using codec_trace::TraceEntry;

// Folds any non-zero answer into -1, so a callee's 5 and its -3 look the same to the caller. The
// template's body is in this source file, so another source file cannot instantiate it unless the
// definition moves to the header.
template <class... Args>
int ViECodecImpl::Accepted(int videoChannel, int32_t result, const char *failed, Args... args) const
{
  if (result == 0) {
    return 0;
  }
  // A line without arguments is printed as text, never read as a format.
  if constexpr (sizeof...(Args) == 0) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), "%s", failed);
  } else {
    // Here failed is a format, so its conversions must match the arguments in number and type:
    // "enable:%d, onlyKeyFrames:%d" needs exactly two ints.
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), failed, args...);
  }
  RecordError(kViECodecUnknownError);
  return -1;
}

// Takes the caller's scoped access instead of opening its own, so the channel is found under the
// same access as the encoder. The pointer is for use only while that access lasts. On null the
// caller returns -1 and the last error stays as it was.
ViEChannel *ViECodecImpl::StatusChannel(const ViEChannelManagerScoped &cs, int videoChannel) const
{
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), kNoChannel, videoChannel);
  }
  return channel;
}

// Channel operations.

int ViECodecImpl::SetReceiveFECMethod(int videoChannel, FECMethod method)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "fecMethod: %d", method);
  // The channel's result is returned as it is, without Accepted, so a refusal keeps its own value
  // and 12106 is not recorded here.
  return WithChannel(videoChannel, kTraceError, kNoChannel,
                     [&](ViEChannel &channel) { return channel.SetReceiveFECMethod(method); });
}

int ViECodecImpl::SetARQWaitPktTime(int videoChannel, unsigned short arqMaxWaitResendPktTime)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "arqMaxWaitResendPktTime: %d",
            arqMaxWaitResendPktTime);
  return WithChannel(videoChannel, kTraceError, "No channel %d is NULL", [&](ViEChannel &channel) {
    return channel.SetARQWaitPktTime(arqMaxWaitResendPktTime);
  });
}

int ViECodecImpl::GetReceiveCodecStastistics(int videoChannel, unsigned &keyFrames,
                                             unsigned &deltaFrames) const
{
  TraceEntry(_instanceId, videoChannel);
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // The channel writes the two counters straight into the caller's variables. When there is no
    // channel they keep their former values, so check the result before reading them.
    return channel.ReceiveCodecStatistics(keyFrames, deltaFrames);
  });
}

int ViECodecImpl::SetKeyFrameRequestCallbackStatus(int videoChannel, int enable)
{
  TraceEntry(_instanceId, videoChannel);
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // The refused value is part of the trace line: a refusal of enable 1 reads
    // "EnableKeyFrameRequestCallback failed. enable:1" and comes back as -1 with 12106.
    return Accepted(videoChannel, channel.EnableKeyFrameRequestCallback(enable),
                    "EnableKeyFrameRequestCallback failed. enable:%d", enable);
  });
}

int ViECodecImpl::SetSignalKeyPacketLossStatus(int videoChannel, int enable, int onlyKeyFrames)
{
  TraceEntry(_instanceId, videoChannel);
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // Both flags go into the failure line in the order of its two conversions; both are int, so a
    // swap would go unnoticed by the compiler.
    return Accepted(videoChannel, channel.SetSignalPacketLossStatus(enable, onlyKeyFrames),
                    "SetSignalPacketLossStatus failed. enable:%d, onlyKeyFrames:%d", enable,
                    onlyKeyFrames);
  });
}

int ViECodecImpl::WaitForFirstKeyFrame(int videoChannel, int wait)
{
  TraceEntry(_instanceId, videoChannel);
  // The result is passed through raw, so unlike the two calls above a refusal is neither traced
  // nor recorded by this layer.
  return WithChannel(videoChannel, kTraceError, kNoChannel,
                     [&](ViEChannel &channel) { return channel.WaitForKeyFrame(wait); });
}

int ViECodecImpl::SetNeterrLevel(int videoChannel, unsigned level)
{
  TraceEntry(_instanceId, videoChannel);
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // No result is taken from the channel; once the channel is found the call reports 0.
    channel.SetNeterrLevel(level);
    return 0;
  });
}

int ViECodecImpl::ForceIdrRequest(int videoChannel)
{
  TraceEntry(_instanceId, videoChannel);
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // With no arguments after the text, Accepted takes its plain-text branch and prints the line
    // through "%s".
    return Accepted(videoChannel, channel.ForceIdrRequest(), "ForceIdrRequest() failed.");
  });
}

// The display settings, which the channel's coding module records; a refusal
// names the channel.

int ViECodecImpl::setDisplayMode(int videoChannel, VideoRenderDisplayMode mode)
{
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // The channel number is given twice: the first builds the trace id, the second fills the text,
    // so a refusal on channel 3 reads "setDisplayMode failed channelID:3". The refused mode itself
    // is not in the line, and this holds for the other display settings too.
    return Accepted(videoChannel, channel.SetDisplayMode(mode),
                    "setDisplayMode failed channelID:%d", videoChannel);
  });
}

int ViECodecImpl::SetDevOrientation(int videoChannel, unsigned char orientation)
{
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // The orientation is an unsigned char here but an int in SetDisplayOrientation, and the two
    // reach different channel calls, so one does not replace the other.
    return Accepted(videoChannel, channel.SetDevOrientation(orientation),
                    "SetDevOrientation failed channelID:%d", videoChannel);
  });
}

int ViECodecImpl::setScaleRate(int videoChannel, float a, float b, float c)
{
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // The three factors keep their order. They are all float, so a mix-up would compile, and the
    // failure line does not show them.
    return Accepted(videoChannel, channel.SetDisplayScaleRate(a, b, c),
                    "setScaleRate failed channelID:%d", videoChannel);
  });
}

int ViECodecImpl::MirrorRenderStream(int videoChannel, int a, int b)
{
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    return Accepted(videoChannel, channel.SetDisplayMirror(a, b),
                    "MirrorRenderStream failed channelID:%d", videoChannel);
  });
}

int ViECodecImpl::SetDisplayOrientation(int videoChannel, int orientation)
{
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    return Accepted(videoChannel, channel.SetDisplayOrientation(orientation),
                    "SetDisplayOrientation failed channelID:%d", videoChannel);
  });
}

// The channel only keeps these; nothing in the engine calls them.

int ViECodecImpl::RegisterNetERRCallBack(int videoChannel, ViENetERR &callback)
{
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    // The callback comes by reference, so a null cannot be used to clear it; removal has its own
    // call below. Registration reports 0 once the channel is found.
    channel.RegisterNetERRCallBack(callback);
    return 0;
  });
}

int ViECodecImpl::DeRegisterNetERRCallBack(int videoChannel)
{
  // Unlike registration, removal returns the channel's own result, so it can fail even when the
  // channel exists.
  return WithChannel(videoChannel, kTraceError, kNoChannel,
                     [&](ViEChannel &channel) { return channel.DeRegisterNetERRCallBack(); });
}

int ViECodecImpl::RegisterNetOKCallBack(int videoChannel, ViENetOK &callback)
{
  return WithChannel(videoChannel, kTraceError, kNoChannel, [&](ViEChannel &channel) {
    channel.RegisterNetOKCallBack(callback);
    return 0;
  });
}

int ViECodecImpl::DeRegisterNetOKCallBack(int videoChannel)
{
  return WithChannel(videoChannel, kTraceError, kNoChannel,
                     [&](ViEChannel &channel) { return channel.DeRegisterNetOKCallBack(); });
}

// Encoder operations.

int ViECodecImpl::GetCodecConfigParameters(int videoChannel, unsigned char *configParameters,
                                           unsigned char &configParametersSize) const
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoEncoder, [&](ViEEncoder &encoder) {
    // The result is stored before Accepted is called because the encoder may change the size
    // through its reference. With the call nested in the argument list, the order of evaluation
    // would be open and the trace could show the size from before the call. The size is an
    // unsigned char, so it cannot exceed 255.
    const int32_t result = encoder.GetCodecConfigParameters(configParameters, configParametersSize);
    return Accepted(videoChannel, result, "Could not get codec config parameters, size: %d",
                    configParametersSize);
  });
}

int ViECodecImpl::GetSendCodecStastistics(int videoChannel, unsigned &keyFrames,
                                          unsigned &deltaFrames) const
{
  TraceEntry(_instanceId, videoChannel);
  // The missing encoder is described as a missing send codec, but it is recorded as 12104 like any
  // other failed lookup.
  return WithEncoder(
      videoChannel, kTraceError, "No send codec for channel %d",
      [&](ViEEncoder &encoder) { return encoder.SendCodecStatistics(keyFrames, deltaFrames); });
}

int ViECodecImpl::RegisterEncoderObserver(int videoChannel, ViEEncoderObserver &observer)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoEncoder, [&](ViEEncoder &encoder) {
    // The encoder gets the observer's address, not a copy, so the observer has to stay alive while
    // it is registered. Accepted is not used because a refusal has its own error code here, not
    // the general 12106.
    if (encoder.RegisterCodecObserver(&observer) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel),
              "Could not register codec observer at channel");
    RecordError(kViECodecObserverAlreadyRegistered);
    return -1;
  });
}

int ViECodecImpl::DeregisterEncoderObserver(int videoChannel)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoEncoder, [&](ViEEncoder &encoder) {
    // Deregistering is the same encoder call with a null observer. A refusal is therefore read as
    // nothing having been registered, while in RegisterEncoderObserver it is read as an observer
    // already being in place.
    if (encoder.RegisterCodecObserver(nullptr) == 0) {
      return 0;
    }
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), "DeregisterEncoderObserver failed.");
    RecordError(kViECodecObserverNotRegistered);
    return -1;
  });
}

// Both status getters hold one scoped access for the encoder and the channel.

int ViECodecImpl::GetCurEncStatus(int videoChannel, VieStatusType type, unsigned &width,
                                  unsigned &height, unsigned &frameRate, unsigned &bitRate,
                                  unsigned &rateExtra, unsigned &bytesLeft)
{
  TraceEntry(_instanceId, videoChannel);
  // Opened here and not through WithEncoder, since the channel is needed after the encoder and
  // both must come from the same access.
  ViEChannelManagerScoped cs(*_channelManager);
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder == nullptr) {
    return NotFound(videoChannel, kTraceError, kNoChannel);
  }
  // The encoder fills signed values, and an int32_t reference cannot bind to the caller's unsigned
  // ones, hence the two locals. They start at zero so that the caller gets 0 if the encoder leaves
  // them alone. The later cast wraps a negative value: -1 would become 4294967295.
  int32_t rate = 0;
  int32_t bits = 0;
  // The result is kept, not tested, so the channel is still asked for its bytes when the encoder
  // reports a failure. The encoder's outputs reach the caller in either case.
  const int32_t result = encoder->GetCurEncStatus(type, width, height, rate, bits, rateExtra);
  frameRate = static_cast<unsigned>(rate);
  bitRate = static_cast<unsigned>(bits);
  ViEChannel *channel = StatusChannel(cs, videoChannel);
  if (channel == nullptr) {
    return -1;
  }
  // UINT32_MAX is the channel's failure mark, so other values count as success. This failure
  // overrides the encoder's result and is traced without recording a last error, though the
  // encoder's figures have already been handed over.
  if (channel->GetBytesLeft(type, bytesLeft) == UINT32_MAX) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), "Failed to GetBytesLeft");
    return -1;
  }
  // The encoder's own result comes last, so a non-zero return can still come with a filled
  // bytesLeft.
  return result;
}

int ViECodecImpl::GetChrEncoderStatistics(int videoChannel,
                                          LVX_V_ENC_CHR_ENCODE_STATISTICS *statistics)
{
  TraceEntry(_instanceId, videoChannel);
  ViEChannelManagerScoped cs(*_channelManager);
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder == nullptr) {
    return NotFound(videoChannel, kTraceError, kNoChannel);
  }
  // Checked after the encoder lookup, so a null record on a channel without an encoder is reported
  // as 12104, not as an invalid argument. It has to precede the encoder call and the write to
  // uiBufferData, which use the record.
  if (statistics == nullptr) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel), "No statistics record");
    RecordError(kViECodecInvalidArgument);
    return -1;
  }
  // The encoder fills the record first and the channel then sets uiBufferData; in the reverse
  // order the encoder could overwrite that field. If the channel is missing, the call returns -1
  // with the encoder's part already written.
  encoder->GetChrEncoderStatistics(statistics);
  ViEChannel *channel = StatusChannel(cs, videoChannel);
  if (channel == nullptr) {
    return -1;
  }
  // The record carries whatever the sender answers.
  channel->GetBytesLeft(kVieStatusCurrent, statistics->uiBufferData);
  return 0;
}

int ViECodecImpl::GetEncodingFpsAndRate(int videoChannel, unsigned senderTimeInterval,
                                        unsigned char &txFps, unsigned short &txBrRaw,
                                        unsigned short &ackIFrameCount)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "videoChannel: %d", videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    // The encoder writes directly into the caller's narrow types, so the frame rate can be at most
    // 255 and the raw bitrate at most 65535. Without an encoder the three outputs are left
    // untouched.
    return encoder.GetEncodingFpsAndRate(senderTimeInterval, txFps, txBrRaw, ackIFrameCount);
  });
}

int ViECodecImpl::RegisterEncInputDataHook(int videoChannel, DataHook &hook)
{
  TraceEntry(_instanceId, videoChannel);
  // The hook is a reference, so it cannot be cleared by passing null; DeregisterEncInputDataHook
  // does that. The output hook has its own pair of calls below.
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.RegisterEncInputDataHook(hook); });
}

int ViECodecImpl::DeregisterEncInputDataHook(int videoChannel)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.DeregisterEncInputDataHook(); });
}

int ViECodecImpl::RegisterEncOutputDataHook(int videoChannel, DataHook &hook)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.RegisterEncOutputDataHook(hook); });
}

int ViECodecImpl::DeregisterEncOutputDataHook(int videoChannel)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.DeregisterEncOutputDataHook(); });
}

int ViECodecImpl::SetEncInPreRecord(int videoChannel, DataHook *record)
{
  TraceEntry(_instanceId, videoChannel);
  // The record is a pointer, unlike the hooks above, and is passed on even when null. The class
  // has no separate call for removing it.
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.SetEncInPreRecord(record); });
}

int ViECodecImpl::SetEncOutPreRecord(int videoChannel, DataHook *record)
{
  TraceEntry(_instanceId, videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel,
                     [&](ViEEncoder &encoder) { return encoder.SetEncOutPreRecord(record); });
}

int ViECodecImpl::GetVideoCodecSps(int videoChannel, unsigned char *buffer, unsigned bufferSize,
                                   unsigned *length)
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "videoChannel: %d", videoChannel);
  return WithEncoder(videoChannel, kTraceError, kNoChannel, [&](ViEEncoder &encoder) {
    // The encoder alone judges the buffer, its size and the length pointer, and its result is
    // returned without a trace line or last error added here.
    return encoder.GetVideoCodecSps(buffer, bufferSize, length);
  });
}

}  // namespace lvx_engine
