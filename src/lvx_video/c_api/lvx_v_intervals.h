// Wrap-around differences of RTP time stamps and sequence numbers.
#pragma once

#include <stdint.h>

// a - b as a signed value, right across a 32-bit wrap.
int32_t getTimeInterval(uint32_t a, uint32_t b);
// a - b across a 16-bit wrap, -32769..32766: a distance of 32767 or more
// forward counts as backward.
int32_t getSNInterval(uint16_t a, uint16_t b);
