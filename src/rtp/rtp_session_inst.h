/* The session record as the session's own files reach it. */
#ifndef RTP_SESSION_INST_H
#define RTP_SESSION_INST_H

#include "rtp_ctx.h"
#include "rtp_session.h"

/* Outcomes of the slot check for a session handle. */
enum { RTP_SESS_VALID = 0, RTP_SESS_INVALID = 1, RTP_SESS_OTHER_TYPE = 2 };

/* The session with its mutex held, or null; an invalid handle is traced as an invalid
 * context under the caller's name. The outcome goes to *puiCheck. */
RtpInstance *RtpSessAcquire(RtpInstanceHandle session, const char *pszFunc, int iLine,
                            uint32_t *puiCheck);
void RtpSessRelease(RtpInstance *pstRtp);
/* As RtpSessAcquire, without any trace. */
RtpInstance *RtpSessTryAcquire(RtpInstanceHandle session, uint32_t *puiCheck);
#define RTP_SESS_ACQUIRE(h, check) RtpSessAcquire((h), __func__, __LINE__, (check))
/* As RtpSessAcquire, tracing a handle of another type as an invalid instance. */
RtpInstance *RtpSessAcquireInstance(RtpInstanceHandle session, const char *pszFunc, int iLine);
#define RTP_SESS_ACQUIRE_INSTANCE(h) RtpSessAcquireInstance((h), __func__, __LINE__)
#define RTP_SESS_TRACE(level, fmt, ...) RTP_TRACE(RTP_TYPE_RTP, (level), fmt, ##__VA_ARGS__)

static inline RtpInstanceHandle RtpSessHandle(const RtpInstance *pstRtp)
{
  return pstRtp->slot->handle;
}

static inline uint32_t RtpSessDir(const RtpInstance *pstRtp)
{
  return RTP_HANDLE_DIR(pstRtp->slot->handle);
}

uint32_t RtpInstanceInit(RtpContextSlot *pstSlot, uint32_t uiDir);
void RtpInstanceDeInit(RtpContextSlot *pstSlot);

/* The jitter-buffer event rows of the retransmission cache, of a receive cache in cache
 * mode 3 and of one in modes 1 and 2 (the user value is the session). */
extern const RtpJbCallbacks RtpJbRetransRow;
extern const RtpJbCallbacks RtpJbRecoveryRow;
extern const RtpJbCallbacks RtpJbNetworkRow;

/* The cache the statistics describe: the receive cache, else the retransmission cache
 * (a session has at most one of them), or null. */
static inline RtpJitterBuffer *RtpSessStatCache(const RtpInstance *pstRtp)
{
  return pstRtp->RecvCache != NULL ? pstRtp->RecvCache : pstRtp->Retransmit;
}

/* Figures of the statistics ring the getters and the print share. */
float rtpNetworkLoss(const RtpInstance *pstRtp, uint32_t uiPeriods);
/* Percent of the held window marked as requested. */
float rtpRecvrReqRatio(const RtpInstance *pstRtp);
float rtpRecoveryRatioByRtt(const RtpInstance *pstRtp, uint32_t uiRound);
float rtpRecoveryRatio(const RtpInstance *pstRtp);
float rtpRecoveryBytesRatio(const RtpInstance *pstRtp);
uint32_t RtpInsPrint(RtpContextSlot *pstSlot, char *pszBuf, uint32_t uiSize);

#endif
