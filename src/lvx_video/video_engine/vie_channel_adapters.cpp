// The channel's adapters for key-frame requests and packet-loss alarms. Not
// built yet: no adapter is ever made, and every operation accepts and does
// nothing.
#include "vie_channel.h"
#include "vie_channel_adapters.h"

namespace lvx_engine {

int32_t ViEChannel::RegisterIDRRequestRec(ViEIDRRequestReceive & /*receiver*/)
{
  return 0;
}

int32_t ViEChannel::DeregisterIDRRequestRec()
{
  return 0;
}

int32_t ViEChannel::SetRTPPktLossRateParams(int32_t /*statPeriod*/, float /*pktLossRate*/)
{
  return 0;
}

int32_t ViEChannel::RegisterRTPPktLossRate(ViERtpRtcpPktLossRate & /*pktLossRate*/)
{
  return 0;
}

int32_t ViEChannel::DeregisterRTPPktLossRate()
{
  return 0;
}

// Nothing makes an adapter yet, so there is none to delete.
void ViEChannel::DeleteAdapters() {}

}  // namespace lvx_engine
