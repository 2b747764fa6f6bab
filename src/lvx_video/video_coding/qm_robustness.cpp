// The FEC method's quality-mode object.
#include "qm_robustness.h"

namespace lvx_engine {

VCMQmRobustness::VCMQmRobustness()
{
  Reset();
}

void VCMQmRobustness::Reset()
{
  _prevTotalRate = 0.0f;
  _prevRttTime = 0;
  _prevPacketLoss = 0;
  _prevCodeRateDelta = 0;
  ResetQM();
}

uint8_t VCMQmRobustness::AdjustFecFactor(uint8_t codeRateDelta, float totalRate, float,
                                         uint32_t rttTime, uint8_t packetLoss)
{
  MotionNFD();
  Spatial();
  _prevTotalRate = totalRate;
  _prevRttTime = rttTime;
  _prevPacketLoss = packetLoss;
  _prevCodeRateDelta = codeRateDelta;
  return codeRateDelta;
}

bool VCMQmRobustness::SetUepProtection(uint8_t, float, uint8_t, int32_t)
{
  // The content copy is held from construction on.
  return true;
}

}  // namespace lvx_engine
