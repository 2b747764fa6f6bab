// The protection methods' common part: their getters, the encoder's low-bit-rate
// settings before every recomputation, and NACK alone.
#include "protection_method.h"

#include "qm_robustness.h"
#include "vcm_trace.h"

namespace lvx_engine {

// Holds the results of a protection method and hands them out: an UpdateParameters such as the
// NACK one below writes members like _effectiveLoss and _efficiency, and the getters return what
// the last update left, without recomputing. An update must therefore run before the getters mean
// anything. PreparingForUpdateParameters only talks to the encoder callback and changes none of
// those results. The two conversions keep float to integer casts in range; a NaN fails the first
// test and becomes 0, so 12.7 gives 12 and 300 gives 255.
uint8_t SaturatedByte(float value)
{
  if (!(value > 0.0f)) {
    return 0;
  }
  return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

// Casting a NaN, a negative or a too large value to uint32_t is undefined, so these are caught
// first. A loss of 0.1 * 255 = 25.5 becomes 25.
uint32_t TruncatedCount(double value)
{
  if (!(value > 0.0)) {
    return 0;
  }
  return value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The robustness object belongs to this instance and is deleted in the destructor.
VCMProtectionMethod::VCMProtectionMethod(int32_t id, VCMProtectionMethodEnum type)
    : _robustness(new VCMQmRobustness()), _methodType(type), _id(id)
{
}

VCMProtectionMethod::~VCMProtectionMethod()
{
  delete _robustness;
}

// The base accepts any initial loss rate and stores nothing.
bool VCMProtectionMethod::SetIniteLossRate(FECMethod, float, uint16_t)
{
  return true;
}

// The cost of the protection, in the unit of the bitRate passed to the last update.
float VCMProtectionMethod::RequiredBitRate()
{
  return _efficiency;
}

uint8_t VCMProtectionMethod::RequiredPacketLossER()
{
  return _effectiveLoss;
}

uint8_t VCMProtectionMethod::RequiredProtectionFactorK()
{
  return _factorK;
}

uint8_t VCMProtectionMethod::RequiredProtectionFactorD()
{
  return _factorD;
}

uint8_t VCMProtectionMethod::RequiredProtectionFactorNRD()
{
  return _factorNRD;
}

uint16_t VCMProtectionMethod::GetMaxPayLoadSize()
{
  return static_cast<uint16_t>(_maxPayload);
}

uint8_t VCMProtectionMethod::GetTagetMediaNum()
{
  return _mediaNum;
}

uint8_t VCMProtectionMethod::GetTagetMediaNumNRD()
{
  return _mediaNumNRD;
}

uint8_t VCMProtectionMethod::GetTagetMediaNumKeyFrm()
{
  return _mediaNumKeyFrm;
}

uint8_t VCMProtectionMethod::GetTagetMultiFrameNum()
{
  return _multiFrameNum;
}

uint8_t VCMProtectionMethod::GetFilterLoss()
{
  return _filterLoss;
}

uint8_t VCMProtectionMethod::GetMaxContinueNum()
{
  return _maxContinueNum;
}

// The callback is not owned and must outlive its use here. With null, PreparingForUpdateParameters
// returns before touching the encoder.
int32_t VCMProtectionMethod::RegisterEncoderSettingCallback(VCMEncoderSettingCallback *callback)
{
  _encoderSettingCallback = callback;
  return 0;
}

int32_t VCMProtectionMethod::PreparingForUpdateParameters(const VCMProtectionParameters *parameters)
{
  LVX_TRACE(kTraceInfo, VCMId(_id),
            "#fec# input lossrat: %3.2f bitrate: %3.2fkbps _bPeriodKeyFrame %d", parameters->lossPr,
            parameters->bitRate, _bPeriodKeyFrame);
  const uint32_t lossIndex = static_cast<uint32_t>(parameters->lossPr * 255 * 1.1);
  if (_encoderSettingCallback == nullptr) {
    return 0;
  }
  if (parameters->bitRate < 96 && lossIndex >= 13) {
    LVX_TRACE(kTraceInfo, VCMId(_id),
              "#fec# adapting lossrate to 0 because actual lossrat: %3.2f bitrate: %3.2fkbps",
              parameters->lossPr, parameters->bitRate);
  }
  // Above 128 the flag is cleared, and nothing in this method sets it again. While it is 0, each
  // call sends both zero settings to the encoder.
  if (parameters->bitRate > 128) {
    _bPeriodKeyFrame = 0;
  }
  if (_bPeriodKeyFrame == 0) {
    _encoderSettingCallback->SetKeyFramePeriodAtLowBitrate(0);
    _encoderSettingCallback->SetCodecHighQuality(0);
    LVX_TRACE(kTraceDebug, VCMId(_id),
              "#fec# bitrate is enough!!croll back key frame internal and coding quality!");
  }
  return 0;
}

VCMNackMethod::VCMNackMethod(int32_t id) : VCMProtectionMethod(id, kNACK), _nackId(id) {}

// Below the round-trip limit NACK is taken to repair everything, so the effective loss is 0;
// otherwise it is the loss scaled to 255. The cost is the retransmitted share of the whole rate:
// at a loss of 0.1 and a rate of 550, 0.1 * 550 / 1.1 = 50.
bool VCMNackMethod::UpdateParameters(const VCMProtectionParameters *parameters)
{
  const float lossPr = parameters->lossPr;
  _effectiveLoss =
      static_cast<uint16_t>(parameters->rtt) < _nackMaxRtt ? 0 : SaturatedByte(lossPr * 255);
  _efficiency = lossPr * parameters->bitRate / (lossPr + 1);
  LVX_TRACE(kTraceInfo, VCMId(_nackId), "#fec# bitRate %f ,  parameters->lossPr %f ,_efficiency %f",
            parameters->bitRate, lossPr, _efficiency);
  return true;
}

}  // namespace lvx_engine
