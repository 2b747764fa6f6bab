// The record every protection method computes from, and the base of the
// methods: NACK, FEC, and NACK with FEC.
#pragma once

#include <stdint.h>

#include "rtp_packet_header.h"
#include "vcm_encoder_setting_callback.h"

namespace lvx_engine {

class VCMQmRobustness;

enum VCMProtectionMethodEnum : int32_t { kNACK = 0, kFEC = 1, kNackFec = 2 };

// The FEC scheme the tables are chosen for; the values come from 32-bit
// settings, so the type holds any of them and the look-ups refuse the others.
enum VCMFecTypes : int32_t { kFecTypeXor = 0, kFecTypeSec = 1, kFecTypeSecFixed = 2 };

// The FEC scheme is the RTP/RTCP module's type; these are its coding-module names.
constexpr FECMethod kFecMethodXor = kFecXor;
constexpr FECMethod kFecMethodSecStnd = kFecSecStnd;
constexpr FECMethod kFecMethodSecRs = kFecSecRs;

struct VCMProtectionParameters {
  uint32_t rtt = 0;
  // Twice the slowly decaying peak loss, a fraction.
  float lossPr = 0.0f;
  float bitRate = 0.0f;
  float packetsDelta = 0.0f;
  float packetsKey = 0.0f;
  float frameRate = 0.0f;
  float keyFrameSize = 0.0f;
  uint8_t initFactorD = 0;
  uint8_t initFactorK = 0;
  float residualPacketLoss = 0.0f;
  int32_t fecType = kFecTypeXor;
  int32_t multiFrameSEC = 0;
  uint16_t codecWidth = 0;
  uint16_t codecHeight = 0;
  uint8_t continueLossNum = 0;
  uint8_t continueLossNumIn2Frame = 0;
  uint8_t continueLossNumIn3Frame = 0;
  int32_t multiRef = 0;
  uint8_t referenceLayerNum = 0;
  float frameLengthRatio = 1.0f;
};

class VCMProtectionMethod {
 public:
  VCMProtectionMethod(int32_t id, VCMProtectionMethodEnum type);
  virtual ~VCMProtectionMethod();
  VCMProtectionMethod(const VCMProtectionMethod &) = delete;
  VCMProtectionMethod &operator=(const VCMProtectionMethod &) = delete;

  virtual bool UpdateParameters(const VCMProtectionParameters *parameters) = 0;
  virtual bool SetIniteLossRate(FECMethod method, float lossPercent, uint16_t frameSize);
  virtual float RequiredBitRate();
  virtual uint8_t RequiredPacketLossER();
  virtual uint8_t RequiredProtectionFactorK();
  virtual uint8_t RequiredProtectionFactorD();
  virtual uint8_t RequiredProtectionFactorNRD();
  virtual uint16_t GetMaxPayLoadSize();
  virtual uint8_t GetTagetMediaNum();
  virtual uint8_t GetTagetMediaNumNRD();
  virtual uint8_t GetTagetMediaNumKeyFrm();
  virtual uint8_t GetTagetMultiFrameNum();
  virtual uint8_t GetFilterLoss();
  virtual uint8_t GetMaxContinueNum();
  virtual int32_t RegisterEncoderSettingCallback(VCMEncoderSettingCallback *callback);
  // The encoder's low-bit-rate settings, before every recomputation.
  virtual int32_t PreparingForUpdateParameters(const VCMProtectionParameters *parameters);

  VCMProtectionMethodEnum Type() const
  {
    return _methodType;
  }

 protected:
  uint8_t _mediaNum = 0;
  uint8_t _mediaNumNRD = 0;
  uint8_t _mediaNumKeyFrm = 0;
  uint8_t _multiFrameNum = 1;
  uint8_t _filterLoss = 0;
  uint8_t _maxContinueNum = 4;
  VCMEncoderSettingCallback *_encoderSettingCallback = nullptr;
  uint8_t _effectiveLoss = 0;
  uint8_t _factorK = 0;
  uint8_t _factorD = 0;
  uint8_t _factorNRD = 0;
  float _residualLoss = 0.0f;
  float _keyBoost = 2.0f;
  int32_t _maxPayload = 1440;
  VCMQmRobustness *_robustness;
  // The low-bit-rate key-frame strategy; nothing switches it on.
  int32_t _bPeriodKeyFrame = 0;
  float _efficiency = 0.0f;
  VCMProtectionMethodEnum _methodType;
  int32_t _id;
};

// NACK alone: no FEC, only the effective loss and the retransmission cost.
class VCMNackMethod : public VCMProtectionMethod {
 public:
  explicit VCMNackMethod(int32_t id);
  bool UpdateParameters(const VCMProtectionParameters *parameters) override;

 private:
  uint16_t _nackMaxRtt = 200;
  int32_t _nackId;
};

// A computed value held to 0..255 before it goes into a byte: lossPr may pass
// 1.0, so a loss in 1/255 may pass 255.
uint8_t SaturatedByte(float value);
// A non-negative count truncated from a computed value, 0 for a negative or
// undefined one and at most the largest 32-bit value.
uint32_t TruncatedCount(double value);

}  // namespace lvx_engine
