// The callbacks through which the RTP receiver reaches the engine core: stream
// events and depacketised payload.
#pragma once

#include <stdint.h>

#include "rtp_rtcp_defines.h"

namespace lvx_engine {

enum RtpRtcpPacketType { kPacketRtp = 0, kPacketRtcp = 1 };

// Stream events, implemented by the engine core's channel.
class RtpFeedback {
 public:
  virtual void OnPacketTimeout(int id) = 0;
  virtual void OnReceivedPacket(int id, RtpRtcpPacketType packetType) = 0;
  virtual void OnIncomingSSRCChanged(int id, unsigned int ssrc) = 0;
  virtual void OnIncomingCSRCChanged(int id, unsigned int csrc, int added) = 0;
  virtual ~RtpFeedback() {}
};

// Depacketised payload, implemented by the engine core's receiver.
class RtpData {
 public:
  // 0, or -1 when the payload was not taken.
  virtual int OnReceivedPayloadData(const unsigned char *payloadData, unsigned short payloadSize,
                                    const LvxRTPHeader *rtpHeader) = 0;
  // Fills at most size entries with the sequence numbers still awaited and sets size.
  virtual int GetNackList(unsigned short *nackList, unsigned short &size) = 0;
  virtual ~RtpData() {}
};

}  // namespace lvx_engine
