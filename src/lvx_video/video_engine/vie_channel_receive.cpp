// What flows into the channel: received packets, the modules' callbacks, the
// outside observers and key-frame requests. Not built yet: every operation
// accepts and does nothing.
#include "vie_channel.h"
#include "vie_channel_observers.h"

namespace lvx_engine {

int32_t ViEChannel::ReceivedRTPPacket(const void * /*rtpPacket*/, int32_t /*rtpPacketLength*/)
{
  return 0;
}

int32_t ViEChannel::ReceivedRTCPPacket(const void * /*rtcpPacket*/, int32_t /*rtcpPacketLength*/)
{
  return 0;
}

int32_t ViEChannel::RegisterRtpObserver(ViERTPObserver * /*observer*/)
{
  return 0;
}

int32_t ViEChannel::RegisterRtcpObserver(ViERTCPObserver * /*observer*/)
{
  return 0;
}

int32_t ViEChannel::RegisterNetworkObserver(ViENetworkObserver * /*observer*/)
{
  return 0;
}

bool ViEChannel::NetworkObserverRegistered()
{
  return false;
}

int32_t ViEChannel::RegisterNetQualityChg(ViENetQualityChange * /*netQualityChange*/)
{
  return 0;
}

int32_t ViEChannel::SetNetQualityParam(LVX_V_NET_QUALITY_CHANGE * /*netQualityParam*/)
{
  return 0;
}

int32_t ViEChannel::RegisterNetERRCallBack(ViENetERR & /*netErr*/)
{
  return 0;
}

int32_t ViEChannel::DeRegisterNetERRCallBack()
{
  return 0;
}

int32_t ViEChannel::RegisterNetOKCallBack(ViENetOK & /*netOk*/)
{
  return 0;
}

int32_t ViEChannel::DeRegisterNetOKCallBack()
{
  return 0;
}

int32_t ViEChannel::SetPacketTimeoutNotification(int32_t /*enable*/, uint32_t /*timeoutSeconds*/)
{
  return 0;
}

int32_t ViEChannel::SetPeriodicDeadOrAliveStatus(int32_t /*enable*/, uint32_t /*sampleTimeSeconds*/)
{
  return 0;
}

void ViEChannel::OnPacketTimeout(int /*id*/) {}

void ViEChannel::OnReceivedPacket(int /*id*/, RtpRtcpPacketType /*packetType*/) {}

void ViEChannel::OnIncomingSSRCChanged(int /*id*/, unsigned int /*ssrc*/) {}

void ViEChannel::OnIncomingCSRCChanged(int /*id*/, unsigned int /*csrc*/, int /*added*/) {}

void ViEChannel::OnApplicationDataReceived(const int32_t /*id*/, const uint8_t /*subType*/,
                                           const uint32_t /*name*/, const uint16_t /*length*/,
                                           const uint8_t * /*data*/)
{
}

int32_t ViEChannel::FrameTypeRequest(FrameType /*frameType*/)
{
  return 0;
}

int32_t ViEChannel::SliceLossIndicationRequest(uint64_t /*pictureId*/)
{
  return 0;
}

int32_t ViEChannel::ReceiveStatistics(uint32_t /*bitRate*/, uint32_t /*frameRate*/)
{
  return 0;
}

int32_t ViEChannel::StoreReceivedFrame(const EncodedVideoData & /*frame*/)
{
  return 0;
}

int32_t ViEChannel::ForceIdrRequest()
{
  return 0;
}

int32_t ViEChannel::EnableKeyFrameRequestCallback(int32_t /*enable*/)
{
  return 0;
}

int32_t ViEChannel::WaitForKeyFrame(int32_t /*wait*/)
{
  return 0;
}

int32_t ViEChannel::RegisterSendEncoder(ViEEncoder * /*encoder*/)
{
  return 0;
}

int32_t ViEChannel::RequestKeyFrame()
{
  return 0;
}

int32_t ViEChannel::CbRequestKeyFrame(void * /*obj*/)
{
  return 0;
}

int32_t ViEChannel::RequestRefFrame(int16_t /*refIndex*/)
{
  return 0;
}

int32_t ViEChannel::CbRequestRefFrame(void * /*obj*/, int16_t /*refIndex*/)
{
  return 0;
}

int64_t ViEChannel::CbGetNowTime()
{
  return 0;
}

}  // namespace lvx_engine
