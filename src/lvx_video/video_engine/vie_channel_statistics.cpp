// The channel's statistics. Not built yet: every operation answers 0 and
// writes nothing.
#include "vie_channel.h"

namespace lvx_engine {

int32_t ViEChannel::GetSendRtcpStatistics(uint16_t & /*fractionLost*/,
                                          uint32_t & /*cumulativeLost*/, uint32_t & /*extendedMax*/,
                                          uint32_t & /*jitterSamples*/, int32_t & /*rttMs*/,
                                          uint8_t & /*resiLoss*/, uint16_t & /*maxContiLoss*/,
                                          uint8_t & /*resiFrameLoss*/)
{
  return 0;
}

int32_t ViEChannel::GetReceivedRtcpStatistics(uint16_t & /*fractionLost*/,
                                              uint32_t & /*cumulativeLost*/,
                                              uint32_t & /*extendedMax*/,
                                              uint32_t & /*jitterSamples*/, int32_t & /*rttMs*/,
                                              uint8_t & /*resiLoss*/, uint16_t & /*maxContiLoss*/,
                                              uint8_t & /*resiFrameLoss*/)
{
  return 0;
}

uint16_t ViEChannel::GetRtt() const
{
  return 0;
}

uint32_t ViEChannel::GetJitter() const
{
  return 0;
}

int32_t ViEChannel::GetRtpStatistics(VieStatusType /*type*/, uint32_t & /*packetsSent*/,
                                     uint32_t & /*bytesReceived*/, uint32_t & /*packetsReceived*/)
{
  return 0;
}

int32_t ViEChannel::GetSendStatus(VieStatusType /*type*/, _LVX_V_ENC_STATISTICS * /*stats*/)
{
  return 0;
}

int32_t ViEChannel::GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS * /*stats*/)
{
  return 0;
}

int32_t ViEChannel::GetChrRcvRtpRtcpStatistics(LVX_V_DEC_CHR_RTPRTCP_STATISTICS * /*stats*/)
{
  return 0;
}

int32_t ViEChannel::GetNetBandWidth(uint32_t & /*bandwidth*/)
{
  return 0;
}

int32_t ViEChannel::ReceiveCodecStatistics(uint32_t & /*numKeyFrames*/,
                                           uint32_t & /*numDeltaFrames*/)
{
  return 0;
}

int32_t ViEChannel::GetFecRate(VieStatusType /*type*/, uint8_t & /*keyFrameCodeRate*/,
                               uint8_t & /*deltaFrameCodeRate*/, uint8_t & /*nrdFrameCodeRate*/)
{
  return 0;
}

int32_t ViEChannel::GetFECChoiceCause(uint8_t & /*loss*/, uint8_t & /*lossNumber*/)
{
  return 0;
}

int32_t ViEChannel::GetSendBitrate(uint32_t & /*bitrate*/, VieStatusType /*type*/)
{
  return 0;
}

int32_t ViEChannel::GetRecvBitrate(uint32_t & /*bitrate*/, uint32_t & /*frameRate*/)
{
  return 0;
}

int32_t ViEChannel::GetNtpInfo(uint32_t & /*ntpSecs*/, uint32_t & /*ntpFrac*/,
                               uint32_t & /*rtpTimestamp*/)
{
  return 0;
}

uint32_t ViEChannel::GetBytesLeft(VieStatusType /*type*/, uint32_t & /*bytesLeft*/)
{
  return 0;
}

int32_t ViEChannel::GetSenderSessionTimeInterval(uint32_t & /*senderTimeInterval*/)
{
  return 0;
}

int32_t ViEChannel::GetRecvSessionTimeInterval(uint32_t & /*recvTimeInterval*/)
{
  return 0;
}

int32_t ViEChannel::GetSenderSessionInfo(uint32_t /*session*/,
                                         STRU_SESSION_SEND_INFO & /*sessionInfo*/)
{
  return 0;
}

int32_t ViEChannel::GetRecvSessionInfo(uint32_t /*session*/,
                                       STRU_SESSION_RECV_INFO & /*sessionInfo*/)
{
  return 0;
}

}  // namespace lvx_engine
