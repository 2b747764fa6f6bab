/* Where requests for retransmission reach a send session: generic NACK items and ARQ
 * ranges, as the RTCP instance parsed them. The mutex of the transport group is held. */
#ifndef RTP_RETRANS_H
#define RTP_RETRANS_H

#include "rtp.h"

/* Type 1 (generic NACK) items of a 16-bit packet id and a mask of the 16 following. */
void RtpLiRecvRtpFb(RtpInstanceHandle session, RtpInstanceHandle rtcp, uint32_t uiType,
                    uint32_t uiCount, const RtcpNackEntry *pstItems);
/* Bit k of the mask stands for the sequence number + k. */
uint32_t RtpLiRecvArqRequest(RtpInstanceHandle session, RtpInstanceHandle rtcp, uint16_t usSeq,
                             uint32_t uiMask);

#endif
