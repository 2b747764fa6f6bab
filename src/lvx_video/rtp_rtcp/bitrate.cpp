/*
 * Turns byte and packet counts into smoothed rates. Update adds to the counters, and Process,
 * which has to be called regularly, converts them into one ring entry once more than a second has
 * passed, then clears them. The published rates are means over the ring, weighted by each entry's
 * duration, and CountRate derives the session's extremes and average from them. Init must run
 * before anything else, which the constructor sees to.
 */
#include "bitrate.h"

#include <string.h>

#include "trace.h"
#include "rtp_utility.h"

namespace lvx_engine {

namespace {
const uint32_t kMinMeasurementMs = 1000;
const uint32_t kMaxMeasurementMs = 10000;
}  // namespace

Bitrate::Bitrate()
{
  Init();
}

void Bitrate::Init()
{
  _isStarting = 0;
  _usTRxBrTotal = 0;
  _packetRate = 0;
  _bitrate = 0;
  _bitrateMax = 0;
  _bitrateMin = 0;
  _bitrateAvg = 0;
  _bitrateSum = 0;
  _bitrateCount = 0;
  _bitrateNextIdx = 0;
  memset(_packetRateArray, 0, sizeof(_packetRateArray));
  memset(_bitrateArray, 0, sizeof(_bitrateArray));
  memset(_bitrateDiffMS, 0, sizeof(_bitrateDiffMS));
  _timeLastRateUpdate = 0;
  _bytesCount = 0;
  _packetCount = 0;
}

void Bitrate::Update(uint32_t bytes)
{
  _bytesCount += bytes;
  _packetCount++;
  _usTRxBrTotal += bytes;
}

uint32_t Bitrate::PacketRate() const
{
  return _packetRate;
}

uint32_t Bitrate::BitrateLast(int32_t type) const
{
  switch (type) {
    case kVieStatusCurrent:
      return _bitrate;
    case kVieStatusAverage:
      return _bitrateAvg;
    case kVieStatusMin:
      return _bitrateMin;
    case kVieStatusMax:
      return _bitrateMax;
    default:
      return 0;
  }
}

// Estimates between measurements by treating the last rate as one full second and adding the bytes
// since then. With 800000 bit/s, 50000 new bytes and 500 ms elapsed, it gives 1200000000 / 1500 =
// 800000.
uint32_t Bitrate::BitrateNow() const
{
  const uint32_t elapsed = ModuleRTPUtility::GetTimeInMS() - _timeLastRateUpdate;
  if (elapsed > kMaxMeasurementMs) {
    return _bitrate;
  }
  const uint64_t bits =
      static_cast<uint64_t>(_bitrate) * 1000 + static_cast<uint64_t>(_bytesCount) * 8000;
  return static_cast<uint32_t>(bits / (elapsed + 1000));
}

int32_t Bitrate::SetBitRateSessionStarting(uint32_t isStarting)
{
  LVX_TRACE(kTraceInfo, -1, "_isStarting:%d isStarting:%d", _isStarting, isStarting);
  _isStarting = isStarting;
  return 0;
}

void Bitrate::Process()
{
  const uint32_t now = ModuleRTPUtility::GetTimeInMS();
  // Unsigned subtraction stays right when the millisecond clock wraps.
  const uint32_t elapsed = now - _timeLastRateUpdate;
  if (elapsed <= kMinMeasurementMs) {
    return;
  }
  // Too long a gap would distort the mean, so its counts are dropped and measuring restarts from
  // now; the published rates stay as they were.
  if (elapsed > kMaxMeasurementMs) {
    _timeLastRateUpdate = now;
    _bytesCount = 0;
    _packetCount = 0;
    return;
  }
  // 64-bit products: a busy second must not wrap the byte count times 1000.
  _packetRateArray[_bitrateNextIdx] =
      static_cast<uint32_t>(static_cast<uint64_t>(_packetCount) * 1000 / elapsed);
  // 125000 bytes in 1250 ms give 100000 bytes per second, stored as 800000 bit/s.
  _bitrateArray[_bitrateNextIdx] =
      static_cast<uint32_t>(static_cast<uint64_t>(_bytesCount) * 1000 / elapsed * 8);
  _bitrateDiffMS[_bitrateNextIdx] = elapsed;
  _bitrateNextIdx = static_cast<uint8_t>((_bitrateNextIdx + 1) % kRingSize);

  uint64_t sumDiffMS = 0;
  uint64_t sumBitrateMS = 0;
  uint64_t sumPacketrateMS = 0;
  for (int i = 0; i < kRingSize; ++i) {
    // Unused slots have duration 0 and so no weight. The entry just stored lasts over 1000 ms, so
    // the divisor cannot be zero.
    sumDiffMS += _bitrateDiffMS[i];
    sumBitrateMS += static_cast<uint64_t>(_bitrateArray[i]) * _bitrateDiffMS[i];
    sumPacketrateMS += static_cast<uint64_t>(_packetRateArray[i]) * _bitrateDiffMS[i];
  }
  _timeLastRateUpdate = now;
  _bytesCount = 0;
  _packetCount = 0;
  _packetRate = static_cast<uint32_t>(sumPacketrateMS / sumDiffMS);
  _bitrate = static_cast<uint32_t>(sumBitrateMS / sumDiffMS);
  CountRate(_bitrate);
}

// Maximum, minimum and average of the smoothed rate; nothing counts before the first non-zero rate.
void Bitrate::CountRate(uint32_t rate)
{
  if (_bitrateCount == 0) {
    if (rate == 0) {
      return;
    }
    _bitrateMax = rate;
    _bitrateMin = rate;
    _bitrateSum = rate;
    _bitrateAvg = rate;
  } else {
    if (rate > _bitrateMax) {
      _bitrateMax = rate;
    }
    if (rate < _bitrateMin) {
      _bitrateMin = rate;
    }
    _bitrateSum += rate;
    // The count is raised after this, hence the + 1 for the current rate.
    _bitrateAvg = static_cast<uint32_t>(_bitrateSum / (_bitrateCount + 1));
  }
  _bitrateCount++;
}

}  // namespace lvx_engine
