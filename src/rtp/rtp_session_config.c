/* A session's settings: its transport, header values, callbacks and limits, each set
 * under the session's mutex. */
#include <stddef.h>

#include "checked_string.h"
#include "rtp_session_inst.h"
#include "transport.h"

/* What a call answers for a handle it could not use: 1 for an invalid one, the given
 * result for one of another type. */
static uint32_t rtpSessRefusal(uint32_t uiCheck, uint32_t uiOther)
{
  /* For example, a handle of another type gets 0 from RtpSetPayload but 1 from RtpSetStreamNotify,
     while an invalid handle gets 1 from both. */
  return uiCheck == RTP_SESS_OTHER_TYPE ? uiOther : 1u;
}

/* Copies the value into the record at the field's offset. */
static uint32_t rtpSessStore(RtpInstanceHandle session, size_t offset, const void *pValue,
                             size_t size, uint32_t uiOther, const char *pszFunc, int iLine)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RtpSessAcquire(session, pszFunc, iLine, &uiCheck);
  if (pstRtp == NULL) {
    return rtpSessRefusal(uiCheck, uiOther);
  }
  (void)memcpy_s((uint8_t *)pstRtp + offset, sizeof(*pstRtp) - offset, pValue, size);
  RtpSessRelease(pstRtp);
  return 0;
}

/* The value's address is taken, so it must be a variable, and the field's size decides how many
   bytes are copied, so it must have the field's type. The macro also lets the trace carry the name
   and line of the public call. */
#define RTP_SESS_STORE(h, field, value, other)                                                 \
  rtpSessStore((h), offsetof(RtpInstance, field), &(value), sizeof(((RtpInstance *)0)->field), \
               (other), __func__, __LINE__)

/* Copies four bytes whatever the field, so it serves 32-bit fields alone. The result is the value
   itself; without a session it is 1 for an invalid handle and 0 for one of another type. */
static uint32_t rtpSessRead(RtpInstanceHandle session, size_t offset, const char *pszFunc,
                            int iLine)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RtpSessAcquire(session, pszFunc, iLine, &uiCheck);
  if (pstRtp == NULL) {
    return rtpSessRefusal(uiCheck, 0);
  }
  uint32_t uiValue = 0;
  (void)memcpy_s(&uiValue, sizeof(uiValue), (const uint8_t *)pstRtp + offset, sizeof(uiValue));
  RtpSessRelease(pstRtp);
  return uiValue;
}

#define RTP_SESS_READ(h, field) rtpSessRead((h), offsetof(RtpInstance, field), __func__, __LINE__)

/* What a session attaches with, by direction: only a send session sends, only a receive
 * session receives. */
static const TransportUserFuncs g_astRtpUserFuncs[RTP_DIR_SENDRECV + 1] = {
    [RTP_DIR_UNKNOWN] = {NULL, NULL, rtpTickTask},
    [RTP_DIR_SEND] = {NULL, rtpSendData, rtpTickTask},
    [RTP_DIR_RECV] = {rtpRecvData, NULL, rtpTickTask},
    [RTP_DIR_SENDRECV] = {NULL, NULL, rtpTickTask},
};

/* Drops the old transport's port when that transport still exists. */
static void rtpDetachOldTransport(RtpInstance *pstRtp)
{
  /* Acquired merely to learn whether the handle still names a live slot, and released again before
     the detach. */
  RtpContextSlot *pstOld = pstRtp->transport == 0 ? NULL : RtpCtxAcquire(pstRtp->transport);
  if (pstOld != NULL) {
    RtpCtxRelease(pstOld);
    TransportDettach(pstRtp->transport, RtpSessHandle(pstRtp));
  }
  /* Cleared in either case, so the record does not keep the handle of a transport it has left or
     one that is gone. */
  pstRtp->transport = 0;
}

uint32_t RtpConfigTransport(RtpInstanceHandle session, RtpInstanceHandle transport)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %x", (unsigned)session, (unsigned)transport);
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE_INSTANCE(session);
  if (pstRtp == NULL) {
    return 1;
  }
  /* Attaching moves the session to the transport's mutex: the one taken here is the one
   * to give back. The handle is stored first, so whoever takes the new mutex sees it. */
  XpalMutex *pstHeld = pstRtp->slot->pstMutex;
  rtpDetachOldTransport(pstRtp);
  pstRtp->transport = transport;
  /* The table is indexed by direction, so a new direction value needs a row of its own. The tick
     function is the same in each row. */
  const TransportUserFuncs *pstFuncs = &g_astRtpUserFuncs[RtpSessDir(pstRtp)];
  const uint32_t uiResult =
      TransportAttach(transport, session, pstFuncs->pfnRecv, pstFuncs->pfnSend, pstFuncs->pfnTick);
  (void)XPAL_MutexUnLock(pstHeld);
  /* The mutex has been given up by now, so the session is acquired anew and may be gone. Clearing
     the handle keeps RtpInstanceDeInit from detaching from a transport that refused the session.
     The former transport is not restored. */
  if (uiResult != 0) {
    uint32_t uiCheck = RTP_SESS_VALID;
    RtpInstance *pstAgain = RTP_SESS_ACQUIRE(session, &uiCheck);
    if (pstAgain != NULL) {
      pstAgain->transport = 0;
      RtpSessRelease(pstAgain);
    }
  }
  return uiResult;
}

uint32_t RtpConfigTransportMultiplex(RtpInstanceHandle session, uint32_t uiId, uint32_t uiValue)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %u", (unsigned)session, uiId);
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  /* Without a transport the answer is 1 and no call is made. The direction goes along with the
     session's handle. */
  const uint32_t uiResult =
      pstRtp->transport == 0
          ? 1u
          : TransportConfigMulitplex(pstRtp->transport, session, RtpSessDir(pstRtp), uiId, uiValue);
  RtpSessRelease(pstRtp);
  return uiResult;
}

/* The shape TransportSetBitrate and TransportSetBursty share, which lets rtpPassRate serve both. */
typedef uint32_t (*RtpTransportRateFunc)(RtpInstanceHandle transport, RtpInstanceHandle user,
                                         uint32_t uiKbps);

/* Rates are the transport's: the session only names itself. */
static uint32_t rtpPassRate(RtpInstanceHandle session, uint32_t uiValue, RtpTransportRateFunc pfn,
                            const char *pszFunc, int iLine)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RtpSessAcquire(session, pszFunc, iLine, &uiCheck);
  if (pstRtp == NULL) {
    return 1;
  }
  /* The stored handle is passed on as it is, 0 when no transport is set, and the transport's
     answer becomes the result. The session's mutex is held during the call. */
  const uint32_t uiResult = pfn(pstRtp->transport, session, uiValue);
  RtpSessRelease(pstRtp);
  return uiResult;
}

uint32_t RtpSetBandwidth(RtpInstanceHandle session, uint32_t uiKbps)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %u", (unsigned)session, uiKbps);
  return rtpPassRate(session, uiKbps, TransportSetBitrate, __func__, __LINE__);
}

uint32_t RtpSetBurstyBandwidth(RtpInstanceHandle session, uint32_t uiValue)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %u", (unsigned)session, uiValue);
  return rtpPassRate(session, uiValue, TransportSetBursty, __func__, __LINE__);
}

/* Reports convert between milliseconds and RTP ticks with this rate: at 90000, 20 ms are 1800
   ticks. Zero is stored like any other value; RtpLiRecvSrcList tests for it before dividing. A
   failure shows in the trace at most, as nothing is returned. */
void RtpSetClockRate(RtpInstanceHandle session, uint32_t uiRate)
{
  (void)RTP_SESS_STORE(session, Freq, uiRate, 1u);
}

uint32_t RtpSetPayload(RtpInstanceHandle session, uint32_t uiPayload)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %u", (unsigned)session, uiPayload);
  /* Narrowed before storing because the macro copies by the field's size. The low 8 bits remain:
     96 stays 96, 300 becomes 44. */
  const uint8_t ucPayload = (uint8_t)uiPayload;
  return RTP_SESS_STORE(session, Payload, ucPayload, 0u);
}

uint32_t RtpSetSsrcValue(RtpInstanceHandle session, uint32_t uiSsrc, uint32_t uiFixed)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %x", (unsigned)session, uiSsrc);
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE(session, &uiCheck);
  if (pstRtp == NULL) {
    return rtpSessRefusal(uiCheck, 0);
  }
  /* An SSRC of 0 changes nothing, the fixed flag included, and still answers 0: the session keeps
     the one it has, at first the random one from RtpInstanceInit. */
  if (uiSsrc != 0) {
    pstRtp->Ssrc = uiSsrc;
    pstRtp->FixedSsrc = uiFixed;
  }
  RtpSessRelease(pstRtp);
  return 0;
}

uint32_t RtpSetOriginalTimeStamp(RtpInstanceHandle session, uint32_t uiTimeStamp)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %u", (unsigned)session, uiTimeStamp);
  return RTP_SESS_STORE(session, OwnTimeStamp, uiTimeStamp, 0u);
}

/* MaxSeq holds a 32-bit index rather than a 16-bit sequence number. The numbers in NACK and ARQ
   requests are turned into indexes relative to it, so a change here also shifts which cached
   packets those requests find. */
uint32_t RtpSetOriginalSeqNum(RtpInstanceHandle session, uint32_t uiIndex)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %u", (unsigned)session, uiIndex);
  return RTP_SESS_STORE(session, MaxSeq, uiIndex, 0u);
}

/* Null is stored like any other pointer and so removes the callback. The trace shows whether one
   was given, not its address. The two setters below work the same way. */
uint32_t RtpSetStreamNotify(RtpInstanceHandle session, RtpStreamNotifyFunc pfnNotify)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %x", (unsigned)session, pfnNotify != NULL);
  return RTP_SESS_STORE(session, StreamNotify, pfnNotify, 1u);
}

uint32_t RtpSetPktSndTmCallback(RtpInstanceHandle session, RtpPktSndTmFunc pfnFunc)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %x", (unsigned)session, pfnFunc != NULL);
  return RTP_SESS_STORE(session, PktSndTm, pfnFunc, 1u);
}

uint32_t RtpSetCreateRecvRecovery(RtpInstanceHandle session, RtpCreateRecvRecoveryFunc pfnFunc)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x %x", (unsigned)session, pfnFunc != NULL);
  return RTP_SESS_STORE(session, CreateRecvRecovery, pfnFunc, 1u);
}

void RtpSetMaxRetransNum(RtpInstanceHandle session, uint32_t uiNum)
{
  /* Kept between 1 and RTP_MAX_RETRANS_LIMIT, so 0 becomes 1. The limit applies per window: with
     2, a packet's first two requests in a window are served and a third is refused until the
     window has ended. */
  const uint32_t uiMax =
      uiNum < 1u ? 1u : (uiNum > RTP_MAX_RETRANS_LIMIT ? RTP_MAX_RETRANS_LIMIT : uiNum);
  (void)RTP_SESS_STORE(session, MaxRetrans, uiMax, 1u);
}

/* Stores the handle without attaching anything. Retransmission takes its window length from this
   RTCP instance, and RtpInstanceDeInit detaches from it when it is not 0. */
uint32_t RtpSetRtcpHandle(RtpInstanceHandle session, RtpInstanceHandle rtcp)
{
  return RTP_SESS_STORE(session, rtcp, rtcp, 0u);
}

/* In milliseconds; RtpFillSource converts it to ticks for the report. RtpLiRecvSrcList writes the
   same field from a peer's report, so the later of the two calls wins. */
void RtpUpdateNwJitter(RtpInstanceHandle session, uint32_t uiMs)
{
  (void)RTP_SESS_STORE(session, Jitter, uiMs, 1u);
}

uint32_t RtpUpdateJitterBuffer(RtpInstanceHandle session, uint32_t uiIntervalMs)
{
  RtpInstance *pstRtp = RTP_SESS_ACQUIRE_INSTANCE(session);
  if (pstRtp == NULL) {
    return 1;
  }
  /* Any direction other than send looks at the receive cache. Without a cache the interval is
     dropped and the answer is still 0, so this call has to follow RtpConfigCache; a later change
     of mode builds a new cache that does not take the interval over. */
  RtpJitterBuffer *pstJb =
      RtpSessDir(pstRtp) == RTP_DIR_SEND ? pstRtp->Retransmit : pstRtp->RecvCache;
  if (pstJb != NULL) {
    RtpSetJbInterval(pstJb, uiIntervalMs);
  }
  RtpSessRelease(pstRtp);
  return 0;
}

uint32_t RtpGetSSRC(RtpInstanceHandle session)
{
  return RTP_SESS_READ(session, Ssrc);
}

uint32_t RtpGetMaxSeq(RtpInstanceHandle session)
{
  return RTP_SESS_READ(session, MaxSeq);
}

/* Reads the field that RtpSetOriginalTimeStamp writes. */
uint32_t RtpGetMaxTs(RtpInstanceHandle session)
{
  return RTP_SESS_READ(session, OwnTimeStamp);
}
