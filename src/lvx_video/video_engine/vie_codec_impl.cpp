// The codec interface: the codec list, send-codec validation and a channel's
// send codec, applied to its encoder, capturer and channel in a fixed order.
#include "vie_codec_impl.h"

#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "video_coding.h"
#include "vie_capturer.h"
#include "vie_channel.h"
#include "vie_encoder.h"
#include "vie_input_manager.h"

namespace lvx_engine {

namespace {

const ViEReleaseTexts kReleaseTexts = {
    "ViECodecImpl::Release()", "ViECodec released too many times", "ViECodec reference count: %d"};

// List numbers the engine counts beyond the coding module's own list.
const int kExtraListEntries = 2;

// Encoder source kind of a camera that encodes itself.
const int32_t kCapturerEncodes = 1;

// Width and height are limited separately, except for codec type 6, which is held only to the
// pixel count of 5200 * 15360 = 79,872,000. The payload type limit of 127 is the largest value
// that fits RTP's seven-bit field.
const uint32_t kMaxWidth = 5200;
const uint32_t kMaxHeight = 3840;
const uint32_t kMaxH265Pixels = 5200u * 15360u;
const uint8_t kMaxPayloadType = 127;

// The order matters: CodecValid uses the values from kFamilyNone to kFamilyI420 as indexes into
// its name table, so a family added or moved among them needs the same change there.
enum CodecFamily {
  kFamilyNone,
  kFamilyH264,
  kFamilyH265,
  kFamilyH263,
  kFamilyI420,
  kFamilyRed,
  kFamilyUlpfec
};

// Groups the codec type numbers by the name their plName must carry. A number missing here becomes
// kFamilyNone, which CodecValid rejects, so a new codec type has to be added before it can be set.
CodecFamily FamilyOf(int codecType)
{
  switch (codecType) {
    case 1:
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
      return kFamilyH264;
    case 6:
    case 7:
    case 12:
    case 16:
    case 17:
      return kFamilyH265;
    case 4:
    case 14:
      return kFamilyH263;
    case 20:
      return kFamilyI420;
    case 21:
      return kFamilyRed;
    case 22:
      return kFamilyUlpfec;
    default:
      return kFamilyNone;
  }
}

// Compares only the prefix and minds the case: "H264-x" passes for "H264", "h264" does not.
bool NameStartsWith(const char *plName, const char *prefix)
{
  return strncmp(plName, prefix, strlen(prefix)) == 0;
}

// Accepts only the exact pairs, in this orientation: 176x144 passes, 144x176 does not.
bool IsH263Size(uint32_t width, uint32_t height)
{
  static const uint32_t kSizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}};
  for (const auto &size : kSizes) {
    if (size[0] == width && size[1] == height) {
      return true;
    }
  }
  return false;
}

// The maximum bit rate a codec without one is given: its pixel rate in
// kbit/s, at least the start rate. Computed in 64 bits: large valid sizes at
// high frame rates overflow 32.
uint32_t DefaultMaxBitrate(const VideoCodec &codec)
{
  // For 1280x720 at 30 frames this gives 27,648,000 / 1000 = 27648; a start rate of 30000 would
  // win over it. The cast on the first factor carries the whole product in 64 bits: 5200x3840 at
  // 240 frames is about 4.79 billion, more than 32 bits hold.
  const uint64_t pixelRate =
      static_cast<uint64_t>(codec.width) * codec.height * codec.maxFramerate / 1000;
  const uint64_t bitrate = std::max<uint64_t>(pixelRate, codec.startBitrate);
  return static_cast<uint32_t>(std::min<uint64_t>(bitrate, UINT32_MAX));
}

// A change of any of these starts a new stream.
bool StreamDiffers(const VideoCodec &current, const VideoCodec &wanted)
{
  // Bit rates and frame rate are left out on purpose of the comparison: changing them alone forces
  // no key frame and is allowed on an encoder that other channels use.
  return current.codecType != wanted.codecType || current.width != wanted.width ||
         current.height != wanted.height || current.encoderChangeWord != wanted.encoderChangeWord;
}

}  // namespace

ViECodecImpl::ViECodecImpl()
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "ViECodecImpl::ViECodecImpl() Ctor");
}

ViECodecImpl::~ViECodecImpl()
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "ViECodecImpl::~ViECodecImpl() Dtor");
}

int ViECodecImpl::Release()
{
  return ReleaseInterface(*this, kReleaseTexts);
}

void ViECodecImpl::RecordError(int error) const
{
  // The const queries also have to leave an error code behind, but SetLastError is not const,
  // hence the cast.
  const_cast<ViECodecImpl *>(this)->SetLastError(error);
}

// Records the error and traces it, so that a caller only has to return -1.
bool ViECodecImpl::CheckInitialized() const
{
  if (IsInitialized()) {
    return true;
  }
  RecordError(kViECodecNotInitialized);
  LVX_TRACE(kTraceError, ViEId(_instanceId), "ViE instance %d not initialized", _instanceId);
  return false;
}

// The text is a format string with one %d, filled with the channel number. The return value is -1
// in every case, so callers can return the call itself. A missing encoder is recorded under the
// same error code as a missing channel.
int ViECodecImpl::NotFound(int videoChannel, TraceLevel level, const char *notFound) const
{
  Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceClassInternal, level,
             ViEId(_instanceId, videoChannel), notFound, videoChannel);
  RecordError(kViECodecInvalidChannelId);
  return -1;
}

int ViECodecImpl::NumberOfCodecs() const
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), " ");
  if (!CheckInitialized()) {
    return -1;
  }
  // If the coding module lists 8 codecs, the answer is 10; -1 is kept for an engine that is not
  // initialized.
  return VideoCodingModule::NumberOfCodecs() + kExtraListEntries;
}

int ViECodecImpl::IsSupportHardCodec() const
{
  if (!CheckInitialized()) {
    return -1;
  }
  return VideoCodingModule::IsSupportHardCodec();
}

int ViECodecImpl::GetCodec(unsigned char listNumber, VideoCodec &codec) const
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId), "(listNumber: %d, codecType: %d)", listNumber,
            codec.codecType);
  if (!CheckInitialized()) {
    return -1;
  }
  // The list number goes to the coding module unchanged, and a number it refuses is recorded as an
  // invalid argument.
  if (VideoCodingModule::Codec(listNumber, &codec) != 0) {
    LVX_TRACE(kTraceDebug, ViEId(_instanceId), "Could not get codec for listNumber: %u",
              listNumber);
    RecordError(kViECodecInvalidArgument);
    return -1;
  }
  return 0;
}

// RED and ULPFEC are settled by name alone, ignoring case, with no payload type or size check. All
// other codecs must pass the name, the payload type and the size, in that order, and the first
// failure decides.
bool ViECodecImpl::CodecValid(const VideoCodec &codec)
{
  LVX_TRACE(kTraceInfo, ViEId(_instanceId), "codecType:%d", codec.codecType);
  const CodecFamily family = FamilyOf(codec.codecType);
  switch (family) {
    case kFamilyRed:
      if (strncasecmp(codec.plName, "red", 3) == 0) {
        return true;
      }
      LVX_TRACE(kTraceError, ViEId(_instanceId), "Codec type doesn't match plName. plName: %s",
                codec.plName);
      return false;
    case kFamilyUlpfec:
      if (strncasecmp(codec.plName, "ULPFEC", 6) == 0) {
        return true;
      }
      LVX_TRACE(kTraceError, ViEId(_instanceId), "Codec type doesn't match plName");
      return false;
    default:
      break;
  }
  static const char *const kNames[] = {"", "H264", "H265", "H263", "I420"};
  // The family test has to come first: the table's entry for kFamilyNone is the empty string,
  // which is a prefix of every name and would let an unknown type through.
  if (family == kFamilyNone || !NameStartsWith(codec.plName, kNames[family])) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "Codec type doesn't match plName %s", codec.plName);
    return false;
  }
  if (codec.plType > kMaxPayloadType) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "Invalid codec payload type: %d", codec.plType);
    return false;
  }
  const uint32_t width = codec.width;
  const uint32_t height = codec.height;
  // Type 6 is judged by area alone, so 7680x4320, with 33,177,600 pixels, passes although its
  // width is over kMaxWidth. The other H265 types go on to the limits per side.
  if (codec.codecType == 6) {
    if (width * height > kMaxH265Pixels) {
      LVX_TRACE(kTraceError, ViEId(_instanceId), "Invalid enc size: %u x %u", width, height);
      return false;
    }
    return true;
  }
  if (width > kMaxWidth || height > kMaxHeight) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "Invalid codec size: %u x %u", width, height);
    return false;
  }
  // Only type 4 is tied to the fixed sizes; type 14 shares the H263 name but needs only the
  // general limits.
  if (codec.codecType == 4 && !IsH263Size(width, height)) {
    LVX_TRACE(kTraceError, ViEId(_instanceId), "Invalid size for H.263");
    return false;
  }
  return true;
}

// Everything that can be refused up front (the codec, the channel, the encoder, sharing) is
// checked before the encoder is paused, so those failures leave the running stream alone. Then the
// encoder is set, the channel after it, and the encoder is restarted.
int ViECodecImpl::SetSendCodec(int videoChannel, const VideoCodec &codec, int dataType,
                               int /*reserved*/)
{
  const int traceId = ViEId(_instanceId, videoChannel);
  LVX_TRACE(kTraceDebug, traceId, "(videoChannel: %d, codecType: %d)", videoChannel,
            codec.codecType);
  LVX_TRACE(kTraceInfo, traceId,
            "codec: %d, plType: %d, width: %d, height: %d, bitrate: %d, maxBr: %d, minBr: %d, "
            "frameRate: %d, bUsing360p: %d)",
            codec.codecType, codec.plType, codec.width, codec.height, codec.startBitrate,
            codec.maxBitrate, codec.minBitrate, codec.maxFramerate, codec.bUsing360p);
  if (!CodecValid(codec)) {
    LVX_TRACE(kTraceError, traceId, "Codec InValid.");
    SetLastError(kViECodecInvalidCodec);
    return -1;
  }
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    return NotFound(videoChannel, kTraceError, "No channel %d");
  }
  // A working copy, because a maximum bit rate of 0 is replaced. Encoder and channel both get this
  // copy and so agree on the limit.
  VideoCodec wanted = codec;
  if (wanted.maxBitrate == 0) {
    wanted.maxBitrate = DefaultMaxBitrate(wanted);
    LVX_TRACE(kTraceInfo, traceId, "New max bitrate set to %d kbps", wanted.maxBitrate);
  }
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder == nullptr) {
    return NotFound(videoChannel, kTraceInfo, "No encoder found for channel %d");
  }
  VideoCodec current;
  // Zeroed so that the comparison has defined values even if the encoder fills in nothing; the
  // wanted codec then counts as a new stream.
  memset(&current, 0, sizeof(current));
  encoder->GetEncoder(current);
  const bool newStream = StreamDiffers(current, wanted);
  // An encoder shared with other channels cannot change type or size for one of them, so only
  // changes that keep the stream are let through.
  if (newStream && cs.ChannelUsingViEEncoder(videoChannel)) {
    LVX_TRACE(kTraceInfo, traceId, "Settings differs from other channels using encoder");
    SetLastError(kViECodecInUse);
    return -1;
  }
  ViEInputManagerScoped is(*_inputManager);
  // From here on each way out has to call Restart, as both the failure branch and the normal end
  // do.
  encoder->Pause();
  ViEFrameProviderBase *provider = is.FrameProvider(encoder);
  // The || stops at the first failure, so the channel is not given a codec that the encoder
  // refused.
  if (ApplyToEncoder(videoChannel, wanted, *encoder, provider, is) != 0 ||
      ApplyToChannel(videoChannel, wanted, newStream, dataType, *encoder, *channel) != 0) {
    // Left paused, the channel would send no video until a later change.
    encoder->Restart();
    SetLastError(kViECodecUnknownError);
    return -1;
  }
  encoder->UpdateProtectionMethod();
  if (provider != nullptr) {
    provider->FrameCallbackChanged();
  }
  // After a change of type or size the receiver cannot decode frames that build on the old stream,
  // so the new one has to begin with a key frame.
  if (newStream) {
    encoder->SendKeyFrame();
  }
  encoder->Restart();
  return 0;
}

// Prefers a capturer that encodes by itself and falls back to the ordinary encoder when there is
// no such capturer or it refuses the codec. Only a failure of that fallback gives -1.
int ViECodecImpl::ApplyToEncoder(int videoChannel, const VideoCodec &codec, ViEEncoder &encoder,
                                 ViEFrameProviderBase *provider, const ViEInputManagerScoped &is)
{
  int32_t source = 0;
  encoder.GetEncSrc(&source);
  // The null test precedes provider->Id(), because an encoder may have no frame provider. A source
  // left at its initial 0 also means the ordinary encoder.
  ViECapturer *capturer =
      provider != nullptr && source == kCapturerEncodes ? is.Capture(provider->Id()) : nullptr;
  if (capturer != nullptr && capturer->PreEncodeToViEEncoder(codec, encoder, videoChannel) == 0) {
    return 0;
  }
  if (encoder.SetEncoder(codec, 0) != 0) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel),
              "Could not change encoder for channel %d", videoChannel);
    return -1;
  }
  return 0;
}

int ViECodecImpl::ApplyToChannel(int videoChannel, const VideoCodec &codec, bool newStream,
                                 int dataType, ViEEncoder &encoder, ViEChannel &channel)
{
  // A data type of 0 leaves the encoder's setting as it is, while the channel below is still
  // passed the 0.
  if (dataType != 0) {
    encoder.SetChannelDataType(dataType);
  }
  if (channel.SetSendCodec(codec, newStream ? 1 : 0, dataType, 0) != 0) {
    LVX_TRACE(kTraceError, ViEId(_instanceId, videoChannel),
              "Could not set send codec for channel %d", videoChannel);
    return -1;
  }
  return 0;
}

int ViECodecImpl::GetSendCodec(int videoChannel, VideoCodec &codec) const
{
  LVX_TRACE(kTraceDebug, ViEId(_instanceId, videoChannel), "(videoChannel: %d)", videoChannel);
  // The lambda holds codec by reference, so GetEncoder writes straight into the caller's object
  // and its result is what the lambda returns.
  return WithEncoder(videoChannel, kTraceError, "No encoder for channel %d",
                     [&](ViEEncoder &encoder) { return encoder.GetEncoder(codec); });
}

}  // namespace lvx_engine
