// The encoder's protection, rate and feedback callbacks, accepted and not
// acted on yet; the coding module's session start and stop.
#include "vie_encoder.h"
#include "vie_trace.h"

namespace lvx_engine {

int32_t ViEEncoder::ProtectionRequest(uint8_t, uint8_t, uint8_t, int32_t)
{
  return 0;
}

int32_t ViEEncoder::SetTargetMtu(uint16_t)
{
  return 0;
}

int32_t ViEEncoder::SetTargetMediaNum(uint8_t, uint8_t, uint8_t)
{
  return 0;
}

int32_t ViEEncoder::SetTargetMultiFrameNum(uint8_t)
{
  return 0;
}

int32_t ViEEncoder::SetFecDecisionCause(uint8_t, uint8_t)
{
  return 0;
}

int32_t ViEEncoder::SendStatistics(uint32_t, uint32_t)
{
  return 0;
}

void ViEEncoder::OnSLIReceived(const int32_t, const uint8_t) {}

void ViEEncoder::OnRPSIReceived(const int32_t, const uint64_t) {}

void ViEEncoder::OnReceivedIntraFrameRequest(int32_t, uint8_t) {}

void ViEEncoder::OnNetworkChanged(int32_t, uint32_t, uint32_t, uint8_t, uint8_t, uint16_t, uint16_t,
                                  uint16_t, uint8_t, uint16_t, uint16_t, uint16_t, int32_t)
{
}

void ViEEncoder::OnReceivedDropFrameRequest(int32_t) {}

int32_t ViEEncoder::SetTargetBitrateCb(SendTargetBitrate *)
{
  return 0;
}

int32_t ViEEncoder::SetSessionStarting(int32_t isStarting)
{
  return _vcm->SetSessionStarting(isStarting);
}

int32_t ViEEncoder::StopEncoding()
{
  VIE_TRACE(kTraceInfo, TraceId(), "%s", "");
  return _vcm->StopEncoding();
}

}  // namespace lvx_engine
