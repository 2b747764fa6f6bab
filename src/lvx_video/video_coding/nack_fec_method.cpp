// NACK with XOR FEC: the XOR code-rate factors, and an effective loss that
// shrinks with the round-trip time, since NACK repairs more the quicker it is.
#include "fec_method.h"
#include "fec_tables.h"
#include "vcm_trace.h"

namespace lvx_engine {

namespace {

// Below this round-trip time NACK alone repairs in time.
constexpr uint32_t kNackOnlyRttMs = 20;

}  // namespace

VCMNackFecMethod::VCMNackFecMethod(int32_t id) : VCMProtectionMethod(id, kNackFec), _nackFecId(id)
{
}

bool VCMNackFecMethod::UpdateParameters(const VCMProtectionParameters *parameters)
{
  const uint32_t rtt = parameters->rtt;
  if (rtt < kNackOnlyRttMs) {
    _effectiveLoss = 0;
    _factorK = 0;
    _factorD = 0;
    _factorNRD = 0;
    return true;
  }
  VCMFecMethod fec(_nackFecId);
  fec.ProtectionFactor(parameters);
  const uint8_t keyFactor = fec.RequiredProtectionFactorK();
  const uint8_t deltaFactor = fec.RequiredProtectionFactorD();

  const uint32_t loss = TruncatedCount(parameters->lossPr * 255);
  const float avg = loss / 255.0f;
  LVX_TRACE(kTraceDebug, VCMId(_nackFecId), "EffectivePacketLoss avgfecCov %f resi %f", 0.0, avg);
  const uint32_t effectiveLoss = loss == 0 ? 0 : (loss > 6 ? loss : 6);
  const float bitRate = parameters->bitRate;
  if (rtt < kNackFecRttCount) {
    _effectiveLoss = SaturatedByte(kNackFecRttTable[rtt] / 4096.0f * effectiveLoss);
    _efficiency = bitRate * avg / (1 + avg);
  } else {
    _efficiency = bitRate * (_factorD / 255.0f);
  }
  LVX_TRACE(kTraceInfo, VCMId(_nackFecId), "#fec# bitRate %f ,_efficiency %f , rtt %d", bitRate,
            _efficiency, rtt);
  _factorK = fec.ConvertFECRate(keyFactor);
  _factorD = fec.ConvertFECRate(deltaFactor);
  return true;
}

}  // namespace lvx_engine
