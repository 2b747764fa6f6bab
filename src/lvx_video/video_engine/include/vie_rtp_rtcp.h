// The engine's RTP/RTCP interface: SSRCs, RTCP, retransmission and FEC,
// packetisation, key-frame requests, statistics, dumps and observers of one
// channel. Fetched from the engine and released, never deleted by its holder.
#pragma once

#include <stdint.h>

#include "rtp_rtcp.h"
#include "rtp_rtcp_defines.h"
#include "vie_types.h"

// Gives a client the abstract RTP and RTCP controls of a channel, reached through a counted
// reference that Release gives back. Setters configure identity, retransmission, FEC and key-frame
// requests; getters fill caller-supplied references or records with statistics for the sending or
// receiving side. Events travel the other way, through observers registered per channel that the
// channel calls without owning. A separate group of calls pairs a retransmission channel with its
// original one.
struct _LVX_V_ENC_STATISTICS;
// These records are declared at global scope on purpose of matching their definitions: inside
// lvx_engine the same names would denote different, incomplete types. C++ allows an identical
// typedef to be repeated, so the defining header may contain these lines too.
struct _LVX_V_DEC_CHR_RTPRTCP_STATISTICS;
typedef struct _LVX_V_DEC_CHR_RTPRTCP_STATISTICS LVX_V_DEC_CHR_RTPRTCP_STATISTICS;
struct _LVX_V_NET_QUALITY_CHANGE;
typedef struct _LVX_V_NET_QUALITY_CHANGE LVX_V_NET_QUALITY_CHANGE;

namespace lvx_engine {

// Forward declarations suffice for the pointers and references below; an implementation that calls
// an observer needs its full definition.
class VideoEngine;
class ViEIDRRequestReceive;
class ViENetQualityChange;
class ViERTCPObserver;
class ViERTPObserver;
class ViERtpRtcpPktLossRate;

// The fixed int32_t base lets a cast carry in values with no enumerator, so a switch over the mode
// needs an answer for numbers outside 0 to 2.
enum ViERTCPMode : int32_t { kViERtcpNone = 0, kViERtcpCompound = 1, kViERtcpNonCompound = 2 };

// Chosen through SetSECStatus and SetFECLossRate. SetFECStatus does not take this mode; it works
// with RED and FEC payload types instead.
enum ViEFECMode : int32_t { kViEFecNone = 0, kViEFecXor = 1, kViEFecSecStnd = 2, kViEFecSecRs = 3 };

// The first two are numbered the other way round from the module's methods.
enum ViEKeyFrameRequestMethod : int32_t {
  // Because the module numbers its methods differently, translate each value by case. A plain cast
  // would compile and select another method.
  kViEKeyFrameRequestNone = 0,
  kViEKeyFrameRequestPliRtcp = 1,
  kViEKeyFrameRequestFirRtp = 2,
  kViEKeyFrameRequestFirRtcp = 3,
  kViEKeyFrameRequestH261FirRtcp = 4,
  kViEKeyFrameRequestAdaptive = 5
};

// 0 is the receive dump; any other value the send dump.
enum RTPDirections : int32_t { kRtpIncoming = 0, kRtpOutgoing = 1 };

// Last errors of the RTP/RTCP interface.
enum ViERTP_RTCPError {
  // This list keeps to 12600 through 12606, so its values do not collide with the capture, codec
  // or network lists. It has no counterpart to their 12000.
  kViERtpRtcpInvalidChannelId = 12600,
  kViERtpRtcpAlreadySending = 12601,
  kViERtpRtcpNotSending = 12602,
  kViERtpRtcpRtcpDisabled = 12603,
  kViERtpRtcpObserverAlreadyRegistered = 12604,
  kViERtpRtcpObserverNotRegistered = 12605,
  kViERtpRtcpUnknownError = 12606
};

class ViERTP_RTCP {
 public:
  // One more reference on the engine's RTP/RTCP interface; null for no engine.
  static ViERTP_RTCP *GetInterface(VideoEngine *engine);

  // One call per GetInterface; VideoEngine::Delete refuses to delete while a reference is
  // outstanding.
  virtual int Release() = 0;
  virtual int SetLocalSSRC(int videoChannel, unsigned int SSRC) = 0;
  virtual int GetLocalSSRC(int videoChannel, unsigned int &SSRC) = 0;
  virtual int GetRemoteSSRC(int videoChannel, unsigned int &SSRC) = 0;
  // An array parameter is really a pointer, so the compiler does not check the size. The caller
  // must provide room for kRtpCsrcSize entries.
  virtual int GetRemoteCSRCs(int videoChannel, unsigned int CSRCs[kRtpCsrcSize]) = 0;
  // RTP sequence numbers are 16 bits and wrap: starting at 65535, the next packet carries 0.
  virtual int SetStartSequenceNumber(int videoChannel, unsigned short sequenceNumber) = 0;
  virtual int SetRTCPStatus(int videoChannel, ViERTCPMode rtcpMode) = 0;
  virtual int GetRTCPStatus(int videoChannel, ViERTCPMode &rtcpMode) = 0;
  virtual int SetRTCPCName(int videoChannel, const char *rtcpCName) = 0;
  // No capacity is passed, so the buffer must already hold the longest name plus its terminator.
  // RTCP stores a CNAME's length in one byte, which limits the text to 255 bytes.
  virtual int GetRTCPCName(int videoChannel, char *rtcpCName) = 0;
  virtual int GetRemoteRTCPCName(int videoChannel, char *rtcpCName) = 0;
  // The fields follow the RTCP APP packet: subType has 5 bits, so 0 to 31, and name is four
  // characters packed into 32 bits, with "ABCD" being 0x41424344. The format needs data in whole
  // 32-bit words, so 12 bytes fit it and 10 do not. On receipt such packets reach
  // ViERTCPObserver::OnApplicationDataReceived.
  virtual int SendApplicationDefinedRTCPPacket(int videoChannel, unsigned char subType,
                                               unsigned int name, const char *data,
                                               unsigned short dataLengthInBytes) = 0;
  // storeTimeMs: how long sent packets stay stored for retransmission.
  virtual int SetNACKStatus(int videoChannel, int enable, unsigned short storeTimeMs) = 0;
  // RTP payload types have 7 bits, so the valid range 0 to 127 just fits a signed char.
  virtual int SetRtxSendPT(int videoChannel, signed char payloadType) = 0;
  virtual int SetRtxMode(int videoChannel, ReTransMissionMode mode, int isSender) = 0;
  // Both payload types must agree with what the peer expects and differ from each other, since the
  // receiver tells the packets apart by this number.
  virtual int SetFECStatus(int videoChannel, int enable, unsigned char payloadTypeRED,
                           unsigned char payloadTypeFEC) = 0;
  virtual int SetSECStatus(int videoChannel, int enable, ViEFECMode fecMethod,
                           unsigned int enableMultilFrame) = 0;
  virtual int ChangeSECFactor(int videoChannel, int bChangeSECfactor) = 0;
  virtual int SetFECLossRate(int videoChannel, ViEFECMode fecMethod, float fLossRate,
                             unsigned short averageFrameSize) = 0;
  virtual int SetH264PacketizationMode(int videoChannel, H264Packetization mode) = 0;
  virtual int SetNetworkType(int videoChannel, unsigned int type) = 0;
  virtual int SetNetworkTypeLocal(int videoChannel, unsigned int type) = 0;
  // The flag is a negative one: a non-zero value asks not to send, the reverse of the enable
  // arguments nearby.
  virtual int SetH264SendModeNALU_PPS_SPS(int videoChannel, int dontSend) = 0;
  virtual int SetKeyFrameRequestMethod(int videoChannel, ViEKeyFrameRequestMethod method) = 0;
  virtual int SetTMMBRStatus(int videoChannel, int enable) = 0;
  // Has the same outputs in the same order as GetSentRTCPStatistics, which covers the other
  // direction. In RTCP the extended highest sequence number keeps the wrap count in its upper 16
  // bits, so 65546 means number 10 after one wrap.
  virtual int GetReceivedRTCPStatistics(int videoChannel, unsigned short &fractionLost,
                                        unsigned int &cumulativeLost, unsigned int &extendedMax,
                                        unsigned int &jitter, int &rttMs, unsigned char &resiLoss,
                                        unsigned short &maxContiLoss,
                                        unsigned char &resiFrameLoss) = 0;
  virtual int GetSentRTCPStatistics(int videoChannel, unsigned short &fractionLost,
                                    unsigned int &cumulativeLost, unsigned int &extendedMax,
                                    unsigned int &jitter, int &rttMs, unsigned char &resiLoss,
                                    unsigned short &maxContiLoss, unsigned char &resiFrameLoss) = 0;
  // There is an output for bytes received but none for bytes sent, and the three share one type,
  // so take care with their order.
  virtual int GetRTPStatistics(int videoChannel, VieStatusType type, unsigned int &packetsSent,
                               unsigned int &bytesReceived, unsigned int &packetsReceived) = 0;
  virtual int GetSendNetStatus(int videoChannel, VieStatusType type,
                               _LVX_V_ENC_STATISTICS *statistics) = 0;
  virtual int GetChrSndRTPRTCPStatistics(int videoChannel,
                                         LVX_V_ENC_CHR_RTPRTCP_STATISTICS *pstChrStatistics) = 0;
  virtual int GetChrRcvRtpRtcpStatistics(int videoChannel,
                                         LVX_V_DEC_CHR_RTPRTCP_STATISTICS *pstChrStatistics) = 0;
  virtual int GetNetBandWidth(int videoChannel, unsigned int &bandwidth) = 0;
  // The receive and send dumps are chosen by direction, so StopRTPDump must be given the same
  // direction to end the one started here.
  virtual int StartRTPDump(int videoChannel, const char *fileNameUTF8, RTPDirections direction) = 0;
  virtual int StopRTPDump(int videoChannel, RTPDirections direction) = 0;
  // The channel calls the observer while holding a lock, so its methods should return quickly and
  // not wait on a thread that may need the channel. The object must live until
  // DeregisterRTPObserver.
  virtual int RegisterRTPObserver(int videoChannel, ViERTPObserver &observer) = 0;
  virtual int DeregisterRTPObserver(int videoChannel) = 0;
  virtual int RegisterRTCPObserver(int videoChannel, ViERTCPObserver &observer) = 0;
  virtual int DeregisterRTCPObserver(int videoChannel) = 0;
  virtual int RegisterNetQualityChg(int videoChannel, ViENetQualityChange &netQualityChange) = 0;
  virtual int DeregisterNetQualityChg(int videoChannel) = 0;
  virtual int SetNetQualityParam(int videoChannel, LVX_V_NET_QUALITY_CHANGE *netQualityParam) = 0;
  // Each rate is 0..255 for 0..100 percent.
  virtual int GetFECRate(int videoChannel, VieStatusType type, unsigned char &keyFrameRate,
                         unsigned char &deltaFrameRate, unsigned char &nrdFrameRate) = 0;
  virtual int GetFECChoiceCause(int videoChannel, unsigned char &byFilterLoss,
                                unsigned char &byMaxContiloss) = 0;
  // The status type comes last here, whereas GetRTPStatistics, GetSendNetStatus and GetFECRate
  // take it right after the channel.
  virtual int GetSendBitrate(int videoChannel, unsigned int &bitrate, VieStatusType type) = 0;
  virtual int GetReceiveBitrate(int videoChannel, unsigned int &bitrate,
                                unsigned int &frameRate) = 0;
  // Pairs a wall-clock time with an RTP timestamp, which is what lets streams be aligned. In NTP
  // format the fraction counts units of 1/2^32 second, so 0x80000000 is 500 ms.
  virtual int GetNtpInfo(int videoChannel, unsigned int &ntpSecs, unsigned int &ntpFrac,
                         unsigned int &rtpTimestamp) = 0;
  virtual int SetSessionStarting(int videoChannel, int isStarting) = 0;
  virtual int GetSenderSessionTimeInterval(int videoChannel, unsigned int &senderTimeInterval) = 0;
  virtual int GetRecvSessionTimeInterval(int videoChannel, unsigned int &recvTimeInterval) = 0;
  virtual int GetSenderSessionInfo(int videoChannel, unsigned int session,
                                   STRU_SESSION_SEND_INFO &sessionInfo) = 0;
  virtual int GetRecvSessionInfo(int videoChannel, unsigned int session,
                                 STRU_SESSION_RECV_INFO &sessionInfo) = 0;
  virtual int SetTSMode(int videoChannel, int bRenderBaseTS) = 0;
  // Sets the window and threshold for the loss rate that RegisterRTPPktLossRate's observer is told
  // about.
  virtual int SetRTPPktLossRateParams(int videoChannel, int statPeriod, float pktLossRate) = 0;
  // PktLossRateReached has no channel argument, so an object shared by several channels cannot
  // tell which one reached the threshold; use one per channel.
  virtual int RegisterRTPPktLossRate(int videoChannel,
                                     ViERtpRtcpPktLossRate &pRtpRtcpPktLossRate) = 0;
  virtual int DeregisterRTPPktLossRate(int videoChannel) = 0;
  virtual int EnableDecComplementVideo(int videoChannel, int enableComplementVideoType) = 0;
  // IDRRequestReceived carries no channel either, so a separate receiver per channel is needed to
  // know whose encoder should answer.
  virtual int RegisterIDRRequestRec(int videoChannel, ViEIDRRequestReceive &receiver) = 0;
  virtual int DeregisterIDRRequestRec(int videoChannel) = 0;
  virtual int EnableCVO(int videoChannel, int enable, unsigned char id) = 0;
  // Reports the switch but not the id given to EnableCVO, so a caller that needs the id must
  // remember it.
  virtual int GetCVO(int videoChannel, int *enable) = 0;
  // The retransmission channel comes first and the original second, as in RegistVcmRtx and
  // RegisterOriChannel. Both are ints, so reversing them compiles and pairs the channels the wrong
  // way round.
  virtual int RegisterSendTransportRtx(int rtxChannel, int oriChannel) = 0;
  virtual int RegisterRecvTransportRtx(int videoChannel, int otherChannel) = 0;
  virtual int RegistVcmRtx(int rtxChannel, int oriChannel) = 0;
  virtual int RegisterOriChannel(int rtxChannel, int oriChannel) = 0;
  virtual int SetRtcpBwParams(int videoChannel, unsigned int rs, unsigned int rr) = 0;
  virtual int SetRtcpMinInterval(int videoChannel, unsigned int trr) = 0;
  virtual int EnablePLI(int videoChannel, int enable) = 0;
  virtual int SetRecvCVOID(int videoChannel, unsigned char id) = 0;

 protected:
  ViERTP_RTCP() {}
  // Protected to keep holders from deleting the shared object; they drop their reference with
  // Release.
  virtual ~ViERTP_RTCP() {}
};

}  // namespace lvx_engine
