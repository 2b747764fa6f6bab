// The channel's loss protection: NACK, XOR and SEC FEC, retransmission
// streams. Not built yet: every operation accepts and does nothing.
#include "vie_channel.h"

namespace lvx_engine {

int32_t ViEChannel::SetNACKStatus(int32_t /*enable*/, uint16_t /*maxStoreTime*/)
{
  return 0;
}

int32_t ViEChannel::ProcessNACKRequest(int32_t /*enable*/)
{
  return 0;
}

int32_t ViEChannel::SetNackStatusCallback(int32_t /*enable*/)
{
  return 0;
}

int32_t ViEChannel::SetFECStatus(int32_t /*enable*/, uint8_t /*payloadTypeRED*/,
                                 uint8_t /*payloadTypeFEC*/)
{
  return 0;
}

int32_t ViEChannel::ProcessFECRequest(int32_t /*enable*/, uint8_t /*payloadTypeRED*/,
                                      uint8_t /*payloadTypeFEC*/)
{
  return 0;
}

int32_t ViEChannel::SetSECStatus(int32_t /*enable*/, FECMethod /*method*/,
                                 uint32_t /*enableMultiFrame*/)
{
  return 0;
}

int32_t ViEChannel::ProcessSECRequest(int32_t /*enable*/, FECMethod /*method*/,
                                      uint32_t /*enableMultiFrame*/)
{
  return 0;
}

int32_t ViEChannel::ChangeSECFactor(int32_t /*changeSecFactor*/)
{
  return 0;
}

int32_t ViEChannel::SetReceiveFECMethod(FECMethod /*fecMethod*/)
{
  return 0;
}

int32_t ViEChannel::SetARQWaitPktTime(uint32_t /*waitTime*/)
{
  return 0;
}

int32_t ViEChannel::SetSignalPacketLossStatus(int32_t /*enable*/, int32_t /*onlyKeyFrames*/)
{
  return 0;
}

int32_t ViEChannel::ResendPackets(const uint16_t * /*sequenceNumbers*/, uint16_t /*length*/)
{
  return 0;
}

int32_t ViEChannel::SetRtxMode(ReTransMissionMode /*mode*/, int32_t /*isSender*/)
{
  return 0;
}

int32_t ViEChannel::SetRtxSendPT(char /*payloadType*/)
{
  return 0;
}

int32_t ViEChannel::RegisterTransportRtx(Transport * /*transport*/)
{
  return 0;
}

}  // namespace lvx_engine
