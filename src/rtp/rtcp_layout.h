/* Sizes of the RTCP packets the stack reads and writes. */
#ifndef RTCP_LAYOUT_H
#define RTCP_LAYOUT_H

#define RTCP_BLOCK_SIZE 24u
#define RTCP_SR_FIXED 28u
#define RTCP_RR_FIXED 8u
#define RTCP_FB_FIXED 12u
#define RTCP_FIR_SIZE 20u
enum { RTCP_TYPE_SDES = 202, RTCP_SDES_CNAME = 1 };
/* The largest cumulative loss a report block's signed 24-bit field holds. */
#define RTCP_LOST_MAX 0x7FFFFFu
/* A CNAME of 96 random bits in hex, with its terminating zero. */
#define RTCP_CNAME_SIZE 25u

#include <stdint.h>

/* An SDES packet of one chunk, the source's CNAME; 0 when it does not fit. */
uint32_t RtpHdrWriteRtcpSdes(uint8_t *pucBuf, uint32_t uiSize, uint32_t uiSsrc,
                             const char *pszCname);

#endif
