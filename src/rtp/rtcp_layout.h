/* Sizes of the RTCP packets the stack reads and writes. */
#ifndef RTCP_LAYOUT_H
#define RTCP_LAYOUT_H

#define RTCP_BLOCK_SIZE 24u
#define RTCP_SR_FIXED 28u
#define RTCP_RR_FIXED 8u
#define RTCP_FB_FIXED 12u
#define RTCP_FIR_SIZE 20u

#endif
