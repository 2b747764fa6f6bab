// The bandwidth manager's state, its setters and the queries the module makes.
#include "bandwidth_management.h"

#include "clock.h"
#include "critical_section_scoped.h"
#include "critical_section_wrapper.h"
#include "trace.h"

namespace lvx_engine {

namespace {

const uint32_t kMinBitRateFloor = 32000;
// Takes the place of the maximum when SetSendBitrate gets 0 for it.
const uint32_t kUnlimitedMaxBitRate = 1000000000;
// Start value of both the ceiling and the stop-upward limit. The ceiling stage keeps its own
// constant of the same name and value, so change the two together.
const uint32_t kNoCeiling = 6000000;
// Matches kAppHistorySize, the number of slots in the APP report histories.
const uint16_t kMaxAppReports = 10;

}  // namespace

// The estimate starts at 0, which UpdateBandwidthEstimate takes as switched off, so a start rate
// has to be set before a TMMBR value can have an effect.
BandwidthManagement::BandwidthManagement(int32_t id)
    : _improveCheckTimes(0),
      _lastImproveTime(0),
      _id(id),
      // Re-entered: ProcessBWEstimate and UpdateRTPExtendInfo hold it while ShapeSimple
      // calls UpdateBwCeiling and UpdateBitrateByJitter.
      _critSect(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kRecursive)),
      _LastMaxRTCPSeq(0),
      _lastCumulativeLost(0),
      _lastMaxSeqProcessed(0),
      _cumulativeLostProcessed(0),
      _lastLossWas255(0),
      _weightedLossSum(0),
      _weightedPacketSum(0),
      _bitRate(0),
      _minBitRateConfigured(kMinBitRateFloor),
      _maxBitRateConfigured(2500000),
      _enableBandwidthManage(1),
      _rrReportTimes(0),
      _extendRRInfoTimes(0),
      _avgLoss(60),
      _leastLossRate(255),
      _minLossRate(255),
      _leastLossWindowStart(Clock::Get().RealTimeMs()),
      _constantPacketLoss(0),
      _maxRrFractionLost(0),
      _rrFractionLost(0),
      _rttSample(0),
      _avgRtt(0),
      _extendRRReceived(0),
      _sendBitRate(0),
      _avgSentBitRate(0),
      _remoteReceiveBitRate(0),
      _remoteAvgRevBitRate(0),
      _recvReportCount(0),
      _recvReportSum(0),
      _lastRRTime(0),
      _sumResiPacketLoss(0),
      _sumResiFrameLoss(0),
      _maxContinueLossNum(0),
      _maxLostNumIn2Frm(0),
      _maxLostNumIn3Frm(0),
      _lastIncreaseTime(0),
      _lastDecreaseTime(0),
      _last60PacketLoss(60),
      _last60FilteredPacketLoss(60),
      _changeHistory(BweChangeRecord{0, 0, 0, 0}),
      _changeTrend(kTrendSame),
      _appReportTimes(0),
      _immediateJitterCheck(1),
      _lastAppTime(0),
      _lastStopCandidate(0),
      _wifiBandwidthLimit(kNoCeiling),
      _stopUpwardStartTime(0),
      _StopUpwardTimeInternal(1),
      _stopUpwardFlag(0),
      _lastState(kStateHolding),
      _cntDecrease(0),
      _cntIncrease(0),
      _exceedCeilingCheckCounter(0),
      _exceedCeilingFlag(0),
      _attemptTimes(0),
      _attemptBitRate(0),
      _ceilingBitRate(kNoCeiling),
      _lastProcessTime(0),
      _is3GNet(0),
      _jitterCheckNext(0),
      _lastJitter(0xFFFF),
      _quickUpward(1),
      _quickUpwardToggle(0),
      _firstPhaseStart(0),
      _QuickUpwardBandwidth(60000),
      _MaxDownBitrate(30000),
      usTxMaxRTT(0),
      _totalLost(0),
      _totalExpected(0),
      _deferredOnce(0),
      _constantLossInitCount(0)
{
}

BandwidthManagement::~BandwidthManagement()
{
  // The constructor created this lock and the object owns it; copying is deleted, so it is freed
  // once.
  delete _critSect;
}

int32_t BandwidthManagement::EnableBandWidth(int32_t on)
{
  CriticalSectionScoped lock(_critSect);
  // Stored as given, not reduced to 0 or 1; the estimate itself stays as it is.
  _enableBandwidthManage = static_cast<uint32_t>(on);
  LVX_TRACE(kTraceInfo, _id, "#BWE# enter!enableBandwidthManage %d", on);
  return 0;
}

// Takes kbit/s and keeps bit/s. The rate histories are seeded with the same value, so a new start
// rate also replaces the samples that the ceiling stage compares. The averages of sent and
// received rate are not touched.
int32_t BandwidthManagement::SetStartBitrate(uint32_t startKbps)
{
  CriticalSectionScoped lock(_critSect);
  _bitRate = startKbps * 1000;
  _sendBitRateHistory.Fill(_bitRate);
  _avgSentBitRateHistory.Fill(_bitRate);
  _remoteReceiveBitRateHistory.Fill(_bitRate);
  _bitRateHistory.Fill(_bitRate);
  return 0;
}

// Sets the start rate and both limits under one hold of the lock. SetStartBitrate takes the same
// lock again, which works only because it is recursive.
int32_t BandwidthManagement::SetSendBitrate(uint32_t startKbps, uint16_t minKbps, uint16_t maxKbps)
{
  CriticalSectionScoped lock(_critSect);
  SetStartBitrate(startKbps);
  _minBitRateConfigured = static_cast<uint32_t>(minKbps) * 1000;
  if (_minBitRateConfigured < kMinBitRateFloor) {
    _minBitRateConfigured = kMinBitRateFloor;
  }
  _maxBitRateConfigured =
      maxKbps == 0 ? kUnlimitedMaxBitRate : static_cast<uint32_t>(maxKbps) * 1000;
  // The minimum wins over a smaller maximum: 500 and 300 kbit/s leave both limits at 500000. This
  // test must follow the raising of the minimum to its floor.
  if (_maxBitRateConfigured < _minBitRateConfigured) {
    _maxBitRateConfigured = _minBitRateConfigured;
  }
  return 0;
}

// Returns 0 only when the estimate was lowered. With an estimate of 800000, a value of 500 gives
// 500000, while 900 returns -1. On -1 newBitRate is 0 and the loss and round trip outputs keep
// what the caller had in them. secondKbps is only traced.
int32_t BandwidthManagement::UpdateBandwidthEstimate(uint16_t bandWidthKbps, uint16_t secondKbps,
                                                     uint32_t &newBitRate, uint8_t &fractionLost,
                                                     uint16_t &roundTripTime)
{
  CriticalSectionScoped lock(_critSect);
  newBitRate = 0;
  if (_bitRate == 0) {
    LVX_TRACE(kTraceWarning, _id, "_bitRate == 0, BandwidthManagement off");
    return -1;
  }
  const uint32_t bandWidth = static_cast<uint32_t>(bandWidthKbps) * 1000;
  if (bandWidth == 0 || bandWidth >= _bitRate) {
    return -1;
  }
  LVX_TRACE(kTraceInfo, _id, "#BWE# TMMBR %u(%u) kbit/s lowers bitrate %u", bandWidthKbps,
            secondKbps, _bitRate);
  _bitRate = bandWidth;
  newBitRate = _bitRate;
  fractionLost = _rrFractionLost;
  roundTripTime = _rttSample;
  return 0;
}

uint16_t BandwidthManagement::GetAppReportTimes()
{
  CriticalSectionScoped lock(_critSect);
  // The counter may run past the history slots, so the caller gets at most 10 and can use the
  // result as a number of stored reports.
  if (_appReportTimes > kMaxAppReports) {
    LVX_TRACE(kTraceError, _id, "RTCP-APP record number %d exceed max %d", _appReportTimes,
              kMaxAppReports);
    return kMaxAppReports;
  }
  return _appReportTimes;
}

uint16_t BandwidthManagement::GetRTCPRRReportTimes()
{
  CriticalSectionScoped lock(_critSect);
  return _rrReportTimes;
}

uint16_t BandwidthManagement::GetRtcpExtendRRInfoTimes()
{
  CriticalSectionScoped lock(_critSect);
  return _extendRRInfoTimes;
}

uint32_t BandwidthManagement::AvailableBandwidth()
{
  CriticalSectionScoped lock(_critSect);
  return _bitRate;
}

void BandwidthManagement::SetNetworkType(uint32_t type)
{
  CriticalSectionScoped lock(_critSect);
  // Only type 1 counts as 3G; any other value clears the flag.
  _is3GNet = type == 1 ? 1 : 0;
  LVX_TRACE(kTraceInfo, _id, "#BWE# set net type %u is3g net %d", type, _is3GNet);
}

// Gives the loss as a fraction of 255, rounded down: 20 lost of 400 expected is 12. With nothing
// expected yet the rate is 0, which also avoids the division.
void BandwidthManagement::GetLossAndRtt(uint16_t &maxRtt, uint8_t &lossRate)
{
  CriticalSectionScoped lock(_critSect);
  maxRtt = usTxMaxRTT;
  uint64_t loss = 0;
  if (_totalExpected != 0) {
    // The 64-bit factor keeps the product from wrapping once more than about 16.8 million packets
    // are lost.
    loss = 255ull * _totalLost / _totalExpected;
  }
  // A peer can claim more lost packets than were sent; that is all lost, not
  // a small rate left after a wrap.
  lossRate = static_cast<uint8_t>(loss > 255 ? 255 : loss);
  LVX_TRACE(kTraceDebug, _id, "usTxMaxRTT:%d, ucTxLostRateByRtcp:%d", maxRtt, lossRate);
}

void BandwidthManagement::ArmImmediateJitterCheck()
{
  CriticalSectionScoped lock(_critSect);
  // The same value the constructor sets, so calling this while the check is still armed changes
  // nothing.
  _immediateJitterCheck = 1;
}

}  // namespace lvx_engine
