// Adaptive resolution and frame rate: from the target rates and the encoder's
// output collected since the last decision, picks the divisor of the native size,
// the frame rate and the 360p step, and caps the usable rate by what the chosen
// size and frame rate can carry.
#pragma once

#include <atomic>

#include <stdint.h>

#include "qm_method.h"
#include "vcm_qm_types.h"
#include "video_codec_types.h"

namespace lvx_engine {

class VCMQmResolution : public VCMQmMethod {
 public:
  VCMQmResolution();
  ~VCMQmResolution() override;

  // 0, or -4 for a frame rate outside 1..30 or a size outside 96..4096 x 96..2048.
  int32_t Initialize(float bitRate, float userFrameRate, uint32_t width, uint32_t height,
                     uint32_t qmCodecMode, uint32_t bUsing360p);
  // One interval sample; sentBitRate in bit/s, fractionLost in 1/255.
  void UpdateEnvionment(float targetBitRate, float sentBitRate, float incomingFrameRate,
                        uint8_t fractionLost, uint32_t cpuLoad);
  void UpdateEncodedSize(uint64_t encodedBytes, FrameType frameType);
  // Lends the decision record; 0, or -7 before Initialize.
  int32_t SelectResolution(VCMResolutionScale **qm);
  void CleanEnvionment();
  void Reset() override;

  void EnableARSCtrlFrameSize(int32_t enable);
  void EnableARSCtrlFrameRate(int32_t enable);
  void EnableComplementVideoARS(int32_t enable);
  void SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate);

  uint32_t checkRateOnceMore(uint32_t usableRate);
  uint8_t getNewImageType();
  uint8_t GetInitialImageType();
  float GetPerFrameBandwidth() const;

  // Shared by every instance of the process.
  static void SetCpuThreshold(uint32_t threshold);
  static uint32_t GetCpuThreshold();

 private:
  static constexpr int kCpuRingSize = 20;
  struct CpuSample {
    uint16_t cpuLoad;
    uint16_t frameRate;
  };

  void ExpertDecision();
  void ChooseResolution();
  void Choose360pStep();
  void ChooseFramerate();
  // Frame rates of the two kinds of video; frameSize is the kbit per frame used.
  uint16_t ComplementFramerate(uint8_t imageType, float &frameSize) const;
  uint16_t NormalFramerate(uint8_t imageType, float &frameSize);
  int32_t StepLimited(int32_t frameRate) const;
  uint16_t BoundByUser(int32_t frameRate) const;
  void checkDecision();
  // Resize-factor tests at one size, traced.
  bool CanDownsize(uint32_t divisor);
  bool CanGoBack(uint32_t divisor);
  void AverageCpuLoad();
  void TraceRateStatus() const;

  float _targetBitRate = 0.0f;
  float _userFrameRate = 0.0f;
  float _incomingFrameRate = 0.0f;
  float _perFrameBudget = 0.0f;
  float _bufferLevel = 0.0f;
  float _perFrameBandwidth = 0.0f;
  float _sumTargetRate = 0.0f;
  // Interval sums that only feed traces.
  float _sumIncomingFrameRate = 0.0f;
  float _sumRateMM = 0.0f;
  float _sumRateMMSgn = 0.0f;
  float _sumPacketLoss = 0.0f;
  uint64_t _encodedBytes = 0;
  uint32_t _frameCnt = 0;
  uint32_t _updateRateCnt = 0;
  uint32_t _lowBufferCnt = 0;
  uint32_t _frameSizeCtrl = 0;
  uint32_t _frameRateCtrl = 0;
  uint32_t _complementVideo = 0;
  VCMResolutionScale *_qm;
  float _targetRatio = 0.0f;
  uint16_t _lastFrameRateSet = 0;
  uint16_t _lastResizeFactor = 1;
  uint32_t _instantCpuLoad = 90;
  CpuSample _cpuRing[kCpuRingSize] = {};
  uint32_t _avgCpuLoad = 0;
  float _avgTargetRate = 0.0f;
  int64_t _lowResChangeTime;
  uint32_t _goodTargetRateMark = 0;
  int64_t _goodTargetRateTime = 0;

  static std::atomic<uint32_t> _cpuThreshold;
};

}  // namespace lvx_engine
