/* Where an RTP session keeps its jitter buffers. */
#ifndef RTP_SESSION_JB_H
#define RTP_SESSION_JB_H

#include "rtp_ctx.h"
#include "rtp_jb.h"

/* The retransmission cache and the receive cache of the session in the slot, either null.
 * The slot's mutex is held. */
void RtpSessionJitterBuffers(const RtpContextSlot *pstSlot, RtpJitterBuffer **ppstRetransmit,
                             RtpJitterBuffer **ppstRecvCache);

#endif
