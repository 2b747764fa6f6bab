/* Masks the middle of an IP address before it reaches a log line. The media control
 * service compiles the same source; neither library exports it. */
#ifndef KEB_MASK_KEYWORD_H
#define KEB_MASK_KEYWORD_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Buffers of this size or less are refused. */
#define KEB_MASK_KEYWORD_MIN_DEST 46

/* Writes "a.**.**.d" for an IPv4 text, or the first two and the last groups of an IPv6
 * text with "****" for the four groups after the second. 0 when written; -1 with the
 * destination untouched for a null text or destination or a destination of 45 bytes or
 * less; -1 with the destination cleared for any text that is not masked. */
int keb_mask_keyword(const char *pcText, char *pcDest, size_t destSize);

#ifdef __cplusplus
}
#endif

#endif
