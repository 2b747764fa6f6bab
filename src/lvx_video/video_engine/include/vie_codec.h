// The engine's codec interface: the codec list, a channel's send codec, the
// encoder's run-time controls, receive-side feedback settings, hooks and
// statistics. Fetched from the engine and released, never deleted by its
// holder.
#pragma once

#include "lvx_v_enc_chr.h"
#include "rtp_rtcp_defines.h"
#include "spatial_resampler.h"
#include "video_codec_types.h"
#include "vie_types.h"

namespace lvx_engine {

// Gives a client the abstract controls of a channel's video encoder and of some receive-side
// behaviour, reached through a counted reference that Release gives back. A caller reads the codec
// list by number, fills a VideoCodec and applies it to a channel with SetSendCodec. Further calls
// adjust the encoder while it runs, set the limits that ARS works within, or attach observers and
// data hooks. Nearly all of them are keyed by the channel number that ViEBase::CreateChannel hands
// out.
class VideoEngine;

class DataHook;
class ViEEncoderObserver;
class ViENetERR;
class ViENetOK;

// The resampling modes the caller chooses among.
typedef VideoFrameResampling VieVideoResampling;

// Last errors of the codec interface.
enum ViECodecError {
  // Shared with the capture and network lists, so 12000 alone does not identify the interface that
  // failed.
  kViECodecNotInitialized = 12000,
  kViECodecInvalidArgument = 12100,
  kViECodecObserverAlreadyRegistered = 12101,
  kViECodecObserverNotRegistered = 12102,
  kViECodecInvalidCodec = 12103,
  kViECodecInvalidChannelId = 12104,
  kViECodecInUse = 12105,
  kViECodecUnknownError = 12106,
  // The same number as the capture interface's kViECaptureDeviceDoesNotExist; it lies outside the
  // 12100 block that the other codec errors use.
  kViECodecCaptureDoesNotExist = 12301
};

class ViECodec {
 public:
  // One more reference on the engine's ViECodec; null for no engine.
  static ViECodec *GetInterface(VideoEngine *videoEngine);

  // Gives back one GetInterface reference. References still held make VideoEngine::Delete return
  // false and leave the engine in place.
  virtual int Release() = 0;
  virtual int NumberOfCodecs() const = 0;
  // Bit mask of the hardware encoder kinds the device offers.
  virtual int IsSupportHardCodec() const = 0;
  // listNumber picks an entry from the list NumberOfCodecs counts. Being an unsigned char, it
  // reaches 255 at most, so a loop counter of that type must not be compared with a larger count.
  virtual int GetCodec(unsigned char listNumber, VideoCodec &codec) const = 0;
  // dataType 1 for a data channel, else 0; reserved is ignored.
  virtual int SetSendCodec(int videoChannel, const VideoCodec &codec, int dataType,
                           int reserved) = 0;
  virtual int EnableH264ComplexityControlQP(int videoChannel, int enable) = 0;
  virtual int EnableH264FastMode(int videoChannel, int enable) = 0;
  virtual int SetH264ThreadNum(int videoChannel, int threadNum) = 0;
  virtual int GetSendCodec(int videoChannel, VideoCodec &codec) const = 0;
  virtual int SetResizeMode(int videoChannel, int mode) = 0;
  virtual int SetReceiveFECMethod(int videoChannel, FECMethod method) = 0;
  virtual int SetARQWaitPktTime(int videoChannel, unsigned short arqMaxWaitResendPktTime) = 0;
  // The size comes back in an unsigned char, so no more than 255 bytes of parameters can be
  // reported. GetVideoCodecSps uses an unsigned length and has no such limit.
  virtual int GetCodecConfigParameters(int videoChannel, unsigned char *configParameters,
                                       unsigned char &configParametersSize) const = 0;
  virtual int SetImageScaleStatus(int videoChannel, int enable) = 0;
  virtual int GetSendCodecStastistics(int videoChannel, unsigned &keyFrames,
                                      unsigned &deltaFrames) const = 0;
  virtual int GetReceiveCodecStastistics(int videoChannel, unsigned &keyFrames,
                                         unsigned &deltaFrames) const = 0;
  // The const promises only that the interface object is unchanged; the encoder's settings and the
  // record behind params are not covered by it.
  virtual int SetChrEncoderParams(int videoChannel, _LVX_V_ENC_VCM_CHR_PARAMS *params) const = 0;
  virtual int SetKeyFrameRequestCallbackStatus(int videoChannel, int enable) = 0;
  virtual int SetSignalKeyPacketLossStatus(int videoChannel, int enable, int onlyKeyFrames) = 0;
  // Passed by reference, so null is not an option. The object must outlive its registration,
  // because OutgoingRate is called on it about once a second until DeregisterEncoderObserver.
  virtual int RegisterEncoderObserver(int videoChannel, ViEEncoderObserver &observer) = 0;
  virtual int DeregisterEncoderObserver(int videoChannel) = 0;
  virtual int SendKeyFrame(int videoChannel) = 0;
  virtual int WaitForFirstKeyFrame(int videoChannel, int wait) = 0;
  virtual int EnableARS(int videoChannel, int enable) = 0;
  virtual int EnableMotionDetect(int videoChannel, int enable) = 0;
  virtual int EnableEmptyFrame(int videoChannel, int enable) = 0;
  virtual int EnableProtectionType(int videoChannel, int enable) = 0;
  virtual int EnableARSCtrlSize(int videoChannel, int enable) = 0;
  virtual int EnableARSCtrlFps(int videoChannel, int enable) = 0;
  virtual int EnableARSCtrlBR(int videoChannel, int enable) = 0;
  virtual int EnableARSCtrlFec(int videoChannel, int enable) = 0;
  virtual int EnableComplementVideoARS(int videoChannel, int enable) = 0;
  // Bit rates in bit/s.
  virtual int SetARSBitrateRange(int videoChannel, unsigned startBitrate, unsigned maxBitrate,
                                 unsigned minBitrate) = 0;
  virtual int EnableARSCtrlBandWidth(int videoChannel, int enable) = 0;
  // Maximum comes first: a range of 15 to 30 is passed as 30, 15. SetARSBitrateRange takes start,
  // maximum, minimum, but SetARSFramesizeRange takes the minimum rates before the maximum ones.
  // The types are the same, so the compiler does not catch a swap.
  virtual int SetARSFramerateRange(int videoChannel, unsigned maxFramerate,
                                   unsigned minFramerate) = 0;
  // count entries in four parallel arrays, at most 7.
  virtual int SetARSFramesizeRange(int videoChannel, unsigned count, unsigned *widths,
                                   unsigned *heights, unsigned *minFramerates,
                                   unsigned *maxFramerates) = 0;
  // Six outputs of one type follow each other, so their order at the call is the only thing that
  // keeps width, height and the rates apart.
  virtual int GetCurEncStatus(int videoChannel, VieStatusType type, unsigned &width,
                              unsigned &height, unsigned &frameRate, unsigned &bitRate,
                              unsigned &rateExtra, unsigned &bytesLeft) = 0;
  virtual int GetChrEncoderStatistics(int videoChannel,
                                      LVX_V_ENC_CHR_ENCODE_STATISTICS *statistics) = 0;
  // The outputs are narrow: txFps ends at 255 and txBrRaw at 65535. A rate of 2000000 bit/s, as
  // SetARSBitrateRange would take it, does not fit txBrRaw, so do not assume the units match.
  virtual int GetEncodingFpsAndRate(int videoChannel, unsigned senderTimeInterval,
                                    unsigned char &txFps, unsigned short &txBrRaw,
                                    unsigned short &ackIFrameCount) = 0;
  virtual int SetSessionStarting(int videoChannel, int starting) = 0;
  virtual int SetConferenceStatus(int videoChannel, int status) = 0;
  // Hooks are taken by reference and removed with the matching Deregister call, so the hook must
  // live until then. The pre-record variants take a pointer and have no Deregister partner.
  virtual int RegisterEncInputDataHook(int videoChannel, DataHook &hook) = 0;
  virtual int DeregisterEncInputDataHook(int videoChannel) = 0;
  virtual int RegisterEncOutputDataHook(int videoChannel, DataHook &hook) = 0;
  virtual int DeregisterEncOutputDataHook(int videoChannel) = 0;
  virtual int SetEncInPreRecord(int videoChannel, DataHook *record) = 0;
  virtual int SetEncOutPreRecord(int videoChannel, DataHook *record) = 0;
  // VieVideoResampling is a typedef, not a new type, so a VideoFrameResampling value passes
  // without a cast.
  virtual int SetImageScaleType(int videoChannel, VieVideoResampling type) = 0;
  virtual int SetUpResampleCallback(int videoChannel, ViEUpResample *callback) = 0;
  virtual int SetNeterrLevel(int videoChannel, unsigned level) = 0;
  virtual int ForceIdrRequest(int videoChannel) = 0;
  virtual int EnableMirrorLeftRight(int videoChannel, int enable) = 0;
  virtual int setDisplayMode(int videoChannel, VideoRenderDisplayMode mode) = 0;
  virtual int SetDevOrientation(int videoChannel, unsigned char orientation) = 0;
  virtual int setScaleRate(int videoChannel, float a, float b, float c) = 0;
  virtual int MirrorRenderStream(int videoChannel, int a, int b) = 0;
  virtual int SetDisplayOrientation(int videoChannel, int orientation) = 0;
  virtual int ResetEncoder(int videoChannel) = 0;
  // bufferSize is the capacity the caller offers and length receives the size, so read length
  // rather than assuming the buffer was filled.
  virtual int GetVideoCodecSps(int videoChannel, unsigned char *buffer, unsigned bufferSize,
                               unsigned *length) = 0;
  // The channel keeps the object without a copy, so it must stay valid until
  // DeRegisterNetERRCallBack. NetERR gets the channel number, which lets one object serve several
  // channels.
  virtual int RegisterNetERRCallBack(int videoChannel, ViENetERR &callback) = 0;
  virtual int DeRegisterNetERRCallBack(int videoChannel) = 0;
  virtual int RegisterNetOKCallBack(int videoChannel, ViENetOK &callback) = 0;
  virtual int DeRegisterNetOKCallBack(int videoChannel) = 0;
  virtual int EnableMetaData(int videoChannel, int enable) = 0;
  // The capture id comes first here, whereas the other calls start with the channel. Both are
  // ints, so swapped arguments compile. Removal takes the channel alone.
  virtual int RegisterSurfaceEncoderCallBack(int captureId, int videoChannel) = 0;
  virtual int DeRegisterSurfaceEncoderCallBack(int videoChannel) = 0;
  virtual int SetAndroidMediaCodecUseType(int videoChannel, MediaCodecType type) = 0;

 protected:
  ViECodec() {}
  // Virtual functions take their table slots in declaration order on the usual ABIs, so EnableCA,
  // declared below, comes after this destructor. Moving it up, or inserting a method earlier,
  // shifts slots and requires callers to be rebuilt.
  virtual ~ViECodec() {}

 public:
  // Content analysis of the input pictures.
  virtual int EnableCA(int videoChannel, int enable) = 0;
};

}  // namespace lvx_engine
