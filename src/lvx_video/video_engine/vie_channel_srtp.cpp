// The channel's SRTP contexts, the hooks and dumps it passes to its sender and
// receiver, and its effect-filter slot. Not built yet: every operation
// accepts and does nothing.
#include "vie_channel.h"

namespace lvx_engine {

int32_t ViEChannel::EnableSRTP(CipherTypes /*cipherType*/, uint32_t /*cipherKeyLength*/,
                               AuthenticationTypes /*authType*/, uint32_t /*authKeyLength*/,
                               uint32_t /*authTagLength*/, const uint8_t * /*key*/,
                               int32_t /*bIsSrtp*/, int32_t /*isSender*/, int32_t /*allowRepeatTx*/,
                               uint32_t /*windowSize*/)
{
  return 0;
}

int32_t ViEChannel::DisableSRTP(int32_t /*bIsSrtp*/, int32_t /*isSender*/)
{
  return 0;
}

int32_t ViEChannel::EnableSRTPMKI(int32_t /*bIsSrtp*/, uint32_t /*mkiLength*/, uint8_t * /*mki*/,
                                  int32_t /*isSender*/)
{
  return 0;
}

int32_t ViEChannel::DisableSRTPMKI(int32_t /*bIsSrtp*/, int32_t /*isSender*/)
{
  return 0;
}

int32_t ViEChannel::RegisterSendDataHook(DataHook & /*hook*/)
{
  return 0;
}

int32_t ViEChannel::DeregisterSendDataHook()
{
  return 0;
}

int32_t ViEChannel::SetSendPreRecord(DataHook * /*hook*/)
{
  return 0;
}

int32_t ViEChannel::RegisterRecvDataHook(DataHook & /*hook*/)
{
  return 0;
}

int32_t ViEChannel::DeregisterRecvDataHook()
{
  return 0;
}

int32_t ViEChannel::SetRecvPreRecord(DataHook * /*hook*/)
{
  return 0;
}

int32_t ViEChannel::StartRTPDump(const char * /*fileName*/, RTPDirections /*direction*/)
{
  return 0;
}

int32_t ViEChannel::StopRTPDump(RTPDirections /*direction*/)
{
  return 0;
}

int32_t ViEChannel::RegisterEffectFilter(ViEEffectFilter * /*effectFilter*/)
{
  return 0;
}

}  // namespace lvx_engine
