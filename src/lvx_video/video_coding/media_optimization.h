// Media optimisation: the rate brain of the send side. It splits each network
// report between media and protection, keeps the incoming frame-rate and sent
// bit-rate windows with their statistics, drops frames by rate and applies the
// resolution and frame-rate decisions.
//
// The encoder's output thread calls in while the facade may hold its send
// lock, so the object serialises its calls with a lock of its own. What the
// output thread calls never calls out, so on that thread the lock is always
// the innermost one and never waits for the send lock.
#pragma once

#include <stdint.h>

#include "critical_section_wrapper.h"
#include "protection_method.h"
#include "vcm_frame_count.h"
#include "video_codec_types.h"
#include "vie_types.h"

namespace lvx_engine {

class VCMContentMetricsProcessing;
class VCMFrameDropper;
class VCMLossProtectionLogic;
class VCMProtectionCallback;
class VCMQMSettingsCallback;
class VCMQmResolution;
struct VCMResolutionScale;

class VCMMediaOptimization {
 public:
  explicit VCMMediaOptimization(int32_t id);
  ~VCMMediaOptimization();
  VCMMediaOptimization(const VCMMediaOptimization &) = delete;
  VCMMediaOptimization &operator=(const VCMMediaOptimization &) = delete;

  int32_t Reset();

  // Configuration.
  void SetEncodingData(VideoCodecType codecType, int32_t maxBitRate, uint32_t frameRate,
                       uint32_t bitRate, uint16_t width, uint16_t height, uint32_t qmCodecMode,
                       uint32_t bUsing360p);
  void SetMtu(int32_t mtu);
  int32_t RegisterProtectionCallback(VCMProtectionCallback *protectionCallback);
  int32_t RegisterEncoderSettingCallback(VCMEncoderSettingCallback *encoderSettingCallback);
  int32_t RegisterVideoQMCallback(VCMQMSettingsCallback *videoQMSettings);
  void EnableFrameDropper(int32_t enable);
  bool EnableNack(int32_t enable);
  bool EnableFEC(int32_t enable);
  bool EnableNackFEC(int32_t enable);
  int32_t SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd);
  int32_t SetCodecFECLossRate(FECMethod method, float lossPercent, uint16_t frameSize);
  void EnableMultilayerReference(int32_t enable);
  void SetReferenceLayerNum(uint8_t layerNum);
  void EnableProtectionType(int32_t enable);
  void EnableARSCtrlFec(int32_t enable);
  void EnableARSCtrlBitRate(int32_t enable);
  void EnableARSCtrlFrameSize(int32_t enable);
  void EnableARSCtrlFrameRate(int32_t enable);
  void EnableComplementVideoARS(int32_t enable);
  void SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate);
  int32_t SetSessionStarting(int32_t isStarting);
  void SetSkipFrameFlag(int8_t skip);
  void SetEncDropFrame(int32_t drop);
  // The packetiser asked to drop the next captured frame.
  void SetDropFrameNew(int32_t drop);
  int32_t GetDropFrameNew();
  void updateContentData(const VideoContentMetrics *contentMetrics);
  // The facade's FEC scheme (VCMFecTypes) and multi-frame SEC switch.
  void SetInnerFecType(int32_t fecType);
  void EnableMultiFrameSEC(int32_t enable);

  // Rate updates; each returns the new target bit rate in kbit/s and writes
  // back the loss the encoder is to be told.
  uint32_t SetTargetRates(uint32_t bitRate, uint8_t &fractionLost, uint8_t residualPacketLoss,
                          uint16_t continuePacketLossMax, uint16_t continuePacketLossMaxIn2Frame,
                          uint16_t continuePacketLossMaxIn3Frame, uint8_t residualFrameLoss,
                          uint32_t rtt);
  uint32_t SetTargetRatesNew(uint32_t bitRate, uint8_t &fractionLost, uint8_t residualPacketLoss,
                             uint16_t continuePacketLossMax, uint16_t continuePacketLossMaxIn2Frame,
                             uint16_t continuePacketLossMaxIn3Frame, uint8_t residualFrameLoss,
                             uint32_t rtt);
  // 0 when the frame rate changed and the encoder must be reconfigured, else -1.
  int32_t CheckEncoderParasOnlyByCpuLoading(uint8_t &fractionLost, uint32_t &bitRate);

  // Per frame.
  void UpdateIncomingFrameRate();
  // True: skip this frame.
  bool DropFrame();
  uint32_t InputFrameRate();
  int32_t UpdateWithEncodedData(int32_t encodedLength, FrameType frameType);

  // Periodic work and queries.
  // encodedLength -2 takes a statistics tick instead of adding a sample.
  void UpdateBitRateEstimate(int64_t encodedLength, int64_t nowMs);
  void ProcessIncomingFrameRate(int64_t nowMs, int32_t countStatistics);
  float SentFrameRate(VieStatusType kind, int32_t unused);
  float SentBitRate(uint32_t &periodMs, VieStatusType kind);
  int32_t SentFrameCount(VCMFrameCount &frameCount);
  void GetCodeSize(uint16_t &width, uint16_t &height);
  uint32_t GetEncodingConfigFrame();
  int32_t GetEncodingFpsAndRate(uint32_t senderTimeInterval, uint8_t &fps, uint16_t &kbps);
  bool IsQMDecitionMaxInternalTimeup();
  int32_t IsCPUChangedFps();
  uint32_t GetCpuPayload();
  float GetPerFrameBitrate();

  // Inner steps, reachable for the facade's tests and its traces.
  uint8_t GetContinuelossNum(uint16_t input);
  float GetFrameLengthRatio();
  void DecideEncoderParameters(int64_t nowMs);
  void SelectQuality();
  bool QMUpdate(VCMResolutionScale *scale);

 private:
  static constexpr int kFrameTimeSlots = 90;
  static constexpr int kEncodedSampleSlots = 60;
  static constexpr int kFrameSizeRing = 10;

  struct EncodedSample {
    int64_t size;
    int64_t time;
  };
  // Encoded bytes of the last second and the first empty sample slot (-1: none).
  struct SampleWindow {
    int64_t sum;
    bool any;
    int emptySlot;
  };
  struct FrameSizeRing {
    int32_t sizes[kFrameSizeRing];
    int index;
  };

  static void EmptyFrameSizeRing(FrameSizeRing &ring);
  static void PushFrameSize(FrameSizeRing &ring, int32_t size);
  static bool UsesNack(VCMProtectionMethod *method);

  void EmptyFrameTimes();
  float ComputeInputFrameRate(int64_t nowMs);
  SampleWindow ScanEncodedSamples(int64_t nowMs) const;
  void StoreEncodedSample(const SampleWindow &window, int64_t encodedLength, int64_t nowMs);
  void TakeSentBitRateTick(int64_t nowMs);
  float RecomputeSentBitRate(int64_t nowMs);
  bool ChangeProtectionMethod(VCMProtectionMethod *created, VCMProtectionMethodEnum type);

  void TraceRateInput(uint32_t bitRate, uint8_t fractionLost, uint32_t rtt,
                      uint16_t continuePacketLossMax, uint16_t in2Frame, uint16_t in3Frame);
  void TraceRateSplit(uint32_t bitRate);
  // What both rate splits hand the loss logic.
  void FeedLossLogic(uint32_t bitRate, uint8_t fractionLost, uint32_t rtt);
  void FeedBurstLengths(uint16_t continuePacketLossMax, uint16_t in2Frame, uint16_t in3Frame,
                        uint8_t filteredLoss);
  bool ArsControlsProtection() const;
  // Takes the method's factors as the initial ones, hands them and the
  // grouping to the engine core and returns the method's required loss.
  uint8_t RequestMethodProtection(VCMProtectionMethod *method, bool newPath);
  uint32_t RedundantBitRateByInitFactors(uint32_t bitRate);

  CriticalSectionWrapper *_lock;

  int32_t _id;
  uint32_t _qmCodecMode = 0;
  int32_t _codecMaxBitRate = 0;
  uint32_t _codecType = kVideoCodecUnknown;
  uint16_t _codecWidth = 0;
  uint16_t _codecHeight = 0;
  float _userFrameRate = 0.0f;
  VCMFrameDropper *_dropper;
  VCMLossProtectionLogic *_lossProtLogic;
  uint32_t _protectionBitRate = 0;
  uint8_t _lastFractionLost = 0;
  int32_t _mtu = 1440;
  uint32_t _previousTargetBitRate = 0;
  uint32_t _targetBitRate = 100;
  uint32_t _configuredBitRate = 0;
  float _inputFrameRate = 0.0f;
  float _minFrameRate = -1.0f;
  float _maxFrameRate = -1.0f;
  float _avgFrameRate = -1.0f;
  int64_t _frameRateSum = 0;
  int64_t _inputFrameTimes[kFrameTimeSlots];
  int32_t _enableQm = 1;
  int32_t _firstQmDecision = 1;
  VCMProtectionCallback *_protectionCallback = nullptr;
  VCMQMSettingsCallback *_qmCallback = nullptr;
  EncodedSample _encodedSamples[kEncodedSampleSlots] = {};
  float _sentBitRate = 0.0f;
  float _minSentBitRate = 0.0f;
  float _maxSentBitRate = 0.0f;
  float _avgSentBitRate = 0.0f;
  int64_t _sentBitRateSum = 0;
  int64_t _sentBitRateCount = 0;
  int64_t _frameRateCount = 0;
  uint32_t _sentKeyFrames = 0;
  uint32_t _sentDeltaFrames = 0;
  VCMContentMetricsProcessing *_contentMetrics;
  VCMQmResolution *_qmSelect;
  int64_t _lastQmChangeTime = 0;
  int64_t _lastEncodingDataTime = 0;
  int64_t _lastDecisionTime = 0;
  int32_t _arsCtrlFec = 0;
  int32_t _enableProtectionType = 0;
  int32_t _arsCtrlBitRate = 1;
  uint8_t _lastResizeFactor = 0;
  uint8_t _LastFps = 0;
  uint32_t _lastQmBitRate = 0;
  int32_t _lastQmSubChoice = 0;
  uint8_t _filteredLoss = 0;
  VCMEncoderSettingCallback *_encoderSettingCallback = nullptr;
  FrameSizeRing _refFrameSizes;
  FrameSizeRing _deltaFrameSizes;
  int32_t _innerFecType = 0;
  int32_t _bEnableMultiframeSEC = 1;
  int32_t _fpsChangedBySelection = 0;
  int32_t _fpsChanged = 0;
  int32_t _bStarting = 0;
  // Frames and encoded bytes since construction; integers, so that long runs
  // keep counting.
  uint64_t _ucTxFps = 0;
  uint64_t _usTxBrRaw = 0;
  int64_t _statsStartTime;
  int32_t _dropFrameNew = 0;
  int32_t _encDropFrame = 0;
  int8_t _skipFrameFlag = 0;
};

}  // namespace lvx_engine
