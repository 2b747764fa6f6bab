// The receive half of RTCP in one module. A first pass over each datagram
// updates what is kept per peer and gathers what the datagram asked for; a
// second pass tells the module and the observers. Between datagrams it answers
// the module's queries and runs two time-outs from the module's Process.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>

#include "rtcp_receiver_help.h"
#include "rtcp_utility.h"
#include "rtp_rtcp.h"
#include "rtp_rtcp_defines.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class ModuleRtpRtcpPrivate;
class TMMBRSet;

// Two locks divide the work: the feedback lock covers calls to the RTCP feedback and IDR
// observers, the receiver lock covers the FIR count in the second pass. TriggerIntraFrameRequest
// takes them one after the other, not nested; keep it so, or a lock order has to be agreed. The
// maps own their entries through unique_ptr, so a pointer from a Get or Create lookup is good only
// until its entry is erased.
class RTCPReceiver {
 public:
  RTCPReceiver(const int32_t id, ModuleRtpRtcpPrivate &callback);
  virtual ~RTCPReceiver();
  // Copying is barred because a copy would share the raw lock pointers and own none of the map
  // entries, which are unique_ptr.
  RTCPReceiver(const RTCPReceiver &) = delete;
  RTCPReceiver &operator=(const RTCPReceiver &) = delete;

  // The peer's last SR: its NTP time and RTP time stamp.
  virtual void GetNtpInfo(uint32_t &ntpSecs, uint32_t &ntpFrac, uint32_t &rtpTimestamp);

  // Set-up.
  RTCPMethod Status() const;
  int32_t SetRTCPStatus(const RTCPMethod method);
  int32_t SetSSRC(const uint32_t ssrc);
  int32_t SetRemoteSSRC(const uint32_t ssrc);
  uint32_t GetRemoteSSRC() const;
  int32_t RegisterIncomingRTCPCallback(RtcpFeedback *incomingMessagesCallback);
  int32_t RegisterIncomingVideoCallback(RtpVideoFeedback *incomingMessagesCallback);
  int32_t RegisterIDRRequestRec(IDRReqReceive &receiver);
  int32_t DeregisterIDRRequestRec();
  int32_t SetIsReceivingRtcp(int isReceiving);
  int32_t SetPacketTimeout(const uint32_t timeoutMS);

  // The two passes over one datagram.
  int32_t IncomingRTCPPacket(RTCPHelp::RTCPPacketInformation &rtcpPacketInformation,
                             RTCPUtility::RTCPParserV2 *rtcpParser);
  // Wants the packet information that the first pass filled: the type flags choose the calls, and
  // a field is meaningful only when its flag is set. The changed argument is handed on to the loss
  // statistics untouched.
  void TriggerCallbacksFromRTCPPacket(RTCPHelp::RTCPPacketInformation &rtcpPacketInformation,
                                      int changed);

  // From the module's Process.
  uint32_t LastReceived();
  void PacketTimeout();
  bool UpdateRTCPReceiveInformationTimers();

  // Queries.
  int32_t RTT(const uint32_t remoteSSRC, uint16_t *RTT, uint16_t *avgRTT, uint16_t *minRTT,
              uint16_t *maxRTT) const;
  int32_t ResetRTT(const uint32_t remoteSSRC);
  int32_t NTP(uint32_t *ReceivedNTPsecs, uint32_t *ReceivedNTPfrac, uint32_t *RTCPArrivalTimeSecs,
              uint32_t *RTCPArrivalTimeFrac) const;
  int32_t SenderInfoReceived(RTCPSenderInfo *senderInfo) const;
  int32_t StatisticsReceived(const uint32_t remoteSSRC, RTCPReportBlock *receiveBlock,
                             RTCPExtendedReportBlock *extendedReceiveBlock) const;
  int32_t CNAME(const uint32_t remoteSSRC, char cName[RTCPUtility::kRtcpCNameSize]) const;
  uint8_t GetFractionLostInReport() const;
  int32_t TMMBRReceived(const uint32_t size, const uint32_t accNumCandidates,
                        TMMBRSet *candidateSet);
  int32_t BoundingSet(int &tmmbrOwner, TMMBRSet *&boundingSetRec);
  int GetIsReceiveFIR() const;
  int GetIsReceiveFIRH261() const;
  int GetIsReceivePLI() const;
  uint32_t GetRcvFirRequestCount() const;

  // Forwarders to the observers.
  void OnReceivedIntraFrameRequest(const uint8_t message) const;
  void OnReceivedSliceLossIndication(const uint8_t pitureID) const;
  void OnReceivedReferencePictureSelectionIndication(const uint64_t pitureID) const;

 private:
  using ReportBlockMap = std::map<uint32_t, std::unique_ptr<RTCPHelp::RTCPReportBlockInformation>>;
  using ReceiveInfoMap = std::map<uint32_t, std::unique_ptr<RTCPHelp::RTCPReceiveInformation>>;
  using CnameMap = std::map<uint32_t, std::unique_ptr<RTCPUtility::RTCPCnameInformation>>;
  using ExtendedReportBlockMap =
      std::map<uint32_t, std::unique_ptr<RTCPHelp::RTCPExtendedReportBlockInformation>>;

  // Reports, SDES and BYE.
  void HandleSenderReceiverReport(RTCPUtility::RTCPParserV2 &rtcpParser,
                                  RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleReportBlock(const RTCPUtility::RTCPPacket &rtcpPacket,
                         RTCPHelp::RTCPPacketInformation &rtcpPacketInformation,
                         const uint32_t remoteSSRC, const uint8_t numberOfReportBlocks);
  void UpdateRoundTripTime(RTCPHelp::RTCPReportBlockInformation &reportBlock, uint32_t sendTimeMS,
                           uint32_t delaySinceLastSR,
                           const RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleExtendedReportBlock(const RTCPUtility::RTCPPacket &rtcpPacket,
                                 RTCPHelp::RTCPPacketInformation &rtcpPacketInformation,
                                 const uint32_t remoteSSRC);
  void HandleSDES(RTCPUtility::RTCPParserV2 &rtcpParser);
  void HandleSDESChunk(RTCPUtility::RTCPParserV2 &rtcpParser);
  void HandleBYE(RTCPUtility::RTCPParserV2 &rtcpParser);

  // Feedback.
  void HandleNACK(RTCPUtility::RTCPParserV2 &rtcpParser,
                  RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  // Takes the packet alone and leaves the reader where it is; HandleNACK owns the loop. The same
  // split holds for the TMMBR, TMMBN, SLI and FIR item methods.
  void HandleNACKItem(const RTCPUtility::RTCPPacket &rtcpPacket,
                      RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  // The sender's receive information and the room for the packet's items;
  // null when the packet is passed over.
  RTCPHelp::RTCPReceiveInformation *TmmbReceiveInformation(
      RTCPUtility::RTCPParserV2 &rtcpParser, const RTCPUtility::RTCPPacketFeedback &packet,
      RTCPUtility::RTCPPacketKind itemKind, uint32_t &capacity);
  void HandleTMMBR(RTCPUtility::RTCPParserV2 &rtcpParser,
                   RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  // The last parameter receives the key the request is stored under, which is the media SSRC when
  // that is not zero and the sender's SSRC otherwise.
  void HandleTMMBRItem(RTCPHelp::RTCPReceiveInformation &receiveInfo,
                       const RTCPUtility::RTCPPacket &rtcpPacket,
                       RTCPHelp::RTCPPacketInformation &rtcpPacketInformation,
                       const uint32_t senderSSRC);
  // Has no packet information parameter because a TMMBN sets no flag: it only refills the sender's
  // stored bounding set, and the second pass makes no call for it.
  void HandleTMMBN(RTCPUtility::RTCPParserV2 &rtcpParser);
  void HandleTMMBNItem(RTCPHelp::RTCPReceiveInformation &receiveInfo,
                       const RTCPUtility::RTCPPacket &rtcpPacket);
  void HandlePLI(RTCPUtility::RTCPParserV2 &rtcpParser,
                 RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleSLI(RTCPUtility::RTCPParserV2 &rtcpParser,
                 RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleSLIItem(const RTCPUtility::RTCPPacket &rtcpPacket,
                     RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleRPSI(RTCPUtility::RTCPParserV2 &rtcpParser,
                  RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleFIR(RTCPUtility::RTCPParserV2 &rtcpParser,
                 RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  // Needs the sender's receive information because repeats are recognised per sender, by the last
  // sequence number and the last accepted time kept there.
  void HandleFIRItem(RTCPHelp::RTCPReceiveInformation &receiveInfo,
                     const RTCPUtility::RTCPPacket &rtcpPacket,
                     RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleH261FIR(RTCPUtility::RTCPParserV2 &rtcpParser,
                     RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleXRVOIPMetric(RTCPUtility::RTCPParserV2 &rtcpParser,
                          RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void HandleAPP(RTCPUtility::RTCPParserV2 &rtcpParser,
                 RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  // Unlike the other item methods this one takes the reader, since it moves on by itself after one
  // piece of data.
  void HandleAPPItem(RTCPUtility::RTCPParserV2 &rtcpParser,
                     RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);

  // The second pass, by concern.
  void TriggerLossStatistics(const RTCPHelp::RTCPPacketInformation &rtcpPacketInformation,
                             int changed);
  // Not repeatable for the same datagram: a call can raise the FIR count and use up the armed IDR
  // notification.
  void TriggerIntraFrameRequest(const RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);
  void TriggerFeedbackObserver(const RTCPHelp::RTCPPacketInformation &rtcpPacketInformation);

  // Lookups; the Create forms make a missing entry.
  RTCPHelp::RTCPReportBlockInformation *CreateReportBlockInformation(uint32_t remoteSSRC);
  RTCPHelp::RTCPReportBlockInformation *GetReportBlockInformation(uint32_t remoteSSRC) const;
  RTCPHelp::RTCPExtendedReportBlockInformation *CreateExtendedReportBlockInformation(
      uint32_t remoteSSRC);
  RTCPHelp::RTCPExtendedReportBlockInformation *GetExtendedReportBlockInformation(
      uint32_t remoteSSRC) const;
  RTCPHelp::RTCPReceiveInformation *CreateReceiveInformation(uint32_t remoteSSRC);
  // Null for an SSRC without an entry. The feedback handlers use this form and not the Create
  // form, so feedback from an unknown peer is passed over and does not make that peer known.
  RTCPHelp::RTCPReceiveInformation *GetReceiveInformation(uint32_t remoteSSRC) const;
  RTCPUtility::RTCPCnameInformation *CreateCnameInformation(uint32_t remoteSSRC);

  // Goes into the traces and is the first argument of the feedback observer's calls, which lets an
  // observer tell modules apart.
  const int32_t _id;
  RTCPMethod _method;
  uint32_t _lastReceived;  // ms; 0 = none or timed out
  ModuleRtpRtcpPrivate &_rtpRtcp;

  // Held while the RTCP feedback and IDR observers are being called, so a slow observer keeps out
  // whoever else wants this lock.
  CriticalSectionWrapper *_criticalSectionFeedbacks;
  RtcpFeedback *_cbRtcpFeedback;
  RtpVideoFeedback *_cbVideoFeedback;

  // In the second pass it is held just for the increment of the FIR count and released before any
  // observer or module call.
  CriticalSectionWrapper *_criticalSectionRTCPReceiver;
  // Our own SSRC. NACK and PLI must carry it as media SSRC, TMMBR items and XR VoIP metrics as
  // their SSRC, or they are dropped. SLI, RPSI and FIR are taken without comparing it.
  uint32_t _SSRC;
  uint32_t _remoteSSRC;

  RTCPSenderInfo _remoteSenderInfo;
  uint32_t _lastReceivedSRNTPsecs;
  uint32_t _lastReceivedSRNTPfrac;

  ReportBlockMap _receivedReportBlockMap;
  // Keyed by the peer's SSRC. An entry is the ticket for feedback from that peer and holds its
  // TMMBR requests, its TMMBN bounding set and the FIR repeat state.
  ReceiveInfoMap _receivedInfoMap;
  CnameMap _receivedCnameMap;
  ExtendedReportBlockMap _receivedExtendedReportBlockMap;

  uint32_t _packetTimeOutMS;
  // Remembers which bit rate form was last asked for, so that the module is told on a change and
  // not on each report.
  bool _appBitrateFeedbackOn;

  // Set once a known sender's FIR arrives, even if its items are then dropped as repeats, so it
  // does not mean that a request was passed on.
  bool _isReceiveFIR;
  bool _isReceiveFIRH261;
  // Counts datagrams that asked for a key frame by FIR or H.261 FIR, not single items: a datagram
  // with three accepted FIR items adds one. A PLI alone adds nothing.
  uint32_t _rcvFirRequestCount;
  IDRReqReceive *_idrReqReceive;  // under the feedback lock
  // Gates the IDR observer only; the module still hears of a key-frame request while this is
  // false. Atomic because the second pass reads it before taking a lock.
  std::atomic<bool> _isReceivingRtcp;
  // One-shot token for the IDR observer: a notification swaps true for false, and later requests
  // stay silent until it is set again.
  std::atomic<bool> _idrNotifyArmed;
  // Set only by a PLI from a known sender that names our SSRC.
  bool _isReceivePLI;
};

}  // namespace lvx_engine
