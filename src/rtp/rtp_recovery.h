/* What the receive path, its recovery requests and the retransmission rules share: the
 * fields of a recovery entry and the counters of packets counted as recovered. */
#ifndef RTP_RECOVERY_H
#define RTP_RECOVERY_H

#include "rtp_jb_internal.h"
#include "rtp_session_inst.h"

/* The level of an entry: its transmission counter bits. */
static inline uint32_t RtpRecoveryLevel(const RtpBuffer *pstEntry)
{
  return pstEntry->ucTrans & RTP_BUFFER_TRANS_COUNT;
}

static inline void RtpRecoveryRaiseLevel(RtpBuffer *pstEntry)
{
  pstEntry->ucTrans = (uint8_t)((pstEntry->ucTrans & RTP_BUFFER_DROP_MARK) |
                                ((pstEntry->ucTrans + 1u) & RTP_BUFFER_TRANS_COUNT));
}

/* RecoverNum, the period's recovered count and the four recovered byte counters. */
void RtpRecoveryCount(RtpInstance *pstRtp, uint32_t uiLen);

/* A new stream: the receive cache keeps its undelivered packets on the ready list, the
 * retransmission cache starts empty. */
void RtpRecvResetCache(RtpInstance *pstRtp);

/* The receive session's share of the tick: a request list when the timer ran out. */
void RtpRecoveryTick(RtpInstance *pstRtp, uint32_t uiElapsedUs);

/* The retransmission ceiling in percent. */
uint32_t RtpMaxResendRate(void);

#endif
