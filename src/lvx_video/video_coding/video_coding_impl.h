// The one object behind the coding module's interface: codec registration and
// lazy encoder creation, the frame intake with its drop rules, network and
// CPU-driven rates, protection switches and the periodic jobs.
#pragma once

#include <stdint.h>

#include <atomic>

#include "codec_database.h"
#include "critical_section_wrapper.h"
#include "encoded_frame_callback.h"
#include "generic_encoder.h"
#include "media_optimization.h"
#include "qm_resolution_new.h"
#include "qm_settings_relay.h"
#include "receiver.h"
#include "timing.h"
#include "vcm_process_timer.h"
#include "video_coding.h"

namespace lvx_engine {

// Bytes still unsent in the transport at which every frame is dropped.
constexpr int32_t kSocketBufferDropBytes = 26000;

// Joins a send side and a receive side in one object, so a single module instance serves a channel
// in either direction. Private send helpers run with _sendLock already held and key-frame requests
// run with _receiveLock held, so the public entry points take the lock before calling down.
// Settings that API threads change without a lock are atomics, and the frame and rate paths pick
// them up later. The encoder settings interface is a second base, which lets media optimisation
// call back into this object during a send-side call. Member order matters, because construction
// follows it and destruction reverses it.
class VideoCodingModuleImpl : public VideoCodingModule, public VCMEncoderSettingCallback {
 public:
  VideoCodingModuleImpl(int32_t id, int32_t channelType);
  ~VideoCodingModuleImpl() override;
  // Not copyable, because the locks, the encoder and the callbacks are raw pointers: a copy would
  // share them with the original, and neither object could tell when they may be released.
  VideoCodingModuleImpl(const VideoCodingModuleImpl &) = delete;
  VideoCodingModuleImpl &operator=(const VideoCodingModuleImpl &) = delete;

  // Works as a pair with Process: the caller's thread asks here how long it may wait, then runs
  // Process to do whatever has come due.
  int32_t TimeUntilNextProcess() override;
  int32_t Process() override;

  int32_t InitializeSender() override;
  int32_t ResetEncoder() override;
  int32_t RegisterSendCodec(const VideoCodec *sendCodec, uint32_t numberOfCores,
                            uint32_t maxPayloadSize) override;
  // Const queries can still take the locks, since the lock members are pointers and constness does
  // not extend to the objects they point to.
  int32_t SendCodec(VideoCodec *currentSendCodec) const override;
  VideoCodecType SendCodec() const override;
  int32_t RegisterExternalEncoder(VideoEncoder *externalEncoder, uint8_t payloadType,
                                  int32_t internalSource) override;
  int32_t CodecConfigParameters(uint8_t *buffer, int32_t size) override;
  int32_t Bitrate() const override;
  int32_t FrameRate() const override;
  int32_t SetEncInitBitrate(int32_t initBitrate) override;
  int32_t SetChannelParameters(uint32_t availableBandWidth, uint8_t lossRate,
                               uint8_t residualPacketLoss, uint16_t continuePacketLossMax,
                               uint16_t in2Frm, uint16_t in3Frm, uint8_t residualFrameLoss,
                               uint32_t rtt, int32_t forceRateUpdate,
                               int32_t longTermRefEnable) override;
  int32_t SetReceiveChannelParameters(uint32_t rtt) override;
  int32_t RegisterTransportCallback(VCMPacketizationCallback *transport) override;
  int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback *sendStats) override;
  int32_t RegisterVideoQMCallback(VCMQMSettingsCallback *videoQMSettings) override;
  int32_t RegisterProtectionCallback(VCMProtectionCallback *protection) override;
  int32_t SetFecType(FECMethod method) override;
  int32_t EnableMultiFrameSEC(int32_t enable) override;
  int32_t SetVideoProtection(VCMVideoProtection protection, int32_t enable) override;
  int32_t SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd) override;
  int32_t SetCodecFECLossRate(FECMethod method, float lossRate, uint16_t param) override;
  int32_t AddVideoFrame(const VideoFrame &videoFrame, const VideoContentMetrics *contentMetrics,
                        const CodecSpecificInfo *codecSpecificInfo) override;
  int32_t FrameTypeRequest(FrameType frameType) override;
  int32_t SetNextFrameRef(int16_t reference) override;
  int32_t EnableFrameDropper(int32_t enable) override;
  int32_t SentFrameCount(VCMFrameCount &frameCount) const override;
  int32_t InitializeReceiver() override;
  int32_t RegisterReceiveStatisticsCallback(VCMReceiveStatisticsCallback *receiveStats) override;
  int32_t RegisterFrameTypeCallback(VCMFrameTypeCallback *frameTypeCallback) override;
  int32_t RegisterFrameStorageCallback(VCMFrameStorageCallback *frameStorage) override;
  int32_t RegisterPacketRequestCallback(VCMPacketRequestCallback *callback) override;
  int32_t SetARQWaitPktTime(uint32_t ms) override;
  int32_t IncomingPacket(const uint8_t *incomingPayload, uint32_t payloadLength,
                         const LvxRTPHeader &rtpInfo) override;
  int32_t SetMinimumPlayoutDelay(uint32_t minPlayoutDelayMs) override;
  int32_t SetRenderDelay(uint32_t timeMs) override;
  int32_t Delay() const override;
  int32_t ReceivedFrameCount(VCMFrameCount &frameCount) const override;
  int32_t GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *stats) override;
  int32_t SetChrEncoderParams(LVX_V_ENC_VCM_CHR_PARAMS *params) override;
  int32_t GetChrJBStatistics(LVX_V_DEC_CHR_JB_STATISTICS *stats) const override;
  int32_t EnableARS(int32_t enable) override;
  int32_t EnableEmptyFrame(int32_t enable) override;
  int32_t EnableProtectionType(int32_t enable) override;
  int32_t EnableARSCtrlFec(int32_t enable) override;
  int32_t SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate) override;
  // The four arrays run in parallel: entry i of each describes the same size, so with a count of 3
  // each needs valid entries 0 to 2. The length is kept in the 8-bit _sizeListLength.
  int32_t SetARSFramesizeRange(uint32_t count, uint32_t *widths, uint32_t *heights,
                               uint32_t *minFrameRates, uint32_t *maxFrameRates) override;
  int32_t EnableARSCtrlFrameSize(int32_t enable) override;
  int32_t EnableARSCtrlFrameRate(int32_t enable) override;
  int32_t EnableARSCtrlBitRate(int32_t enable) override;
  int32_t EnableComplementVideoARS(int32_t enable) override;
  int32_t GetCurRate(VieStatusType type, int32_t &frameRate, int32_t &bitRate,
                     uint32_t &periodMs) override;
  int32_t GetCurDelay(int32_t &maxDelay, int32_t &minDelay, int32_t &averageDelay,
                      int32_t &lastDelay) override;
  int32_t GetCurArsSet(int32_t &bitRate) override;
  int32_t SetDropFrameFlag() override;
  int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t resizeTimes,
                                 uint32_t &outWidth, uint32_t &outHeight) override;
  int32_t GetVideoMotion(double *intraShare, double *motion) override;
  int32_t SetChannelSnapshot(int32_t snapshot) override;
  int32_t SetNeterrLevel(uint32_t level) override;
  int32_t ForceIdrRequest() override;
  int32_t SetTSMode(int32_t mode) override;
  int32_t GetEncodingFpsAndRate(uint32_t interval, uint8_t &fps, uint16_t &rate) override;
  int32_t SetSessionStarting(int32_t isStarting) override;
  int32_t SetConferenceStatus(int32_t status) override;
  int32_t GetSessionRxBrRaw(uint32_t interval, uint16_t &rate) override;
  int32_t SetDisplayOrientation(int32_t orientation) override;
  int32_t SetDisplayMode(VideoRenderDisplayMode mode) override;
  int32_t SetDevOrientation(uint8_t orientation) override;
  int32_t SetDisplayMirror(int32_t horizontal, int32_t vertical) override;
  int32_t SetDisplayScaleRate(float first, float second, float third) override;
  int32_t NackList(uint16_t *nackList, uint16_t &size) override;
  int32_t GetVideoCodecSps(uint8_t *buffer, uint32_t size, uint32_t *length) override;
  int32_t RegisterRecvNetATE(void *first, void *second) override;
  // Takes the codec by non-const reference, unlike RegisterSendCodec, so the caller's settings may
  // come back changed. Pass a copy if the original values still matter.
  int32_t SetSendCodec(VideoCodec &codec) override;
  int32_t EnableComplexityControlQP(int32_t enable) override;
  int32_t EnableFastMode(int32_t enable) override;
  int32_t SetThreadNumber(int32_t threads) override;
  int32_t GetVideoProfile(int16_t *profile) override;
  int32_t SetResizeMode(VideoRenderDisplayMode mode) override;
  int32_t EnableEncMetaData(int32_t enable) override;
  int32_t SetSocketUnsentDataLen(uint32_t bytes) override;
  int32_t SetSkipFrameFlag(int8_t enable) override;
  int32_t SetChannelDataType(int32_t type) override;
  int32_t StopEncoding() override;
  int32_t RegSpecialSource(SpecialSourceModule *source) override;
  int32_t RegisterSurfaceEncoderCallBack(SurfaceCallBack *callback) override;
  int32_t DeRegisterSurfaceEncoderCallBack() override;
  int32_t SetAndroidMediaCodecUseType(MediaCodecType type) override;
  int32_t IncomingFrameRemind(int32_t &drop, VFrameInfo &info) override;

  // Asked by media optimisation and the protection methods, under the caller's send lock.
  int32_t SetKeyFramePeriodAtLowBitrate(int32_t enable) override;
  // Runs inside a call that already holds the send lock, like the method above, so waiting here
  // for a thread that needs that lock would never end.
  int32_t SetCodecHighQuality(int32_t enable) override;

  int32_t Id() const
  {
    return _id;
  }

 private:
  // Creates the encoder for codec, falling back from hardware to software;
  // the caller holds _sendLock.
  int32_t ConfigEncoder(VideoCodec *codec);
  // True when the wireless presentation pacing skips this frame.
  bool SkyloomSkipFrame();
  // This job and the two after it return nothing, so a failure inside them cannot reach their
  // caller as a result code.
  void SendStatisticsJob();
  void UpdateEncodeStatus();
  void ConfigEncoderOnlyByCpuLoading();
  // Rates into the encoder; the caller holds _sendLock.
  int32_t SetEncoderNetParameters(uint8_t lossRate, uint32_t bitRate, int32_t first,
                                  int32_t cpuOnly);
  // The size-list path of SetChannelParameters; returns what the call returns.
  int32_t ApplySelectedResolution(uint32_t target, uint8_t lossRate, int32_t first,
                                  int32_t longTermRefEnable);
  int32_t SetKeyFrameOnLoss(uint32_t mode, int32_t enable);
  // Asks the engine core for a key frame; the caller holds _receiveLock.
  int32_t RequestKeyFrame();
  // A length of zero stands for no list, so no separate flag has to be kept in step. The length is
  // a plain field, not an atomic, so call this where no other thread can be writing it.
  bool SizeListConfigured() const
  {
    return _sizeListLength != 0;
  }
  // Puts the id in the upper 16 bits and leaves the lower 16 zero: id 3 gives 3 * 65536 = 196608.
  // The shift is done unsigned because shifting a negative signed value left is undefined in older
  // C++ standards; id -1 gives -65536. Only the low 16 bits of the id survive, so ids 1 and 65537
  // give the same result.
  int32_t TraceId() const
  {
    return static_cast<int32_t>(static_cast<uint32_t>(_id) << 16);
  }

  // Has no default here, and neither do _channelType and the lock pointers, so the constructor has
  // to set them all.
  int32_t _id;
  // The receive side; built first, so that it goes after the send side.
  CriticalSectionWrapper *_receiveLock;
  CriticalSectionWrapper *_packetRequestLock;
  VCMTiming _receiveTiming;
  VCMTiming _dualReceiveTiming;
  // Both receivers are declared after both timings, so they are built later and destroyed earlier.
  // Keep that order if a receiver is to refer to a timing.
  VCMReceiver _receiver;
  VCMReceiver _dualReceiver;
  // This and the three sinks below are null until one is registered, so code that reports through
  // them has to test first.
  VCMFrameTypeCallback *_frameTypeCallback = nullptr;
  VCMFrameStorageCallback *_frameStorageSink = nullptr;
  VCMReceiveStatisticsCallback *_receiveStatisticsSink = nullptr;
  VCMPacketRequestCallback *_packetRequestSink = nullptr;
  uint32_t _keyFrameOnLossMode = 0;  // 0 none, 1 on key-frame loss, 2 on any loss
  CriticalSectionWrapper *_sendLock;
  CriticalSectionWrapper *_encoderLock;
  CriticalSectionWrapper *_frameTypeLock;
  CriticalSectionWrapper *_destructLock;
  // Null until ConfigEncoder has made one. Creation is lazy, so a codec can be registered while
  // this is still null, and paths that run in between must allow for it. As a raw pointer it is
  // not released by member destruction.
  VCMGenericEncoder *_encoder = nullptr;
  VCMEncodedFrameCallback _encodedFrameSink;
  // Starts as a delta frame, so a key frame has to be asked for explicitly.
  FrameType _nextFrameType = kVideoFrameDelta;
  // Its counters are read by const queries; it serialises itself.
  mutable VCMMediaOptimization _mediaOptimization;
  VideoCodecType _sendCodecType = kVideoCodecUnknown;
  VCMSendStatisticsCallback *_sendStatisticsSink = nullptr;
  VCMCodecDataBase _codecDataBase;
  // Each of the four timers has its own period, so the jobs drift in and out of step: in a span of
  // 3000 this one comes due 3 times, the 500 one 6 times and the 1500 one twice.
  VCMProcessTimer _sendStatisticsTimer{1000};
  // The shortest period of the four, due 50 times for each turn of the 500 timer, so work tied to
  // it should stay brief.
  VCMProcessTimer _cadenceTimer{10};
  VCMProcessTimer _slowTimer{500};
  VCMProcessTimer _encodeStatusTimer{1500};
  // Flags set by API threads without a lock and read by the frame and rate
  // paths; a value set while a frame is in flight applies from the next one.
  std::atomic<int32_t> _arsEnabled{0};
  std::atomic<int32_t> _emptyFrameEnabled{0};
  // Each flag is atomic only by itself. A reader that loads two of them may see one new value and
  // one old, so do not rely on a pair changing together.
  std::atomic<int32_t> _sendSlowlyDrop{0};
  int32_t _firstRateUpdate = 1;
  int32_t _cpuOnlyMode = 1;
  int32_t _channelType;
  int32_t _inputWidth = 0;
  int32_t _inputHeight = 0;
  VCMQmResolutionNew _qmResolution;
  uint8_t _sizeListLength = 0;  // entries of the size list last given to _qmResolution
  VCMQMSettingsCallback *_qmSettingsCallback = nullptr;
  // Media optimisation reports its size decisions through this one.
  VCMQmSettingsRelay _qmSettingsRelay;
  uint32_t _noDataCount = 0;
  std::atomic<uint32_t> _arsMinFrameRate{0};
  LVX_V_ENC_VCM_CHR_PARAMS _pendingChrParams = {0, 0};
  // Starts equal to the pending record, so comparing the two shows no difference until one of them
  // is written.
  LVX_V_ENC_VCM_CHR_PARAMS _appliedChrParams = {0, 0};
  uint64_t _framesIn = 0;
  // Signed like kSocketBufferDropBytes, so the two compare without a sign conversion. By that
  // limit 25999 unsent bytes do not cause a drop, while 26000 do.
  std::atomic<int32_t> _socketBufferLen{0};
  SurfaceCallBack *_surfaceCallback = nullptr;
  std::atomic<int8_t> _skyloomSkipEnabled{0};
  // This and the next field are plain 64-bit values, unlike the atomic flag above, so they must
  // stay on one thread or under one lock.
  int64_t _lastTime = 0;
  int64_t _shouldArriverTime = 0;
  std::atomic<int32_t> _channelDataType{0};
  std::atomic<int32_t> _encoderStarted{0};
  std::atomic<int32_t> _complexityControlQP{0};
  // Starts at 1, where the atomics around it start at 0, so code that reads it before the first
  // set sees it as on.
  std::atomic<int32_t> _conferenceStatus{1};
  // Zero is no real picture width, so a comparison with the first real size is bound to differ.
  uint32_t _lastInitencWidth = 0;
  uint32_t _lastInitencHeight = 0;
  // Starts at -1 rather than 0, so that an orientation of 0 can be told from none set.
  int32_t _displayOrientation = -1;
  VideoRenderDisplayMode _displayMode = static_cast<VideoRenderDisplayMode>(0);
  int32_t _displayMirror[2] = {0, 0};
  // Factors of 1 leave a size unchanged, so scaling by them has no effect until other values are
  // stored.
  float _displayScaleRate[3] = {1.0f, 1.0f, 1.0f};
  int32_t _channelSnapshot = 0;
  uint32_t _neterrLevel = 1500;
  // Untyped pointers, so this class cannot destroy what they point to. Whoever registers them
  // keeps ownership and must keep the objects alive while they are in use.
  void *_recvNetATE[2] = {nullptr, nullptr};
};

}  // namespace lvx_engine
