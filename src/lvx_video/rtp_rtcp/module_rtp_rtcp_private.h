// The operations through which a module's own parts (RTP and RTCP senders and
// receivers, the depacketiser, the estimators) and its linked modules call back
// into the module.
#pragma once

#include <stdint.h>

#include "rtp_rtcp.h"

namespace lvx_engine {

class TMMBRSet;
struct RateControlInput;

class ModuleRtpRtcpPrivate : public RtpRtcp {
 public:
  virtual int32_t RegisterChildModule(RtpRtcp *module) = 0;
  virtual int32_t DeRegisterChildModule(RtpRtcp *module) = 0;
  // The RTP receiver adopted a new remote SSRC.
  virtual int32_t SetRemoteSSRC(uint32_t ssrc) = 0;
  virtual int32_t GetTmmbrStatusByChennel() = 0;
  virtual int8_t SendPayloadType() = 0;
  virtual RtpVideoCodecTypes ReceivedVideoCodec() = 0;
  virtual RtpVideoCodecTypes SendVideoCodec() = 0;
  virtual void OnReceivedNTP() = 0;
  // One report block about us, as the RTCP receiver read it: fraction lost
  // 0..255, the engine's extended block (flag, residual loss, loss within one
  // frame, received bit rate in 10 kbit/s, residual frame loss), the delays in
  // ms, the RFC 3550 counts, and whether the reported SSRC changed.
  virtual void OnPacketLossStatisticsUpdate(uint8_t fractionLost, int32_t extendedBlock,
                                            uint8_t resiPacketLoss, uint16_t lostInOneFrame,
                                            uint16_t recvBitrate10k, uint8_t resiFrameLoss,
                                            uint16_t rtt, uint16_t avgRtt, uint16_t delayVariation,
                                            uint32_t extendedHighSeqNum, uint32_t cumulativeLost,
                                            uint32_t jitter, int32_t changed) = 0;
  // The estimate tuple: bit/s, fraction lost 0..255, RTT ms, then the residual
  // and continuous losses.
  virtual void ChangeNetParametesByNewEstimatedBW(uint32_t newBitrate, uint8_t fractionLost,
                                                  uint16_t rtt, uint8_t avgResiPacketLoss,
                                                  uint16_t maxContiLoss, uint16_t lostIn2Frm,
                                                  uint16_t lostIn3Frm,
                                                  uint8_t avgResiFrameLoss) = 0;
  virtual void ChangeNetParametesByNewEstimatedBW2(uint32_t newBitrate, uint8_t fractionLost,
                                                   uint16_t rtt, uint8_t avgResiPacketLoss,
                                                   uint16_t maxContiLoss, uint16_t lostIn2Frm,
                                                   uint16_t lostIn3Frm,
                                                   uint8_t avgResiFrameLoss) = 0;
  virtual void changeEncBitrateOnly(uint32_t bitrate) = 0;
  virtual int32_t GetRTPExtendHeader(uint8_t &lossrate, uint16_t &jitter, uint16_t &audioBandwidth,
                                     uint16_t &videoBandwidth) = 0;
  virtual int32_t OnReceivedTMMBR() = 0;
  // kbit/s.
  virtual int32_t OnReceivedBandwidthEstimateUpdate(uint16_t minBitrateKbit,
                                                    uint16_t maxBitrateKbit) = 0;
  virtual int32_t OnOverUseStateUpdate(const RateControlInput &input) = 0;
  virtual int32_t OnReceivedIntraFrameRequest(uint8_t message) = 0;
  virtual int32_t OnReceivedSliceLossIndication(uint8_t pictureID) = 0;
  virtual int32_t OnReceivedReferencePictureSelectionIndication(uint64_t pictureID) = 0;
  virtual void OnRequestSendReport() = 0;
  virtual uint16_t RemoteSequenceNumber() = 0;
  virtual uint32_t PacketCountSent() = 0;
  virtual uint32_t ByteCountSent() = 0;
  virtual uint32_t BitrateReceivedNow() = 0;
  // The local send time in ms of the sender report that lastSR names.
  virtual uint32_t SendTimeOfSendReport(uint32_t lastSR) = 0;
  // channelId: the decode channel asked about when decode receivers are linked.
  virtual int32_t LastReceivedNTP(uint32_t &RTCPArrivalTimeSecs, uint32_t &RTCPArrivalTimeFrac,
                                  uint32_t &remoteSR, int32_t channelId) = 0;
  virtual int32_t ReportBlockStatistics(uint8_t *fraction_lost, uint32_t *cum_lost,
                                        uint32_t *ext_max, uint32_t *jitter, int32_t channelId) = 0;
  virtual int32_t ExtendRtcpReportBlockStatistics(RTCPExtendedReportBlock *extendedReportBlock,
                                                  int32_t channelId) = 0;
  virtual void EnableFeedbackReceivedBitrateBYAPP(int32_t enable) = 0;
  virtual int32_t ReportBlockSeqNum(uint32_t *extendedHighSeqNum, int32_t channelId) = 0;
  virtual uint8_t GetFractionLostInReport(int32_t channelId) = 0;
  virtual int32_t OnRequestIntraFrame(FrameType frameType) = 0;
  virtual void OnReceivedNACK(uint16_t nackSequenceNumbersLength,
                              const uint16_t *nackSequenceNumbers) = 0;
  virtual void OnReceivedAPPReport(uint8_t subType, uint32_t name, uint16_t length,
                                   const uint8_t *data) = 0;
  virtual int32_t UpdateTMMBR(int32_t channelId) = 0;
  virtual int32_t SetTMMBN(const TMMBRSet *boundingSet, uint32_t maxBitrateKbit,
                           int32_t channelId) = 0;
  // owner: 1 when the local SSRC is in the set.
  virtual int32_t BoundingSet(int32_t &owner, TMMBRSet *&boundingSet, int32_t channelId) = 0;
  // With a null set: accumulated plus the number of live candidates.
  virtual int32_t TMMBRReceived(uint32_t size, uint32_t accNumCandidates, TMMBRSet *candidateSet,
                                int32_t channelId) = 0;
  virtual void ExtendRTPNextFrame(int32_t flag) = 0;
  virtual int32_t OnSSRCChanged() = 0;
  virtual uint32_t GetRtcpBw() = 0;
};

}  // namespace lvx_engine
