// The engine's codec interface over the shared data: each call looks up the
// channel or encoder it needs, hands the values on and records the error on
// failure.
#pragma once

#include "vie_channel_manager.h"
#include "vie_codec.h"
#include "vie_ref_count.h"
#include "vie_shared_data.h"
#include "vie_trace.h"

namespace lvx_engine {

class ViEFrameProviderBase;
class ViEInputManagerScoped;

class ViECodecImpl : public ViECodec, public ViERefCount, public virtual ViESharedData {
 public:
  int Release() override;
  int NumberOfCodecs() const override;
  int IsSupportHardCodec() const override;
  int GetCodec(unsigned char listNumber, VideoCodec &codec) const override;
  int SetSendCodec(int videoChannel, const VideoCodec &codec, int dataType, int reserved) override;
  int EnableH264ComplexityControlQP(int videoChannel, int enable) override;
  int EnableH264FastMode(int videoChannel, int enable) override;
  int SetH264ThreadNum(int videoChannel, int threadNum) override;
  int GetSendCodec(int videoChannel, VideoCodec &codec) const override;
  int SetResizeMode(int videoChannel, int mode) override;
  int SetReceiveFECMethod(int videoChannel, FECMethod method) override;
  int SetARQWaitPktTime(int videoChannel, unsigned short arqMaxWaitResendPktTime) override;
  int GetCodecConfigParameters(int videoChannel, unsigned char *configParameters,
                               unsigned char &configParametersSize) const override;
  int SetImageScaleStatus(int videoChannel, int enable) override;
  int GetSendCodecStastistics(int videoChannel, unsigned &keyFrames,
                              unsigned &deltaFrames) const override;
  int GetReceiveCodecStastistics(int videoChannel, unsigned &keyFrames,
                                 unsigned &deltaFrames) const override;
  int SetChrEncoderParams(int videoChannel, _LVX_V_ENC_VCM_CHR_PARAMS *params) const override;
  int SetKeyFrameRequestCallbackStatus(int videoChannel, int enable) override;
  int SetSignalKeyPacketLossStatus(int videoChannel, int enable, int onlyKeyFrames) override;
  int RegisterEncoderObserver(int videoChannel, ViEEncoderObserver &observer) override;
  int DeregisterEncoderObserver(int videoChannel) override;
  int SendKeyFrame(int videoChannel) override;
  int WaitForFirstKeyFrame(int videoChannel, int wait) override;
  int EnableARS(int videoChannel, int enable) override;
  int EnableMotionDetect(int videoChannel, int enable) override;
  int EnableEmptyFrame(int videoChannel, int enable) override;
  int EnableProtectionType(int videoChannel, int enable) override;
  int EnableARSCtrlSize(int videoChannel, int enable) override;
  int EnableARSCtrlFps(int videoChannel, int enable) override;
  int EnableARSCtrlBR(int videoChannel, int enable) override;
  int EnableARSCtrlFec(int videoChannel, int enable) override;
  int EnableComplementVideoARS(int videoChannel, int enable) override;
  int SetARSBitrateRange(int videoChannel, unsigned startBitrate, unsigned maxBitrate,
                         unsigned minBitrate) override;
  int EnableARSCtrlBandWidth(int videoChannel, int enable) override;
  int SetARSFramerateRange(int videoChannel, unsigned maxFramerate, unsigned minFramerate) override;
  int SetARSFramesizeRange(int videoChannel, unsigned count, unsigned *widths, unsigned *heights,
                           unsigned *minFramerates, unsigned *maxFramerates) override;
  int GetCurEncStatus(int videoChannel, VieStatusType type, unsigned &width, unsigned &height,
                      unsigned &frameRate, unsigned &bitRate, unsigned &rateExtra,
                      unsigned &bytesLeft) override;
  int GetChrEncoderStatistics(int videoChannel,
                              LVX_V_ENC_CHR_ENCODE_STATISTICS *statistics) override;
  int GetEncodingFpsAndRate(int videoChannel, unsigned senderTimeInterval, unsigned char &txFps,
                            unsigned short &txBrRaw, unsigned short &ackIFrameCount) override;
  int SetSessionStarting(int videoChannel, int starting) override;
  int SetConferenceStatus(int videoChannel, int status) override;
  int RegisterEncInputDataHook(int videoChannel, DataHook &hook) override;
  int DeregisterEncInputDataHook(int videoChannel) override;
  int RegisterEncOutputDataHook(int videoChannel, DataHook &hook) override;
  int DeregisterEncOutputDataHook(int videoChannel) override;
  int SetEncInPreRecord(int videoChannel, DataHook *record) override;
  int SetEncOutPreRecord(int videoChannel, DataHook *record) override;
  int SetImageScaleType(int videoChannel, VieVideoResampling type) override;
  int SetUpResampleCallback(int videoChannel, ViEUpResample *callback) override;
  int SetNeterrLevel(int videoChannel, unsigned level) override;
  int ForceIdrRequest(int videoChannel) override;
  int EnableMirrorLeftRight(int videoChannel, int enable) override;
  int setDisplayMode(int videoChannel, VideoRenderDisplayMode mode) override;
  int SetDevOrientation(int videoChannel, unsigned char orientation) override;
  int setScaleRate(int videoChannel, float a, float b, float c) override;
  int MirrorRenderStream(int videoChannel, int a, int b) override;
  int SetDisplayOrientation(int videoChannel, int orientation) override;
  int ResetEncoder(int videoChannel) override;
  int GetVideoCodecSps(int videoChannel, unsigned char *buffer, unsigned bufferSize,
                       unsigned *length) override;
  int RegisterNetERRCallBack(int videoChannel, ViENetERR &callback) override;
  int DeRegisterNetERRCallBack(int videoChannel) override;
  int RegisterNetOKCallBack(int videoChannel, ViENetOK &callback) override;
  int DeRegisterNetOKCallBack(int videoChannel) override;
  int EnableMetaData(int videoChannel, int enable) override;
  int RegisterSurfaceEncoderCallBack(int captureId, int videoChannel) override;
  int DeRegisterSurfaceEncoderCallBack(int videoChannel) override;
  int SetAndroidMediaCodecUseType(int videoChannel, MediaCodecType type) override;
  int EnableCA(int videoChannel, int enable) override;

  // Whether codec may be a send codec; answers only.
  bool CodecValid(const VideoCodec &codec);

 protected:
  ViECodecImpl();
  ~ViECodecImpl() override;

 private:
  // False, with 12000 recorded and traced with the instance id, before Init.
  bool CheckInitialized() const;
  // The const getters record their failures too.
  void RecordError(int error) const;
  // op on the channel's encoder under the channel manager's scoped access; a
  // missing one traces notFound with the channel at level and records 12104.
  template <class Op>
  int WithEncoder(int videoChannel, TraceLevel level, const char *notFound, Op op) const;
  // The same for the channel itself.
  template <class Op>
  int WithChannel(int videoChannel, TraceLevel level, const char *notFound, Op op) const;
  // The send codec into the encoder, or into the capturer that encodes
  // itself; -1 with its trace line when refused.
  int ApplyToEncoder(int videoChannel, const VideoCodec &codec, ViEEncoder &encoder,
                     ViEFrameProviderBase *provider, const ViEInputManagerScoped &is);
  // The send codec into the channel; -1 with its trace line when refused.
  int ApplyToChannel(int videoChannel, const VideoCodec &codec, bool newStream, int dataType,
                     ViEEncoder &encoder, ViEChannel &channel);
  // A missing object's trace line and 12104; -1.
  int NotFound(int videoChannel, TraceLevel level, const char *notFound) const;
  // 0 for the callee's 0; otherwise the failure line with its arguments at
  // error level, 12106 recorded, -1.
  template <class... Args>
  int Accepted(int videoChannel, int32_t result, const char *failed, Args... args) const;
  // The status getters' second lookup: the channel, or null with its line
  // traced and no last error.
  ViEChannel *StatusChannel(const ViEChannelManagerScoped &cs, int videoChannel) const;
};

template <class Op>
int ViECodecImpl::WithEncoder(int videoChannel, TraceLevel level, const char *notFound, Op op) const
{
  ViEChannelManagerScoped cs(*_channelManager);
  ViEEncoder *encoder = cs.Encoder(videoChannel);
  if (encoder == nullptr) {
    return NotFound(videoChannel, level, notFound);
  }
  return op(*encoder);
}

template <class Op>
int ViECodecImpl::WithChannel(int videoChannel, TraceLevel level, const char *notFound, Op op) const
{
  ViEChannelManagerScoped cs(*_channelManager);
  ViEChannel *channel = cs.Channel(videoChannel);
  if (channel == nullptr) {
    return NotFound(videoChannel, level, notFound);
  }
  return op(*channel);
}

}  // namespace lvx_engine
