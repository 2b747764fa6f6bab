// The per-channel RTP/RTCP engine as the engine core sees it: one object per
// channel and per encoder, polled by the process thread, fed with frames to
// send and with every datagram received. The callback interfaces below are
// implemented by the engine core; the module never owns them.
#pragma once

#include <stdint.h>

#include "module.h"
#include "outgoing_data.h"
#include "rtp_rtcp_defines.h"
#include "video_codec_types.h"
#include "vie_types.h"

// Records of the engine's C interface, filled through the module.
struct STRU_SESSION_SEND_INFO;
// These records must stay outside lvx_engine: declared inside, they would be new types unrelated
// to the C structs. A caller that reads their fields has to include the C headers as well.
struct STRU_SESSION_RECV_INFO;
struct _LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS;
typedef struct _LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS;
struct _LVX_V_ENC_CHR_RTPRTCP_STATISTICS;
typedef struct _LVX_V_ENC_CHR_RTPRTCP_STATISTICS LVX_V_ENC_CHR_RTPRTCP_STATISTICS;

namespace lvx_engine {

// Incomplete types are enough here because the interface takes them only by pointer or reference.
// Code that creates or reads one needs its full definition.
struct RawImage;
struct RTCPReportBlock;
struct RTCPExtendedReportBlock;
struct RTCPSenderInfo;
struct RTCPVoIPMetric;
class RtcpFeedback;
class RtpData;
class RtpFeedback;

enum RTCPMethod { kRtcpOff = 0, kRtcpCompound = 1, kRtcpNonCompound = 2 };

// Only kNackRtcp sends requests; other values are kept and refused.
enum NACKMethod { kNackOff = 0, kNackRtcp = 2 };

enum KeyFrameRequestMethod {
  kKeyFrameReqNone = 0,
  kKeyFrameReqRtpIntra = 1,  // 8-byte FIR through the RTP sender
  kKeyFrameReqPliRtcp = 2,
  kKeyFrameReqFirRtcp = 3,
  kKeyFrameReqH261FirRtcp = 4,
  kKeyFrameReqAdaptive = 5  // learns which request the peer answers
};

// How the peer resends: in a stream of its own (each payload led by the
// original sequence number), or inside the media stream with the same lead.
enum ReTransMissionMode { kRtxOff = 0, kRtxSeparateSsrc = 1, kRtxSameStream = 2 };

// RTCP request flags of SendRTCP.
enum RTCPPacketTypeFlags {
  // Each flag is a single bit, so requests combine with OR: a report with a NACK is 0x1 | 0x20 =
  // 0x21.
  kRtcpReportFlag = 0x1,
  kRtcpSrFlag = 0x2,
  kRtcpByeFlag = 0x8,
  kRtcpPliFlag = 0x10,
  kRtcpNackFlag = 0x20,
  kRtcpFirFlag = 0x40,
  kRtcpTmmbrFlag = 0x80,
  kRtcpAppFlag = 0x800,
  kRtcpSliFlag = 0x4000,
  kRtcpRpsiFlag = 0x8000,
  // Lies above bit 15, so a mask has to be kept in 32 bits, as SendRTCP takes it; a uint16_t would
  // drop this flag.
  kRtcpFirH261Flag = 0x10000
};

class RtpVideoFeedback {
 public:
  virtual void OnReceivedIntraFrameRequest(int32_t id, uint8_t message) = 0;
  // bitrate and refBitrate in bit/s, fractionLost 0..255, rtt in ms, the
  // TMMBR bounds in kbit/s; fromTmmbr is 1 when the values come from TMMBR.
  virtual void OnNetworkChanged(int32_t id, uint32_t bitrate, uint32_t refBitrate,
                                uint8_t fractionLost, uint8_t avgResiPacketLoss,
                                uint16_t maxContiLoss, uint16_t lostIn2Frm, uint16_t lostIn3Frm,
                                uint8_t avgResiFrameLoss, uint16_t rtt, uint16_t tmmbrMinKbit,
                                uint16_t tmmbrMaxKbit, int32_t fromTmmbr) = 0;
  virtual void OnReceivedDropFrameRequest(int32_t id) = 0;
  virtual ~RtpVideoFeedback() {}
};

// Told when a FIR or PLI arrives.
class IDRReqReceive {
 public:
  // Carries no id, so a receiver that serves several modules cannot tell from the call which one
  // got the request.
  virtual void IDRRequestRec() = 0;
  virtual ~IDRReqReceive() {}
};

// Attached with RegisterSetNackStatusCallback and detached with DeregisterSetNackStatusCallback.
class RtcpVideoCallback {
 public:
  virtual int32_t SetNackStatusCallback(int32_t enable) = 0;
  virtual ~RtcpVideoCallback() {}
};

// Told when the windowed receive loss rate reaches its threshold.
class RtpRtcpPktLossRate {
 public:
  // Passes neither the rate nor an id. The period and threshold are the ones given to
  // SetRTPPktLossRateParams.
  virtual void RtpPktLossRate() = 0;
  virtual ~RtpRtcpPktLossRate() {}
};

// Results are 0 on success and -1 on failure unless a getter returns a value.
class RtpRtcp : public Module {
 public:
  // The class is abstract, so modules are obtained here and handed back to DestroyRtpRtcp.
  static RtpRtcp *CreateRtpRtcp(int32_t id, int32_t audio, int32_t channelType);
  static void DestroyRtpRtcp(RtpRtcp *module);

  // Links between modules.
  virtual int32_t RegisterDefaultModule(RtpRtcp *module) = 0;
  // Takes no module argument, so there is one default link at a time to undo.
  virtual int32_t DeRegisterDefaultModule() = 0;
  virtual bool DefaultModuleRegistered() = 0;
  virtual uint32_t NumberChildModules() = 0;

  // Receive side.
  virtual int32_t InitReceiver() = 0;
  // No matching deregister call exists in this interface, so the callback object has to stay valid
  // for as long as the module may use it. The same goes for the RTP, RTCP and video callbacks and
  // the send transports.
  virtual int32_t RegisterIncomingDataCallback(RtpData *incomingDataCallback) = 0;
  virtual int32_t RegisterIncomingRTPCallback(RtpFeedback *incomingMessagesCallback) = 0;
  virtual int32_t SetPacketTimeout(uint32_t RTPtimeoutMS, uint32_t RTCPtimeoutMS) = 0;
  // The interval is in whole seconds and fits one byte, so 255 s is the longest, whereas
  // SetPacketTimeout takes milliseconds.
  virtual int32_t SetPeriodicDeadOrAliveStatus(bool enable, uint8_t sampleTimeSeconds) = 0;
  virtual int32_t PeriodicDeadOrAliveStatus(bool &enable, uint8_t &sampleTimeSeconds) = 0;
  // An RTP payload type has seven bits, 0 to 127, so valid values fit an int8_t without turning
  // negative.
  virtual int32_t RegisterReceivePayload(const char payloadName[32], int8_t payloadType,
                                         uint32_t frequency, uint8_t channels, uint32_t rate) = 0;
  virtual int32_t DeRegisterReceivePayload(int8_t payloadType) = 0;
  virtual int32_t RegisteredRecePT(int8_t payloadType) = 0;
  // Looks up in the opposite direction to ReceivePayload: here the codec description is the input
  // and the payload type the output, there the payload type is the input.
  virtual int32_t ReceivePayloadType(const char payloadName[32], uint32_t frequency,
                                     uint8_t channels, int8_t *payloadType, uint32_t rate) = 0;
  // The array bound in the parameter is not enforced, since it is passed as a plain pointer. The
  // caller must provide 32 writable bytes for the name.
  virtual int32_t ReceivePayload(int8_t payloadType, char payloadName[32], uint32_t *frequency,
                                 uint8_t *channels, uint32_t *rate) = 0;
  virtual uint32_t RemoteTimestamp() = 0;
  // Unlike RemoteTimestamp, which returns the value itself, this reports success separately, so
  // check the result before using timestamp.
  virtual int32_t EstimatedRemoteTimeStamp(uint32_t &timestamp) = 0;
  virtual uint32_t RemoteSSRC() = 0;
  // The caller's array must have room for kRtpCsrcSize entries; the compiler does not check this.
  virtual int32_t RemoteCSRCs(uint32_t arrOfCSRC[kRtpCsrcSize]) = 0;
  // The payload type comes out as int8_t here but as uint8_t from RemotePayloadType, so the two
  // calls cannot share one variable.
  virtual int32_t RemotePayload(char payloadName[32], int8_t *payloadType, uint32_t *frequency,
                                uint8_t *channels) = 0;
  virtual int32_t RemotePayloadType(uint8_t *payloadType) = 0;
  virtual int32_t SSRCFilter(uint32_t &allowedSSRC) = 0;
  virtual int32_t SetSSRCFilter(bool enable, uint32_t allowedSSRC) = 0;
  // isRtcp: the engine took the datagram for RTCP.
  virtual int32_t IncomingPacket(const uint8_t *incomingPacket, uint16_t incomingPacketLength,
                                 int32_t isRtcp) = 0;

  // Send side.
  virtual int32_t InitSender() = 0;
  virtual int32_t RegisterSendTransport(Transport *outgoingTransport) = 0;
  virtual int32_t RegisterSendTransportRtx(Transport *outgoingTransport) = 0;
  virtual int32_t GetSocketUnsentDataLen() = 0;
  virtual int32_t SetMaxTransferUnit(uint16_t size) = 0;
  // Header sizes depend on these flags: IPv4 takes 20 bytes and IPv6 40, UDP 8 and TCP 20, without
  // options. A 1500-byte packet thus has 1472 bytes left over UDP and IPv4, but 1440 over TCP and
  // IPv6.
  virtual int32_t SetTransportOverhead(bool TCP, bool IPV6, uint8_t authenticationOverhead) = 0;
  virtual uint16_t MaxPayloadLength() = 0;
  virtual uint16_t MaxDataPayloadLength() = 0;
  virtual int32_t RegisterSendPayload(const char payloadName[32], int8_t payloadType,
                                      uint32_t frequency, uint8_t channels, uint32_t rate) = 0;
  virtual int32_t DeRegisterSendPayload(int8_t payloadType) = 0;
  // Taken by reference, so passing null is no way to detach; use DeregisterIDRRequestRec before
  // the receiver goes away.
  virtual int32_t RegisterIDRRequestRec(IDRReqReceive &receiver) = 0;
  virtual int32_t DeregisterIDRRequestRec() = 0;
  virtual uint32_t StartTimestamp() = 0;
  virtual int32_t SetStartTimestamp(uint32_t timestamp, bool force) = 0;
  // RTP sequence numbers wrap from 65535 to 0, so compare them modulo 65536 and not with a plain
  // less-than.
  virtual uint16_t SequenceNumber() = 0;
  virtual int32_t SetSequenceNumber(uint16_t seq) = 0;
  virtual uint32_t SSRC() = 0;
  virtual int32_t SetSSRC(uint32_t ssrc) = 0;
  virtual int32_t CSRCs(uint32_t arrOfCSRC[kRtpCsrcSize]) = 0;
  // arrLength tells how many entries are meant and must not exceed the array passed in, as the
  // declared bound is not enforced.
  virtual int32_t SetCSRCs(const uint32_t arrOfCSRC[kRtpCsrcSize], uint8_t arrLength) = 0;
  virtual int32_t SetCSRCStatus(bool include) = 0;
  virtual int32_t SetSendingStatus(bool sending) = 0;
  virtual bool Sending() = 0;
  // A switch of its own next to SetSendingStatus; read it back with SendingMedia, not Sending.
  virtual int32_t SetSendingMediaStatus(bool sending) = 0;
  virtual bool SendingMedia() = 0;
  // bit/s of the last interval.
  virtual uint32_t BitrateSent() = 0;
  virtual int32_t SendOutgoingData(const OutgoingData &frame) = 0;
  virtual int32_t EnableCVO(int32_t enable, uint8_t id) = 0;
  virtual int32_t GetCVO(int32_t *enable) = 0;
  // isSender names the side the mode is meant for, so sending and receiving are set by separate
  // calls.
  virtual int32_t SetRtxMode(ReTransMissionMode mode, int32_t isSender) = 0;

  // RTCP.
  virtual int32_t RegisterIncomingRTCPCallback(RtcpFeedback *incomingMessagesCallback) = 0;
  virtual RTCPMethod RTCP() = 0;
  virtual int32_t SetRTCPStatus(RTCPMethod method) = 0;
  // An RTCP CNAME has a one-byte length, so at most 255 bytes of text; 256 leaves room for the
  // terminating zero.
  virtual int32_t SetCNAME(const char cName[256]) = 0;
  virtual int32_t CNAME(char cName[256]) = 0;
  virtual int32_t RemoteCNAME(uint32_t remoteSSRC, char cName[256]) = 0;
  // NTP time comes in two halves: whole seconds, and a fraction in units of 1/2^32 s, so a
  // fraction of 0x80000000 is half a second.
  virtual int32_t RemoteNTP(uint32_t *receivedNTPsecs, uint32_t *receivedNTPfrac,
                            uint32_t *RTCPArrivalTimeSecs, uint32_t *RTCPArrivalTimeFrac) = 0;
  virtual int32_t AddMixedCNAME(uint32_t SSRC, const char cName[256]) = 0;
  virtual int32_t RemoveMixedCNAME(uint32_t SSRC) = 0;
  // The figures belong to one remote SSRC, and ResetRTT takes the same key.
  virtual int32_t RTT(uint32_t remoteSSRC, uint16_t *RTT, uint16_t *avgRTT, uint16_t *minRTT,
                      uint16_t *maxRTT) = 0;
  virtual int32_t ResetRTT(uint32_t remoteSSRC) = 0;
  // rtcpPacketType: RTCPPacketTypeFlags.
  virtual int32_t SendRTCP(uint32_t rtcpPacketType) = 0;
  virtual int32_t SendRTCPReferencePictureSelection(uint64_t pictureID) = 0;
  // A slice loss indication has only six bits for the picture ID, values 0 to 63, while picture
  // selection carries a longer one; hence the different widths of the two parameters.
  virtual int32_t SendRTCPSliceLossIndication(uint8_t pictureID) = 0;

  // Statistics.
  virtual int32_t ResetStatisticsRTP() = 0;
  // In RTCP terms fraction_lost is in 1/256, so 64 means 25 percent, and ext_max holds the wrap
  // count above the 16-bit sequence number: 0x0001000A is sequence 10 after one wrap.
  virtual int32_t StatisticsRTP(uint8_t &fraction_lost, uint32_t &cum_lost, uint32_t &ext_max,
                                uint32_t &jitter, RTCPExtendedReportBlock *extendedReportBlock,
                                uint32_t *max_jitter) = 0;
  virtual int32_t ResetReceiveDataCountersRTP() = 0;
  virtual int32_t ResetSendDataCountersRTP() = 0;
  // Has no output for bytes sent; uiBytesSent from GetChrSndRTPRTCPStatistics counts the frame
  // bytes handed to the packetiser.
  virtual int32_t DataCountersRTP(VieStatusType type, uint32_t *packetsSent,
                                  uint32_t *bytesReceived, uint32_t *packetsReceived) = 0;
  virtual int32_t GetChrRcvRtpRtcpSpecialStatistics(
      LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS *stats) = 0;
  // The record is completed by two parties: its header marks the image size and the encoder
  // figures as filled by the engine core, so do not expect them from this call alone.
  virtual int32_t GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *stats) = 0;
  virtual int32_t RemoteRTCPStat(RTCPSenderInfo *senderInfo) = 0;
  // bit/s.
  virtual uint32_t NetBandWidth() = 0;
  virtual int32_t RemoteRTCPStat(uint32_t remoteSSRC, RTCPReportBlock *receiveBlock,
                                 RTCPExtendedReportBlock *extendedReceiveBlock) = 0;
  // Blocks are keyed by SSRC, and RemoveRTCPReportBlock takes the same key. One RTCP report has a
  // five-bit count and so holds at most 31 blocks.
  virtual int32_t AddRTCPReportBlock(uint32_t SSRC, const RTCPReportBlock *receiveBlock) = 0;
  virtual int32_t RemoveRTCPReportBlock(uint32_t SSRC) = 0;
  virtual int32_t AddRTCPExtendedReportBlock(
      uint32_t SSRC, const RTCPExtendedReportBlock *extendedReceiveBlock) = 0;
  virtual int32_t RemoveRTCPExtendedReportBlock(uint32_t SSRC) = 0;
  // An RTCP APP packet has a five-bit subtype, 0 to 31, a name of four ASCII characters, so ABCD
  // is 0x41424344, and data in multiples of four bytes.
  virtual int32_t SetRTCPApplicationSpecificData(uint8_t subType, uint32_t name,
                                                 const uint8_t *data, uint16_t length) = 0;
  virtual int32_t SetRTCPVoIPMetrics(const RTCPVoIPMetric *VoIPMetric) = 0;

  // TMMBR and NACK.
  virtual bool TMMBR() = 0;
  virtual int32_t SetTMMBRStatus(bool enable) = 0;
  // In kbit/s, unlike BitrateSent: 2 Mbit/s is 2000 here. Sixteen bits end at 65535, about 65.5
  // Mbit/s.
  virtual int32_t OnBandwidthEstimateUpdate(uint16_t bandWidthKbit) = 0;
  virtual NACKMethod NACK() = 0;
  virtual int32_t SetNACKStatus(NACKMethod method) = 0;
  // An RTCP NACK entry names one sequence number and has a bit for each of the next 16, so losses
  // between 100 and 116 fit in one entry.
  virtual int32_t SendNACK(const uint16_t *nackList, uint16_t size) = 0;
  // A lost packet can be resent only while its bytes are still held, so numberToStore has to cover
  // the packets sent until a NACK arrives. SetArqMaxStorePktTime gives a limit in time instead.
  virtual int32_t SetStorePacketsStatus(bool enable, uint16_t numberToStore) = 0;
  virtual int32_t SetRtcpBwParams(uint32_t sendersBw, uint32_t receiversBw) = 0;
  virtual int32_t SetRtcpMinInterval(uint32_t minIntervalMs) = 0;

  // Video.
  virtual int32_t RegisterIncomingVideoCallback(RtpVideoFeedback *incomingMessagesCallback) = 0;
  virtual int32_t SetCameraDelay(int32_t delayMS) = 0;
  // start in bit/s, the bounds in kbit/s.
  virtual int32_t SetSendBitrate(uint32_t startBitrate, uint16_t minBitrateKbit,
                                 uint16_t maxBitrateKbit) = 0;
  // The two payload types must differ: RED is the outer type of the packet, and the FEC type
  // inside it tells redundancy from media.
  virtual int32_t SetGenericFECStatus(int32_t enable, uint8_t payloadTypeRED,
                                      uint8_t payloadTypeFEC) = 0;
  virtual int32_t SetGenericSECStatus(int32_t enable, FECMethod method,
                                      uint32_t enableMultiFrame) = 0;
  virtual int32_t ChangeSECFactor(int32_t factor) = 0;
  virtual int32_t SetArqMaxStorePktTime(uint16_t time) = 0;
  virtual int32_t SetRtxPayLoadTpye(int8_t payloadType) = 0;
  virtual int32_t GenericFECStatus(bool &enable, uint8_t &payloadTypeRED,
                                   uint8_t &payloadTypeFEC) = 0;
  virtual int32_t GenericSECStatus(bool &enable, FECMethod &method, uint32_t &multiFrames) = 0;
  // The receiving method is given apart from the one in SetGenericSECStatus, so setting one should
  // not be taken to set the other.
  virtual int32_t SetReceiveFECMethod(FECMethod method) = 0;
  virtual int32_t EnableDecComplementVideo(int32_t enable) = 0;
  virtual int32_t SetFECCodeRate(uint8_t keyFrameCodeRate, uint8_t deltaFrameCodeRate,
                                 uint8_t nrdFrameCodeRate) = 0;
  // The key frame value comes last here but first in SetFECCodeRate. All three are uint8_t, so the
  // compiler does not notice swapped arguments.
  virtual int32_t SetTargetMediaNum(uint8_t mediaNum, uint8_t mediaNumNRD,
                                    uint8_t mediaNumKeyFrm) = 0;
  virtual int32_t SetTargetMultiFrameNum(uint8_t multiFrameNum) = 0;
  virtual int32_t SetTargetMtu(uint16_t mtu) = 0;
  virtual int32_t SetFECChoiceCause(uint8_t loss, uint8_t lossNumber) = 0;
  virtual int32_t SetH264PacketizationMode(H264Packetization mode) = 0;
  virtual int32_t SetNetworkType(uint32_t type) = 0;
  virtual int32_t SetNetworkTypeLocal(uint32_t type) = 0;
  // The argument is negative in sense: nonzero asks for the parameter sets not to be sent.
  virtual int32_t SetH264SendModeNALU_PPS_SPS(int32_t dontSend) = 0;
  virtual int32_t SetKeyFrameRequestMethod(KeyFrameRequestMethod method) = 0;
  virtual int32_t RequestKeyFrame(FrameType frameType) = 0;

  // Senders and receivers lent between an encode and a decode module; the
  // handles are the addresses GetRtpSender and its siblings return.
  virtual int32_t RegisterRtpSender(void *rtpSender) = 0;
  virtual int32_t DeregisterRtpSender() = 0;
  virtual int32_t RegisterRtcpSender(void *rtcpSender) = 0;
  virtual int32_t DeregisterRtcpSender() = 0;
  // The handle is an untyped pointer, so a wrong kind compiles without complaint; pass what
  // GetRtpReceiver of the lending module returned. Receivers are keyed by channelId, while the
  // sender calls take no key.
  virtual int32_t RegisterRtpReceiver(int32_t channelId, void *rtpReceiver) = 0;
  virtual int32_t DeregisterRtpReceiver(int32_t channelId) = 0;
  virtual int32_t RegisterRtcpReceiver(int32_t channelId, void *rtcpReceiver) = 0;
  virtual int32_t DeregisterRtcpReceiver(int32_t channelId) = 0;
  // The address refers to an object of the lending module, so deregister it from the borrower
  // before the lender is destroyed.
  virtual void *GetRtpSender() = 0;
  virtual void *GetRtcpSender() = 0;
  virtual void *GetRtpReceiver() = 0;
  virtual void *GetRtcpReceiver() = 0;
  virtual int32_t SetRefIndex(int16_t *refs, int16_t count, uint32_t value) = 0;
  // Has its own counterpart, DeRegisterDefaultModuleOnly; do not mix this pair with
  // RegisterDefaultModule and DeRegisterDefaultModule.
  virtual int32_t RegisterDefaultModuleOnly(RtpRtcp *module) = 0;
  virtual int32_t DeRegisterDefaultModuleOnly() = 0;
  virtual int32_t RegisterSetNackStatusCallback(RtcpVideoCallback *callback) = 0;
  virtual int32_t DeregisterSetNackStatusCallback() = 0;

  // Bit rates, all in bit/s.
  virtual int32_t SetARSBitrateRange(uint32_t startBitrate, uint32_t maxBitrate,
                                     uint32_t minBitrate) = 0;
  // Mind the range call above: it takes start, max, min in bit/s, while SetSendBitrate takes
  // start, min, max with the bounds in kbit/s.
  virtual int32_t EnableARSCtrlBandWidth(int32_t enable) = 0;
  virtual int32_t GetFECCodeRate(VieStatusType type, uint8_t &keyFrameCodeRate,
                                 uint8_t &deltaFrameCodeRate, uint8_t &nrdFrameCodeRate) = 0;
  virtual int32_t GetFECChoiceCause(uint8_t &loss, uint8_t &lossNumber) = 0;
  virtual int32_t GetSendBitrate(uint32_t &bitrate, VieStatusType type) = 0;
  virtual int32_t GetRecvBitrate(uint32_t &bitrate, uint32_t &frameRate) = 0;
  // The NTP time and RTP timestamp form a pair that ties the media clock to wall time: with a 90
  // kHz clock, a timestamp 9000 higher is 100 ms later.
  virtual int32_t GetNtpInfo(uint32_t &ntpSecs, uint32_t &ntpFrac, uint32_t &rtpTimestamp) = 0;
  // clear: the sender forgets the remote SSRC afterwards.
  virtual int32_t GetRemoteSSRC(uint32_t &remoteSSRC, int32_t clear) = 0;

  // The receive loss-rate alarm.
  virtual int32_t SetRTPPktLossRateParams(int32_t statPeriodSeconds, float pktLossRate) = 0;
  // Held by reference, so call DeregisterRTPPktLossRate before the callback object is destroyed.
  virtual int32_t RegisterRTPPktLossRate(RtpRtcpPktLossRate &callback) = 0;
  virtual int32_t DeregisterRTPPktLossRate() = 0;

  // Recording hand-off.
  virtual int32_t SetRecordCodecInfo(const VideoCodec &codec) = 0;
  virtual int32_t RecordOutgoingData(FrameType frameType, int8_t payloadType, uint32_t timeStamp,
                                     const uint8_t *payloadData, uint32_t payloadSize) = 0;
  virtual int32_t TranmistRawImage(const RawImage &image) = 0;
  virtual int32_t IsRecordNeedIDR() = 0;

  virtual RTCPMethod DecoderGetRTCPStatus() = 0;
  virtual int32_t SetTSMode(int32_t mode) = 0;

  // Session statistics.
  virtual int32_t SetSessionStarting(int32_t isStarting) = 0;
  // Read this first: GetSenderSessionInfo takes the interval as its input, and the receive side
  // works in the same pair.
  virtual int32_t GetSenderSessionTimeInterval(uint32_t &senderTimeInterval) = 0;
  virtual int32_t GetRecvSessionTimeInterval(uint32_t &recvTimeInterval) = 0;
  // The interval matters because the record holds rates: 250000 bytes in 2000 ms are 1000 kbit/s.
  virtual int32_t GetSenderSessionInfo(uint32_t senderTimeInterval,
                                       STRU_SESSION_SEND_INFO &sessionInfo) = 0;
  // Loss rates in the record are in 1/255, so 51 is 20 percent. A frame that lost nine packets
  // counts in the last entry of usRxLostNum, which takes six or more.
  virtual int32_t GetRecvSessionInfo(uint32_t recvTimeInterval,
                                     STRU_SESSION_RECV_INFO &sessionInfo) = 0;
  virtual int32_t EnableStatsPktLossRateNQ(int32_t enable) = 0;
  virtual int32_t UpdateNetQualityReport(float &loss, uint32_t &jitter) = 0;
  virtual uint32_t GetTmmbrCalcBrkbit() = 0;
  virtual int32_t CalcRtcpBw() = 0;
  virtual int32_t EnablePLI(int32_t enable) = 0;
  virtual int32_t SendFir() = 0;
  // The receive side gets its id here, apart from the one passed to EnableCVO.
  virtual int32_t SetRecvCVOID(uint8_t id) = 0;
  virtual int32_t SetLocalSSRC(uint32_t ssrc) = 0;
};

}  // namespace lvx_engine
