// The sender's paced store. Nothing in the engine feeds it, so these keep no
// rates and start no thread: every packet goes straight to the transport.
#include "vie_sender.h"

namespace lvx_engine {

int ViESender::SetBandWidthParams(unsigned /*byteRate*/, int /*enable*/)
{
  return 0;
}

int ViESender::SetTargetByterate(unsigned /*byteRate*/, int /*arsOn*/, int /*complementArs*/)
{
  return 0;
}

int ViESender::SetMaxByterate(int /*maxByterate*/)
{
  return 0;
}

int ViESender::SetNackStatus(int /*enable*/)
{
  return 0;
}

int ViESender::StartSendThread(int /*clearPackets*/)
{
  return 0;
}

int ViESender::StopSendThread()
{
  return 0;
}

unsigned ViESender::GetBytesLeft(VieStatusType /*type*/)
{
  return 0;
}

}  // namespace lvx_engine
