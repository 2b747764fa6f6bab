// The engine's encoder: takes captured frames from a frame provider, runs them
// through preprocessing into the coding module, and hands encoded frames to the
// send RTP/RTCP module whose children packetise them for each channel.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "ixj264e.h"
#include "rtp_rtcp.h"
#include "rtp_rtcp_defines.h"
#include "spatial_resampler.h"
#include "video_codec_interface.h"
#include "video_codec_types.h"
#include "video_coding.h"
#include "vcm_packetization_callback.h"
#include "vcm_protection_callback.h"
#include "vie_encoder_snapshot.h"
#include "vie_frame_provider_base.h"
#include "vie_types.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class DataHook;
class ProcessThread;
class SendTargetBitrate;
class VideoFrame;
class VideoProcessingModule;
class ViEEffectFilter;
class ViEEncoderObserver;
class SetTargetFramerateCB;
class SpecialSourceModule;
class SurfaceCallBack;

class ViEEncoder : public ViEFrameCallback,
                   public RtpVideoFeedback,
                   public RtcpFeedback,
                   public VCMPacketizationCallback,
                   public VCMProtectionCallback,
                   public VCMSendStatisticsCallback {
 public:
  ViEEncoder(int32_t engineId, int32_t channelId, uint32_t numberOfCores,
             ProcessThread &moduleProcessThread);
  ~ViEEncoder() override;

  // Frame-callback operations, on the provider's delivery thread.
  void DeliverFrame(int id, VideoFrame &videoFrame, int numCSRCs, const unsigned int *CSRC,
                    int *imotion) override;
  int IncomingFrameRemind(int &skip, VFrameInfo &info) override;
  void DelayChanged(int id, int frameDelay) override;
  int GetEncRealSetFrameRate(int &frameRate) override;
  int GetPreferedFrameSettings(int &width, int &height, int &frameRate) override;
  void ProviderDestroyed(int id) override;

  // Encoded output, on the encoder's output thread. The drop-frame request
  // back to the coding module is never written.
  int32_t TranmistRawImage(const RawImage &image) override;
  int32_t RecordNeedIDR() override;
  int32_t SendData(const OutgoingData &frame, int32_t *needDropFrame) override;

  // Protection and statistics from the coding module.
  int32_t ProtectionRequest(uint8_t deltaFECRate, uint8_t nrdFECRate, uint8_t keyFECRate,
                            int32_t nack) override;
  int32_t SetTargetMtu(uint16_t maxPayloadSize) override;
  int32_t SetTargetMediaNum(uint8_t media, uint8_t mediaNRD, uint8_t mediaKeyFrm) override;
  int32_t SetTargetMultiFrameNum(uint8_t frames) override;
  int32_t SetFecDecisionCause(uint8_t filterLoss, uint8_t maxContinueNum) override;
  int32_t SendStatistics(uint32_t bitRate, uint32_t frameRate) override;

  // Feedback from the send RTP/RTCP module.
  void OnSLIReceived(const int32_t id, const uint8_t pictureId) override;
  void OnRPSIReceived(const int32_t id, const uint64_t pictureId) override;
  void OnReceivedIntraFrameRequest(int32_t id, uint8_t message) override;
  void OnNetworkChanged(int32_t id, uint32_t bitrate, uint32_t refBitrate, uint8_t fractionLost,
                        uint8_t avgResiPacketLoss, uint16_t maxContiLoss, uint16_t lostIn2Frm,
                        uint16_t lostIn3Frm, uint8_t avgResiFrameLoss, uint16_t rtt,
                        uint16_t tmmbrMinKbit, uint16_t tmmbrMaxKbit, int32_t fromTmmbr) override;
  void OnReceivedDropFrameRequest(int32_t id) override;

  // Switches and hooks the engine's interfaces reach through the table.
  virtual int32_t EnableMotionDetect(int32_t enable);
  virtual int32_t RegisterEncInputDataHook(DataHook &hook);
  virtual int32_t DeregisterEncInputDataHook();
  virtual int32_t RegisterEncOutputDataHook(DataHook &hook);
  virtual int32_t DeregisterEncOutputDataHook();
  virtual int32_t SetEncInPreRecord(DataHook *hook);
  virtual int32_t SetEncOutPreRecord(DataHook *hook);
  virtual VideoCodecType GetCodecType();

  // Control, on the engine interfaces' thread.
  void Pause();
  void Restart();
  int32_t DropDeltaAfterKey(int32_t enable);
  static uint8_t NumberOfCodecs();
  static int32_t IsSupportHardCodec();
  static int32_t GetCodec(uint8_t listIndex, VideoCodec &videoCodec);
  int32_t SetEncoder(const VideoCodec &videoCodec, int32_t rtpOnly);
  int32_t GetEncoder(VideoCodec &videoCodec);
  int32_t RegisterExternalEncoder(VideoEncoder *encoder, uint8_t payloadType,
                                  int32_t internalSource);
  int32_t DeRegisterExternalEncoder(uint8_t payloadType);
  int32_t SetResizeMode(int32_t mode);
  int32_t ScaleInputImage(int32_t enable);
  RtpRtcp *SendRtpRtcpModule();
  int32_t SetChannelDataType(int32_t dataType);
  int32_t SetChannelSnapshot(int32_t snapshot);
  int32_t RegisterEffectFilter(ViEEffectFilter *effectFilter);
  int32_t SetEncSrc(int32_t source);
  int32_t GetEncSrc(int32_t *source);
  int32_t GetRealSetFrameRate(int32_t &frameRate);
  int32_t GetCodecConfigParameters(uint8_t *configParameters, uint8_t &configParametersSize);
  int32_t GetVideoCodecSps(uint8_t *buffer, uint32_t size, uint32_t *length);

  // Protection state: keeps the coding module's protection method in line
  // with the send module's FEC and NACK settings.
  int32_t UpdateProtectionMethod();
  int32_t SetFecType(FECMethod method);
  int32_t EnableMultiFrameSEC(uint32_t enable);
  int32_t SetVieEncodeFECLossRate(FECMethod method, float lossRate, uint16_t param);
  int32_t ViEEncSetEncInitBitrate(int32_t initBitrate);

  // Rate decisions: adaptive rate and size (ARS) and related switches.
  int32_t SetTargetBitrateCb(SendTargetBitrate *callback);
  int32_t EnableARS(int32_t enable);
  int32_t EnableComplementVideoARS(int32_t enable);
  int32_t EnableARSCtrlSize(int32_t enable);
  int32_t EnableARSCtrlFps(int32_t enable);
  int32_t EnableARSCtrlBR(int32_t enable);
  int32_t EnableARSCtrlFec(int32_t enable);
  int32_t SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate);
  int32_t SetARSFramesizeRange(uint32_t count, uint32_t *widths, uint32_t *heights,
                               uint32_t *minFrameRates, uint32_t *maxFrameRates);
  int32_t SetARSBitrateRange(uint32_t currentBitrate, uint32_t minBitrate, uint32_t maxBitrate);
  int32_t EnableEmptyFrame(int32_t enable);
  int32_t EnableProtectionType(int32_t enable);
  int32_t EnableCA(int32_t enable);

  // Rate reporting and the header-overhead correction of the target rate.
  int32_t RegisterCodecObserver(ViEEncoderObserver *observer);
  int32_t SetEncoderCb(VideoCodec &codec, uint32_t packetRate);

  // Key frames and control forwarding.
  int32_t SendKeyFrame();
  int32_t OnReceivedRefFrameRequest(int16_t reference);
  int32_t SendCodecStatistics(uint32_t &numKeyFrames, uint32_t &numDeltaFrames);
  int32_t GetCurEncStatus(VieStatusType type, uint32_t &width, uint32_t &height, int32_t &frameRate,
                          int32_t &bitRate, uint32_t &periodMs);
  int32_t GetEncChrDelay(int32_t &maxDelay, int32_t &minDelay, int32_t &averageDelay,
                         int32_t &lastDelay);
  int32_t GetChrEncoderStatistics(LVX_V_ENC_CHR_ENCODE_STATISTICS *statistics);
  int32_t GetEncodingFpsAndRate(uint32_t interval, uint8_t &frameRate, uint16_t &bitRate,
                                uint16_t &acknowledged);
  int32_t SetChrEncoderParams(int32_t channel, LVX_V_ENC_VCM_CHR_PARAMS *params);
  int32_t EnableH264ComplexityControlQP(int32_t controlQP);
  int32_t EnableH264FastMode(int32_t fastMode);
  int32_t SetH264ThreadNumber(int32_t threadNumber);
  int32_t SetImageScaleType(VideoFrameResampling resampling);
  int32_t SetUpResampleCallback(ViEUpResample *callback);
  int32_t EnableMirrorLeftRight(int32_t enable);
  int32_t RegisterFramerateCB(SetTargetFramerateCB *callback);
  int32_t SetEnable16BitCrop(int8_t enable);
  int32_t SetSessionStarting(int32_t isStarting);
  int32_t SetConferenceStatus(int32_t status);
  int32_t ResetEncoder();
  int32_t SetSkipFrameFlag(int8_t enable);
  int32_t RegisterSurfaceEncoderCallBack(SurfaceCallBack *callback);
  int32_t DeRegisterSurfaceEncoderCallBack();
  int32_t SetAndroidMediaCodecUseType(MediaCodecType type);
  int32_t EnableMetaData(int32_t enable);
  int32_t RegSpecialSource(SpecialSourceModule *source);
  // The coding module's encoder is released when encoding stops.
  int32_t StopEncoding();
  int32_t MarkRtpExtHeaderFlag(int32_t flag);
  int32_t MarkChannelType(uint8_t channelType);

  // Motion level 0..4 of a frame from pre-analysis or the coding module.
  int32_t MotionAnalyze(const VideoFrame &videoFrame);

  // Grades intra share and mean motion into a level 0..4.
  static int32_t GradeMotion(double intraShare, double meanMotion);

  // Feeds resolution and frame-rate changes of the coding module's quality
  // logic to preprocessing.
  class QMTestVideoSettingsCallback : public VCMQMSettingsCallback {
   public:
    QMTestVideoSettingsCallback(VideoProcessingModule *vpm, VideoCodingModule *vcm,
                                uint32_t numOfCores, int32_t maxPayloadLength,
                                int32_t realFrameRate);
    int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) override;
    void RegisterVPM(VideoProcessingModule *vpm);
    void RegisterVCM(VideoCodingModule *vcm);
    void SetMaxPayloadLength(int32_t maxPayloadLength);
    int32_t RealFrameRate() const;

   private:
    VideoProcessingModule *_vpm;
    VideoCodingModule *_vcm;
    int32_t _maxPayloadLength;
    int32_t _realFrameRate;
  };

 private:
  static constexpr uint64_t kLogMask = 511;

  int32_t TraceId() const;
  // True for every 512th call: the throttle of periodic lines.
  bool LogDue();
  void ReleaseFrame(VideoFrame &videoFrame);
  // The drop rules under the data lock; true when the frame was released.
  bool DropOnDelivery(VideoFrame &videoFrame);
  // Scene mode 1 and metadata frames: preprocessing may drop, its output is
  // not encoded.
  void EncodeUnprocessed(VideoFrame &videoFrame, int64_t timeStamp90kHz);
  // The frame to encode, or null once the frame was released.
  VideoFrame *Preprocess(VideoFrame &videoFrame);
  void OfferToInputHooks(VideoFrame &outputFrame);
  void WriteInputSnapshot(const VideoFrame &outputFrame);
  // The hook's length counts from here on when the buffer holds it.
  uint32_t OfferToOutputHook(const uint8_t *data, uint32_t length, uint32_t bufferSize);
  void WriteOutputSnapshot(FrameType frameType, const uint8_t *data, uint32_t length);
  // Sets a hook slot under its lock, so that a call in progress ends first.
  static int32_t StoreHook(CriticalSectionWrapper *lock, DataHook *&slot, DataHook *hook);
  void DestroyMotionHandle();
  // The picture size the statistics report: the send codec's in scene modes
  // 3 and 4, else what preprocessing scales to.
  void EncodedSize(VieStatusType type, uint32_t &width, uint32_t &height);
  // Sets the coding module's protection method, callback and send codec.
  int32_t ApplyProtectionMethod(bool fecEnabled, bool nackEnabled);
  // The target bit rate, kbit/s, less the RTP headers of packetRate packets a
  // second: at most a fifth of it, never below 16.
  static uint32_t RateLessHeaders(uint32_t bitRate, uint32_t packetRate, int32_t rtpExtHeader,
                                  uint8_t channelType);
  void CreateMotionHandle(int32_t width, int32_t height);

  RtpRtcp *_rtpRtcp;
  int32_t _engineId;
  int32_t _channelId;
  uint32_t _numberOfCores;
  VideoCodingModule *_vcm;
  VideoProcessingModule *_vpm;
  CriticalSectionWrapper *_callbackCritsect;
  CriticalSectionWrapper *_dataCritsect;
  VideoCodec _sendCodec;
  int32_t _paused = 0;
  int32_t _dropDeltaAfterKeyRequests = 0;
  int32_t _dropNextFrame = 0;
  int32_t _dropNumByDelay = 0;
  int64_t _createTimeMs = 0;
  int32_t _channelDataType = 0;
  ViEEffectFilter *_effectFilter = nullptr;
  ProcessThread &_moduleProcessThread;
  QMTestVideoSettingsCallback *_qmCallback = nullptr;
  int32_t _encSrc = -1;
  // The two input hooks are called under the callback lock, so that a hook
  // deregistered returns only after a call in progress.
  DataHook *_encInputHook = nullptr;
  CriticalSectionWrapper *_outputHookCritsect;
  DataHook *_encOutputHook = nullptr;
  DataHook *_encInPreRecordHook = nullptr;
  DataHook *_encOutPreRecordHook = nullptr;
  int32_t _resizeMode = 1;
  EncoderSnapshot _encInPic{"encIn_pic.yuv", "_encInPic"};
  EncoderSnapshot _encOutPic{"encOut_pic.bin", "_encOutPic"};
  uint32_t _encInPicCounter = 0;
  int32_t _encOutPicToggle = 0;
  // Set by the control thread, read on the delivery and output threads.
  std::atomic<int32_t> _channelSnapshot{0};
  // Counted on the delivery thread, read by statistics calls on the caller's.
  std::atomic<uint64_t> _framesDelivered{0};
  // Replaced by the control thread, used on the delivery thread: both under
  // the callback lock.
  IXJ264PREA_HANDLE _motionhandle = nullptr;
  int32_t _preaWidth = 0;
  int32_t _preaHeight = 0;
  std::atomic<int32_t> _motionDetect{0};
  std::atomic<uint64_t> _logCounter{0};
  uint64_t _logMask = kLogMask;

  // The last protection state applied to the coding module. Plain words: the
  // control thread writes them, the module threads read them.
  bool _fecEnabled = false;
  bool _nackEnabled = false;
  // Under the callback lock.
  ViEEncoderObserver *_codecObserver = nullptr;
  std::atomic<int32_t> _arsOn{0};
  std::atomic<int32_t> _complementVideoArs{0};
  std::atomic<SendTargetBitrate *> _targetBitrateCb{nullptr};
  int32_t _rtpExtHeaderFlag = 0;
  uint8_t _channelType = 0;

  // Peer key-frame requests: at most one honoured every 500 ms.
  static constexpr int64_t kMinIntraRequestIntervalMs = 500;
  int64_t _timeLastIntraRequestMs = 0;
  std::atomic<uint16_t> _usAckIFrameCnt{0};
  // The last slice-loss and reference-picture indications; nothing reads them.
  struct SliceLossRecord {
    bool set = false;
    uint8_t pictureId = 0;
  } _sli;
  struct ReferencePictureRecord {
    bool set = false;
    uint64_t pictureId = 0;
  } _rpsi;
};

}  // namespace lvx_engine
