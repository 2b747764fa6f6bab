// The engine's RTP/RTCP interface over the shared data: each call looks the
// channel up under the channel manager's read lock, calls the channel or its
// encoder and records the error on failure. It keeps no state of its own.
#pragma once

#include "vie_ref_count.h"
#include "vie_rtp_rtcp.h"
#include "vie_shared_data.h"

namespace lvx_engine {

// Names alone are enough here, because the header uses these three classes just through pointers
// and references. The private templates further down are declared without bodies, so they can be
// used only where their definitions are visible too.
class ViEChannel;
class ViEChannelManagerScoped;
class ViEEncoder;

// ViESharedData is a virtual base, so a class that joins this interface with others built on the
// same virtual base holds a single copy of the shared data. The most derived class constructs that
// copy, whatever this class's constructor would pass to it.
class ViERTP_RTCPImpl : public ViERTP_RTCP, public ViERefCount, public virtual ViESharedData {
 public:
  // The one override without a channel number: it concerns the interface object itself, so no
  // channel lookup comes into it.
  int Release() override;
  int SetLocalSSRC(int videoChannel, unsigned int SSRC) override;
  // The value comes back through the reference and the return value tells success from failure, so
  // a caller must check the return before using SSRC. The other getters with reference outputs
  // follow the same pattern.
  int GetLocalSSRC(int videoChannel, unsigned int &SSRC) override;
  int GetRemoteSSRC(int videoChannel, unsigned int &SSRC) override;
  // The bound in the parameter is not enforced, since an array parameter is a plain pointer in
  // C++. The caller must supply room for kRtpCsrcSize entries itself.
  int GetRemoteCSRCs(int videoChannel, unsigned int CSRCs[kRtpCsrcSize]) override;
  int SetStartSequenceNumber(int videoChannel, unsigned short sequenceNumber) override;
  int SetRTCPStatus(int videoChannel, ViERTCPMode rtcpMode) override;
  int GetRTCPStatus(int videoChannel, ViERTCPMode &rtcpMode) override;
  int SetRTCPCName(int videoChannel, const char *rtcpCName) override;
  // No buffer size is passed, so the call cannot check the room: the caller's buffer must hold the
  // longest name and its terminating zero. GetRemoteRTCPCName has the same rule.
  int GetRTCPCName(int videoChannel, char *rtcpCName) override;
  int GetRemoteRTCPCName(int videoChannel, char *rtcpCName) override;
  // The parameter types are wider than an RTCP APP packet allows. Its subtype field has five bits,
  // so 0 to 31 fit, and its data must fill whole 32-bit words: 8 bytes fit the format, 10 do not.
  int SendApplicationDefinedRTCPPacket(int videoChannel, unsigned char subType, unsigned int name,
                                       const char *data, unsigned short dataLengthInBytes) override;
  // storeTimeMs is an unsigned short, so the longest time that can be asked for is 65535 ms, a
  // little over 65 seconds; a larger value wraps before the call sees it.
  int SetNACKStatus(int videoChannel, int enable, unsigned short storeTimeMs) override;
  int SetRtxSendPT(int videoChannel, signed char payloadType) override;
  int SetRtxMode(int videoChannel, ReTransMissionMode mode, int isSender) override;
  // RTP payload types have seven bits, 0 to 127, though these unsigned char parameters can carry
  // up to 255.
  int SetFECStatus(int videoChannel, int enable, unsigned char payloadTypeRED,
                   unsigned char payloadTypeFEC) override;
  int SetSECStatus(int videoChannel, int enable, ViEFECMode fecMethod,
                   unsigned int enableMultilFrame) override;
  int ChangeSECFactor(int videoChannel, int bChangeSECfactor) override;
  int SetFECLossRate(int videoChannel, ViEFECMode fecMethod, float fLossRate,
                     unsigned short averageFrameSize) override;
  int SetH264PacketizationMode(int videoChannel, H264Packetization mode) override;
  int SetNetworkType(int videoChannel, unsigned int type) override;
  int SetNetworkTypeLocal(int videoChannel, unsigned int type) override;
  int SetH264SendModeNALU_PPS_SPS(int videoChannel, int dontSend) override;
  int SetKeyFrameRequestMethod(int videoChannel, ViEKeyFrameRequestMethod method) override;
  int SetTMMBRStatus(int videoChannel, int enable) override;
  int GetReceivedRTCPStatistics(int videoChannel, unsigned short &fractionLost,
                                unsigned int &cumulativeLost, unsigned int &extendedMax,
                                unsigned int &jitter, int &rttMs, unsigned char &resiLoss,
                                unsigned short &maxContiLoss,
                                unsigned char &resiFrameLoss) override;
  int GetSentRTCPStatistics(int videoChannel, unsigned short &fractionLost,
                            unsigned int &cumulativeLost, unsigned int &extendedMax,
                            unsigned int &jitter, int &rttMs, unsigned char &resiLoss,
                            unsigned short &maxContiLoss, unsigned char &resiFrameLoss) override;
  int GetRTPStatistics(int videoChannel, VieStatusType type, unsigned int &packetsSent,
                       unsigned int &bytesReceived, unsigned int &packetsReceived) override;
  // The record is passed by pointer, unlike the reference outputs of the calls above, so a caller
  // can hand in null here.
  int GetSendNetStatus(int videoChannel, VieStatusType type,
                       _LVX_V_ENC_STATISTICS *statistics) override;
  int GetChrSndRTPRTCPStatistics(int videoChannel,
                                 LVX_V_ENC_CHR_RTPRTCP_STATISTICS *pstChrStatistics) override;
  int GetChrRcvRtpRtcpStatistics(int videoChannel,
                                 LVX_V_DEC_CHR_RTPRTCP_STATISTICS *pstChrStatistics) override;
  int GetNetBandWidth(int videoChannel, unsigned int &bandwidth) override;
  int StartRTPDump(int videoChannel, const char *fileNameUTF8, RTPDirections direction) override;
  int StopRTPDump(int videoChannel, RTPDirections direction) override;
  // The observer is a reference, so null cannot be registered to remove one. Removal is a call of
  // its own that names just the channel.
  int RegisterRTPObserver(int videoChannel, ViERTPObserver &observer) override;
  int DeregisterRTPObserver(int videoChannel) override;
  int RegisterRTCPObserver(int videoChannel, ViERTCPObserver &observer) override;
  int DeregisterRTCPObserver(int videoChannel) override;
  int RegisterNetQualityChg(int videoChannel, ViENetQualityChange &netQualityChange) override;
  int DeregisterNetQualityChg(int videoChannel) override;
  int SetNetQualityParam(int videoChannel, LVX_V_NET_QUALITY_CHANGE *netQualityParam) override;
  int GetFECRate(int videoChannel, VieStatusType type, unsigned char &keyFrameRate,
                 unsigned char &deltaFrameRate, unsigned char &nrdFrameRate) override;
  int GetFECChoiceCause(int videoChannel, unsigned char &byFilterLoss,
                        unsigned char &byMaxContiloss) override;
  int GetSendBitrate(int videoChannel, unsigned int &bitrate, VieStatusType type) override;
  int GetReceiveBitrate(int videoChannel, unsigned int &bitrate, unsigned int &frameRate) override;
  // In an NTP time stamp the fraction counts units of 1/2^32 second, so an ntpFrac of 0x80000000
  // means half a second, not a number of microseconds.
  int GetNtpInfo(int videoChannel, unsigned int &ntpSecs, unsigned int &ntpFrac,
                 unsigned int &rtpTimestamp) override;
  int SetSessionStarting(int videoChannel, int isStarting) override;
  int GetSenderSessionTimeInterval(int videoChannel, unsigned int &senderTimeInterval) override;
  int GetRecvSessionTimeInterval(int videoChannel, unsigned int &recvTimeInterval) override;
  int GetSenderSessionInfo(int videoChannel, unsigned int session,
                           STRU_SESSION_SEND_INFO &sessionInfo) override;
  int GetRecvSessionInfo(int videoChannel, unsigned int session,
                         STRU_SESSION_RECV_INFO &sessionInfo) override;
  int SetTSMode(int videoChannel, int bRenderBaseTS) override;
  int SetRTPPktLossRateParams(int videoChannel, int statPeriod, float pktLossRate) override;
  int RegisterRTPPktLossRate(int videoChannel, ViERtpRtcpPktLossRate &pRtpRtcpPktLossRate) override;
  int DeregisterRTPPktLossRate(int videoChannel) override;
  int EnableDecComplementVideo(int videoChannel, int enableComplementVideoType) override;
  int RegisterIDRRequestRec(int videoChannel, ViEIDRRequestReceive &receiver) override;
  int DeregisterIDRRequestRec(int videoChannel) override;
  int EnableCVO(int videoChannel, int enable, unsigned char id) override;
  int GetCVO(int videoChannel, int *enable) override;
  // Both arguments are plain channel numbers, so the compiler accepts them swapped. The
  // retransmission channel comes first here, as in RegistVcmRtx and RegisterOriChannel.
  int RegisterSendTransportRtx(int rtxChannel, int oriChannel) override;
  int RegisterRecvTransportRtx(int videoChannel, int otherChannel) override;
  int RegistVcmRtx(int rtxChannel, int oriChannel) override;
  int RegisterOriChannel(int rtxChannel, int oriChannel) override;
  int SetRtcpBwParams(int videoChannel, unsigned int rs, unsigned int rr) override;
  int SetRtcpMinInterval(int videoChannel, unsigned int trr) override;
  int EnablePLI(int videoChannel, int enable) override;
  int SetRecvCVOID(int videoChannel, unsigned char id) override;

  // The module's enumerations behind the interface's; unknown values give 0.
  static RTCPMethod RTCPMethodOf(ViERTCPMode mode);
  // The way back from RTCPMethodOf, and the only mapping here with a reverse. As unknown values
  // become 0, a mode that RTCPMethodOf does not know cannot be recovered by mapping its result
  // back.
  static ViERTCPMode ViERTCPModeOf(RTCPMethod method);
  static FECMethod FECMethodOf(ViEFECMode mode);
  static KeyFrameRequestMethod KeyFrameRequestMethodOf(ViEKeyFrameRequestMethod method);

 protected:
  // Constructor and destructor are protected, so outside code can neither create this class by
  // itself nor delete it through a pointer to it; it lives as the base part of a derived object.
  ViERTP_RTCPImpl();
  ~ViERTP_RTCPImpl() override;

 private:
  // The channel, or null with 12600 recorded and missing traced with its number.
  ViEChannel *ChannelOrError(const ViEChannelManagerScoped &cs, int videoChannel,
                             const char *missing);
  // op on the channel under the manager's read lock; op may also take the
  // holder to reach the channel's encoder.
  template <class Op>
  int WithChannel(int videoChannel, const char *missing, Op op);
  // Two channels, the first looked up first.
  template <class Op>
  int WithChannelPair(int first, int second, Op op);
  // An observer (de)registration: a refusal traced as failed, error recorded.
  template <class Op>
  int WithObserverChange(int videoChannel, const char *failed, int error, Op op);
  // The channel's encoder, or null with 12606 recorded and noEncoder traced.
  ViEEncoder *EncoderOrError(const ViEChannelManagerScoped &cs, int videoChannel, int traceId,
                             const char *noEncoder);
  // Takes the channel by reference, so a null result from ChannelOrError has to be dealt with
  // before this is called.
  bool RefusedWhileSending(ViEChannel &channel, int videoChannel);
  // A const void pointer lets one check serve records of different structs, such as the send and
  // receive statistics.
  bool NullRecord(const void *record, int videoChannel);
  int Failed(int error);
  // Takes and gives the same enumeration, so unlike the mappings above it does not translate
  // between interface and module. Being static, it needs no channel and no lock.
  static RTPDirections DumpSide(RTPDirections direction);
};

}  // namespace lvx_engine
