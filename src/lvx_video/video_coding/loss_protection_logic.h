// The filtered view of the network loss for one media optimisation, and the
// protection methods the engine core switched on. Used only through media
// optimisation, whose callers serialise every call.
#pragma once

#include <stdint.h>

#include "exp_filter.h"
#include "list_wrapper.h"
#include "protection_method.h"

namespace lvx_engine {

class VCMLossProbabilitySample {
 public:
  virtual ~VCMLossProbabilitySample() {}
  uint8_t maxLoss = 0;
  int64_t startMs = -1;  // -1: empty
};

class VCMLossProtectionLogic {
 public:
  explicit VCMLossProtectionLogic(int32_t id);
  ~VCMLossProtectionLogic();
  VCMLossProtectionLogic(const VCMLossProtectionLogic &) = delete;
  VCMLossProtectionLogic &operator=(const VCMLossProtectionLogic &) = delete;

  void Reset();
  // The list owns an added method; a refused one stays with the caller.
  bool AddMethod(VCMProtectionMethod *newMethod);
  bool RemoveMethod(VCMProtectionMethodEnum methodType);
  VCMProtectionMethod *FindMethod(VCMProtectionMethodEnum methodType);
  VCMProtectionMethod *SelectedMethod() const;
  void ClearLossProtections();
  float HighestOverhead();
  // Recomputes every method; the argument is not used.
  bool UpdateMethod(VCMProtectionMethod *newMethod = nullptr);

  void UpdateLossPr(uint8_t loss);
  uint8_t FilteredLoss();
  uint8_t MaxFilteredLossPr(int64_t nowMs) const;
  void UpdateMaxLossHistory(uint8_t loss, int64_t nowMs);
  void UpdateFilteredLossPr(uint8_t filteredLoss);

  void UpdateBitRate(float bitRate);
  void UpdateRtt(uint32_t rtt);
  void UpdateResidualPacketLoss(float residualPacketLoss);
  void UpdateFecType(VCMFecTypes fecType);
  void EnableMultiframeSEC(int32_t enable);
  void UpdateKeyFrameSize(float keyFrameSize);
  void UpdateFrameSize(uint16_t width, uint16_t height);
  void UpdateContinueLossNum(uint8_t continueLossNum);
  void UpdateContinueLossNumMultiFrame(uint8_t in2Frames, uint8_t in3Frames);
  void UpdatePacketsPerFrame(float packets);
  void UpdatePacketsPerFrameKey(float packets);

  uint32_t GetRedundantBitrateByinitFecrate();
  void UpdateCurrentParameter();
  // Initial factors from a configured loss rate; only with a null last argument.
  void SetIniteLossRate(FECMethod method, float lossPercent, uint16_t frameSize,
                        VCMProtectionMethod *only);

  const VCMProtectionParameters &Parameters() const
  {
    return _params;
  }

  // Media optimisation writes these directly.
  float _frameRateFps = 0.0f;
  uint8_t _initFactorK = 0;
  uint8_t _initFactorD = 0;
  uint8_t _initFactorNRD = 0;
  int32_t _multiRef = 0;
  uint8_t _referenceLayerNum = 0;
  float _frameLengthRatio = 1.0f;

 private:
  static constexpr int kLossMaximaCount = 30;

  // Deletes every method and empties the list.
  void DeleteMethods();
  // The list entry of the first method of a type, or null.
  ListItem *FindItem(VCMProtectionMethodEnum methodType) const;

  VCMProtectionMethod *_currentMethod = nullptr;
  ListWrapper _methods;
  VCMProtectionParameters _params;
  float _fLastlossPr = 0.0f;
  float _lossPr = 0.0f;
  int64_t _lastDecayTime = 0;
  uint32_t _rttMs = 0;
  float _bitRateKbps = 0.0f;
  float _keyFrameBytes = 0.0f;
  int64_t _lastLossUpdateTime = 0;
  int64_t _lastPacketsUpdateTime = 0;
  int64_t _lastKeyPacketsUpdateTime = 0;
  VCMExpFilter _avgLossFilter;
  VCMLossProbabilitySample _lossMaxima[kLossMaximaCount];
  uint8_t _secondMaxLoss = 0;
  VCMExpFilter _packetsFilter;
  VCMExpFilter _keyPacketsFilter;
  float _residualLoss = 0.0f;
  int32_t _fecType = kFecTypeXor;
  int32_t _multiFrameSEC = 0;
  uint16_t _codecWidth = 0;
  uint16_t _codecHeight = 0;
  uint8_t _continueLossNum = 3;
  uint8_t _continueLossNumIn2Frame = 3;
  uint8_t _continueLossNumIn3Frame = 3;
  int32_t _id;
};

}  // namespace lvx_engine
