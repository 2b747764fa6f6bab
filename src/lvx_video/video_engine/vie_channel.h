// One channel of the engine: its own RTP/RTCP module, linked under the
// encoder's send module, packetises the encoder's frames and sends them through
// the channel's sender; a receive-side coding module and the receiver take what
// arrives.
#pragma once

#include <srtp2/srtp.h>
#include <stdint.h>

#include "rtp_receiver_defines.h"
#include "rtp_rtcp.h"
#include "rtp_rtcp_defines.h"
#include "video_codec_types.h"
#include "video_coding.h"
#include "vcm_packetization_callback.h"
#include "video_frame.h"
#include "vie_encryption_defines.h"
#include "vie_frame_provider_base.h"
#include "vie_send_target_bitrate.h"
#include "vie_types.h"

// Records of the engine's C interface, filled through the channel.
struct _LVX_V_ENC_STATISTICS;
struct _LVX_V_DEC_CHR_RTPRTCP_STATISTICS;
typedef struct _LVX_V_DEC_CHR_RTPRTCP_STATISTICS LVX_V_DEC_CHR_RTPRTCP_STATISTICS;
struct _LVX_V_NET_QUALITY_CHANGE;
typedef struct _LVX_V_NET_QUALITY_CHANGE LVX_V_NET_QUALITY_CHANGE;

namespace lvx_engine {

// Forward declarations are enough because the class holds and passes these types by pointer or
// reference. A source file that calls through such a pointer, or deletes it, has to include the
// full definition; deleting an incomplete type could skip its destructor.
class CriticalSectionWrapper;
class DataHook;
class EventWrapper;
class IDRRequestReceiveImpl;
class ProcessThread;
class RtpRtcpPktLossRateImpl;
class ThreadWrapper;
class ViEEffectFilter;
class ViEEncoder;
class ViEIDRRequestReceive;
class ViENetERR;
class ViENetOK;
class ViENetQualityChange;
class ViENetworkCallback;
class ViENetworkObserver;
class ViEReceiver;
class ViERTCPObserver;
class ViERTPObserver;
class ViERtpRtcpPktLossRate;
class ViESender;

// Kinds of the engine interfaces; the channel only stores or passes them on.
enum VideoReceiveType : int32_t;
enum RTPDirections : int32_t;

// The manager sets the order of a channel's life: construct it, call Init and go on if that
// returned 0, put it in the map, link it to the encoder's send module. DeleteChannel goes the
// other way, unlinking and clearing the callbacks before the delete. With this many bases, a
// pointer to a base can differ in address from the pointer to the channel, so a channel stored as
// a void pointer has to be cast back to ViEChannel itself.
class ViEChannel : public VCMFrameTypeCallback,
                   public VCMReceiveStatisticsCallback,
                   public VCMPacketRequestCallback,
                   public VCMFrameStorageCallback,
                   public RtcpFeedback,
                   public RtpFeedback,
                   public ViEFrameProviderBase,
                   public RtcpVideoCallback,
                   public SendTargetBitrate {
 public:
  // channelType 1 makes the destructor wait for the receiver to finish.
  ViEChannel(int32_t channelId, int32_t engineId, uint32_t numberOfCores,
             ProcessThread &moduleProcessThread, int32_t channelType,
             _LVX_V_CHANNEL_DATATYPE_INSIDE dataType);

  // The primary table, in slot order.
  int32_t FrameTypeRequest(FrameType frameType) override;
  int32_t SliceLossIndicationRequest(uint64_t pictureId) override;
  // Also runs on a channel whose Init failed, because the manager deletes it right after, so
  // members may still hold the null and zero defaults given below.
  ~ViEChannel() override;
  void OnApplicationDataReceived(const int32_t id, const uint8_t subType, const uint32_t name,
                                 const uint16_t length, const uint8_t *data) override;
  // The id is the module's, not the bare channel number. Going by its low 16 bits, 0x00030005
  // belongs to channel 5.
  void OnPacketTimeout(int id) override;
  void OnReceivedPacket(int id, RtpRtcpPacketType packetType) override;
  void OnIncomingSSRCChanged(int id, unsigned int ssrc) override;
  void OnIncomingCSRCChanged(int id, unsigned int csrc, int added) override;
  int32_t StoreReceivedFrame(const EncodedVideoData &frame) override;
  int32_t ReceiveStatistics(uint32_t bitRate, uint32_t frameRate) override;
  int32_t ResendPackets(const uint16_t *sequenceNumbers, uint16_t length) override;
  int FrameCallbackChanged() override;
  // The virtuals from here on that override nothing get slots in the order written. Inserting,
  // removing or moving one shifts those after it, and callers built against the former order would
  // then call the wrong function.
  virtual int32_t RegisterRtpSender(void *rtpSender);
  virtual int32_t DeregisterRtpSender();
  virtual int32_t RegisterRtcpSender(void *rtcpSender);
  virtual int32_t DeregisterRtcpSender();
  virtual int32_t RegisterRtpReceiver(int32_t index, void *rtpReceiver);
  virtual int32_t DeregisterRtpReceiver(int32_t index);
  virtual int32_t RegisterRtcpReceiver(int32_t index, void *rtcpReceiver);
  virtual int32_t DeregisterRtcpReceiver(int32_t index);
  virtual void *GetRtpSender();
  virtual void *GetRtcpSender();
  virtual void *GetRtpReceiver();
  virtual void *GetRtcpReceiver();
  virtual int32_t RegisterSendRtpRtcpModuleOnly(RtpRtcp &sendRtpRtcpModule);
  virtual int32_t DeregisterSendRtpRtcpModuleOnly();
  int32_t SetNackStatusCallback(int32_t enable) override;
  virtual int32_t GetFecRate(VieStatusType type, uint8_t &keyFrameCodeRate,
                             uint8_t &deltaFrameCodeRate, uint8_t &nrdFrameCodeRate);
  virtual int32_t GetFECChoiceCause(uint8_t &loss, uint8_t &lossNumber);
  virtual int32_t GetSendBitrate(uint32_t &bitrate, VieStatusType type);
  virtual int32_t GetRecvBitrate(uint32_t &bitrate, uint32_t &frameRate);
  virtual int32_t SetReceiveType(VideoReceiveType type, ViENetworkCallback *callback);
  virtual int32_t RegisterSendDataHook(DataHook &hook);
  virtual int32_t DeregisterSendDataHook();
  virtual int32_t RegisterRecvDataHook(DataHook &hook);
  virtual int32_t DeregisterRecvDataHook();
  virtual int32_t SetSendPreRecord(DataHook *hook);
  virtual int32_t SetRecvPreRecord(DataHook *hook);
  virtual int32_t RegisterNetERRCallBack(ViENetERR &netErr);
  virtual int32_t DeRegisterNetERRCallBack();
  virtual int32_t RegisterNetOKCallBack(ViENetOK &netOk);
  virtual int32_t DeRegisterNetOKCallBack();
  virtual int32_t RegisterIDRRequestRec(ViEIDRRequestReceive &receiver);
  virtual int32_t DeregisterIDRRequestRec();
  virtual int32_t GetNtpInfo(uint32_t &ntpSecs, uint32_t &ntpFrac, uint32_t &rtpTimestamp);
  // CreateChannel gives the channel to its new encoder as the target-bitrate callback, and
  // DetachEncoder replaces it with null before the channel or the encoder is deleted.
  void SetTargetBitrate(uint32_t bitrate, int32_t arsOn, int32_t complementVideoArs) override;
  virtual void SetMaxBitrate(int32_t maxBitrate);
  // The channel does not own the callback. The manager passes the encoder here and null on
  // deletion, so null has to be accepted and must stop further requests before the encoder goes.
  virtual void SetKeyFrameReqCallback(RtpVideoFeedback *callback);
  virtual int32_t SetRTPPktLossRateParams(int32_t statPeriod, float pktLossRate);
  virtual int32_t RegisterRTPPktLossRate(ViERtpRtcpPktLossRate &pktLossRate);
  virtual int32_t DeregisterRTPPktLossRate();

  // Construction, modules and threads.
  int32_t Init();
  // Can run more than once in a channel's life: on creation, and again from the manager's
  // SetNetateMode with the encoder's module after a mode change. On creation a nonzero result is
  // fatal, and the manager undoes the map entries and deletes the channel.
  int32_t RegisterSendRtpRtcpModule(RtpRtcp &sendRtpRtcpModule);
  // Has to come before the encoder is deleted, since the channel's module hangs under the
  // encoder's send module. DeleteChannel calls it with the manager's locks held, so it must not
  // wait for a thread that needs them.
  int32_t DeregisterSendRtpRtcpModule();
  int32_t SetNetateMode(int32_t mode);
  // Go by the result, not the name: nonzero lets the manager's SetNetateMode continue, and zero
  // makes it return 0 without changing the mode.
  int32_t isRTPRTCPNULL();
  RtpRtcp *GetDecRtprtcpModule();
  ViESender *GetTransport();
  ViEReceiver *GetReceiver();
  VideoCodingModule *GetVCM();
  int32_t GetChannelType();
  // DeleteChannel uses this to tell a kViEChannelRtcpOnly channel, which was created without an
  // encoder, from one whose encoder entry is missing; the second case makes it return -1.
  _LVX_V_CHANNEL_DATATYPE_INSIDE GetChannelDataType() const
  {
    return _dataType;
  }
  int32_t RegisterVCM(VideoCodingModule *vcm);
  int32_t RegisterOriChannel(ViEChannel *channel);
  int32_t RegisterReceiverRtx();
  // One pass of the render loop; 1 to keep running.
  static int DeliverFrameToRenderThread(void *obj);
  int DeliverFrameToRender();
  // One pass of the receive pull; 1 to keep running.
  static int ChannelRecvThreadFunction(void *obj);
  int ChannelRecvProcess();

  // Send codec, sending state and settings.
  int32_t SetSendCodec(const VideoCodec &videoCodec, int32_t newStream, int32_t enableSetBW,
                       int32_t unused);
  int32_t StartSend(unsigned char unused);
  int32_t StopSend();
  int32_t StartSending();
  int32_t StopSending();
  int32_t Sending();
  int32_t SetStopDataSendFlag(int32_t stopDataSendFlag);
  int32_t RegisterSendTransport(Transport *transport);
  int32_t DeregisterSendTransport();
  int32_t SetSourceFilter(uint16_t rtpPort, uint16_t rtcpPort, const char *ipAddress,
                          int32_t unused);
  int32_t GetSourceFilter(uint16_t &rtpPort, uint16_t &rtcpPort, char *ipAddress);
  int32_t SetStartSequenceNumber(uint16_t sequenceNumber);
  int32_t SetRTCPCName(const char *rtcpCName);
  int32_t GetRemoteCSRC(uint32_t CSRCs[kRtpCsrcSize]);
  int32_t SendApplicationDefinedRTCPPacket(uint8_t subType, uint32_t name, const uint8_t *data,
                                           uint16_t dataLengthInBytes);
  int32_t SetRTCPMode(RTCPMethod rtcpMode);
  int32_t GetRTCPMode(RTCPMethod &rtcpMode);
  int32_t SetH264PacketizationMode(H264Packetization mode);
  int32_t SetH264SendModeNALU_PPS_SPS(int32_t dontSend);
  int32_t SetKeyFrameRequestMethod(KeyFrameRequestMethod method);
  int32_t EnablePLI(int32_t enable);
  int32_t EnableTMMBR(int32_t enable);
  int32_t EnableCVO(int32_t enable, uint8_t id);
  int32_t GetCVO(int32_t *enable);
  int32_t SetRecvCVOID(uint8_t id);
  int32_t SetSSRC(uint32_t SSRC);
  int32_t SetLocalSSRC(uint32_t SSRC);
  int32_t GetLocalSSRC(uint32_t &SSRC);
  int32_t GetRemoteSSRC(uint32_t &SSRC);
  int32_t GetRTCPCName(char *rtcpCName);
  int32_t GetRemoteRTCPCName(char *rtcpCName);
  int32_t RemotePayloadType(uint8_t *payloadType);
  int32_t SetNetworkType(uint32_t type);
  int32_t SetNetworkTypeLocal(uint32_t type);
  int32_t SetRtcpBwParams(uint32_t sendersBw, uint32_t receiversBw);
  int32_t SetRtcpMinInterval(uint32_t minIntervalMs);
  int32_t SetMTU(uint16_t mtu);
  uint16_t MaxDataPayloadLength();
  int32_t SetTSMode(int32_t renderBaseTs);
  int32_t SetSessionStarting(int32_t isStarting);
  int32_t SetChannelSnapshot(int32_t snapshot);
  int32_t SetNeterrLevel(uint32_t level);
  int32_t SetDisplayOrientation(int32_t orientation);
  int32_t SetDisplayMode(VideoRenderDisplayMode mode);
  int32_t SetDevOrientation(uint8_t orientation);
  int32_t SetDisplayMirror(int32_t horizontal, int32_t vertical);
  int32_t SetDisplayScaleRate(float first, float second, float third);
  int32_t GetVideoProfile(int16_t *profile);
  // The order is start, maximum, minimum, while the fields below stand as start, minimum, maximum.
  // All three are uint32_t, so the compiler accepts swapped limits without a word.
  int32_t SetARSBitrateRange(uint32_t startBitrate, uint32_t maxBitrate, uint32_t minBitrate);
  int32_t EnableARSCtrlBandWidth(int32_t enable);

  // Loss protection.
  int32_t SetNACKStatus(int32_t enable, uint16_t maxStoreTime);
  int32_t ProcessNACKRequest(int32_t enable);
  // RTP payload types have seven bits, so both values have to lie in 0 to 127 although uint8_t
  // holds more, and they have to differ for a receiver to tell the two apart.
  int32_t SetFECStatus(int32_t enable, uint8_t payloadTypeRED, uint8_t payloadTypeFEC);
  int32_t ProcessFECRequest(int32_t enable, uint8_t payloadTypeRED, uint8_t payloadTypeFEC);
  int32_t SetSECStatus(int32_t enable, FECMethod method, uint32_t enableMultiFrame);
  int32_t ProcessSECRequest(int32_t enable, FECMethod method, uint32_t enableMultiFrame);
  int32_t ChangeSECFactor(int32_t changeSecFactor);
  int32_t SetReceiveFECMethod(FECMethod fecMethod);
  int32_t SetARQWaitPktTime(uint32_t waitTime);
  int32_t SetSignalPacketLossStatus(int32_t enable, int32_t onlyKeyFrames);
  int32_t SetRtxMode(ReTransMissionMode mode, int32_t isSender);
  int32_t SetRtxSendPT(char payloadType);
  int32_t RegisterTransportRtx(Transport *transport);

  // Receive side, observers and feedback.
  int32_t ReceivedRTPPacket(const void *rtpPacket, int32_t rtpPacketLength);
  int32_t ReceivedRTCPPacket(const void *rtcpPacket, int32_t rtcpPacketLength);
  int32_t RegisterRtpObserver(ViERTPObserver *observer);
  int32_t RegisterRtcpObserver(ViERTCPObserver *observer);
  int32_t RegisterNetworkObserver(ViENetworkObserver *observer);
  bool NetworkObserverRegistered();
  int32_t RegisterNetQualityChg(ViENetQualityChange *netQualityChange);
  int32_t SetNetQualityParam(LVX_V_NET_QUALITY_CHANGE *netQualityParam);
  int32_t SetPacketTimeoutNotification(int32_t enable, uint32_t timeoutSeconds);
  int32_t SetPeriodicDeadOrAliveStatus(int32_t enable, uint32_t sampleTimeSeconds);
  int32_t ForceIdrRequest();
  int32_t EnableKeyFrameRequestCallback(int32_t enable);
  int32_t WaitForKeyFrame(int32_t wait);
  int32_t RegisterSendEncoder(ViEEncoder *encoder);
  int32_t RequestKeyFrame();
  static int32_t CbRequestKeyFrame(void *obj);
  int32_t RequestRefFrame(int16_t refIndex);
  static int32_t CbRequestRefFrame(void *obj, int16_t refIndex);
  static int64_t CbGetNowTime();

  // Statistics.
  int32_t GetSendRtcpStatistics(uint16_t &fractionLost, uint32_t &cumulativeLost,
                                uint32_t &extendedMax, uint32_t &jitterSamples, int32_t &rttMs,
                                uint8_t &resiLoss, uint16_t &maxContiLoss, uint8_t &resiFrameLoss);
  // By the RTCP definitions, the extended maximum has the count of sequence wraps in its upper 16
  // bits, so 65541 means one wrap and sequence number 5. Jitter is in timestamp units: at the 90
  // kHz video clock, 900 samples are 10 ms.
  int32_t GetReceivedRtcpStatistics(uint16_t &fractionLost, uint32_t &cumulativeLost,
                                    uint32_t &extendedMax, uint32_t &jitterSamples, int32_t &rttMs,
                                    uint8_t &resiLoss, uint16_t &maxContiLoss,
                                    uint8_t &resiFrameLoss);
  uint16_t GetRtt() const;
  uint32_t GetJitter() const;
  int32_t GetRtpStatistics(VieStatusType type, uint32_t &packetsSent, uint32_t &bytesReceived,
                           uint32_t &packetsReceived);
  int32_t GetSendStatus(VieStatusType type, _LVX_V_ENC_STATISTICS *stats);
  int32_t GetChrSndRTPRTCPStatistics(LVX_V_ENC_CHR_RTPRTCP_STATISTICS *stats);
  int32_t GetChrRcvRtpRtcpStatistics(LVX_V_DEC_CHR_RTPRTCP_STATISTICS *stats);
  int32_t GetNetBandWidth(uint32_t &bandwidth);
  int32_t ReceiveCodecStatistics(uint32_t &numKeyFrames, uint32_t &numDeltaFrames);
  uint32_t GetBytesLeft(VieStatusType type, uint32_t &bytesLeft);
  int32_t GetSenderSessionTimeInterval(uint32_t &senderTimeInterval);
  int32_t GetRecvSessionTimeInterval(uint32_t &recvTimeInterval);
  int32_t GetSenderSessionInfo(uint32_t session, STRU_SESSION_SEND_INFO &sessionInfo);
  int32_t GetRecvSessionInfo(uint32_t session, STRU_SESSION_RECV_INFO &sessionInfo);

  // SRTP contexts, data hooks and packet dumps.
  int32_t EnableSRTP(CipherTypes cipherType, uint32_t cipherKeyLength, AuthenticationTypes authType,
                     uint32_t authKeyLength, uint32_t authTagLength, const uint8_t *key,
                     int32_t bIsSrtp, int32_t isSender, int32_t allowRepeatTx, uint32_t windowSize);
  // The two flags together pick one of four contexts, RTP or RTCP for sending or receiving, so
  // ending protection in one direction takes a call for each kind.
  int32_t DisableSRTP(int32_t bIsSrtp, int32_t isSender);
  // SRTP carries the MKI in the packet without its length, so both ends have to agree on
  // mkiLength. It also costs payload room: a 4-byte MKI with a 10-byte tag adds 14 bytes to an RTP
  // packet.
  int32_t EnableSRTPMKI(int32_t bIsSrtp, uint32_t mkiLength, uint8_t *mki, int32_t isSender);
  int32_t DisableSRTPMKI(int32_t bIsSrtp, int32_t isSender);
  int32_t StartRTPDump(const char *fileName, RTPDirections direction);
  int32_t StopRTPDump(RTPDirections direction);
  int32_t RegisterEffectFilter(ViEEffectFilter *effectFilter);

 private:
  // A copy would hold the same raw pointers, and both objects would delete the same adapters.
  ViEChannel(const ViEChannel &) = delete;
  ViEChannel &operator=(const ViEChannel &) = delete;

  int32_t TraceId() const;
  int32_t WireModule();
  void WaitForReceiverToFinish();
  void GrowRecvBuffer(uint32_t length);
  // The two adapters go with the channel.
  void DeleteAdapters();
  // Loss protection: the coding module's NACK kind, with its error record.
  int32_t SetVcmNackProtection(int32_t enable);
  // Receive side: a module callback's id is the channel's in its low 16 bits.
  bool IsOwnModuleId(int id) const;
  static H264Packetization SendPacketizationMode(int32_t packetization);
  int32_t FailSendCodec(bool restartSending);
  void RestartSending();
  int32_t RefuseFilterWithTransport();
  bool RefusedWhileSending(RtpRtcp &module);
  // Statistics: the last RTT to the remote SSRC; false when the module has none.
  bool RemoteRtt(uint32_t remoteSSRC, uint16_t &rtt) const;
  // SRTP contexts: the handle and active flag of one side and kind, and the
  // hand-over to the sender or receiver.
  srtp_t &SrtpContext(int32_t bIsSrtp, bool sending);
  // Returned by reference so that the caller can set the flag in place. It has to match the handle
  // that SrtpContext gives for the same two arguments.
  int32_t &SrtpActive(int32_t bIsSrtp, bool sending);
  void HandOverSrtpContext(srtp_t context, AuthenticationTypes authType, uint32_t authTagLength,
                           int32_t bIsSrtp, bool sending);
  int32_t FreeSrtpContext(int32_t bIsSrtp, bool sending);
  void FreeSrtpContexts();

  _LVX_V_CHANNEL_DATATYPE_INSIDE _dataType;
  // Null is a state the code allows for: the adapter methods test it, skip the module and return
  // 0, while an adapter made meanwhile is kept in its own field.
  RtpRtcp *_rtpRtcp = nullptr;
  VideoCodingModule *_vcm = nullptr;
  ViEReceiver *_vieReceiver = nullptr;
  ViESender *_vieSender = nullptr;
  int32_t _channelId;
  int32_t _engineId;
  uint32_t _numberOfCores;
  CriticalSectionWrapper *_callbackCritsect = nullptr;
  CriticalSectionWrapper *_netQualityCritsect = nullptr;
  ProcessThread &_moduleProcessThread;
  int32_t _keyFrameRequestCallback = 0;
  ViERTPObserver *_rtpObserver = nullptr;
  ViERTCPObserver *_rtcpObserver = nullptr;
  ViENetworkObserver *_networkObserver = nullptr;
  int32_t _rtpPacketTimeout = 0;
  Transport *_ptrExternalTransport = nullptr;
  int32_t _waitForKeyFrame = 0;
  // srtp_t is libsrtp's session pointer, so null means no session. RTP and RTCP each have one per
  // direction, which lets one be set up or dropped without the others.
  srtp_t _srtpSendRtp = nullptr;
  srtp_t _srtpSendRtcp = nullptr;
  srtp_t _srtpRecvRtp = nullptr;
  srtp_t _srtpRecvRtcp = nullptr;
  ViEEffectFilter *_effectFilter = nullptr;
  int32_t _srtpSendRtpOn = 0;
  int32_t _srtpSendRtcpOn = 0;
  int32_t _srtpRecvRtpOn = 0;
  int32_t _srtpRecvRtcpOn = 0;
  VideoReceiveType _receiveType;
  int32_t _pullReceive = 0;
  ViENetworkCallback *_pullSource = nullptr;
  uint8_t *_recvBuffer = nullptr;
  uint32_t _recvBufferSize = 0;
  // The start value is in bit/s and the two limits are in kbit/s, so comparing them needs a factor
  // of 1000: a start of 300000 equals a limit of 300.
  uint32_t _startBitrate = 0;  // bit/s
  uint32_t _minBitrate = 0;    // kbit/s
  uint32_t _maxBitrate = 0;    // kbit/s
  // Both CreateChannel overloads of the manager pass 0, so the channels made there do not take the
  // waiting path in the destructor.
  int32_t _channelType;
  // Created by the first registration and deleted by DeregisterRTPPktLossRate, so it is null again
  // until the next registration.
  RtpRtcpPktLossRateImpl *_pktLossRate = nullptr;
  // Also created by the first registration, but kept through DeregisterIDRRequestRec and deleted
  // in DeleteAdapters, so a non-null pointer does not mean that the module still uses it.
  IDRRequestReceiveImpl *_idrRequestReceive = nullptr;
  ViENetQualityChange *_netQualityChange = nullptr;
  ViENetERR *_netErr = nullptr;
  ViENetOK *_netOk = nullptr;
  // These five values have no default here, unlike the pointers around them, so the constructor
  // has to set them before anything reads them.
  uint32_t _netQualityPeriodMs;
  float _netQualityFirst;
  float _netQualitySecond;
  int32_t _netQualityThird;
  int32_t _netQualityFourth;
  int32_t _channelSnapshot = 0;
  uint32_t _lastCumulativeLost = 0;
  uint32_t _lastExtendedMax = 0;
  CriticalSectionWrapper *_encoderCritsect = nullptr;
  ViEEncoder *_sendEncoder = nullptr;
  RTCPMethod _rtcpMode = kRtcpOff;
  VideoFrame _renderFrame;
  CriticalSectionWrapper *_renderCritsect = nullptr;
  ThreadWrapper *_renderThread = nullptr;
  EventWrapper *_renderEvent = nullptr;
};

}  // namespace lvx_engine
