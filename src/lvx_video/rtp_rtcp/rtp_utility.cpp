/*
 * Time and byte-order helpers for RTP and RTCP. MonotonicMs feeds CurrentNTP, and CurrentRTP
 * scales that result to a tick rate, so both follow the monotonic clock, while GetTimeInMS reads
 * the wall clock. The buffer helpers store and load integers most significant byte first. They
 * take no length, so the caller must provide the two, three or four bytes they touch.
 */
#include "rtp_utility.h"

#include <string.h>
#include <strings.h>
#include <sys/time.h>

#include "clock.h"
#include "trace.h"

namespace lvx_engine {
namespace ModuleRTPUtility {

uint32_t GetTimeInMS()
{
  return Clock::Get().WallClockMs();
}

// Monotonic milliseconds in 32-bit arithmetic, the base of the NTP and RTP times.
static uint32_t MonotonicMs()
{
  const int64_t ns = Clock::Get().MonotonicNs();
  const uint32_t secs = static_cast<uint32_t>(ns / 1000000000);
  const uint32_t nsecs = static_cast<uint32_t>(ns % 1000000000);
  // The product wraps modulo 2^32, so later times are to be compared by unsigned difference.
  return secs * 1000 + nsecs / 1000000;
}

int32_t CurrentNTP(uint32_t &secs, uint32_t &frac)
{
  const uint32_t ms = MonotonicMs();
  secs = ms / 1000 + NTP_JAN_1970;
  frac = (ms % 1000) * NTP_FRAC_PER_MS;
  return 0;
}

uint32_t ConvertNTPTimeToMS(uint32_t NTPsec, uint32_t NTPfrac)
{
  // The fraction counts units of 2^-32 seconds: 0x80000000 becomes 0.5 and then 500 ms.
  const float fracMs = static_cast<float>(NTPfrac) / 4294967296.0f * 1000.0f;
  return NTPsec * 1000 + static_cast<uint32_t>(fracMs);
}

uint32_t CurrentRTP(uint32_t freq)
{
  uint32_t secs = 0;
  uint32_t frac = 0;
  CurrentNTP(secs, frac);
  const float fracTicks = static_cast<float>(frac) / 4294967296.0f * static_cast<float>(freq);
  // Whole seconds and the fraction are scaled apart, and the sum wraps modulo 2^32 as RTP
  // timestamps do. Half a second at 90000 Hz adds 45000 ticks.
  return freq * secs + static_cast<uint32_t>(fracTicks);
}

bool StringCompare(const char *str1, const char *str2, uint32_t length)
{
  return strncasecmp(str1, str2, length) == 0;
}

void AssignUWord32ToBuffer(uint8_t *dataBuffer, uint32_t value)
{
  dataBuffer[0] = static_cast<uint8_t>(value >> 24);
  dataBuffer[1] = static_cast<uint8_t>(value >> 16);
  dataBuffer[2] = static_cast<uint8_t>(value >> 8);
  dataBuffer[3] = static_cast<uint8_t>(value);
}

void AssignUWord24ToBuffer(uint8_t *dataBuffer, uint32_t value)
{
  dataBuffer[0] = static_cast<uint8_t>(value >> 16);
  dataBuffer[1] = static_cast<uint8_t>(value >> 8);
  dataBuffer[2] = static_cast<uint8_t>(value);
}

void AssignUWord16ToBuffer(uint8_t *dataBuffer, uint16_t value)
{
  dataBuffer[0] = static_cast<uint8_t>(value >> 8);
  dataBuffer[1] = static_cast<uint8_t>(value);
}

uint32_t BufferToUWord32(const uint8_t *dataBuffer)
{
  return (static_cast<uint32_t>(dataBuffer[0]) << 24) |
         (static_cast<uint32_t>(dataBuffer[1]) << 16) |
         (static_cast<uint32_t>(dataBuffer[2]) << 8) | dataBuffer[3];
}

uint16_t BufferToUWord16(const uint8_t *dataBuffer)
{
  return static_cast<uint16_t>((dataBuffer[0] << 8) | dataBuffer[1]);
}

}  // namespace ModuleRTPUtility
}  // namespace lvx_engine
