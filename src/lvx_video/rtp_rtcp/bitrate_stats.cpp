/*
 * Keeps one timed sample per packet and a byte total that is changed with the queue, so a rate
 * query needs no pass over the window.
 */
#include "bitrate_stats.h"

namespace lvx_engine {

namespace {
const int64_t kWindowMs = 2000;
}  // namespace

BitRateStats::BitRateStats() : _accumulatedBytes(0) {}

BitRateStats::~BitRateStats()
{
  Init();
}

void BitRateStats::Init()
{
  _dataSamples.clear();
  _accumulatedBytes = 0;
}

void BitRateStats::Update(uint32_t packetSizeBytes, int64_t nowMs)
{
  _dataSamples.push_back(Sample{packetSizeBytes, nowMs});
  _accumulatedBytes += packetSizeBytes;
  EraseOld(nowMs);
}

void BitRateStats::EraseOld(int64_t nowMs)
{
  while (!_dataSamples.empty() && nowMs - _dataSamples.front().timeMs > kWindowMs) {
    _accumulatedBytes -= _dataSamples.front().bytes;
    _dataSamples.pop_front();
  }
}

uint32_t BitRateStats::BitRate(int64_t nowMs)
{
  EraseOld(nowMs);
  // Stands in when the window is empty or its oldest sample is from this very millisecond,
  // avoiding a division by zero. Otherwise the oldest sample's age counts: 25000 bytes over 500 ms
  // give 400000 bit/s.
  int64_t timeSpanMs = 1000;
  if (!_dataSamples.empty() && nowMs != _dataSamples.front().timeMs) {
    timeSpanMs = nowMs - _dataSamples.front().timeMs;
  }
  const float rate =
      static_cast<float>(_accumulatedBytes) * 8.0f * 1000.0f / static_cast<float>(timeSpanMs);
  return static_cast<uint32_t>(rate + 0.5f);
}

}  // namespace lvx_engine
