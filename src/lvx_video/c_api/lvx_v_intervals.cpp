// Wrap-around differences of RTP time stamps and sequence numbers.
#include "lvx_v_intervals.h"

int32_t getTimeInterval(uint32_t a, uint32_t b)
{
  return static_cast<int32_t>(a - b);
}

int32_t getSNInterval(uint16_t a, uint16_t b)
{
  const int32_t forward = static_cast<uint16_t>(a - b);
  return forward < 32767 ? forward : forward - 65536;
}
