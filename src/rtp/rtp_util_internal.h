/* Utilities the stack uses inside. */
#ifndef RTP_UTIL_INTERNAL_H
#define RTP_UTIL_INTERNAL_H

#include <stdint.h>

/* 0 and a random number, or 1 when the generator fails. */
uint32_t RtpUtilDrawRandom(uint32_t *puiValue);

/* Round-trip samples outside 1 to 2999 ms are not believed, whichever packet gave them. */
#define RTP_RTT_MIN_MS 1u
#define RTP_RTT_MAX_MS 2999u

#endif
