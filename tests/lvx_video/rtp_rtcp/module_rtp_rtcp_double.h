// A module that answers every operation with a neutral value (0, null, false)
// and records each call its parts make into it (name and arguments), so tests
// of the RTCP receiver, the RTCP sender and the RTP receiver can check what
// reached the module. Override an operation in a subclass to give an answer.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "module_rtp_rtcp_private.h"

namespace lvx_test {

using namespace lvx_engine;

// One logged call. Tests compare args by position, in the order of the operation's parameters, so
// a change of a signature below also moves these positions.
struct ModuleCall {
  // The bare method name as passed to Record, without class or parameters.
  std::string name;
  // Integers as given, pointers and out-references as addresses, floats x 1000.
  std::vector<int64_t> args;
  std::vector<uint8_t> bytes;  // the data of an APP report
};

// The operations fall into two groups: silent stubs that return a constant, and operations that go
// through Record first. No setter stores anything, so a getter's answer does not depend on earlier
// calls. A subclass that overrides a recorded operation replaces its logging too, unless the
// override calls Record or the base method.
class ModuleRtpRtcpDouble : public ModuleRtpRtcpPrivate {
 public:
  // Returns a copy made under the lock, so a test can walk it while another thread is still
  // logging. Calls made later do not appear in it.
  std::vector<ModuleCall> Calls() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The calls of one operation, oldest first.
  std::vector<ModuleCall> CallsOf(const std::string &name) const
  {
    // The scan reads calls_ directly instead of going through Calls(), which would lock the same
    // non-recursive mutex a second time on this thread.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ModuleCall> found;
    for (const ModuleCall &call : calls_) {
      // The whole name must match, so asking for ChangeNetParametesByNewEstimatedBW does not
      // return the BW2 calls. A misspelt name gives an empty result, not an error.
      if (call.name == name) {
        found.push_back(call);
      }
    }
    return found;
  }
  // Drops what was logged so far, for example during a test's setup. Vectors already returned by
  // Calls or CallsOf are copies and stay as they are.
  void ClearCalls()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

  // From here to SetLocalSSRC the operations leave no trace in the log, with RTT as the one
  // exception, so a search for their names finds nothing. The constant 0 here means that a caller
  // waiting for this long does not wait at all.
  int32_t TimeUntilNextProcess() override
  {
    return 0;
  }
  int32_t Process() override
  {
    return 0;
  }
  // The pointer is dropped, so DefaultModuleRegistered still answers false after a successful
  // registration.
  int32_t RegisterDefaultModule(RtpRtcp *) override
  {
    return 0;
  }
  int32_t DeRegisterDefaultModule() override
  {
    return 0;
  }
  bool DefaultModuleRegistered() override
  {
    return false;
  }
  // Stays 0 even after RegisterChildModule, which logs the child but keeps no list.
  uint32_t NumberChildModules() override
  {
    return 0;
  }
  int32_t InitReceiver() override
  {
    return 0;
  }
  int32_t RegisterIncomingDataCallback(RtpData *) override
  {
    return 0;
  }
  int32_t RegisterIncomingRTPCallback(RtpFeedback *) override
  {
    return 0;
  }
  int32_t SetPacketTimeout(uint32_t, uint32_t) override
  {
    return 0;
  }
  int32_t SetPeriodicDeadOrAliveStatus(bool, uint8_t) override
  {
    return 0;
  }
  // Reports 0 but writes neither reference. The same holds for the other stubs with output
  // parameters, so a caller reads back whatever it put there and has to initialise it first.
  int32_t PeriodicDeadOrAliveStatus(bool &, uint8_t &) override
  {
    return 0;
  }
  int32_t RegisterReceivePayload(const char[32], int8_t, uint32_t, uint8_t, uint32_t) override
  {
    return 0;
  }
  int32_t DeRegisterReceivePayload(int8_t) override
  {
    return 0;
  }
  int32_t RegisteredRecePT(int8_t) override
  {
    return 0;
  }
  int32_t ReceivePayloadType(const char[32], uint32_t, uint8_t, int8_t *, uint32_t) override
  {
    return 0;
  }
  // The name buffer is left as it was, without even a terminating zero, so it must not be read as
  // a string unless the caller filled it.
  int32_t ReceivePayload(int8_t, char[32], uint32_t *, uint8_t *, uint32_t *) override
  {
    return 0;
  }
  uint32_t RemoteTimestamp() override
  {
    return 0;
  }
  int32_t EstimatedRemoteTimeStamp(uint32_t &) override
  {
    return 0;
  }
  // Does not follow SetRemoteSSRC: that call is logged, but its value is not kept for this getter.
  uint32_t RemoteSSRC() override
  {
    return 0;
  }
  // The array parameter is really a pointer and nothing is written through it. The result of 0
  // fits a list without entries.
  int32_t RemoteCSRCs(uint32_t[kRtpCsrcSize]) override
  {
    return 0;
  }
  int32_t RemotePayload(char[32], int8_t *, uint32_t *, uint8_t *) override
  {
    return 0;
  }
  int32_t RemotePayloadType(uint8_t *) override
  {
    return 0;
  }
  int32_t SSRCFilter(uint32_t &) override
  {
    return 0;
  }
  int32_t SetSSRCFilter(bool, uint32_t) override
  {
    return 0;
  }
  // The packet is neither parsed nor passed on, so nothing given here leads to a recorded call.
  int32_t IncomingPacket(const uint8_t *, uint16_t, int32_t) override
  {
    return 0;
  }
  int32_t InitSender() override
  {
    return 0;
  }
  int32_t RegisterSendTransport(Transport *) override
  {
    return 0;
  }
  int32_t RegisterSendTransportRtx(Transport *) override
  {
    return 0;
  }
  int32_t GetSocketUnsentDataLen() override
  {
    return 0;
  }
  int32_t SetMaxTransferUnit(uint16_t) override
  {
    return 0;
  }
  int32_t SetTransportOverhead(bool, bool, uint8_t) override
  {
    return 0;
  }
  // A part that sizes its packets by this answer gets no room for payload, so a test that needs
  // packets built from it has to override it with a real length.
  uint16_t MaxPayloadLength() override
  {
    return 0;
  }
  uint16_t MaxDataPayloadLength() override
  {
    return 0;
  }
  int32_t RegisterSendPayload(const char[32], int8_t, uint32_t, uint8_t, uint32_t) override
  {
    return 0;
  }
  int32_t DeRegisterSendPayload(int8_t) override
  {
    return 0;
  }
  int32_t RegisterIDRRequestRec(IDRReqReceive &) override
  {
    return 0;
  }
  int32_t DeregisterIDRRequestRec() override
  {
    return 0;
  }
  uint32_t StartTimestamp() override
  {
    return 0;
  }
  int32_t SetStartTimestamp(uint32_t, bool) override
  {
    return 0;
  }
  // SetSequenceNumber does not change this answer; it stays 0.
  uint16_t SequenceNumber() override
  {
    return 0;
  }
  int32_t SetSequenceNumber(uint16_t) override
  {
    return 0;
  }
  // Also 0 after SetSSRC, so code that compares its own SSRC with the module's needs an override
  // to see another value.
  uint32_t SSRC() override
  {
    return 0;
  }
  int32_t SetSSRC(uint32_t) override
  {
    return 0;
  }
  int32_t CSRCs(uint32_t[kRtpCsrcSize]) override
  {
    return 0;
  }
  int32_t SetCSRCs(const uint32_t[kRtpCsrcSize], uint8_t) override
  {
    return 0;
  }
  int32_t SetCSRCStatus(bool) override
  {
    return 0;
  }
  int32_t SetSendingStatus(bool) override
  {
    return 0;
  }
  // Remains false after SetSendingStatus(true). To reach a branch that runs only while sending, a
  // subclass has to answer true here; calling the setter has no effect.
  bool Sending() override
  {
    return false;
  }
  int32_t SetSendingMediaStatus(bool) override
  {
    return 0;
  }
  // Independent of Sending, so a subclass that plays an active sender may have to override both.
  bool SendingMedia() override
  {
    return false;
  }
  uint32_t BitrateSent() override
  {
    return 0;
  }
  int32_t SendOutgoingData(const OutgoingData &) override
  {
    return 0;
  }
  int32_t EnableCVO(int32_t, uint8_t) override
  {
    return 0;
  }
  int32_t GetCVO(int32_t *) override
  {
    return 0;
  }
  int32_t SetRtxMode(ReTransMissionMode, int32_t) override
  {
    return 0;
  }
  int32_t RegisterIncomingRTCPCallback(RtcpFeedback *) override
  {
    return 0;
  }
  // An enum return needs a named neutral value, here the off state. SetRTCPStatus does not alter
  // it.
  RTCPMethod RTCP() override
  {
    return kRtcpOff;
  }
  int32_t SetRTCPStatus(RTCPMethod) override
  {
    return 0;
  }
  int32_t SetCNAME(const char[256]) override
  {
    return 0;
  }
  // Returns 0 with the 256-byte buffer untouched; SetCNAME does not feed it.
  int32_t CNAME(char[256]) override
  {
    return 0;
  }
  int32_t RemoteCNAME(uint32_t, char[256]) override
  {
    return 0;
  }
  int32_t RemoteNTP(uint32_t *, uint32_t *, uint32_t *, uint32_t *) override
  {
    return 0;
  }
  int32_t AddMixedCNAME(uint32_t, const char[256]) override
  {
    return 0;
  }
  int32_t RemoveMixedCNAME(uint32_t) override
  {
    return 0;
  }
  // The one logged operation in this group. None of the four outputs is written, so the caller
  // goes on with its own starting values although the result is 0.
  int32_t RTT(uint32_t remoteSSRC, uint16_t *RTT, uint16_t *avgRTT, uint16_t *minRTT,
              uint16_t *maxRTT) override
  {
    // Widening from unsigned keeps large SSRCs positive: 0xFFFFFFFF is logged as 4294967295, not
    // as -1. The channel of outputs follows in parameter order, args[1] to args[4].
    Record("RTT",
           {static_cast<int64_t>(remoteSSRC), reinterpret_cast<intptr_t>(RTT),
            reinterpret_cast<intptr_t>(avgRTT), reinterpret_cast<intptr_t>(minRTT),
            reinterpret_cast<intptr_t>(maxRTT)},
           {});
    return 0;
  }
  int32_t ResetRTT(uint32_t) override
  {
    return 0;
  }
  int32_t SendRTCP(uint32_t) override
  {
    return 0;
  }
  int32_t SendRTCPReferencePictureSelection(uint64_t) override
  {
    return 0;
  }
  int32_t SendRTCPSliceLossIndication(uint8_t) override
  {
    return 0;
  }
  int32_t ResetStatisticsRTP() override
  {
    return 0;
  }
  // The reference outputs keep the caller's values and the optional pointers are not looked at, so
  // null is accepted here.
  int32_t StatisticsRTP(uint8_t &, uint32_t &, uint32_t &, uint32_t &, RTCPExtendedReportBlock *,
                        uint32_t *) override
  {
    return 0;
  }
  int32_t ResetReceiveDataCountersRTP() override
  {
    return 0;
  }
  int32_t ResetSendDataCountersRTP() override
  {
    return 0;
  }
  int32_t DataCountersRTP(VieStatusType, uint32_t *, uint32_t *, uint32_t *) override
  {
    return 0;
  }
  int32_t GetChrRcvRtpRtcpSpecialStatistics(LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS *) override
  {
    return 0;
  }
  int32_t GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *) override
  {
    return 0;
  }
  int32_t RemoteRTCPStat(RTCPSenderInfo *) override
  {
    return 0;
  }
  // A fixed 0, whatever bitrate was passed to the ChangeNet operations before.
  uint32_t NetBandWidth() override
  {
    return 0;
  }
  int32_t RemoteRTCPStat(uint32_t, RTCPReportBlock *, RTCPExtendedReportBlock *) override
  {
    return 0;
  }
  int32_t AddRTCPReportBlock(uint32_t, const RTCPReportBlock *) override
  {
    return 0;
  }
  int32_t RemoveRTCPReportBlock(uint32_t) override
  {
    return 0;
  }
  int32_t AddRTCPExtendedReportBlock(uint32_t, const RTCPExtendedReportBlock *) override
  {
    return 0;
  }
  int32_t RemoveRTCPExtendedReportBlock(uint32_t) override
  {
    return 0;
  }
  int32_t SetRTCPApplicationSpecificData(uint8_t, uint32_t, const uint8_t *, uint16_t) override
  {
    return 0;
  }
  int32_t SetRTCPVoIPMetrics(const RTCPVoIPMetric *) override
  {
    return 0;
  }
  // SetTMMBRStatus(true) leaves this at false.
  bool TMMBR() override
  {
    return false;
  }
  int32_t SetTMMBRStatus(bool) override
  {
    return 0;
  }
  int32_t OnBandwidthEstimateUpdate(uint16_t) override
  {
    return 0;
  }
  // Answers with the off state even after SetNACKStatus; a test of retransmission requests that
  // depend on it has to override it.
  NACKMethod NACK() override
  {
    return kNackOff;
  }
  int32_t SetNACKStatus(NACKMethod) override
  {
    return 0;
  }
  int32_t SendNACK(const uint16_t *, uint16_t) override
  {
    return 0;
  }
  int32_t SetStorePacketsStatus(bool, uint16_t) override
  {
    return 0;
  }
  int32_t SetRtcpBwParams(uint32_t, uint32_t) override
  {
    return 0;
  }
  int32_t SetRtcpMinInterval(uint32_t) override
  {
    return 0;
  }
  int32_t RegisterIncomingVideoCallback(RtpVideoFeedback *) override
  {
    return 0;
  }
  int32_t SetCameraDelay(int32_t) override
  {
    return 0;
  }
  int32_t SetSendBitrate(uint32_t, uint16_t, uint16_t) override
  {
    return 0;
  }
  int32_t SetGenericFECStatus(int32_t, uint8_t, uint8_t) override
  {
    return 0;
  }
  int32_t SetGenericSECStatus(int32_t, FECMethod, uint32_t) override
  {
    return 0;
  }
  int32_t ChangeSECFactor(int32_t) override
  {
    return 0;
  }
  int32_t SetArqMaxStorePktTime(uint16_t) override
  {
    return 0;
  }
  int32_t SetRtxPayLoadTpye(int8_t) override
  {
    return 0;
  }
  // The enabled flag is not cleared, so an uninitialised bool passed in is still uninitialised
  // afterwards.
  int32_t GenericFECStatus(bool &, uint8_t &, uint8_t &) override
  {
    return 0;
  }
  int32_t GenericSECStatus(bool &, FECMethod &, uint32_t &) override
  {
    return 0;
  }
  int32_t SetReceiveFECMethod(FECMethod) override
  {
    return 0;
  }
  int32_t EnableDecComplementVideo(int32_t) override
  {
    return 0;
  }
  int32_t SetFECCodeRate(uint8_t, uint8_t, uint8_t) override
  {
    return 0;
  }
  int32_t SetTargetMediaNum(uint8_t, uint8_t, uint8_t) override
  {
    return 0;
  }
  int32_t SetTargetMultiFrameNum(uint8_t) override
  {
    return 0;
  }
  int32_t SetTargetMtu(uint16_t) override
  {
    return 0;
  }
  int32_t SetFECChoiceCause(uint8_t, uint8_t) override
  {
    return 0;
  }
  int32_t SetH264PacketizationMode(H264Packetization) override
  {
    return 0;
  }
  int32_t SetNetworkType(uint32_t) override
  {
    return 0;
  }
  int32_t SetNetworkTypeLocal(uint32_t) override
  {
    return 0;
  }
  int32_t SetH264SendModeNALU_PPS_SPS(int32_t) override
  {
    return 0;
  }
  int32_t SetKeyFrameRequestMethod(KeyFrameRequestMethod) override
  {
    return 0;
  }
  int32_t RequestKeyFrame(FrameType) override
  {
    return 0;
  }
  int32_t RegisterRtpSender(void *) override
  {
    return 0;
  }
  int32_t DeregisterRtpSender() override
  {
    return 0;
  }
  int32_t RegisterRtcpSender(void *) override
  {
    return 0;
  }
  int32_t DeregisterRtcpSender() override
  {
    return 0;
  }
  int32_t RegisterRtpReceiver(int32_t, void *) override
  {
    return 0;
  }
  int32_t DeregisterRtpReceiver(int32_t) override
  {
    return 0;
  }
  int32_t RegisterRtcpReceiver(int32_t, void *) override
  {
    return 0;
  }
  int32_t DeregisterRtcpReceiver(int32_t) override
  {
    return 0;
  }
  // Stays null after RegisterRtpSender, since that stub drops its pointer. Code that casts this
  // result to a sender must check for null or be given an override.
  void *GetRtpSender() override
  {
    return nullptr;
  }
  void *GetRtcpSender() override
  {
    return nullptr;
  }
  void *GetRtpReceiver() override
  {
    return nullptr;
  }
  // Null for the same reason: RegisterRtcpReceiver keeps nothing, whatever channel it is given.
  void *GetRtcpReceiver() override
  {
    return nullptr;
  }
  int32_t SetRefIndex(int16_t *, int16_t, uint32_t) override
  {
    return 0;
  }
  int32_t RegisterDefaultModuleOnly(RtpRtcp *) override
  {
    return 0;
  }
  int32_t DeRegisterDefaultModuleOnly() override
  {
    return 0;
  }
  int32_t RegisterSetNackStatusCallback(RtcpVideoCallback *) override
  {
    return 0;
  }
  int32_t DeregisterSetNackStatusCallback() override
  {
    return 0;
  }
  int32_t SetARSBitrateRange(uint32_t, uint32_t, uint32_t) override
  {
    return 0;
  }
  int32_t EnableARSCtrlBandWidth(int32_t) override
  {
    return 0;
  }
  int32_t GetFECCodeRate(VieStatusType, uint8_t &, uint8_t &, uint8_t &) override
  {
    return 0;
  }
  int32_t GetFECChoiceCause(uint8_t &, uint8_t &) override
  {
    return 0;
  }
  int32_t GetSendBitrate(uint32_t &, VieStatusType) override
  {
    return 0;
  }
  int32_t GetRecvBitrate(uint32_t &, uint32_t &) override
  {
    return 0;
  }
  int32_t GetNtpInfo(uint32_t &, uint32_t &, uint32_t &) override
  {
    return 0;
  }
  int32_t GetRemoteSSRC(uint32_t &, int32_t) override
  {
    return 0;
  }
  int32_t SetRTPPktLossRateParams(int32_t, float) override
  {
    return 0;
  }
  int32_t RegisterRTPPktLossRate(RtpRtcpPktLossRate &) override
  {
    return 0;
  }
  int32_t DeregisterRTPPktLossRate() override
  {
    return 0;
  }
  int32_t SetRecordCodecInfo(const VideoCodec &) override
  {
    return 0;
  }
  int32_t RecordOutgoingData(FrameType, int8_t, uint32_t, const uint8_t *, uint32_t) override
  {
    return 0;
  }
  int32_t TranmistRawImage(const RawImage &) override
  {
    return 0;
  }
  int32_t IsRecordNeedIDR() override
  {
    return 0;
  }
  // A separate answer from RTCP(); overriding one of them leaves the other at off.
  RTCPMethod DecoderGetRTCPStatus() override
  {
    return kRtcpOff;
  }
  int32_t SetTSMode(int32_t) override
  {
    return 0;
  }
  int32_t SetSessionStarting(int32_t) override
  {
    return 0;
  }
  int32_t GetSenderSessionTimeInterval(uint32_t &) override
  {
    return 0;
  }
  int32_t GetRecvSessionTimeInterval(uint32_t &) override
  {
    return 0;
  }
  // The struct is not filled or zeroed, so its fields hold what the caller set.
  int32_t GetSenderSessionInfo(uint32_t, STRU_SESSION_SEND_INFO &) override
  {
    return 0;
  }
  int32_t GetRecvSessionInfo(uint32_t, STRU_SESSION_RECV_INFO &) override
  {
    return 0;
  }
  int32_t EnableStatsPktLossRateNQ(int32_t) override
  {
    return 0;
  }
  int32_t UpdateNetQualityReport(float &, uint32_t &) override
  {
    return 0;
  }
  uint32_t GetTmmbrCalcBrkbit() override
  {
    return 0;
  }
  // Not logged and without effect on GetRtcpBw, which has its own constant and does leave an
  // entry.
  int32_t CalcRtcpBw() override
  {
    return 0;
  }
  int32_t EnablePLI(int32_t) override
  {
    return 0;
  }
  int32_t SendFir() override
  {
    return 0;
  }
  int32_t SetRecvCVOID(uint8_t) override
  {
    return 0;
  }
  int32_t SetLocalSSRC(uint32_t) override
  {
    return 0;
  }

  // The operations the module's parts call back into; each is recorded.
  int32_t RegisterChildModule(RtpRtcp *module) override
  {
    // The child is kept as a number only and is not owned. To check which module came in, convert
    // the expected pointer with reinterpret_cast to intptr_t and compare it with args[0].
    Record("RegisterChildModule", {reinterpret_cast<intptr_t>(module)}, {});
    return 0;
  }
  int32_t DeRegisterChildModule(RtpRtcp *module) override
  {
    Record("DeRegisterChildModule", {reinterpret_cast<intptr_t>(module)}, {});
    return 0;
  }
  int32_t SetRemoteSSRC(uint32_t ssrc) override
  {
    // Logged even if the value is the same as before, so repeated reports show up as separate
    // entries.
    Record("SetRemoteSSRC", {static_cast<int64_t>(ssrc)}, {});
    return 0;
  }
  int32_t GetTmmbrStatusByChennel() override
  {
    Record("GetTmmbrStatusByChennel", {}, {});
    return 0;
  }
  int8_t SendPayloadType() override
  {
    Record("SendPayloadType", {}, {});
    return 0;
  }
  RtpVideoCodecTypes ReceivedVideoCodec() override
  {
    // Plain queries are logged as well. A test that counts all calls has to allow for them or
    // filter with CallsOf.
    Record("ReceivedVideoCodec", {}, {});
    return kRtpNoVideo;
  }
  RtpVideoCodecTypes SendVideoCodec() override
  {
    Record("SendVideoCodec", {}, {});
    return kRtpNoVideo;
  }
  void OnReceivedNTP() override
  {
    Record("OnReceivedNTP", {}, {});
  }
  void OnPacketLossStatisticsUpdate(uint8_t fractionLost, int32_t extendedBlock,
                                    uint8_t resiPacketLoss, uint16_t lostInOneFrame,
                                    uint16_t recvBitrate10k, uint8_t resiFrameLoss, uint16_t rtt,
                                    uint16_t avgRtt, uint16_t delayVariation,
                                    uint32_t extendedHighSeqNum, uint32_t cumulativeLost,
                                    uint32_t jitter, int32_t changed) override
  {
    // The positions follow the parameters: fractionLost is args[0], rtt is args[6], jitter is
    // args[11] and changed is args[12].
    Record("OnPacketLossStatisticsUpdate",
           {static_cast<int64_t>(fractionLost), static_cast<int64_t>(extendedBlock),
            static_cast<int64_t>(resiPacketLoss), static_cast<int64_t>(lostInOneFrame),
            static_cast<int64_t>(recvBitrate10k), static_cast<int64_t>(resiFrameLoss),
            static_cast<int64_t>(rtt), static_cast<int64_t>(avgRtt),
            static_cast<int64_t>(delayVariation), static_cast<int64_t>(extendedHighSeqNum),
            static_cast<int64_t>(cumulativeLost), static_cast<int64_t>(jitter),
            static_cast<int64_t>(changed)},
           {});
  }
  void ChangeNetParametesByNewEstimatedBW(uint32_t newBitrate, uint8_t fractionLost, uint16_t rtt,
                                          uint8_t avgResiPacketLoss, uint16_t maxContiLoss,
                                          uint16_t lostIn2Frm, uint16_t lostIn3Frm,
                                          uint8_t avgResiFrameLoss) override
  {
    // newBitrate is args[0], fractionLost args[1] and rtt args[2]. The call is not forwarded to
    // the BW2 variant, so one call makes one entry.
    Record("ChangeNetParametesByNewEstimatedBW",
           {static_cast<int64_t>(newBitrate), static_cast<int64_t>(fractionLost),
            static_cast<int64_t>(rtt), static_cast<int64_t>(avgResiPacketLoss),
            static_cast<int64_t>(maxContiLoss), static_cast<int64_t>(lostIn2Frm),
            static_cast<int64_t>(lostIn3Frm), static_cast<int64_t>(avgResiFrameLoss)},
           {});
  }
  void ChangeNetParametesByNewEstimatedBW2(uint32_t newBitrate, uint8_t fractionLost, uint16_t rtt,
                                           uint8_t avgResiPacketLoss, uint16_t maxContiLoss,
                                           uint16_t lostIn2Frm, uint16_t lostIn3Frm,
                                           uint8_t avgResiFrameLoss) override
  {
    // Same layout as the entry above; only the name tells the two apart.
    Record("ChangeNetParametesByNewEstimatedBW2",
           {static_cast<int64_t>(newBitrate), static_cast<int64_t>(fractionLost),
            static_cast<int64_t>(rtt), static_cast<int64_t>(avgResiPacketLoss),
            static_cast<int64_t>(maxContiLoss), static_cast<int64_t>(lostIn2Frm),
            static_cast<int64_t>(lostIn3Frm), static_cast<int64_t>(avgResiFrameLoss)},
           {});
  }
  void changeEncBitrateOnly(uint32_t bitrate) override
  {
    Record("changeEncBitrateOnly", {static_cast<int64_t>(bitrate)}, {});
  }
  int32_t GetRTPExtendHeader(uint8_t &lossrate, uint16_t &jitter, uint16_t &audioBandwidth,
                             uint16_t &videoBandwidth) override
  {
    // The addresses show which variables were passed, not what they held. Nothing is written to
    // them, so a part that reads them afterwards sees its own starting values.
    Record(
        "GetRTPExtendHeader",
        {reinterpret_cast<intptr_t>(&lossrate), reinterpret_cast<intptr_t>(&jitter),
         reinterpret_cast<intptr_t>(&audioBandwidth), reinterpret_cast<intptr_t>(&videoBandwidth)},
        {});
    return 0;
  }
  int32_t OnReceivedTMMBR() override
  {
    Record("OnReceivedTMMBR", {}, {});
    return 0;
  }
  int32_t OnReceivedBandwidthEstimateUpdate(uint16_t minBitrateKbit,
                                            uint16_t maxBitrateKbit) override
  {
    Record("OnReceivedBandwidthEstimateUpdate",
           {static_cast<int64_t>(minBitrateKbit), static_cast<int64_t>(maxBitrateKbit)}, {});
    return 0;
  }
  int32_t OnOverUseStateUpdate(const RateControlInput &input) override
  {
    // The address may be stale once the call has returned, so it serves for comparison and must
    // not be dereferenced later. A test that needs the fields has to copy them in an override.
    Record("OnOverUseStateUpdate", {reinterpret_cast<intptr_t>(&input)}, {});
    return 0;
  }
  int32_t OnReceivedIntraFrameRequest(uint8_t message) override
  {
    Record("OnReceivedIntraFrameRequest", {static_cast<int64_t>(message)}, {});
    return 0;
  }
  int32_t OnReceivedSliceLossIndication(uint8_t pictureID) override
  {
    Record("OnReceivedSliceLossIndication", {static_cast<int64_t>(pictureID)}, {});
    return 0;
  }
  int32_t OnReceivedReferencePictureSelectionIndication(uint64_t pictureID) override
  {
    // A braced list refuses the narrowing from uint64_t, so the cast is required. IDs from 2^63
    // upwards come out negative: all bits set reads as -1, and casting back to uint64_t restores
    // the value.
    Record("OnReceivedReferencePictureSelectionIndication", {static_cast<int64_t>(pictureID)}, {});
    return 0;
  }
  void OnRequestSendReport() override
  {
    Record("OnRequestSendReport", {}, {});
  }
  uint16_t RemoteSequenceNumber() override
  {
    Record("RemoteSequenceNumber", {}, {});
    return 0;
  }
  uint32_t PacketCountSent() override
  {
    // Together with ByteCountSent this shows that a part asked for its send totals, though both
    // answers are 0.
    Record("PacketCountSent", {}, {});
    return 0;
  }
  uint32_t ByteCountSent() override
  {
    Record("ByteCountSent", {}, {});
    return 0;
  }
  uint32_t BitrateReceivedNow() override
  {
    Record("BitrateReceivedNow", {}, {});
    return 0;
  }
  uint32_t SendTimeOfSendReport(uint32_t lastSR) override
  {
    // lastSR can be checked in args[0]. The answer of 0 gives the caller no send time to work from
    // unless a subclass supplies one.
    Record("SendTimeOfSendReport", {static_cast<int64_t>(lastSR)}, {});
    return 0;
  }
  int32_t LastReceivedNTP(uint32_t &RTCPArrivalTimeSecs, uint32_t &RTCPArrivalTimeFrac,
                          uint32_t &remoteSR, int32_t channelId) override
  {
    // channelId is args[3], after the three output addresses. Those outputs are not written
    // although the call returns 0.
    Record("LastReceivedNTP",
           {reinterpret_cast<intptr_t>(&RTCPArrivalTimeSecs),
            reinterpret_cast<intptr_t>(&RTCPArrivalTimeFrac), reinterpret_cast<intptr_t>(&remoteSR),
            static_cast<int64_t>(channelId)},
           {});
    return 0;
  }
  int32_t ReportBlockStatistics(uint8_t *fraction_lost, uint32_t *cum_lost, uint32_t *ext_max,
                                uint32_t *jitter, int32_t channelId) override
  {
    // A null output pointer is logged as 0 on the usual platforms, so a test can see which figures
    // the caller left out. channelId is args[4].
    Record("ReportBlockStatistics",
           {reinterpret_cast<intptr_t>(fraction_lost), reinterpret_cast<intptr_t>(cum_lost),
            reinterpret_cast<intptr_t>(ext_max), reinterpret_cast<intptr_t>(jitter),
            static_cast<int64_t>(channelId)},
           {});
    return 0;
  }
  int32_t ExtendRtcpReportBlockStatistics(RTCPExtendedReportBlock *extendedReportBlock,
                                          int32_t channelId) override
  {
    Record("ExtendRtcpReportBlockStatistics",
           {reinterpret_cast<intptr_t>(extendedReportBlock), static_cast<int64_t>(channelId)}, {});
    return 0;
  }
  void EnableFeedbackReceivedBitrateBYAPP(int32_t enable) override
  {
    Record("EnableFeedbackReceivedBitrateBYAPP", {static_cast<int64_t>(enable)}, {});
  }
  int32_t ReportBlockSeqNum(uint32_t *extendedHighSeqNum, int32_t channelId) override
  {
    Record("ReportBlockSeqNum",
           {reinterpret_cast<intptr_t>(extendedHighSeqNum), static_cast<int64_t>(channelId)}, {});
    return 0;
  }
  uint8_t GetFractionLostInReport(int32_t channelId) override
  {
    // The channel is the only input, so args[0] tells which one was asked about; no loss is
    // reported for any of them.
    Record("GetFractionLostInReport", {static_cast<int64_t>(channelId)}, {});
    return 0;
  }
  int32_t OnRequestIntraFrame(FrameType frameType) override
  {
    // The enum is stored as its number, so compare it with the expected FrameType cast to int64_t.
    Record("OnRequestIntraFrame", {static_cast<int64_t>(frameType)}, {});
    return 0;
  }
  void OnReceivedNACK(uint16_t nackSequenceNumbersLength,
                      const uint16_t *nackSequenceNumbers) override
  {
    // Braces make a list with one element, the length. Parentheses would build that many zeros
    // instead: a length of 3 would give 0, 0, 0.
    std::vector<int64_t> args{nackSequenceNumbersLength};
    // The numbers are copied because the array belongs to the caller. Length 3 with 7, 8, 12 is
    // logged as 3, 7, 8, 12; a null array with length 3 leaves just the 3.
    for (uint16_t i = 0; nackSequenceNumbers != nullptr && i < nackSequenceNumbersLength; ++i) {
      args.push_back(nackSequenceNumbers[i]);
    }
    Record("OnReceivedNACK", args, {});
  }
  void OnReceivedAPPReport(uint8_t subType, uint32_t name, uint16_t length,
                           const uint8_t *data) override
  {
    // The three unsigned values fit int64_t, so the list needs no casts. The data is copied, so it
    // can be read after the caller's buffer is gone. For null data bytes is empty while args[2]
    // keeps the stated length; otherwise data must hold at least length bytes.
    Record("OnReceivedAPPReport", {subType, name, length},
           data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + length));
  }
  int32_t UpdateTMMBR(int32_t channelId) override
  {
    Record("UpdateTMMBR", {static_cast<int64_t>(channelId)}, {});
    return 0;
  }
  int32_t SetTMMBN(const TMMBRSet *boundingSet, uint32_t maxBitrateKbit, int32_t channelId) override
  {
    // Just the address of the set is kept, not its entries; the bitrate is args[1] and the channel
    // args[2].
    Record("SetTMMBN",
           {reinterpret_cast<intptr_t>(boundingSet), static_cast<int64_t>(maxBitrateKbit),
            static_cast<int64_t>(channelId)},
           {});
    return 0;
  }
  int32_t BoundingSet(int32_t &owner, TMMBRSet *&boundingSet, int32_t channelId) override
  {
    // owner is logged as the address of the caller's variable, but boundingSet as the pointer
    // value it holds on entry. Neither is changed.
    Record("BoundingSet",
           {reinterpret_cast<intptr_t>(&owner), reinterpret_cast<intptr_t>(boundingSet),
            static_cast<int64_t>(channelId)},
           {});
    return 0;
  }
  int32_t TMMBRReceived(uint32_t size, uint32_t accNumCandidates, TMMBRSet *candidateSet,
                        int32_t channelId) override
  {
    // size and accNumCandidates come first, then the set's address in args[2] and the channel in
    // args[3]. The candidates themselves are not copied.
    Record("TMMBRReceived",
           {static_cast<int64_t>(size), static_cast<int64_t>(accNumCandidates),
            reinterpret_cast<intptr_t>(candidateSet), static_cast<int64_t>(channelId)},
           {});
    return 0;
  }
  void ExtendRTPNextFrame(int32_t flag) override
  {
    Record("ExtendRTPNextFrame", {static_cast<int64_t>(flag)}, {});
  }
  int32_t OnSSRCChanged() override
  {
    Record("OnSSRCChanged", {}, {});
    return 0;
  }
  uint32_t GetRtcpBw() override
  {
    // The 0 is constant, so a test of timing that depends on this bandwidth has to override it and
    // call Record itself if it still wants the entry.
    Record("GetRtcpBw", {}, {});
    return 0;
  }

 protected:
  // Protected so that a subclass can log from its own overrides. It takes the vectors by value, so
  // a temporary list is moved into the log without a copy.
  void Record(const char *name, std::vector<int64_t> args, std::vector<uint8_t> bytes)
  {
    // Held just for the append. With several threads, the order of the log is the order in which
    // they get this lock.
    std::lock_guard<std::mutex> lock(mutex_);
    // The braces fill ModuleCall by position, so name, args and bytes have to stay in that order
    // in the struct. The name is copied into a string.
    calls_.push_back({name, std::move(args), std::move(bytes)});
  }

 private:
  // Mutable because Calls and CallsOf are const but still have to lock it.
  mutable std::mutex mutex_;
  // Oldest first and guarded by mutex_. It grows with each recorded call until ClearCalls empties
  // it.
  std::vector<ModuleCall> calls_;
};

}  // namespace lvx_test
