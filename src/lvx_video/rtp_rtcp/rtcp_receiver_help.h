// What the RTCP receiver keeps per peer, and the record in which it gathers
// what one received datagram asked for.
#pragma once

#include <stdint.h>

#include "rtcp_utility.h"
#include "rtp_rtcp_defines.h"
#include "tmmbr_help.h"

namespace lvx_engine {
namespace RTCPUtility {

struct RTCPCnameInformation {
  char name[kRtcpCNameSize];
  uint8_t length;
};

}  // namespace RTCPUtility

namespace RTCPHelp {

enum RTCPPacketTypeFlags {
  kRtcpSr = 0x2,  // SR from the remote SSRC
  kRtcpRr = 0x4,  // RR, or SR from another SSRC
  kRtcpPli = 0x10,
  kRtcpNack = 0x20,
  kRtcpFir = 0x40,
  kRtcpTmmbr = 0x80,
  kRtcpSrReq = 0x200,
  kRtcpXrVoipMetric = 0x400,
  kRtcpApp = 0x800,
  kRtcpSli = 0x4000,
  kRtcpRpsi = 0x8000,
  kRtcpFirH261 = 0x10000,
};

enum { kNackListCapacity = 256 };

class RTCPPacketInformation {
 public:
  RTCPPacketInformation();
  ~RTCPPacketInformation();
  RTCPPacketInformation(const RTCPPacketInformation &) = delete;
  RTCPPacketInformation &operator=(const RTCPPacketInformation &) = delete;

  void ResetRTCPPacketInformation();
  void AddReportInfo(uint8_t fractionLost, uint16_t rtt, uint16_t avgRtt, uint16_t delayVariation,
                     uint32_t extendedHighSeqNum, uint32_t jitter, uint32_t cumulativeLost);
  void AddExtendedReportInfo(uint8_t residualPacketLoss, uint16_t lostWithinOneFrame,
                             uint16_t receivedBitrate, uint8_t residualFrameLoss);
  void ResetNACKPacketIdArray();
  void AddNACKPacket(uint16_t packetId);
  void AddApplicationData(const uint8_t *data, uint16_t length);
  void AddVoIPMetric(const RTCPVoIPMetric *metric);

  uint32_t rtcpPacketTypeFlags;
  uint32_t remoteSSRC;
  uint32_t reportBlockSSRC;  // 0 when no block about us was taken

  uint16_t *nackSequenceNumbers;  // kNackListCapacity entries once allocated
  uint16_t nackSequenceNumbersLength;

  uint8_t applicationSubType;
  uint32_t applicationName;
  uint8_t *applicationData;
  uint16_t applicationLength;

  bool reportBlock;
  uint8_t fractionLost;
  bool extendedReportBlock;
  uint8_t residualPacketLoss;
  uint16_t lostWithinOneFrame;
  uint16_t receivedBitrate;  // units of 10 kbit/s
  uint8_t residualFrameLoss;
  uint16_t roundTripTime;  // average, ms
  uint16_t delayVariation;
  uint16_t lastReceivedRTT;
  uint32_t lastReceivedExtendedHighSeqNum;
  uint32_t jitter;
  uint32_t cumulativeLost;

  uint8_t sliPictureId;
  uint64_t rpsiPictureId;

  RTCPVoIPMetric *VoIPMetric;
};

class RTCPReportBlockInformation {
 public:
  RTCPReportBlockInformation();

  RTCPReportBlock remoteReceiveBlock;
  uint32_t remoteMaxJitter;

  uint16_t RTT;
  uint16_t minRTT;
  uint16_t maxRTT;
  uint16_t avgRTT;
  uint32_t numAverageCalcs;

  uint16_t delayVariation;
  int32_t minSrTransitOffset;  // smallest SR transit offset seen
};

class RTCPExtendedReportBlockInformation {
 public:
  RTCPExtendedReportBlockInformation();

  RTCPExtendedReportBlock remoteReceiveBlock;
};

class RTCPReceiveInformation {
 public:
  RTCPReceiveInformation();
  ~RTCPReceiveInformation();
  RTCPReceiveInformation(const RTCPReceiveInformation &) = delete;
  RTCPReceiveInformation &operator=(const RTCPReceiveInformation &) = delete;

  // Room for at least minimumSize TMMBR entries (and their arrival times).
  void VerifyAndAllocateTMMBRSet(uint32_t minimumSize);
  // Replaces the entry of the same SSRC or appends one, stamped now.
  void InsertTMMBRItem(uint32_t senderSSRC, const RTCPUtility::RTCPPacketRTPFBTMMBRItem &item,
                       uint32_t nowMs);
  // Copies live entries to candidates from accNumCandidates on, drops those
  // older than the time-out, and returns the new count.
  uint32_t GetTMMBRSet(uint32_t size, uint32_t accNumCandidates, TMMBRSet *candidates,
                       uint32_t nowMs);

  uint32_t lastTimeReceived;

  int32_t lastFIRSequenceNumber;  // -1 = none
  uint32_t lastFIRRequest;

  TMMBRSet TmmbnBoundingSet;
  TMMBRSet TmmbrSet;

  bool readyForDelete;
  uint32_t lastH261FIRRequest;

 private:
  void RemoveTMMBRItem(uint32_t index);

  uint32_t *_tmmbrSetTimeouts;
};

}  // namespace RTCPHelp
}  // namespace lvx_engine
