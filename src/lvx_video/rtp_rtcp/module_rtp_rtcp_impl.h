// The one RTP/RTCP module of a channel or encoder: it owns the RTP and RTCP
// senders and receivers, the bandwidth manager and the two rate estimators,
// forwards most operations to them, links itself to other modules (a default
// module with its children, a decode channel borrowing an encode channel's
// senders) and runs the periodic work of Process.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "bandwidth_management.h"
#include "condition_variable_wrapper.h"
#include "list_wrapper.h"
#include "map_wrapper.h"
#include "module_rtp_rtcp_private.h"
#include "receiver_bitrate_estimator.h"
#include "rtcp_receiver.h"
#include "rtcp_receiver_help.h"
#include "rtcp_sender.h"
#include "rtp_receiver.h"
#include "rtp_sender.h"
#include "sender_bitrate_estimator.h"
#include "tmmbr_help.h"
#include "video_codec_interface.h"

namespace lvx_engine {

// Declares the module object that puts one set of RTP and RTCP senders, receivers and estimators
// behind a single interface. Packets and settings enter through the public overrides, the parts
// report back through the private-interface overrides, and Process drives whatever depends on
// time. Other modules may be linked as default module, children or lenders of a sender, and a use
// count keeps this object alive while they are calling into it. State is divided among several
// locks by topic, and _csRtcpSend is taken before _csReceivers when both are needed.
class CriticalSectionWrapper;

// The low word of an address, as the module's traces show it.
inline unsigned TraceAddress(const void *address)
{
  // Keeps the low 32 bits where unsigned is that wide, which suits the %x of the trace calls:
  // 0x7f1234567890 shows as 0x34567890. Two objects can share that value, so it serves for reading
  // traces and not as an identity.
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(address));
}

// The estimate tuple of a bandwidth round: bit/s, fraction lost 0..255, RTT ms,
// then the residual and continuous losses.
struct NetEstimate {
  // Each field starts at zero, so a tuple that a round fills only in part holds no stray values.
  // The field order matches the argument order of ChangeNetParametesByNewEstimatedBW.
  uint32_t bitrate = 0;
  // A fixed-point share with 256 as the whole, as in an RTCP report block: 64 means a quarter of
  // the packets, not 64 percent.
  uint8_t fractionLost = 0;
  uint16_t rtt = 0;
  uint8_t avgResiPacketLoss = 0;
  uint16_t maxContiLoss = 0;
  uint16_t lostIn2Frm = 0;
  uint16_t lostIn3Frm = 0;
  uint8_t avgResiFrameLoss = 0;
};

// The object is both the interface callers use and the one its own parts call back into, so an
// override can be entered from the caller's, the process or the receive thread. A new method that
// touches shared fields has to take the lock of that topic, and must not hold a non-recursive one
// while calling a part that may come back here.
class ModuleRtpRtcpImpl : public TMMBRHelp, public ModuleRtpRtcpPrivate {
 public:
  // Size in bytes of _rtxRestoreBuffer, the room for one restored packet.
  enum { kRtxRestoreBufferSize = 1500 };
  // Number of timestamps the ring of received frames can hold. The count of frames is kept apart
  // from it, so this size does not limit the measured frame rate.
  enum { kRecentTimestamps = 60 };
  enum { kNackListSize = 450 };
  enum { kMaxDataPayloadLength = 1952 };
  // Overhead assumed until something else is set. The constructor and InitReceiver both start from
  // it, and InitReceiver passes it to the RTP receiver too.
  enum { kInitialPacketOverHead = 48 };

  ModuleRtpRtcpImpl(int32_t id, int32_t audio, int32_t channelType);
  ~ModuleRtpRtcpImpl() override;
  // Copying is ruled out because the lock pointers are owned and would be deleted twice, and
  // because the parts of a copy would still refer to the module they were built for.
  ModuleRtpRtcpImpl(const ModuleRtpRtcpImpl &) = delete;
  ModuleRtpRtcpImpl &operator=(const ModuleRtpRtcpImpl &) = delete;

  // Module.
  int32_t TimeUntilNextProcess() override;
  // Runs one pass and is meant to be called when TimeUntilNextProcess reaches zero or below. It
  // takes locks itself, so the caller should hold none of this module's.
  int32_t Process() override;

  // RtpRtcp, in slot order.
  int32_t RegisterDefaultModule(RtpRtcp *module) override;
  // Reached from two destructors as well as from callers: a module without children calls it on
  // itself, and a parent calls it on the children it lets go.
  int32_t DeRegisterDefaultModule() override;
  bool DefaultModuleRegistered() override;
  uint32_t NumberChildModules() override;
  int32_t InitReceiver() override;
  int32_t RegisterIncomingDataCallback(RtpData *incomingDataCallback) override;
  int32_t RegisterIncomingRTPCallback(RtpFeedback *incomingMessagesCallback) override;
  int32_t SetPacketTimeout(uint32_t RTPtimeoutMS, uint32_t RTCPtimeoutMS) override;
  int32_t SetPeriodicDeadOrAliveStatus(bool enable, uint8_t sampleTimeSeconds) override;
  int32_t PeriodicDeadOrAliveStatus(bool &enable, uint8_t &sampleTimeSeconds) override;
  // An array parameter is a plain pointer in C++, so the 32 here, like the 256 of the CNAME calls
  // and kRtpCsrcSize of the CSRC calls, is not checked by the compiler. The caller has to supply a
  // buffer of that size.
  int32_t RegisterReceivePayload(const char payloadName[32], int8_t payloadType, uint32_t frequency,
                                 uint8_t channels, uint32_t rate) override;
  int32_t DeRegisterReceivePayload(int8_t payloadType) override;
  int32_t RegisteredRecePT(int8_t payloadType) override;
  int32_t ReceivePayloadType(const char payloadName[32], uint32_t frequency, uint8_t channels,
                             int8_t *payloadType, uint32_t rate) override;
  int32_t ReceivePayload(int8_t payloadType, char payloadName[32], uint32_t *frequency,
                         uint8_t *channels, uint32_t *rate) override;
  uint32_t RemoteTimestamp() override;
  int32_t EstimatedRemoteTimeStamp(uint32_t &timestamp) override;
  uint32_t RemoteSSRC() override;
  int32_t RemoteCSRCs(uint32_t arrOfCSRC[kRtpCsrcSize]) override;
  int32_t RemotePayload(char payloadName[32], int8_t *payloadType, uint32_t *frequency,
                        uint8_t *channels) override;
  int32_t RemotePayloadType(uint8_t *payloadType) override;
  int32_t SSRCFilter(uint32_t &allowedSSRC) override;
  int32_t SetSSRCFilter(bool enable, uint32_t allowedSSRC) override;
  // The length has 16 bits, so a caller with a wider type must make sure that the value does not
  // exceed 65535, or the conversion cuts it.
  int32_t IncomingPacket(const uint8_t *incomingPacket, uint16_t incomingPacketLength,
                         int32_t isRtcp) override;
  int32_t InitSender() override;
  int32_t RegisterSendTransport(Transport *outgoingTransport) override;
  int32_t RegisterSendTransportRtx(Transport *outgoingTransport) override;
  int32_t GetSocketUnsentDataLen() override;
  int32_t SetMaxTransferUnit(uint16_t size) override;
  int32_t SetTransportOverhead(bool TCP, bool IPV6, uint8_t authenticationOverhead) override;
  uint16_t MaxPayloadLength() override;
  uint16_t MaxDataPayloadLength() override;
  int32_t RegisterSendPayload(const char payloadName[32], int8_t payloadType, uint32_t frequency,
                              uint8_t channels, uint32_t rate) override;
  int32_t DeRegisterSendPayload(int8_t payloadType) override;
  int32_t RegisterIDRRequestRec(IDRReqReceive &receiver) override;
  int32_t DeregisterIDRRequestRec() override;
  uint32_t StartTimestamp() override;
  int32_t SetStartTimestamp(uint32_t timestamp, bool force) override;
  uint16_t SequenceNumber() override;
  int32_t SetSequenceNumber(uint16_t seq) override;
  uint32_t SSRC() override;
  int32_t SetSSRC(uint32_t ssrc) override;
  int32_t CSRCs(uint32_t arrOfCSRC[kRtpCsrcSize]) override;
  int32_t SetCSRCs(const uint32_t arrOfCSRC[kRtpCsrcSize], uint8_t arrLength) override;
  int32_t SetCSRCStatus(bool include) override;
  int32_t SetSendingStatus(bool sending) override;
  bool Sending() override;
  int32_t SetSendingMediaStatus(bool sending) override;
  bool SendingMedia() override;
  uint32_t BitrateSent() override;
  int32_t SendOutgoingData(const OutgoingData &frame) override;
  int32_t EnableCVO(int32_t enable, uint8_t id) override;
  int32_t GetCVO(int32_t *enable) override;
  int32_t SetRtxMode(ReTransMissionMode mode, int32_t isSender) override;
  int32_t RegisterIncomingRTCPCallback(RtcpFeedback *incomingMessagesCallback) override;
  RTCPMethod RTCP() override;
  int32_t SetRTCPStatus(RTCPMethod method) override;
  int32_t SetCNAME(const char cName[256]) override;
  int32_t CNAME(char cName[256]) override;
  int32_t RemoteCNAME(uint32_t remoteSSRC, char cName[256]) override;
  int32_t RemoteNTP(uint32_t *receivedNTPsecs, uint32_t *receivedNTPfrac,
                    uint32_t *RTCPArrivalTimeSecs, uint32_t *RTCPArrivalTimeFrac) override;
  int32_t AddMixedCNAME(uint32_t SSRC, const char cName[256]) override;
  int32_t RemoveMixedCNAME(uint32_t SSRC) override;
  int32_t RTT(uint32_t remoteSSRC, uint16_t *RTT, uint16_t *avgRTT, uint16_t *minRTT,
              uint16_t *maxRTT) override;
  int32_t ResetRTT(uint32_t remoteSSRC) override;
  int32_t SendRTCP(uint32_t rtcpPacketType) override;
  int32_t SendRTCPReferencePictureSelection(uint64_t pictureID) override;
  int32_t SendRTCPSliceLossIndication(uint8_t pictureID) override;
  int32_t ResetStatisticsRTP() override;
  int32_t StatisticsRTP(uint8_t &fraction_lost, uint32_t &cum_lost, uint32_t &ext_max,
                        uint32_t &jitter, RTCPExtendedReportBlock *extendedReportBlock,
                        uint32_t *max_jitter) override;
  int32_t ResetReceiveDataCountersRTP() override;
  int32_t ResetSendDataCountersRTP() override;
  int32_t DataCountersRTP(VieStatusType type, uint32_t *packetsSent, uint32_t *bytesReceived,
                          uint32_t *packetsReceived) override;
  int32_t GetChrRcvRtpRtcpSpecialStatistics(
      LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS *stats) override;
  int32_t GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *stats) override;
  int32_t RemoteRTCPStat(RTCPSenderInfo *senderInfo) override;
  uint32_t NetBandWidth() override;
  int32_t RemoteRTCPStat(uint32_t remoteSSRC, RTCPReportBlock *receiveBlock,
                         RTCPExtendedReportBlock *extendedReceiveBlock) override;
  int32_t AddRTCPReportBlock(uint32_t SSRC, const RTCPReportBlock *receiveBlock) override;
  int32_t RemoveRTCPReportBlock(uint32_t SSRC) override;
  int32_t AddRTCPExtendedReportBlock(uint32_t SSRC,
                                     const RTCPExtendedReportBlock *extendedReceiveBlock) override;
  int32_t RemoveRTCPExtendedReportBlock(uint32_t SSRC) override;
  int32_t SetRTCPApplicationSpecificData(uint8_t subType, uint32_t name, const uint8_t *data,
                                         uint16_t length) override;
  int32_t SetRTCPVoIPMetrics(const RTCPVoIPMetric *VoIPMetric) override;
  bool TMMBR() override;
  int32_t SetTMMBRStatus(bool enable) override;
  int32_t OnBandwidthEstimateUpdate(uint16_t bandWidthKbit) override;
  NACKMethod NACK() override;
  int32_t SetNACKStatus(NACKMethod method) override;
  int32_t SendNACK(const uint16_t *nackList, uint16_t size) override;
  int32_t SetStorePacketsStatus(bool enable, uint16_t numberToStore) override;
  int32_t SetRtcpBwParams(uint32_t sendersBw, uint32_t receiversBw) override;
  int32_t SetRtcpMinInterval(uint32_t minIntervalMs) override;
  int32_t RegisterIncomingVideoCallback(RtpVideoFeedback *incomingMessagesCallback) override;
  int32_t SetCameraDelay(int32_t delayMS) override;
  int32_t SetSendBitrate(uint32_t startBitrate, uint16_t minBitrateKbit,
                         uint16_t maxBitrateKbit) override;
  int32_t SetGenericFECStatus(int32_t enable, uint8_t payloadTypeRED,
                              uint8_t payloadTypeFEC) override;
  int32_t SetGenericSECStatus(int32_t enable, FECMethod method, uint32_t enableMultiFrame) override;
  int32_t ChangeSECFactor(int32_t factor) override;
  int32_t SetArqMaxStorePktTime(uint16_t time) override;
  int32_t SetRtxPayLoadTpye(int8_t payloadType) override;
  int32_t GenericFECStatus(bool &enable, uint8_t &payloadTypeRED, uint8_t &payloadTypeFEC) override;
  int32_t GenericSECStatus(bool &enable, FECMethod &method, uint32_t &multiFrames) override;
  int32_t SetReceiveFECMethod(FECMethod method) override;
  int32_t EnableDecComplementVideo(int32_t enable) override;
  int32_t SetFECCodeRate(uint8_t keyFrameCodeRate, uint8_t deltaFrameCodeRate,
                         uint8_t nrdFrameCodeRate) override;
  int32_t SetTargetMediaNum(uint8_t mediaNum, uint8_t mediaNumNRD, uint8_t mediaNumKeyFrm) override;
  int32_t SetTargetMultiFrameNum(uint8_t multiFrameNum) override;
  int32_t SetTargetMtu(uint16_t mtu) override;
  int32_t SetFECChoiceCause(uint8_t loss, uint8_t lossNumber) override;
  int32_t SetH264PacketizationMode(H264Packetization mode) override;
  int32_t SetNetworkType(uint32_t type) override;
  int32_t SetNetworkTypeLocal(uint32_t type) override;
  int32_t SetH264SendModeNALU_PPS_SPS(int32_t dontSend) override;
  int32_t SetKeyFrameRequestMethod(KeyFrameRequestMethod method) override;
  int32_t RequestKeyFrame(FrameType frameType) override;
  // The pointer arrives untyped while the module keeps its registered sender as an RTPSender, so
  // the compiler cannot catch a wrong object. The same holds for the other register calls that
  // take void pointers and for the getters that return them.
  int32_t RegisterRtpSender(void *rtpSender) override;
  int32_t DeregisterRtpSender() override;
  // RtcpReportDue takes the report timing, the current bitrate and the RTCP bandwidth from the
  // registered sender, not from the module's own one.
  int32_t RegisterRtcpSender(void *rtcpSender) override;
  int32_t DeregisterRtcpSender() override;
  int32_t RegisterRtpReceiver(int32_t channelId, void *rtpReceiver) override;
  int32_t DeregisterRtpReceiver(int32_t channelId) override;
  int32_t RegisterRtcpReceiver(int32_t channelId, void *rtcpReceiver) override;
  int32_t DeregisterRtcpReceiver(int32_t channelId) override;
  void *GetRtpSender() override;
  void *GetRtcpSender() override;
  void *GetRtpReceiver() override;
  void *GetRtcpReceiver() override;
  int32_t SetRefIndex(int16_t *refs, int16_t count, uint32_t value) override;
  int32_t RegisterDefaultModuleOnly(RtpRtcp *module) override;
  int32_t DeRegisterDefaultModuleOnly() override;
  int32_t RegisterSetNackStatusCallback(RtcpVideoCallback *callback) override;
  int32_t DeregisterSetNackStatusCallback() override;
  int32_t SetARSBitrateRange(uint32_t startBitrate, uint32_t maxBitrate,
                             uint32_t minBitrate) override;
  int32_t EnableARSCtrlBandWidth(int32_t enable) override;
  int32_t GetFECCodeRate(VieStatusType type, uint8_t &keyFrameCodeRate, uint8_t &deltaFrameCodeRate,
                         uint8_t &nrdFrameCodeRate) override;
  int32_t GetFECChoiceCause(uint8_t &loss, uint8_t &lossNumber) override;
  int32_t GetSendBitrate(uint32_t &bitrate, VieStatusType type) override;
  int32_t GetRecvBitrate(uint32_t &bitrate, uint32_t &frameRate) override;
  int32_t GetNtpInfo(uint32_t &ntpSecs, uint32_t &ntpFrac, uint32_t &rtpTimestamp) override;
  int32_t GetRemoteSSRC(uint32_t &remoteSSRC, int32_t clear) override;
  // The period is in seconds, and the threshold uses the same scale as the receiver's
  // GetPktLossRate, with which it is compared directly.
  int32_t SetRTPPktLossRateParams(int32_t statPeriodSeconds, float pktLossRate) override;
  int32_t RegisterRTPPktLossRate(RtpRtcpPktLossRate &callback) override;
  int32_t DeregisterRTPPktLossRate() override;
  int32_t SetRecordCodecInfo(const VideoCodec &codec) override;
  int32_t RecordOutgoingData(FrameType frameType, int8_t payloadType, uint32_t timeStamp,
                             const uint8_t *payloadData, uint32_t payloadSize) override;
  int32_t TranmistRawImage(const RawImage &image) override;
  int32_t IsRecordNeedIDR() override;
  // Guards the registered RTCP sender: RtcpReportDue calls it first and goes on to use the sender
  // unless the answer is kRtcpOff.
  RTCPMethod DecoderGetRTCPStatus() override;
  int32_t SetTSMode(int32_t mode) override;
  int32_t SetSessionStarting(int32_t isStarting) override;
  int32_t GetSenderSessionTimeInterval(uint32_t &senderTimeInterval) override;
  int32_t GetRecvSessionTimeInterval(uint32_t &recvTimeInterval) override;
  int32_t GetSenderSessionInfo(uint32_t senderTimeInterval,
                               STRU_SESSION_SEND_INFO &sessionInfo) override;
  int32_t GetRecvSessionInfo(uint32_t recvTimeInterval,
                             STRU_SESSION_RECV_INFO &sessionInfo) override;
  int32_t EnableStatsPktLossRateNQ(int32_t enable) override;
  int32_t UpdateNetQualityReport(float &loss, uint32_t &jitter) override;
  uint32_t GetTmmbrCalcBrkbit() override;
  int32_t CalcRtcpBw() override;
  int32_t EnablePLI(int32_t enable) override;
  int32_t SendFir() override;
  int32_t SetRecvCVOID(uint8_t id) override;
  int32_t SetLocalSSRC(uint32_t ssrc) override;

  // ModuleRtpRtcpPrivate, in slot order.
  int32_t RegisterChildModule(RtpRtcp *module) override;
  int32_t DeRegisterChildModule(RtpRtcp *module) override;
  int32_t SetRemoteSSRC(uint32_t ssrc) override;
  int32_t GetTmmbrStatusByChennel() override;
  int8_t SendPayloadType() override;
  RtpVideoCodecTypes ReceivedVideoCodec() override;
  RtpVideoCodecTypes SendVideoCodec() override;
  void OnReceivedNTP() override;
  void OnPacketLossStatisticsUpdate(uint8_t fractionLost, int32_t extendedBlock,
                                    uint8_t resiPacketLoss, uint16_t lostInOneFrame,
                                    uint16_t recvBitrate10k, uint8_t resiFrameLoss, uint16_t rtt,
                                    uint16_t avgRtt, uint16_t delayVariation,
                                    uint32_t extendedHighSeqNum, uint32_t cumulativeLost,
                                    uint32_t jitter, int32_t changed) override;
  // Takes the fields of NetEstimate one by one and in the same order. Several neighbours share a
  // type, so swapped arguments compile without complaint; compare the order with the struct when
  // editing a call.
  void ChangeNetParametesByNewEstimatedBW(uint32_t newBitrate, uint8_t fractionLost, uint16_t rtt,
                                          uint8_t avgResiPacketLoss, uint16_t maxContiLoss,
                                          uint16_t lostIn2Frm, uint16_t lostIn3Frm,
                                          uint8_t avgResiFrameLoss) override;
  void ChangeNetParametesByNewEstimatedBW2(uint32_t newBitrate, uint8_t fractionLost, uint16_t rtt,
                                           uint8_t avgResiPacketLoss, uint16_t maxContiLoss,
                                           uint16_t lostIn2Frm, uint16_t lostIn3Frm,
                                           uint8_t avgResiFrameLoss) override;
  void changeEncBitrateOnly(uint32_t bitrate) override;
  int32_t GetRTPExtendHeader(uint8_t &lossrate, uint16_t &jitter, uint16_t &audioBandwidth,
                             uint16_t &videoBandwidth) override;
  int32_t OnReceivedTMMBR() override;
  int32_t OnReceivedBandwidthEstimateUpdate(uint16_t minBitrateKbit,
                                            uint16_t maxBitrateKbit) override;
  int32_t OnOverUseStateUpdate(const RateControlInput &input) override;
  int32_t OnReceivedIntraFrameRequest(uint8_t message) override;
  int32_t OnReceivedSliceLossIndication(uint8_t pictureID) override;
  int32_t OnReceivedReferencePictureSelectionIndication(uint64_t pictureID) override;
  void OnRequestSendReport() override;
  uint16_t RemoteSequenceNumber() override;
  uint32_t PacketCountSent() override;
  uint32_t ByteCountSent() override;
  uint32_t BitrateReceivedNow() override;
  uint32_t SendTimeOfSendReport(uint32_t lastSR) override;
  int32_t LastReceivedNTP(uint32_t &RTCPArrivalTimeSecs, uint32_t &RTCPArrivalTimeFrac,
                          uint32_t &remoteSR, int32_t channelId) override;
  int32_t ReportBlockStatistics(uint8_t *fraction_lost, uint32_t *cum_lost, uint32_t *ext_max,
                                uint32_t *jitter, int32_t channelId) override;
  int32_t ExtendRtcpReportBlockStatistics(RTCPExtendedReportBlock *extendedReportBlock,
                                          int32_t channelId) override;
  void EnableFeedbackReceivedBitrateBYAPP(int32_t enable) override;
  int32_t ReportBlockSeqNum(uint32_t *extendedHighSeqNum, int32_t channelId) override;
  uint8_t GetFractionLostInReport(int32_t channelId) override;
  int32_t OnRequestIntraFrame(FrameType frameType) override;
  void OnReceivedNACK(uint16_t nackSequenceNumbersLength,
                      const uint16_t *nackSequenceNumbers) override;
  void OnReceivedAPPReport(uint8_t subType, uint32_t name, uint16_t length,
                           const uint8_t *data) override;
  // The process thread calls this with channel 0 when the RTCP receiver's information timers
  // report a change and SceneMode is 1.
  int32_t UpdateTMMBR(int32_t channelId) override;
  int32_t SetTMMBN(const TMMBRSet *boundingSet, uint32_t maxBitrateKbit,
                   int32_t channelId) override;
  // The set comes back as a pointer, not as a copy, so it is only as stable as the round that
  // fills it.
  int32_t BoundingSet(int32_t &owner, TMMBRSet *&boundingSet, int32_t channelId) override;
  int32_t TMMBRReceived(uint32_t size, uint32_t accNumCandidates, TMMBRSet *candidateSet,
                        int32_t channelId) override;
  void ExtendRTPNextFrame(int32_t flag) override;
  int32_t OnSSRCChanged() override;
  // Locks _csRtcpBw even though RtcpReportDue may already hold it on the same thread; that works
  // because the lock is recursive.
  uint32_t GetRtcpBw() override;

  // The module's own operations.
  virtual int32_t IncomingAudioNTP(uint32_t audioReceivedNTPsecs, uint32_t audioReceivedNTPfrac,
                                   uint32_t audioRTCPArrivalTimeSecs,
                                   uint32_t audioRTCPArrivalTimeFrac);
  virtual int32_t RequestTMMBR(uint32_t estimatedBW, uint32_t packetOH, int32_t channelId);
  virtual uint32_t GetLastLocalSSRC();
  virtual void CooperateAudioAndVideoBitrate(uint32_t now, uint32_t &bitrate);
  virtual int32_t triggerBandWidthEstimateByRTP(uint8_t lossrate, uint16_t delay,
                                                uint16_t receivedAudio, uint16_t receivedVideo);
  virtual void BitrateSent(uint32_t *totalRate, uint32_t *videoRate, uint32_t *fecRate,
                           uint32_t *nackRate);

  // The facade's receive steps, public for tests of the restore.
  int32_t IsRtx(const uint8_t *packet, uint16_t length, const LvxRTPHeader &header);
  // The header is passed by non-const reference and may be rewritten along with the packet,
  // whereas IsRtx only reads it. Callers should therefore take what they need from the original
  // header before this call. The restored size comes back in restoredLength, and destinationSize
  // states the room available.
  int32_t Rtx2Ori(uint8_t *destination, uint16_t destinationSize, uint16_t &restoredLength,
                  const uint8_t *packet, uint16_t length, LvxRTPHeader &header);

 private:
  // Peer modules kept alive while this one calls them without holding a lock.
  class Peers;

  int32_t IncomingRtcpPacket(const uint8_t *packet, uint16_t length);
  int32_t IncomingRtpPacket(const uint8_t *packet, uint16_t length);
  void CountFrame(uint32_t timestamp);
  void ProcessDeadOrAlive(uint32_t now);
  void ProcessFrameRate();
  // Holds _csRtcpSend for the whole decision step, so whatever it calls must cope with that lock
  // being held. Reports, TMMBR update, loss alarm and network state follow in that order, and the
  // EnableNetAte switch skips all four.
  void ProcessRtcpDecisions(uint32_t now);
  // Not a pure question: it may postpone the sender's next round, so asking twice in one pass can
  // change the outcome.
  bool RtcpReportDue();
  void ProcessLossRateAlarm();
  void ProcessNetStateEstimate(uint32_t now);

  // APP reports.
  void RequestAppReport(uint8_t subType, const uint8_t block[8]);
  void SendExtendRRAPPReport();
  void SendJitterAPPReport();
  // Called once the estimator lock has been released, with values copied out beforehand.
  void SendNewEstNetState(int32_t state, int32_t lost, int32_t recBitrate, int32_t maxRecBitrate);
  int32_t CanSendImmediateRTCPRR(uint32_t now);
  void ReceiveNewEstNetState(int32_t state, int32_t lost, int32_t recBitrate,
                             int32_t maxRecBitrate);
  // Bandwidth round and statistics trace.
  void ProcessUpdateNetstatus();
  void ProcessStatisticsPrint();
  uint32_t TmmbrBitrateOfDefaultModule(uint32_t bitrate);
  // Both estimate forms: the periodic one, or the receiver's net state.
  void ChangeNetParameters(bool fromNetState, const NetEstimate &estimate);
  RTPReceiver *StatisticsReceiver(int32_t channelId, bool missingIsError);
  uint32_t SessionTimeInterval(const char *name, uint32_t accumulated, int64_t startTime) const;
  // A round of the bandwidth manager; its result, the tuple filled.
  int32_t BandwidthRound(NetEstimate &estimate);
  RTCPReceiver *StatisticsRtcpReceiver(int32_t channelId);

  // Links: the children and the default module as they are at one moment.
  void TakeChildren(Peers &children);
  void TakeDefaultModule(Peers &defaultModule);
  bool HasChildren();
  // Only declared here, like the other member templates, so the definition has to be visible where
  // a call instantiates it. A call from a source file without the definition would compile and
  // then fail to link.
  template <typename Own, typename Child>
  int32_t ToEachChildElse(Own own, Child child);
  template <typename Call>
  int32_t LastChildSenderElse(Call call);
  // Null means that no child is left, which is what ends the destructor's loop. Each call must
  // take the child off the list, or that loop would not end.
  RtpRtcp *PopChild();
  // Returns a reference, so there is always a sender to work with, borrowed or own. Process calls
  // it under _csRtcpSend and drops the reference before releasing the lock; keeping it longer
  // would risk using a sender that has since been deregistered.
  RTPSender &RtpSenderInUse();
  RTCPSender &RtcpSenderInUse();
  // The channel number a registered RTCP sender takes; 0 for the own one.
  int32_t ChannelNumber() const;
  void SsrcToReceivers(uint32_t ssrc);
  RTCPReceiver *LinkedRtcpReceiver(int32_t channelId);
  RTPReceiver *LinkedRtpReceiver(int32_t channelId);
  // Key frames, NACK and TMMBR.
  uint16_t RemoteRtt();
  int32_t SendKeyFrameRequest(uint32_t flag, uint16_t rtt);
  int32_t SendByMethod(int32_t method);
  int32_t AdaptiveKeyFrameRequest(FrameType frameType);
  uint32_t NackWaitMs();
  RTCPReceiver *TmmbrRtcpReceiver(int32_t channelId);
  template <typename Relay, typename Own>
  int32_t ToDefaultModuleElse(Relay relay, Own own);
  TMMBRSet *TmmbrCandidates(Peers &children, int32_t channelId);
  // Each BeginUse needs exactly one EndUse, on early returns as well. A missing EndUse leaves the
  // count above zero, and the destructor would wait in WaitUntilUnused without end.
  void BeginUse();
  void EndUse();
  // Makes sense only after the links to other modules are gone, because otherwise a new call could
  // begin right after the wait.
  void WaitUntilUnused();

  const int32_t _id;
  const int32_t _channelType;

  // Owned parts, in construction order.
  RTPSender _rtpSender;
  // Built after _rtpSender, whose SSRC the constructor body passes on to it. The parts are
  // destroyed in reverse order after the destructor body, when the locks have already been
  // deleted, so their destructors must not come back into a module method that locks.
  RTCPSender _rtcpSender;
  RTPReceiver _rtpReceiver;
  RTCPReceiver _rtcpReceiver;
  BandwidthManagement _bandwidthManagement;
  RTCPHelp::RTCPPacketInformation _rtcpPacketInformation;
  ReceiverBitrateEstimator _receiverBitrateEstimator;
  SenderBitrateEstimator _senderBitrateEstimator;

  // Cleared by InitSender, so a freshly initialised sender starts with no SSRC collision marked as
  // handled.
  int32_t _collisionHandled;
  // Time of the latest pass in milliseconds. It has to stay declared before _frameRateWindowStart
  // and _lastRtpExtTrigger, which are initialised from it.
  uint32_t _lastProcessTime;
  uint16_t _packetOverHead;

  // This and the lock pointers below are owned by the module and deleted in the destructor, after
  // the wait for outside calls.
  CriticalSectionWrapper *_csModulePtrs;
  CriticalSectionWrapper *_csChildList;
  // Serialises the RTCP decisions and the use of a borrowed sender. Take it before _csReceivers,
  // as Process and DeregisterRTPPktLossRate do; the opposite order could deadlock with the process
  // thread.
  CriticalSectionWrapper *_csRtcpSend;
  // Covers the receiver maps and the loss-rate alarm. It is held while the alarm callback runs, so
  // a callback that waits for another thread needing this lock would block both.
  CriticalSectionWrapper *_csReceivers;
  // Not recursive, so it is held just long enough to query the estimator and copy the result.
  CriticalSectionWrapper *_csEstimator;
  CriticalSectionWrapper *_csRtcpBw;
  CriticalSectionWrapper *_csRecord;

  // A link and not ownership: the destructor deregisters from the default module but does not
  // delete it.
  RtpRtcp *_defaultModule;
  // Children are likewise only linked. When this module goes, each is told to drop its default
  // module and lives on.
  ListWrapper _childModules;

  // Set on the caller's thread while the process thread samples.
  std::atomic<int32_t> _aliveCheckOn;
  // Milliseconds, set from whole seconds: 255, the largest argument, gives 255000. It is not zero
  // once a period has been accepted, because 0 seconds is refused.
  std::atomic<uint32_t> _aliveTimeoutMs;
  // Moves forward by whole periods, so after a long pause several passes in a row can each run a
  // check until it has caught up.
  std::atomic<uint32_t> _aliveLastCheck;

  // As many words as IncomingAudioNTP takes: seconds and fraction of the received NTP time and of
  // its arrival. All four are zero until audio times arrive and again after InitReceiver.
  uint32_t _audioNtp[4];

  int32_t _nackMethod;
  uint32_t _lastNackTime;
  uint16_t _lastNackSeq;

  int32_t curReqMethod;
  int32_t MethodInitSet;
  int32_t _savedReqMethod;

  uint32_t _lastNetStatusTime;

  // Both maps are emptied under _csReceivers in the destructor, before that lock is deleted.
  MapWrapper _rtpReceivers;
  MapWrapper _rtcpReceivers;
  // Null while no sender is registered. Like the RTCP sender below it is borrowed and not deleted
  // here, so the lender must outlive the registration.
  RTPSender *_registeredRtpSender;
  RTCPSender *_registeredRtcpSender;

  // Set by the engine, read by estimates relayed from the children's threads.
  std::atomic<uint32_t> _arsMaxBitrate;
  std::atomic<uint32_t> _arsMinBitrate;
  uint32_t _lastReportBlockSsrc;
  uint32_t _lastStatPrintTime;

  // Received frames: the last timestamps seen (a ring) and the frames of the
  // current second, kept apart so that filling the ring never loses the count.
  uint32_t _recentTimestamps[kRecentTimestamps];
  int32_t _recentTimestampsUsed;
  int32_t _recentTimestampsNext;
  // Frames counted since _frameRateWindowStart; ProcessFrameRate turns them into a rate and sets
  // them back to zero.
  int32_t _frameCount;
  // Rate of the last finished window, in whole frames per second with the fraction cut off: 44
  // frames in 1500 ms give 29. It is 0 until the first window ends.
  int32_t _recvFrameRate;
  uint32_t _frameRateWindowStart;
  float _recvFrameTotal;

  uint32_t _lastRtpExtTrigger;
  // A request flag for the jitter APP report. Process acts on it only if an immediate report is
  // allowed at that moment and _tsMode is set.
  int32_t _extendRtpNextFrame;
  uint32_t _lastImmediateAppTime;

  void *_recordSharedMemory;
  int32_t _recordMode;
  VideoCodec _recordCodec;
  RawImage *_pendingRawImage;
  int32_t _recordNeedKeyFrame;

  // Starts as 1. When it is 0, the regular report still goes out, but the extended APP report
  // after it is replaced by a trace line.
  int32_t _extendRRByApp;

  int32_t _firstRequest;
  int32_t _bIDRCome;
  int32_t _btimeIn;
  int32_t _probeCount;
  uint32_t _firstRequestTime;

  // In seconds and above zero, since SetRTPPktLossRateParams ignores other values. The alarm
  // multiplies it by 1000 to compare with millisecond times.
  int32_t _statPeriod;
  float _pktLossRateThreshold;
  // Borrowed from the caller, with null meaning that the alarm is off. Read and change it only
  // under _csReceivers, so that the process thread cannot call an object that has just been
  // removed.
  RtpRtcpPktLossRate *_pRtpPktLossRate;
  // Start of the current loss window, set at registration and after each evaluation. The alarm
  // uses a signed difference, so the window survives a wrap of the millisecond counter.
  uint32_t _lastUpdateTimeMS;

  // The receiver is given the same value in SetTSMode, so change it there and not directly, or the
  // two would disagree.
  int32_t _tsMode;
  uint16_t _usTxArqCnt;

  int32_t _sessionStarting;
  uint32_t _usTxTimeInterval;
  uint32_t _usRxTimeInterval;
  int64_t _sendSessionStartTime;
  int64_t _recvSessionStartTime;

  uint8_t _rtxRestoreBuffer[kRtxRestoreBufferSize];
  uint16_t _rtxRestoredLength;
  uint32_t _rtxSsrc;
  // Wider than a payload type and signed, so that -1 can mean none is set; RTP payload types run
  // from 0 to 127 and cannot collide with it.
  int16_t _rtx_pt;
  int32_t _rtxMode;

  RtpData *_incomingDataCallback;

  // Returned by GetRtcpBw under _csRtcpBw. Zero, the starting value, turns off the bitrate
  // comparison in RtcpReportDue for a sender that reports it.
  uint32_t _rtcpBw;
  uint32_t _rtcpBwReceivers;
  uint32_t _rtcpBwSenders;

  int32_t _pliEnabled;
  uint8_t _recvCvoId;

  // One TMMBR round at a time: the process and receive threads share the
  // candidate and bounding sets. Held while children are called, never taken
  // by them.
  CriticalSectionWrapper *_tmmbrRound;

  // Calls other modules are making into this one; the destructor waits for
  // them once every link is gone.
  CriticalSectionWrapper *_useMutex;
  // Works together with _useMutex and _useCount: the count is changed under the mutex, and the
  // destructor sleeps on this condition until the count is back at zero.
  ConditionVariableWrapper *_useDone;
  int32_t _useCount;
};

}  // namespace lvx_engine
