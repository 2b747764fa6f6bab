// The receive half of one RTP/RTCP module: the receive payload registry, the
// callbacks towards the engine core, the receive statistics a receiver report
// is built from, the engine's extended block values, the delay-trend report
// sent in the APP report, loss-rate windows and the receive time-outs.
#pragma once

#include <stdint.h>

#include "bitrate.h"
#include "map_wrapper.h"
#include "rtp_receiver_defines.h"
#include "rtp_receiver_video.h"
#include "rtp_rtcp_defines.h"
#include "rtp_utility.h"

struct _LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS;

namespace lvx_engine {

class CriticalSectionWrapper;
class ModuleRtpRtcpPrivate;
class RtcpVideoCallback;
class StatsPktLostRate;
class trace_debug_point;
struct RTCPExtendedReportBlock;

class RTPReceiver : public RTPReceiverVideo, public Bitrate {
 public:
  RTPReceiver(int32_t id, int32_t unused, int32_t videoMode, ModuleRtpRtcpPrivate &module);
  ~RTPReceiver() override;
  RTPReceiver(const RTPReceiver &) = delete;
  RTPReceiver &operator=(const RTPReceiver &) = delete;

  // Called by the depacketiser.
  int32_t CallbackOfReceivedPayloadData(const uint8_t *payloadData, uint16_t payloadSize,
                                        const LvxRTPHeader *rtpHeader) override;
  // payload points at a copy of the entry, valid until the next call.
  int32_t PayloadTypeToPayload(uint8_t payloadType, ModuleRTPUtility::Payload *&payload) override;
  uint32_t TimeStamp() override;
  uint16_t SequenceNumber() override;
  // True when the packet is late and older than the round-trip time explains.
  bool RetransmitOfOldPacket(uint16_t sequenceNumber, uint32_t rtpTimeStamp) override;
  int8_t REDPayloadType() override;

  virtual int32_t RegisterSetNackStatusCallback(RtcpVideoCallback *callback);
  virtual int32_t DeregisterSetNackStatusCallback();
  virtual int32_t SetNACKStatusCallback(int32_t enable);

  int32_t Init();

  // Receive payload registry.
  int32_t RegisterReceivePayload(const char *payloadName, int8_t payloadType, uint32_t frequency,
                                 uint8_t channels, uint32_t rate);
  int32_t DeRegisterReceivePayload(int8_t payloadType);
  int32_t RegisteredRecePT(int8_t payloadType) const;
  int32_t ReceivePayloadType(const char *payloadName, uint32_t frequency, uint8_t channels,
                             int8_t *payloadType, uint32_t rate) const;
  int32_t ReceivePayload(int8_t payloadType, char *payloadName, uint32_t *frequency,
                         uint8_t *channels, uint32_t *rate) const;
  int32_t RemotePayload(char *payloadName, int8_t *payloadType, uint32_t *frequency,
                        uint8_t *channels) const;
  int32_t RemotePayloadType(int8_t *payloadType) const;
  RtpVideoCodecTypes VideoCodecType() const;
  uint32_t MaxConfiguredBitrate() const;

  // Callbacks, NACK and stream state.
  int32_t RegisterIncomingRTPCallback(RtpFeedback *incomingMessagesCallback);
  int32_t RegisterIncomingDataCallback(RtpData *incomingDataCallback);
  int32_t NACK() const;
  int32_t SetNACKStatus(int32_t method);
  uint32_t SSRC() const;
  int32_t CSRCs(uint32_t arrOfCSRC[kRtpCsrcSize]) const;
  int32_t SSRCFilter(uint32_t &allowedSSRC) const;
  int32_t SetSSRCFilter(bool enable, uint32_t allowedSSRC);
  int32_t EstimatedRemoteTimeStamp(uint32_t &timestamp) const;
  int32_t SetPacketTimeout(uint32_t timeoutMS);
  void PacketTimeout();
  void ProcessDeadOrAlive(bool rtcpAlive, uint32_t now);
  int32_t SetRtxMode(int32_t rtxMode);
  int32_t SetNetworkType(uint32_t type);
  int32_t GetIsIDRCome();
  int32_t SetIsIDRComedFlag(int32_t flag);
  int32_t IncomingRTPPacket(const LvxRTPHeader *rtpHeader, const uint8_t *incomingRtpPacket,
                            uint16_t incomingRtpPacketLength);
  // Counts one received packet into the statistics below. The packet entry
  // does not call it in this engine, so nothing feeds the counters there;
  // bytes is the whole packet with its header.
  void UpdateStatistics(const LvxRTPHeader *rtpHeader, uint16_t bytes);

  // Statistics and reports.
  int32_t Statistics(uint8_t *fraction_lost, uint32_t *cum_lost, uint32_t *ext_max,
                     uint32_t *jitter, uint32_t *max_jitter, uint32_t *missing, bool reset);
  int32_t Statistics(uint8_t *fraction_lost, uint32_t *cum_lost, uint32_t *ext_max,
                     uint32_t *jitter, uint32_t *max_jitter, bool reset);
  int32_t StatisticsSeqNum(uint32_t *ext_max);
  int32_t DataCounters(VieStatusType type, uint32_t *bitrate, uint32_t *packetrate) const;
  void CountReceivedBytes();
  void ProcessBitrate();
  int32_t ResetStatistics();
  int32_t ResetDataCounters();
  int32_t GetRTCPExtendBlockInfo(RTCPExtendedReportBlock *extended_report_block, bool reset);
  int32_t GetRTPExtendHeader(uint8_t &lossrate, uint16_t &delay, uint16_t &audio, uint16_t &video);
  int32_t GetRecvSessionInfo(uint32_t recvTimeInterval, STRU_SESSION_RECV_INFO &info);
  int32_t GetChrRcvRtpRtcpSpecialStatistics(_LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS *stats);
  int32_t EnableStatsPktLossRate(int32_t enable);
  int32_t EnableStatsPktLossRateNQ(int32_t enable);
  float GetPktLossRate() const;
  void ResetPktLossRate(int32_t full);
  int32_t UpdateNetQualityReport(float &loss, uint32_t &jitter);

  // In order: newer than the highest so far, across the 16-bit wrap, or a jump
  // back of more than 256 taken as a new start.
  static bool InOrderPacket(uint16_t highest, uint16_t sequenceNumber);

 private:
  void ResetState();
  void ClearStatistics();
  void EnableWindow(StatsPktLostRate *&window, int32_t enable);
  void DeletePayloads();
  void DeletePayloadsNamed(const char *prefix, uint32_t length);
  ModuleRTPUtility::Payload *FindPayload(int64_t payloadType) const;
  uint8_t GetLatestLossrate();
  uint32_t ExtendedHighSeqNum() const;
  // Packets expected since the extended sequence number base; 0 when the
  // stream went back.
  uint32_t ExpectedSince(int64_t base) const;
  // Received since the given counts; retransmissions count only without NACK.
  uint32_t ReceivedSince(uint32_t inorder, uint32_t retransmitted) const;
  void UpdateJitter(uint32_t rtpTimeStamp);

  const int32_t _id;
  ModuleRtpRtcpPrivate &_module;
  CriticalSectionWrapper *const _criticalSectionRTPReceiver;
  CriticalSectionWrapper *const _criticalSectionCbs;
  CriticalSectionWrapper *const _criticalSectionNackCb;
  trace_debug_point *const _debugPoint;

  RtpFeedback *_cbRtpFeedback;
  RtpData *_cbRtpData;
  RtcpVideoCallback *_ptrCallback;

  uint32_t _lastReceiveTime;
  uint32_t _packetTimeout;
  uint8_t _lastReceivedPayloadType;
  uint8_t _lastReceivedMediaPayloadType;
  struct {
    uint32_t codecType;  // RtpVideoCodecTypes
    uint32_t maxRate;
  } _lastReceivedVideoPayload;
  uint8_t _redPayloadType;
  MapWrapper _payloadTypeMap;  // owns its Payload entries
  ModuleRTPUtility::Payload _payloadCopy;

  uint32_t _ssrc;
  uint8_t _numCSRCs;
  uint32_t _currentRemoteCSRC[kRtpCsrcSize];
  uint8_t _numEnergy;
  uint8_t _currentRemoteEnergy[kRtpCsrcSize];
  int32_t _useSSRCFilter;
  uint32_t _SSRCFilter;

  uint32_t _jitterQ4;
  uint32_t _jitterMaxQ4;
  uint32_t _cumulativeLoss;
  uint32_t _localTimeLastReceivedTimestamp;
  uint32_t _lastReceivedTimestamp;
  uint16_t _lastReceivedSequenceNumber;
  uint16_t _receivedSeqFirst;
  uint16_t _receivedSeqMax;
  uint16_t _receivedSeqWraps;
  uint32_t _fecFramesExpected;
  uint32_t _fecFramesComplete;
  uint32_t _fecPacketsExpected;
  uint32_t _fecPacketsLost;
  uint16_t _receivedPacketOH;
  uint64_t _receivedByteCount;
  uint32_t _receivedInorderPacketCount;
  uint32_t _receivedRetransmittedPacketCount;

  // Rates of CountReceivedBytes.
  uint64_t _firstPacketTimeMs;
  uint64_t _lastRateTimeMs;
  uint64_t _bytesAtLastRate;
  uint64_t _packetsAtLastRate;
  uint32_t _byteRate;
  uint32_t _byteRateMax;
  uint32_t _byteRateMin;
  uint32_t _packetRate;
  uint32_t _packetRateMax;
  uint32_t _packetRateMin;
  uint64_t _elapsedAtLastRateMs;

  // The previous Statistics with reset.
  uint8_t _lastReportFractionLost;
  uint32_t _lastReportInorderPackets;
  uint32_t _lastReportRetransmittedPackets;
  uint16_t _lastReportSeqMax;
  uint16_t _lastReportSeqWraps;
  uint8_t _lastValidFractionLost;
  uint32_t _lastReportCumulativeLost;
  uint32_t _lastReportExtendedHighSeqNum;
  uint32_t _lastReportJitter;
  uint32_t _lastReportFecFramesExpected;
  uint32_t _lastReportFecFramesComplete;
  uint32_t _lastReportFecPacketsExpected;
  uint32_t _lastReportFecPacketsLost;

  // The last GetRTCPExtendBlockInfo with reset.
  uint8_t _extResidualPacketLoss;
  uint16_t _extLostWithinOneFrame;
  uint16_t _extLostWithinTwoFrames;
  uint16_t _extLostWithinThreeFrames;
  uint8_t _extResidualFrameLoss;

  // GetLatestLossrate.
  int64_t _lossRateTimeMs;
  uint8_t _lossRateLast;
  uint32_t _lossRateExtendedSeqMax;
  uint32_t _lossRateInorderPackets;
  uint32_t _lossRateRetransmittedPackets;

  int32_t _lastChangedVaule;
  int32_t _is3GNet;
  uint32_t _totalLossPkt;
  uint32_t _totalExpPkt;
  uint8_t _ucRxlostRate;
  int32_t _nackMethod;
  int32_t _aliveState;
  StatsPktLostRate *_statPktLostRate;
  StatsPktLostRate *_statPktLostRateNQ;
  uint32_t _netQualityMaxDelay;
  int32_t _netQualityEnable;
  int32_t _rtxMode;
  uint32_t _specialStatistics;
};

}  // namespace lvx_engine
