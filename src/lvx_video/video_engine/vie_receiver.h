// The receive end of one channel: checks each datagram, removes SRTP, runs the
// receive hooks, the outside decryptor and the dump, and hands it to the
// channel's RTP/RTCP module; depacketised payloads go on to the coding module,
// on a retransmission channel to the original channel's.
#pragma once

#include <stdint.h>

#include <atomic>

#include "rtp_receiver_defines.h"
#include "rtp_rtcp.h"
#include "rtp_rtcp_defines.h"
#include "vie_encryption_defines.h"
#include "vie_receive_loss_statistics.h"

struct srtp_ctx_t_;

namespace lvx_engine {

class CriticalSectionWrapper;
class DataHook;
class RtpDump;
class VideoCodingModule;
class ViEChannel;

class ViEReceiver : public RtpData, public RtpVideoFeedback {
 public:
  static constexpr uint32_t kMaxMkiLength = 16;
  static constexpr int kDecryptionBufferSize = 1500;

  ViEReceiver(int32_t engineId, int32_t channelId, RtpRtcp *rtpRtcp, VideoCodingModule &vcm);
  ~ViEReceiver() override;

  // RtpData: the module's depacketised payloads and NACK queries.
  int OnReceivedPayloadData(const unsigned char *payloadData, unsigned short payloadSize,
                            const LvxRTPHeader *rtpHeader) override;
  int GetNackList(unsigned short *nackList, unsigned short &size) override;

  virtual void IncomingRTPPacket(const int8_t *rtpPacket, int rtpPacketLength, const char *fromIP,
                                 int fromPort, uint16_t fromPortRtcp);
  virtual int IncomingRTCPPacket(const int8_t *rtcpPacket, int rtcpPacketLength, const char *fromIP,
                                 int fromPort, uint16_t fromPortRtcp);

  // RtpVideoFeedback: the receiver ignores these notices.
  void OnReceivedIntraFrameRequest(int32_t id, uint8_t message) override;
  void OnNetworkChanged(int32_t id, uint32_t bitrate, uint32_t refBitrate, uint8_t fractionLost,
                        uint8_t avgResiPacketLoss, uint16_t maxContiLoss, uint16_t lostIn2Frm,
                        uint16_t lostIn3Frm, uint8_t avgResiFrameLoss, uint16_t rtt,
                        uint16_t tmmbrMinKbit, uint16_t tmmbrMaxKbit, int32_t fromTmmbr) override;
  virtual void OnReceivedRefFrameRequest(int16_t refIndex);

  virtual int32_t RegisterRecvDataHook(DataHook &hook);
  virtual int32_t DeregisterRecvDataHook();
  virtual int32_t SetRecvPreRecord(DataHook *hook);
  void OnReceivedDropFrameRequest(int32_t id) override;

  int32_t RegisterRTPRTCP(RtpRtcp *rtpRtcp);
  void StartReceive();
  void StopReceive();
  int ReceivedRTPPacket(const void *rtpPacket, int rtpPacketLength);
  int ReceivedRTCPPacket(const void *rtcpPacket, int rtcpPacketLength);
  // The packet is copied before SRTP and the hooks work on it; the caller's
  // bytes stay as they are.
  int InsertRTPPacket(const int8_t *rtpPacket, int rtpPacketLength);
  int InsertRTCPPacket(const int8_t *rtcpPacket, int rtcpPacketLength);

  int32_t RegisterSrtpSession(srtp_ctx_t_ *session);
  int32_t DeregisterSrtpSession();
  int32_t RegisterSrtcpSession(srtp_ctx_t_ *session);
  int32_t DeregisterSrtcpSession();
  void SetRecvRTPauthTypeAndTagLen(AuthenticationTypes authType, uint32_t tagLength);
  void SetRecvRTCPauthTypeAndTagLen(AuthenticationTypes authType, uint32_t tagLength);
  void SetSRTPMKI(uint32_t mkiLength, const uint8_t *mki);
  void SetSRTCPMKI(uint32_t mkiLength, const uint8_t *mki);
  int CleanSRTPMKI();
  int CleanSRTCPMKI();

  int32_t RegisterExternalDecryption(Encryption *decryption);
  int32_t DeregisterExternalDecryption();

  int32_t StartRTPDump(const char *fileNameUTF8);
  int32_t StopRTPDump();

  // Retransmission channel wiring.
  int32_t RegisterVCM(VideoCodingModule *oriChannelVcm);
  int32_t DeRegisterVCMRtx();
  int32_t RegisterOriChannel(ViEChannel *oriChannel);
  int IsRtxInRtxChannel(const LvxRTPHeader *rtpHeader);
  int IsInNackList(uint16_t sequenceNumber);
  int GetOriRemoteSSRC(uint32_t &ssrc);
  int GetOriPayLoad(uint8_t *payloadType);

  // 1 once the last packet that entered an insert path was handed on.
  int Finishreceive() const;
  static int getTimeInterval(uint32_t a, uint32_t b);
  // Signed step from b to a; a step of exactly 32767 counts backward.
  static int getSNInterval(uint16_t a, uint16_t b);
  int32_t GetChrVieRcvStatistics(LVX_V_DEC_CHR_VIE_RCV_STATISTICS *stats) const;
  void RegisterRecvNetATE(void *netAte, void *netAteRtx);

 private:
  static constexpr int kMinRtpLength = 12;
  static constexpr int kMaxRtpLength = 1500;
  static constexpr int kMinRtcpLength = 8;
  static constexpr int kMaxRtcpLength = 2048;
  static constexpr uint32_t kArrivalGapMs = 500;
  static constexpr int kNackListSize = 450;
  static constexpr uint32_t kHookBufferSize = 1600;
  // Holds the largest RTCP packet, and the hooks' 1600 bytes.
  static constexpr int kPacketBufferSize = kMaxRtcpLength;

  int32_t TraceId() const;
  // Cuts the MKI out of the trailer; false when it does not fit.
  bool CutOutMki(uint8_t *packet, int &length, uint32_t mkiLength, bool hasTag, uint32_t tagLength,
                 bool rtcp) const;
  void StoreMki(uint32_t mkiLength, const uint8_t *mki, uint32_t &storedLength,
                uint8_t (&stored)[kMaxMkiLength]) const;
  int RunRecvHooks(uint8_t *packet, int length);
  // The outside decryptor's output replaces the packet; false on refusal.
  bool DecryptExternally(uint8_t *&packet, int &length, bool rtcp);
  int HandToModule(const uint8_t *packet, int length, int32_t isRtcp);
  void TraceArrivalGap(const int8_t *rtpPacket, int rtpPacketLength);
  void TraceSequenceGap(const int8_t *rtpPacket, int rtpPacketLength);

  CriticalSectionWrapper *_receiveCritsect;
  int32_t _engineId;
  int32_t _channelId;
  RtpRtcp *_rtpRtcp;
  VideoCodingModule &_vcm;
  VideoCodingModule *_pOriChannelVcm;
  ViEChannel *_oriChannel;
  srtp_ctx_t_ *_srtpSession;
  AuthenticationTypes _srtpAuthType;
  uint32_t _srtpRecvauthTagLength;
  AuthenticationTypes _srtcpAuthType;
  uint32_t _srtcpRecvauthTagLength;
  uint32_t _srtpMKILength;
  uint8_t _srtpMki[kMaxMkiLength];
  uint32_t _srtcpMKILength;
  uint8_t _srtcpMki[kMaxMkiLength];
  srtp_ctx_t_ *_srtcpSession;
  Encryption *_externalDecryption;
  uint8_t *_decryptionBuffer;
  RtpDump *_rtpDump;
  std::atomic<uint32_t> _receiving;
  DataHook *_recvDataHook;
  DataHook *_recvPreRecordHook;
  std::atomic<uint32_t> _finishReceive;
  uint32_t _rtxRemoteSsrc;
  void *_netAte;
  void *_netAteRtx;
  uint32_t _lastGapSequenceNumber;
  uint32_t _hasLastGapSequenceNumber;
  ViEReceiveLossStatistics _lossStatistics;
  uint32_t _lastRtpArrivalMs;
  uint16_t _lastRtpSequenceNumber;
  uint8_t _packetBuffer[kPacketBufferSize];
};

}  // namespace lvx_engine
