/* Utilities the stack uses inside. */
#ifndef RTP_UTIL_INTERNAL_H
#define RTP_UTIL_INTERNAL_H

#include <stdint.h>

/* 0 and a random number, or 1 when the generator fails. */
uint32_t RtpUtilDrawRandom(uint32_t *puiValue);

#endif
