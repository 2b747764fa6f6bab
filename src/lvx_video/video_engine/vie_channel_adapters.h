// One adapter per channel and event between the RTP/RTCP module and the
// caller's observer: the module keeps the adapter while the observer in it can
// be exchanged at any time.
#pragma once

#include <stdint.h>

#include "rtp_rtcp.h"

namespace lvx_engine {

class CriticalSectionWrapper;
class ViEIDRRequestReceive;
class ViERtpRtcpPktLossRate;

class IDRRequestReceiveImpl : public IDRReqReceive {
 public:
  IDRRequestReceiveImpl(int32_t channelId, int32_t engineId);
  void IDRRequestRec() override;
  ~IDRRequestReceiveImpl() override;
  virtual int32_t SetIDRRequestRec(ViEIDRRequestReceive &receiver);

 private:
  IDRRequestReceiveImpl(const IDRRequestReceiveImpl &) = delete;
  IDRRequestReceiveImpl &operator=(const IDRRequestReceiveImpl &) = delete;

  CriticalSectionWrapper *_critsect;
  ViEIDRRequestReceive *_pIDRRequestReceive = nullptr;
  int32_t _channelId;
  int32_t _engineId;
};

class RtpRtcpPktLossRateImpl : public RtpRtcpPktLossRate {
 public:
  RtpRtcpPktLossRateImpl(int32_t channelId, int32_t engineId);
  void RtpPktLossRate() override;
  ~RtpRtcpPktLossRateImpl() override;
  virtual int32_t SetRtpPktLossRate(ViERtpRtcpPktLossRate &pktLossRate);

 private:
  RtpRtcpPktLossRateImpl(const RtpRtcpPktLossRateImpl &) = delete;
  RtpRtcpPktLossRateImpl &operator=(const RtpRtcpPktLossRateImpl &) = delete;

  CriticalSectionWrapper *_critsect;
  ViERtpRtcpPktLossRate *_pPktLossRate = nullptr;
  int32_t _channelId;
  int32_t _engineId;
};

}  // namespace lvx_engine
