// The sender's running picture of its RTP stream: sequence gaps, packets sent
// out of order and how far the send times stray from the RTP timestamps.
#include "vie_sender.h"
#include "vie_trace.h"

namespace lvx_engine {

namespace {

const uint32_t kStatisticsWindowMs = 5001;
const int kRtpTicksPerMs = 90;

}  // namespace

// Unsigned subtraction survives the wrap of the millisecond clock: a = 5 and b = 0xFFFFFFFB give
// 10.
unsigned ViESender::getTimeInterval(unsigned a, unsigned b)
{
  return a - b;
}

// Signed distance from b to a across the 16-bit wrap: a = 1, b = 65534 gives 3, and the reverse
// gives 65533 - 65536 = -3. Distances from 0x7FFF up count as backwards.
int ViESender::getSNInterval(uint16_t a, uint16_t b)
{
  const int difference = static_cast<uint16_t>(a - b);
  return difference >= 0x7FFF ? difference - 65536 : difference;
}

void ViESender::UpdateStreamStatistics(uint16_t sequenceNumber, uint32_t timestamp, uint32_t nowMs)
{
  // The first packet has no predecessor to compare with, so it just sets the reference values and
  // opens the log window.
  if (!_seqTrackingStarted) {
    _lastSequenceNumber = sequenceNumber;
    _lastSendTimeMs = nowMs;
    _lastRtpTimestamp = timestamp;
    _statisticsWindowStartMs = nowMs;
    _seqTrackingStarted = 1;
    return;
  }
  CountSequenceGap(sequenceNumber, timestamp);
  CountSendJitter(timestamp, nowMs);
  if (getTimeInterval(nowMs, _statisticsWindowStartMs) >= kStatisticsWindowMs) {
    LVX_TRACE(kTraceInfo, TraceId(), "S# jitter %d   %d  %d %d %d", _lateOver100, _late50To100,
              _early50To100, _earlyOver100, _reorderedCount);
    _lateOver100 = 0;
    _late50To100 = 0;
    _early50To100 = 0;
    _earlyOver100 = 0;
    _reorderedCount = 0;
    _statisticsWindowStartMs = nowMs;
  }
}

void ViESender::CountSequenceGap(uint16_t sequenceNumber, uint32_t timestamp)
{
  // A distance of 1 is in order and 0 a repeat; neither is counted. After 10, packet 13 gives 3
  // and logs 11 - 12 as missing.
  const int difference = getSNInterval(sequenceNumber, _lastSequenceNumber);
  const uint16_t firstMissing = static_cast<uint16_t>(_lastSequenceNumber + 1);
  _lastSequenceNumber = sequenceNumber;
  if (difference <= -1) {
    ++_reorderedCount;
  } else if (difference == 2) {
    LVX_TRACE(kTraceInfo, TraceId(), "S#%d  lostSn %d %u ", _channelId, firstMissing, timestamp);
  } else if (difference > 2) {
    LVX_TRACE(kTraceInfo, TraceId(), "S#%d  lostSn %d - %d %u", _channelId, firstMissing,
              static_cast<uint16_t>(sequenceNumber - 1), timestamp);
  }
}

// Positive: the packet left later than its timestamp says, negative: earlier.
void ViESender::CountSendJitter(uint32_t timestamp, uint32_t nowMs)
{
  const int32_t sendSpacingMs = static_cast<int32_t>(getTimeInterval(nowMs, _lastSendTimeMs));
  // The signed cast comes before the division, so a timestamp that steps back gives a negative
  // spacing. 3600 ticks are 40 ms; sent 150 ms apart, that is a jitter of 110 and counts in
  // _lateOver100.
  const int32_t rtpSpacingMs = static_cast<int32_t>(timestamp - _lastRtpTimestamp) / kRtpTicksPerMs;
  const int64_t jitterMs = static_cast<int64_t>(sendSpacingMs) - rtpSpacingMs;
  _lastSendTimeMs = nowMs;
  _lastRtpTimestamp = timestamp;
  // Exactly 100 or -100 falls in the 50 to 100 groups; anything between -50 and 50 is not counted.
  if (jitterMs > 100) {
    ++_lateOver100;
  } else if (jitterMs >= 50) {
    ++_late50To100;
  } else if (jitterMs < -100) {
    ++_earlyOver100;
  } else if (jitterMs <= -50) {
    ++_early50To100;
  }
}

}  // namespace lvx_engine
