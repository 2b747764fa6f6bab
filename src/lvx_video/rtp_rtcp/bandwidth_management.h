// The sender's rate controller of one module: it turns what the peer reports
// about our stream (receiver reports, the engine's extended blocks, its APP
// reports, TMMBR) into the rate at which the channel should send, in bit/s.
#pragma once

#include <stdint.h>

#include "bwe_history.h"

namespace lvx_engine {

class CriticalSectionWrapper;

// The engine's extended report block, as the module hands it on with an RR.
struct STRU_ExtendRRBlockInfo {
  uint32_t bExtendRR;         // non-zero: the block was present
  uint32_t uiResiPktLoss;     // residual packet loss in the low byte, loss within
                              // one frame in the upper 16 bits
  uint32_t uiResiFrmLoss;     // residual frame loss (low byte)
  uint32_t uiRecvBitrateBps;  // remote received bit rate
};

// One estimation cycle as the change history keeps it.
struct BweChangeRecord {
  int64_t time;
  uint32_t oldBitRate;
  uint32_t newBitRate;
  int32_t change;
};

class BandwidthManagement {
 public:
  explicit BandwidthManagement(int32_t id);
  ~BandwidthManagement();
  BandwidthManagement(const BandwidthManagement &) = delete;
  BandwidthManagement &operator=(const BandwidthManagement &) = delete;

  int32_t EnableBandWidth(int32_t on);
  int32_t SetStartBitrate(uint32_t startKbps);
  int32_t SetSendBitrate(uint32_t startKbps, uint16_t minKbps, uint16_t maxKbps);
  // A TMMBR value only ever lowers the estimate.
  int32_t UpdateBandwidthEstimate(uint16_t bandWidthKbps, uint16_t secondKbps, uint32_t &newBitRate,
                                  uint8_t &fractionLost, uint16_t &roundTripTime);
  int32_t UpdatePacketLoss(uint32_t maxSeq, uint32_t cumulativeLost, uint8_t fractionLost,
                           uint16_t rttMs, uint16_t avgRttMs, uint16_t singleDelayMs,
                           uint32_t sendBitRate, uint32_t jitter,
                           const STRU_ExtendRRBlockInfo &extendBlock, int32_t ssrcChanged);
  int32_t UpdateAPPEtendRRAndSendBitrate(uint32_t sendBitRate, uint8_t resiPacketLoss,
                                         uint16_t maxContinueLoss, uint16_t lostIn2Frm,
                                         uint16_t lostIn3Frm, uint8_t resiFrameLoss,
                                         uint32_t remoteReceiveBitRate);
  int32_t UpdateRTPExtendInfo(uint8_t lossRate, uint16_t jitter, uint16_t audioBandwidth,
                              uint16_t videoBandwidth, uint32_t &newBitRate);
  uint16_t GetAppReportTimes();
  uint16_t GetRTCPRRReportTimes();
  uint16_t GetRtcpExtendRRInfoTimes();
  int32_t ProcessBWEstimate(uint32_t &newBitRate, uint8_t &lossRate, uint16_t &rtt,
                            uint8_t &avgResiPacketLoss, uint16_t &maxContinueLoss,
                            uint16_t &lostIn2Frm, uint16_t &lostIn3Frm, uint8_t &avgResiFrameLoss);
  uint32_t AvailableBandwidth();
  void SetNetworkType(uint32_t type);
  void GetLossAndRtt(uint16_t &maxRtt, uint8_t &lossRate);
  // The module arms the immediate jitter cut again each time it relays an
  // estimate to its default module.
  void ArmImmediateJitterCheck();

  // Stages of a cycle, also run on their own by the APP jitter intake.
  void UpdateBitrateByJitter(uint32_t &bitRate);
  void UpdateBwCeiling(uint32_t &bitRate);
  bool IsRapidIncrease(uint8_t startIndex, uint8_t &endIndex);

 private:
  friend class BandwidthManagementProbe;

  enum { kHistorySize = 60, kAppHistorySize = 10 };
  enum Action { kActionIncrease = 0, kActionKeep = 1, kActionDecrease = 2, kActionProbe = 3 };
  enum State { kStateIncreasing = 0, kStateHolding = 1, kStateDecreasing = 2 };
  enum Trend { kTrendUp = 1, kTrendSame = 2, kTrendDown = 3 };

  // Report intake.
  int32_t UpdateRTCPRRInfo(uint32_t maxSeq, uint32_t cumulativeLost, uint8_t fractionLost,
                           uint16_t rttMs, uint16_t singleDelayMs, uint32_t jitter,
                           int32_t ssrcChanged, int64_t nowMs);
  void UpdateRTCPRRExtendBlockInfo(uint32_t sendBitRate, uint8_t resiPacketLoss,
                                   uint16_t maxContinueLoss, uint16_t lostIn2Frm,
                                   uint16_t lostIn3Frm, uint8_t resiFrameLoss,
                                   uint32_t remoteReceiveBitRate);
  void UpdateAvgSentBitRate(uint32_t sendBitRate);
  void UpdateRemoteReceiveBitRate(uint32_t remoteReceiveBitRate);

  // The estimation cycle.
  void RecordRtcpPacketLoss(uint8_t lossRate, int64_t nowMs);
  uint8_t LongLoss() const;
  uint8_t MeanFilteredLoss(int count) const;
  uint32_t ShapeSimple(int64_t nowMs);
  void ClearIntervalStatistics();
  void UpdateBWEHistoryInfo(int64_t nowMs, uint32_t newBitRate);
  void checkNewBitrate(uint32_t &bitRate, int64_t nowMs);

  // The loss and RTT rule.
  uint32_t UpdateBitrateByRTCPLossAndRtt(int64_t nowMs);
  Action ChooseQuietAction(int64_t nowMs, int32_t &change);
  uint32_t ApplyAction(Action action, int32_t change, int64_t nowMs, uint32_t &newState);
  uint32_t ReceiverFloor() const;
  bool IsSendBitrateFollowEstimate() const;
  bool CanIncrease(int64_t nowMs);
  bool CanDecrease(int64_t nowMs);

  // Later stages.
  bool IsRapidDecrease(uint8_t startIndex, uint8_t &endIndex);
  bool IsRapidRun(uint8_t startIndex, uint8_t length, int32_t counted, int32_t breaking,
                  uint8_t &endIndex) const;
  uint32_t changeBandwidthAdjustingStep(uint32_t bitRate);
  void FindPeak(float c, float k, uint32_t exceedStep, int64_t nowMs);
  void HoldStopUpward(uint32_t &bitRate, int64_t nowMs);
  void LimitAboveCeiling(uint32_t &bitRate, float k);
  void ClearExceedState();
  void ClearStopUpward();
  void ClearAppHistory();
  void QuickUpward(uint32_t &bitRate, int64_t nowMs);

  uint8_t _improveCheckTimes;
  int64_t _lastImproveTime;
  int32_t _id;
  CriticalSectionWrapper *_critSect;
  uint32_t _LastMaxRTCPSeq;
  uint32_t _lastCumulativeLost;
  uint32_t _lastMaxSeqProcessed;
  uint32_t _cumulativeLostProcessed;
  uint32_t _lastLossWas255;
  uint32_t _weightedLossSum;
  uint32_t _weightedPacketSum;
  uint32_t _bitRate;
  uint32_t _minBitRateConfigured;
  uint32_t _maxBitRateConfigured;
  uint32_t _enableBandwidthManage;
  uint16_t _rrReportTimes;
  uint16_t _extendRRInfoTimes;
  uint8_t _avgLoss;
  uint8_t _leastLossRate;
  uint8_t _minLossRate;
  int64_t _leastLossWindowStart;
  uint8_t _constantPacketLoss;
  uint8_t _maxRrFractionLost;
  uint8_t _rrFractionLost;
  uint16_t _rttSample;
  uint16_t _avgRtt;
  uint32_t _extendRRReceived;
  uint32_t _sendBitRate;
  uint32_t _avgSentBitRate;
  uint32_t _remoteReceiveBitRate;
  uint32_t _remoteAvgRevBitRate;
  uint32_t _recvReportCount;
  uint32_t _recvReportSum;
  int64_t _lastRRTime;
  uint16_t _sumResiPacketLoss;
  uint16_t _sumResiFrameLoss;
  uint16_t _maxContinueLossNum;
  uint16_t _maxLostNumIn2Frm;
  uint16_t _maxLostNumIn3Frm;
  int64_t _lastIncreaseTime;
  int64_t _lastDecreaseTime;
  BweHistory<uint32_t, kHistorySize> _sendBitRateHistory;
  BweHistory<uint32_t, kHistorySize> _avgSentBitRateHistory;
  BweHistory<uint32_t, kHistorySize> _remoteReceiveBitRateHistory;
  BweHistory<int64_t, kHistorySize> _rrTimeHistory;
  BweHistory<uint8_t, kHistorySize> _last60PacketLoss;
  BweHistory<uint8_t, kHistorySize> _last60FilteredPacketLoss;
  BweHistory<uint16_t, kHistorySize> _rttSampleHistory;
  BweHistory<uint16_t, kHistorySize> _avgRttHistory;
  BweHistory<uint32_t, kHistorySize> _bitRateHistory;
  BweHistory<BweChangeRecord, kHistorySize> _changeHistory;
  BweHistory<int32_t, kHistorySize> _changeTrend;
  // APP jitter reports since the last cycle.
  uint16_t _appReportTimes;
  BweHistory<uint8_t, kAppHistorySize> _appLossRate;
  BweHistory<uint16_t, kAppHistorySize> _appJitter;
  BweHistory<uint16_t, kAppHistorySize> _appAudioBandwidth;
  BweHistory<uint16_t, kAppHistorySize> _appVideoBandwidth;
  uint32_t _immediateJitterCheck;
  int64_t _lastAppTime;
  // Stop-upward hold.
  uint32_t _lastStopCandidate;
  uint32_t _wifiBandwidthLimit;
  int64_t _stopUpwardStartTime;
  uint32_t _StopUpwardTimeInternal;  // in units of 30 s
  uint32_t _stopUpwardFlag;
  uint32_t _lastState;
  int32_t _cntDecrease;
  int32_t _cntIncrease;
  // Ceiling.
  uint8_t _exceedCeilingCheckCounter;
  uint32_t _exceedCeilingFlag;
  uint8_t _attemptTimes;
  uint32_t _attemptBitRate;
  uint32_t _ceilingBitRate;
  int64_t _lastProcessTime;
  uint32_t _is3GNet;
  // Jitter rule.
  uint32_t _jitterCheckNext;
  uint16_t _lastJitter;
  // Quick upward.
  uint32_t _quickUpward;
  uint32_t _quickUpwardToggle;
  int64_t _firstPhaseStart;
  uint32_t _QuickUpwardBandwidth;
  uint32_t _MaxDownBitrate;
  uint16_t usTxMaxRTT;
  uint32_t _totalLost;
  uint32_t _totalExpected;
  uint16_t _deferredOnce;
  uint16_t _constantLossInitCount;
};

}  // namespace lvx_engine
