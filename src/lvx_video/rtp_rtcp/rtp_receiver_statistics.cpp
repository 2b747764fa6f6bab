// Receive statistics of the RTP receiver: the counters a receiver report is
// built from, the engine's extended block values, the delay-trend report,
// rates and the loss-rate windows.
#include <string.h>

#include "critical_section_scoped.h"
#include "lvx_v_rtprtcp_chr.h"
#include "lvx_v_session_info.h"
#include "rtp_receiver.h"
#include "rtp_rtcp_defines.h"
#include "trace.h"
#include "stats_pkt_lost_rate.h"

namespace lvx_engine {

namespace {
// Arrival times are taken on this clock so that they can be subtracted directly from RTP video
// timestamps; 1 ms is 90 ticks.
const uint32_t kVideoFrequency = 90000;
const uint32_t kRateIntervalMs = 1000;
const uint32_t kLossRateCacheMs = 500;
const uint32_t kStaleReportMs = 9999;

// Scales a share to 0..255, where 255 means the whole. The product is formed in 64 bits because
// part * 255 would overflow 32 bits above about 16.8 million. The caller must rule out whole == 0
// and part > whole. Example: 3 of 40 gives 765 / 40 = 19.
uint8_t Fraction255(uint32_t part, uint32_t whole)
{
  return static_cast<uint8_t>(static_cast<uint64_t>(part) * 255 / whole);
}

// The rate of a period and its running extremes; a minimum of 0 gives way to
// the first non-zero rate.
void FollowRate(uint32_t rate, bool first, uint32_t &current, uint32_t &maximum, uint32_t &minimum)
{
  current = rate;
  if (first) {
    maximum = rate;
    minimum = rate;
    return;
  }
  if (rate > maximum) {
    maximum = rate;
  }
  if (rate < minimum || minimum == 0) {
    minimum = rate;
  }
}
}  // namespace

// Puts the wrap count above the 16-bit sequence number, so numbers from both sides of a wrap
// compare and subtract normally: 1 wrap and a highest of 5 give 65541. Takes no lock; callers hold
// _criticalSectionRTPReceiver.
uint32_t RTPReceiver::ExtendedHighSeqNum() const
{
  return (static_cast<uint32_t>(_receivedSeqWraps) << 16) | _receivedSeqMax;
}

// The base is signed and 64 bits wide because a stream that starts at sequence number 0 has base
// -1. With a highest of 9, that gives 10 expected packets.
uint32_t RTPReceiver::ExpectedSince(int64_t base) const
{
  const int64_t expected = static_cast<int64_t>(ExtendedHighSeqNum()) - base;
  return expected > 0 ? static_cast<uint32_t>(expected) : 0;
}

uint32_t RTPReceiver::ReceivedSince(uint32_t inorder, uint32_t retransmitted) const
{
  uint32_t received = _receivedInorderPacketCount - inorder;
  // With NACK on, packets that came late or again are left out, so a gap filled by a
  // retransmission still counts as a loss on the network. With NACK off they count as received and
  // cancel the gap.
  if (_nackMethod == 0) {
    received += _receivedRetransmittedPacketCount - retransmitted;
  }
  return received;
}

void RTPReceiver::UpdateStatistics(const LvxRTPHeader *rtpHeader, uint16_t bytes)
{
  if (rtpHeader == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return;
  }
  const RTPHeader &header = rtpHeader->header;
  const uint16_t overhead = static_cast<uint16_t>(header.headerLength + header.paddingLength);
  // Only payload bytes go into _receivedByteCount; a packet no longer than its header and padding
  // adds 0 instead of wrapping below zero.
  const uint32_t payloadBytes = bytes > overhead ? bytes - overhead : 0;
  uint32_t framesExpected = 0;
  uint32_t framesComplete = 0;
  uint32_t packetsExpected = 0;
  uint32_t packetsLost = 0;
  // Fetched into locals before the lock is taken, so this call is not made while holding the
  // receiver's lock; the results are stored once it is held.
  GetStatisticAfterFec(&framesExpected, &framesComplete, &packetsExpected, &packetsLost);

  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  Bitrate::Update(bytes);
  _fecFramesExpected = framesExpected;
  _fecFramesComplete = framesComplete;
  _fecPacketsExpected = packetsExpected;
  _fecPacketsLost = packetsLost;
  _lastReceiveTime = now;
  if (header.payloadType != _lastReceivedPayloadType) {
    _lastReceivedMediaPayloadType = _lastReceivedPayloadType;
    _lastReceivedPayloadType = header.payloadType;
    // A payload type that is not in the registry leaves the codec type and maximum rate of the
    // previous type in place.
    if (const ModuleRTPUtility::Payload *payload = FindPayload(header.payloadType)) {
      _lastReceivedVideoPayload.codecType = payload->codecType;
      _lastReceivedVideoPayload.maxRate = payload->maxBitrate;
    }
  }
  _ssrc = header.ssrc;
  // All three counts at zero mark a new start, so the next packet after ResetStatistics or
  // ResetDataCounters is treated as a first packet again.
  const bool firstPacket = _receivedByteCount == 0 && _receivedInorderPacketCount == 0 &&
                           _receivedRetransmittedPacketCount == 0;
  _receivedByteCount += payloadBytes;
  // The first packet only sets the starting points. It returns before the wrap and jitter steps,
  // which need an earlier packet to compare with.
  if (firstPacket) {
    _receivedSeqFirst = header.sequenceNumber;
    _receivedSeqMax = header.sequenceNumber;
    _receivedInorderPacketCount = 1;
    _firstPacketTimeMs = now;
    _lastRateTimeMs = now;
    _localTimeLastReceivedTimestamp = ModuleRTPUtility::CurrentRTP(kVideoFrequency);
    _lastReceivedTimestamp = header.timestamp;
    _lastReceivedSequenceNumber = header.sequenceNumber;
    return;
  }
  // A late or repeated packet has its bytes counted above, but must not move the highest sequence
  // number or the jitter reference.
  if (!InOrderPacket(_receivedSeqMax, header.sequenceNumber)) {
    _receivedRetransmittedPacketCount++;
    return;
  }
  _receivedInorderPacketCount++;
  // Both ends are tested so that only a real wrap counts: from 65534 to 2 the extended number goes
  // from 65534 to 65538. A restart from 5000 to 100 is also in order for InOrderPacket, but adds
  // no wrap.
  if (header.sequenceNumber < 255 && _receivedSeqMax > 65280) {
    _receivedSeqWraps++;
  }
  _receivedSeqMax = header.sequenceNumber;
  _lastReceivedSequenceNumber = header.sequenceNumber;
  // Header and padding bytes per packet, a running average over 16 packets.
  _receivedPacketOH = static_cast<uint16_t>((15u * _receivedPacketOH + overhead) >> 4);
  // Packets of one video frame share a timestamp, so only the first in-order packet of a new
  // timestamp is measured.
  if (header.timestamp != _lastReceivedTimestamp) {
    UpdateJitter(header.timestamp);
  }
}

// Interarrival jitter of RFC 3550 (6.4.1) in 90 kHz units, kept times 16.
void RTPReceiver::UpdateJitter(uint32_t rtpTimeStamp)
{
  const uint32_t arrival = ModuleRTPUtility::CurrentRTP(kVideoFrequency);
  // The change in transit time: ticks between arrivals minus ticks between timestamps. The
  // unsigned differences survive a wrap of either clock, and the cast then gives the sign.
  // Arrivals 3600 ticks apart with timestamps 3000 apart give 600.
  const int32_t transitDiff = static_cast<int32_t>((arrival - _localTimeLastReceivedTimestamp) -
                                                   (rtpTimeStamp - _lastReceivedTimestamp));
  // Widened before negating, because the lowest int32_t value has no positive counterpart in 32
  // bits.
  const uint32_t d =
      static_cast<uint32_t>(transitDiff < 0 ? -static_cast<int64_t>(transitDiff) : transitDiff);
  // Adds the new deviation and takes off a rounded sixteenth of the sum. From 0, a deviation of
  // 600 gives 600, reported as 600 >> 4 = 37; a following deviation of 0 takes off 608 >> 4 = 38
  // and leaves 562.
  _jitterQ4 += d - ((_jitterQ4 + 8) >> 4);
  _localTimeLastReceivedTimestamp = arrival;
  _lastReceivedTimestamp = rtpTimeStamp;
}

int32_t RTPReceiver::Statistics(uint8_t *fraction_lost, uint32_t *cum_lost, uint32_t *ext_max,
                                uint32_t *jitter, uint32_t *max_jitter, bool reset)
{
  // The full overload refuses a null missing, so a local takes the count this caller does not ask
  // for.
  uint32_t missing = 0;
  return Statistics(fraction_lost, cum_lost, ext_max, jitter, max_jitter, &missing, reset);
}

// With reset, closes the interval since the last report, computes its loss and stores the result
// as the new baseline. Without reset, repeats the stored report and leaves missing unwritten.
// Apart from missing, the output pointers may be null. Returns -1 when there is nothing to report
// yet.
int32_t RTPReceiver::Statistics(uint8_t *fraction_lost, uint32_t *cum_lost, uint32_t *ext_max,
                                uint32_t *jitter, uint32_t *max_jitter, uint32_t *missing,
                                bool reset)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (missing == nullptr) {
    LVX_TRACE(kTraceError, _id, "missing == NULL");
    return -1;
  }
  if (_receivedSeqFirst == 0 && _receivedByteCount == 0) {
    LVX_TRACE(kTraceWarning, _id, "_receivedSeqFirst == 0 && _receivedByteCount == 0");
    return -1;
  }
  uint8_t fraction = _lastReportFractionLost;
  uint32_t extendedMax = _lastReportExtendedHighSeqNum;
  if (reset) {
    // Extended numbers keep a report across the 16-bit wrap whole; the first
    // report counts from the first packet.
    const int64_t base =
        _lastReportInorderPackets == 0
            ? static_cast<int64_t>(_receivedSeqFirst) - 1
            : (static_cast<int64_t>(_lastReportSeqWraps) << 16) | _lastReportSeqMax;
    // For a first report over packets 100 to 109 with one lost, the base is 99, expected is 10 and
    // received is 9. That makes 1 missing and a fraction of 255 / 10 = 25.
    const uint32_t expected = ExpectedSince(base);
    const uint32_t received =
        ReceivedSince(_lastReportInorderPackets, _lastReportRetransmittedPackets);
    *missing = (expected > received ? expected : received) - received;
    if (expected != 0) {
      fraction = Fraction255(*missing, expected);
    } else {
      // With no new packets expected there is nothing to divide by. A stream silent for longer
      // than kStaleReportMs is then reported as full loss, a shorter pause as none.
      const bool stale = ModuleRTPUtility::GetTimeInMS() - _lastReceiveTime > kStaleReportMs;
      fraction = _receivedInorderPacketCount > 0 && stale ? 255 : 0;
    }
    // These two totals feed the session loss rate in GetRecvSessionInfo. ClearStatistics leaves
    // them alone, so they run on across ResetStatistics.
    _totalLossPkt += *missing;
    _totalExpPkt += expected;
    _cumulativeLoss += *missing;
    // The maximum is sampled once per closed report, so it is the highest reported jitter, not the
    // highest value reached between reports.
    if (_jitterQ4 > _jitterMaxQ4) {
      _jitterMaxQ4 = _jitterQ4;
    }
    extendedMax = ExtendedHighSeqNum();
    _lastReportFractionLost = fraction;
    // 255 also stands for a silent stream, so it is not kept as a valid loss value.
    if (fraction != 255) {
      _lastValidFractionLost = fraction;
    }
    _lastReportInorderPackets = _receivedInorderPacketCount;
    _lastReportRetransmittedPackets = _receivedRetransmittedPacketCount;
    _lastReportCumulativeLost = _cumulativeLoss;
    _lastReportExtendedHighSeqNum = extendedMax;
    _lastReportJitter = _jitterQ4 >> 4;
    // The baseline for the next interval is stored only after the loss has been computed from the
    // old one. Highest number, wraps and packet counts must move together, or expected and
    // received would cover different spans.
    _lastReportSeqMax = _receivedSeqMax;
    _lastReportSeqWraps = _receivedSeqWraps;
    _lastReportFecFramesExpected = _fecFramesExpected;
    _lastReportFecFramesComplete = _fecFramesComplete;
    _lastReportFecPacketsExpected = _fecPacketsExpected;
    _lastReportFecPacketsLost = _fecPacketsLost;
  } else if (_lastReportInorderPackets == 0) {
    // Without reset only a stored report can be handed out, and a zero count here means none has
    // been closed over received packets since the last clear.
    LVX_TRACE(kTraceWarning, _id, "_lastReportInorderPackets == 0");
    return -1;
  }
  if (fraction_lost != nullptr) {
    *fraction_lost = fraction;
  }
  if (cum_lost != nullptr) {
    *cum_lost = _lastReportCumulativeLost;
  }
  if (ext_max != nullptr) {
    *ext_max = extendedMax;
  }
  if (jitter != nullptr) {
    *jitter = _lastReportJitter;
  }
  if (max_jitter != nullptr) {
    *max_jitter = _jitterMaxQ4 >> 4;
  }
  return 0;
}

int32_t RTPReceiver::StatisticsSeqNum(uint32_t *ext_max)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  // Refreshes only the reported highest number. The interval baseline stays where it is, so the
  // next Statistics with reset still covers its full span, while one without reset returns this
  // newer number.
  _lastReportExtendedHighSeqNum = ExtendedHighSeqNum();
  if (ext_max != nullptr) {
    *ext_max = _lastReportExtendedHighSeqNum;
  }
  return 0;
}

// Returns bits and packets per second as of the last period closed by CountReceivedBytes, not up
// to this moment. An unknown type returns -1 and leaves both outputs untouched.
int32_t RTPReceiver::DataCounters(VieStatusType type, uint32_t *bitrate, uint32_t *packetrate) const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  uint32_t bits = 0;
  uint32_t packets = 0;
  switch (type) {
    case kVieStatusCurrent:
      bits = _byteRate * 8;
      packets = _packetRate;
      break;
    case kVieStatusMin:
      bits = _byteRateMin * 8;
      packets = _packetRateMin;
      break;
    case kVieStatusMax:
      bits = _byteRateMax * 8;
      packets = _packetRateMax;
      break;
    case kVieStatusAverage:
      // The average runs from the first packet to the last closed period and stays 0 until one is
      // closed. The 8000 turns bytes per millisecond into bits per second: 250000 bytes in 4000 ms
      // give 500000.
      if (_elapsedAtLastRateMs != 0) {
        bits = static_cast<uint32_t>(_bytesAtLastRate * 8000 / _elapsedAtLastRateMs);
        packets = static_cast<uint32_t>(_packetsAtLastRate * 1000 / _elapsedAtLastRateMs);
      }
      break;
    default:
      LVX_TRACE(kTraceError, _id, "invalid argument type:%d", type);
      return -1;
  }
  if (bitrate != nullptr) {
    *bitrate = bits;
  }
  if (packetrate != nullptr) {
    *packetrate = packets;
  }
  return 0;
}

// Meant to be called repeatedly: it closes a rate period once at least kRateIntervalMs has passed
// and otherwise changes nothing. The true length of the period is the divisor, so a late call does
// not inflate the rate.
void RTPReceiver::CountReceivedBytes()
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  // Zero means no first packet has been counted since the start or the last ResetDataCounters.
  if (_firstPacketTimeMs == 0) {
    return;
  }
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  // Both times are cut to 32 bits, so the difference stays right when the millisecond clock wraps.
  const uint32_t sinceLast = now - static_cast<uint32_t>(_lastRateTimeMs);
  if (sinceLast < kRateIntervalMs) {
    return;
  }
  // Must be read before _elapsedAtLastRateMs is set below; zero says no period has been closed
  // yet, and the extremes then start from this rate.
  const bool first = _elapsedAtLastRateMs == 0;
  const uint64_t packets =
      static_cast<uint64_t>(_receivedInorderPacketCount) + _receivedRetransmittedPacketCount;
  _elapsedAtLastRateMs = now - static_cast<uint32_t>(_firstPacketTimeMs);
  // Example: 150000 new payload bytes over 1200 ms give 125000 bytes per second.
  FollowRate(static_cast<uint32_t>((_receivedByteCount - _bytesAtLastRate) * 1000 / sinceLast),
             first, _byteRate, _byteRateMax, _byteRateMin);
  FollowRate(static_cast<uint32_t>((packets - _packetsAtLastRate) * 1000 / sinceLast), first,
             _packetRate, _packetRateMax, _packetRateMin);
  _lastRateTimeMs = now;
  _bytesAtLastRate = _receivedByteCount;
  _packetsAtLastRate = packets;
}

void RTPReceiver::ProcessBitrate()
{
  // The same lock guards Bitrate::Update in UpdateStatistics, so the two cannot run at the same
  // time.
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  Bitrate::Process();
}

int32_t RTPReceiver::ResetStatistics()
{
  // ClearStatistics takes no lock itself, so it is taken here.
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  ClearStatistics();
  return 0;
}

// The counters a report is built from and the last report.
void RTPReceiver::ClearStatistics()
{
  _lastReportFractionLost = 0;
  // Zero here makes the next report count from _receivedSeqFirst instead of from an earlier
  // report's highest number.
  _lastReportInorderPackets = 0;
  _lastReportRetransmittedPackets = 0;
  _lastReportSeqMax = 0;
  _lastReportSeqWraps = 0;
  _lastValidFractionLost = 0;
  _lastReportCumulativeLost = 0;
  _lastReportExtendedHighSeqNum = 0;
  _lastReportJitter = 0;
  _lastReportFecFramesExpected = 0;
  _lastReportFecFramesComplete = 0;
  _lastReportFecPacketsExpected = 0;
  _lastReportFecPacketsLost = 0;
  _jitterQ4 = 0;
  _jitterMaxQ4 = 0;
  _cumulativeLoss = 0;
  _receivedSeqWraps = 0;
  _receivedSeqMax = 0;
  _receivedSeqFirst = 0;
  _receivedByteCount = 0;
  _receivedInorderPacketCount = 0;
  _receivedRetransmittedPacketCount = 0;
}

int32_t RTPReceiver::ResetDataCounters()
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  _receivedByteCount = 0;
  _receivedInorderPacketCount = 0;
  _receivedRetransmittedPacketCount = 0;
  // The rate baselines go back together with the counts. Left behind, they would be larger than
  // the new counts, and the unsigned differences in CountReceivedBytes would wrap to huge rates.
  _bytesAtLastRate = 0;
  _packetsAtLastRate = 0;
  // Stops the rate periods until a new first packet arrives; the zeroed elapsed time below then
  // makes the extremes start afresh.
  _firstPacketTimeMs = 0;
  _lastRateTimeMs = 0;
  _elapsedAtLastRateMs = 0;
  return 0;
}

// With reset, computes the loss left after FEC since the last Statistics with reset, since that
// call moves the _lastReportFec baselines and this one does not. Call this one first when building
// a report; afterwards the differences are 0 until new totals arrive. Without reset, the stored
// values are repeated and receivedBitrate is not written. A null block is logged but still returns
// 0.
int32_t RTPReceiver::GetRTCPExtendBlockInfo(RTCPExtendedReportBlock *extended_report_block,
                                            bool reset)
{
  if (extended_report_block == nullptr) {
    LVX_TRACE(kTraceError, _id, "NULL == extended_report_block");
    return 0;
  }
  RTCPExtendedReportBlock &block = *extended_report_block;
  if (reset) {
    // The depacketiser's losses within frames, asked outside our lock.
    const uint16_t withinOne = getMaxlostnumInnerFrame(1);
    const uint16_t withinTwo = getMaxlostnumInnerFrame(2);
    const uint16_t withinThree = getMaxlostnumInnerFrame(3);
    CriticalSectionScoped lock(_criticalSectionRTPReceiver);
    const uint32_t packets = _fecPacketsExpected - _lastReportFecPacketsExpected;
    const uint32_t lost = _fecPacketsLost - _lastReportFecPacketsLost;
    const uint32_t frames = _fecFramesExpected - _lastReportFecFramesExpected;
    // Frames expected but not completed: 30 expected and 27 complete give 3 lost, a fraction of
    // 765 / 30 = 25.
    const uint32_t framesLost = frames - (_fecFramesComplete - _lastReportFecFramesComplete);
    // The first test prevents a division by zero, the second keeps the fraction within 255. It
    // also catches wrapped differences: 10 frames expected and 11 completed make framesLost wrap
    // to a huge number, and the result is 0.
    _extResidualPacketLoss = packets != 0 && packets >= lost ? Fraction255(lost, packets) : 0;
    _extResidualFrameLoss =
        frames != 0 && frames >= framesLost ? Fraction255(framesLost, frames) : 0;
    _extLostWithinOneFrame = withinOne;
    _extLostWithinTwoFrames = withinTwo;
    _extLostWithinThreeFrames = withinThree;
    block.receivedBitrate = static_cast<uint16_t>(BitrateLast(kVieStatusCurrent) / 1000);
  }
  // The lock in the branch above has ended with its scope, so it is not taken twice here.
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  block.residualPacketLoss = _extResidualPacketLoss;
  block.lostWithinOneFrame = _extLostWithinOneFrame;
  block.lostWithinTwoFrames = _extLostWithinTwoFrames;
  block.lostWithinThreeFrames = _extLostWithinThreeFrames;
  block.residualFrameLoss = _extResidualFrameLoss;
  return 0;
}

// Loss since its own last measurement, with baselines apart from those of Statistics, so neither
// disturbs the other's interval. The caller holds the receiver lock.
uint8_t RTPReceiver::GetLatestLossrate()
{
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  // Calls in quick succession get the stored value; measuring over a few packets each time would
  // make the rate jump.
  if (now - static_cast<uint32_t>(_lossRateTimeMs) < kLossRateCacheMs) {
    return _lossRateLast;
  }
  const int64_t base = _lossRateInorderPackets == 0 ? static_cast<int64_t>(_receivedSeqFirst) - 1
                                                    : _lossRateExtendedSeqMax;
  // Before the first packet the highest number is 0 and the base -1, which would look like 1
  // packet expected and none received, a loss of 255. The test on the packet count prevents that.
  const uint32_t expected = _receivedInorderPacketCount == 0 ? 0 : ExpectedSince(base);
  const uint32_t received = ReceivedSince(_lossRateInorderPackets, _lossRateRetransmittedPackets);
  const uint32_t lost = expected > received ? expected - received : 0;
  _lossRateLast = expected == 0 ? 0 : Fraction255(lost, expected);
  _lossRateTimeMs = now;
  _lossRateExtendedSeqMax = ExtendedHighSeqNum();
  _lossRateInorderPackets = _receivedInorderPacketCount;
  _lossRateRetransmittedPackets = _receivedRetransmittedPacketCount;
  return _lossRateLast;
}

int32_t RTPReceiver::GetRTPExtendHeader(uint8_t &lossrate, uint16_t &delay, uint16_t &audio,
                                        uint16_t &video)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  lossrate = GetLatestLossrate();
  // The offset lets a signed trend travel in an unsigned field: -20 is sent as 80, and values down
  // to -100 stay non-negative.
  delay = static_cast<uint16_t>(_lastChangedVaule + 100);
  LVX_TRACE(kTraceDebug, _id, "#RTP extention# lastChange %d result %u", _lastChangedVaule, delay);
  // A fixed value, not a measurement; the video value below comes from the bitrate counter.
  audio = 30;
  video = static_cast<uint16_t>(BitrateLast(kVieStatusCurrent) / 1000);
  LVX_TRACE(kTraceDebug, _id, "#RTP extention# feedback lossrate %u delay %u Audio %u Video %u",
            lossrate, delay, audio, video);
  return 0;
}

int32_t RTPReceiver::GetRecvSessionInfo(uint32_t recvTimeInterval, STRU_SESSION_RECV_INFO &info)
{
  if (recvTimeInterval == 0) {
    LVX_TRACE(kTraceError, _id, "recvTimeInterval == 0");
    return -1;
  }
  {
    CriticalSectionScoped lock(_criticalSectionRTPReceiver);
    const float bytes = static_cast<float>(_usTRxBrTotal);
    // Bits per unit of recvTimeInterval; zero was refused above because it is the divisor here.
    info.usRxBrTotal = static_cast<uint16_t>(bytes * 8 / static_cast<float>(recvTimeInterval));
    // Loss over the running totals that Statistics with reset adds to, so it changes only when a
    // report is closed.
    _ucRxlostRate = _totalExpPkt == 0 ? 0 : Fraction255(_totalLossPkt, _totalExpPkt);
    info.ucRxLostRate = _ucRxlostRate;
    LVX_TRACE(kTraceInfo, _id,
              "session _ucRxlostRate:%d _totalLossPkt:%d _totalExpPkt:%d _usTRxBrTotal:%f "
              "recvTimeInterval:%d",
              _ucRxlostRate, _totalLossPkt, _totalExpPkt, static_cast<double>(bytes),
              recvTimeInterval);
  }
  // Called after the scope above has released the receiver lock.
  return GetRecvSessionInfoByVideo(info);
}

int32_t RTPReceiver::GetChrRcvRtpRtcpSpecialStatistics(
    LVX_V_DEC_CHR_RTPRTCP_SPECIAL_STATISTICS *stats)
{
  if (stats == nullptr) {
    LVX_TRACE(kTraceError, _id, "invalid argument");
    return -1;
  }
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  GetChannelDecodeDelay(stats->uiMaxChannelDecodeDelay, stats->uiMinChannelDecodeDelay,
                        stats->uiMeanChannelDecodeDelay, stats->uiCurrentChannelDecodeDelay);
  stats->uiRedBytesIn = GetRcvRedBytes();
  stats->uiSpecial = _specialStatistics;
  return 0;
}

// Takes the pointer by reference so that the window created on first use lands in the caller's
// member. It is created even when enable is 0 and is kept when switched off, so a non-null pointer
// does not mean the window is enabled. The caller holds the receiver lock.
void RTPReceiver::EnableWindow(StatsPktLostRate *&window, int32_t enable)
{
  if (window == nullptr) {
    window = new StatsPktLostRate(_id);
  }
  window->SetEnable(enable);
}

int32_t RTPReceiver::EnableStatsPktLossRate(int32_t enable)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  EnableWindow(_statPktLostRate, enable);
  return 0;
}

int32_t RTPReceiver::EnableStatsPktLossRateNQ(int32_t enable)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  EnableWindow(_statPktLostRateNQ, enable);
  _netQualityEnable = enable;
  return 0;
}

float RTPReceiver::GetPktLossRate() const
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  // A window that was never created reads as 0.0, the same as no loss.
  return _statPktLostRate == nullptr ? 0.0f : _statPktLostRate->GetPktLossRate();
}

void RTPReceiver::ResetPktLossRate(int32_t full)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (_statPktLostRate != nullptr) {
    _statPktLostRate->Reset(full);
  }
}

// Reads the loss and the highest delay, then restarts both, so each successful call covers the
// time since the previous one. Two callers would therefore split the measurements between them. If
// the window was never created it returns -1 and leaves the outputs unchanged.
int32_t RTPReceiver::UpdateNetQualityReport(float &loss, uint32_t &jitter)
{
  CriticalSectionScoped lock(_criticalSectionRTPReceiver);
  if (_statPktLostRateNQ == nullptr) {
    LVX_TRACE(kTraceWarning, _id, "_statPktLostRate == NULL");
    return -1;
  }
  loss = _statPktLostRateNQ->GetPktLossRate();
  jitter = _netQualityMaxDelay;
  _statPktLostRateNQ->Reset(0);
  _netQualityMaxDelay = 0;
  LVX_TRACE(kTraceInfo, _id, "uiNetQualityLoss: %f, uiNetQualityJitter: %d",
            static_cast<double>(loss), jitter);
  return 0;
}

}  // namespace lvx_engine
