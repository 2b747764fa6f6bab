/* Big-endian fields at any alignment. */
#ifndef RTP_BYTES_H
#define RTP_BYTES_H

#include <stdint.h>

/* Builds and splits numbers with shifts, so host byte order does not matter; callers guarantee two
   or four bytes. */
static inline uint16_t RtpGetBe16(const uint8_t *p)
{
  return (uint16_t)((uint16_t)p[0] << 8 | p[1]);
}

static inline uint32_t RtpGetBe32(const uint8_t *p)
{
  /* Without the cast, a top byte of 0x80 or more would overflow int. */
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static inline void RtpPutBe16(uint8_t *p, uint16_t v)
{
  p[0] = (uint8_t)(v >> 8);
  p[1] = (uint8_t)v;
}

static inline void RtpPutBe32(uint8_t *p, uint32_t v)
{
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

#endif
