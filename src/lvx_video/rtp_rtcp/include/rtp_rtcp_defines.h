// Records and interfaces that the RTP/RTCP module shares with the engine core
// and the coding module.
#pragma once

#include <stdint.h>

#include "rtp_packet_header.h"
#include "vie_types.h"

namespace lvx_engine {

// The send interface the module's owner gives it.
class Transport {
 public:
  // The bytes sent; 0 or less on failure.
  virtual int SendPacket(int channel, const void *data, int length, int lastPacket, int keyFrame,
                         int retransmission) = 0;
  virtual int GetSocketUnsentDataLen() = 0;
  virtual int GetUnsentPktCount() = 0;
  virtual int SendRTCPPacket(int channel, const void *data, int length) = 0;
  // The peer needs a key frame.
  virtual int OnReceivedIntraFrameRequest() = 0;
  virtual int SetRefIndex(int index, short *refs, short count, unsigned int flags) = 0;
  virtual int SendFir() = 0;
  virtual ~Transport() {}
};

}  // namespace lvx_engine

namespace lvx_engine {

// What the peer's last SR said about its stream.
struct RTCPSenderInfo {
  uint32_t NTPseconds;
  uint32_t NTPfraction;
  uint32_t RTPtimeStamp;
  uint32_t sendPacketCount;
  uint32_t sendOctetCount;
};

// One standard report block as a receiver sends it.
struct RTCPReportBlock {
  uint8_t fractionLost;
  uint32_t cumulativeLost;
  uint32_t extendedHighSeqNum;
  uint32_t jitter;
  uint32_t lastSR;
  uint32_t delaySinceLastSR;
};

// The engine's own receiver statistics. Only the one-frame count, the bit rate
// and the two residual values travel; a received block keeps the others at 0.
struct RTCPExtendedReportBlock {
  uint8_t residualPacketLoss;  // fraction of 255
  uint16_t lostWithinOneFrame;
  uint16_t lostWithinTwoFrames;
  uint16_t lostWithinThreeFrames;
  uint16_t receivedBitrate;   // units of 10 kbit/s
  uint8_t residualFrameLoss;  // fraction of 255
};

// An XR VoIP-metrics block.
struct RTCPVoIPMetric {
  uint8_t lossRate;
  uint8_t discardRate;
  uint8_t burstDensity;
  uint8_t gapDensity;
  uint16_t burstDuration;
  uint16_t gapDuration;
  uint16_t roundTripDelay;
  uint16_t endSystemDelay;
  uint8_t signalLevel;
  uint8_t noiseLevel;
  uint8_t RERL;
  uint8_t Gmin;
  uint8_t Rfactor;
  uint8_t extRfactor;
  uint8_t MOSLQ;
  uint8_t MOSCQ;
  uint8_t RXconfig;
  uint8_t reserved;  // always 0
  uint16_t JBnominal;
  uint16_t JBmax;
  uint16_t JBabsMax;
};

// What received RTCP tells the engine core's channel and encoder; every
// operation does nothing unless overridden.
class RtcpFeedback {
 public:
  virtual void OnApplicationDataReceived(const int32_t /*id*/, const uint8_t /*subType*/,
                                         const uint32_t /*name*/, const uint16_t /*length*/,
                                         const uint8_t * /*data*/)
  {
  }
  // block: the 28 metric octets in wire order.
  virtual void OnXRVoIPMetricReceived(const int32_t /*id*/, const RTCPVoIPMetric * /*metric*/,
                                      const char * /*block*/)
  {
  }
  virtual void OnRTCPPacketTimeout(const int32_t /*id*/) {}
  virtual void OnTMMBRReceived(const int32_t /*id*/, const uint16_t /*bwEstimateKbit*/) {}
  virtual void OnSLIReceived(const int32_t /*id*/, const uint8_t /*pictureId*/) {}
  virtual void OnRPSIReceived(const int32_t /*id*/, const uint64_t /*pictureId*/) {}
  virtual void OnSendReportReceived(const int32_t /*id*/, const uint32_t /*senderSSRC*/) {}
  virtual void OnReceiveReportReceived(const int32_t /*id*/, const uint32_t /*senderSSRC*/) {}
  virtual ~RtcpFeedback() {}
};

}  // namespace lvx_engine
