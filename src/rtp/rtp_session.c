/* A session's life: its record, built and destroyed by the instance table, and the slot
 * check its calls make. */
#include "checked_string.h"
#include "rtcp.h"
#include "rtp_list.h"
#include "rtp_session_inst.h"
#include "rtp_util_internal.h"
#include "transport.h"

#define RTP_QUEUE_AVG_SAMPLES 5000

/* Hands back the record with its slot still acquired, so a non-null result has to go through
   RtpSessRelease. On null nothing stays held and *puiCheck tells why. No trace is written here:
   that is left to the two wrappers below. */
RtpInstance *RtpSessTryAcquire(RtpInstanceHandle session, uint32_t *puiCheck)
{
  RtpContextSlot *pstSlot = RtpCtxAcquire(session);
  if (pstSlot == NULL) {
    *puiCheck = RTP_SESS_INVALID;
    return NULL;
  }
  /* The size stored by RtpInstanceInit is compared too, so that a record of another layout is not
     used as an RtpInstance. The slot is given back here because the caller, getting null, has
     nothing to release. */
  if (RTP_HANDLE_TYPE(session) != RTP_TYPE_RTP || pstSlot->pInstance == NULL ||
      pstSlot->uiInstanceSize != (uint32_t)sizeof(RtpInstance)) {
    RtpCtxRelease(pstSlot);
    *puiCheck = RTP_SESS_OTHER_TYPE;
    return NULL;
  }
  *puiCheck = RTP_SESS_VALID;
  return pstSlot->pInstance;
}

/* Traces an invalid handle alone. One of another type comes back as null with RTP_SESS_OTHER_TYPE,
   for the caller to judge. The function name and line are the caller's, so the trace points at the
   call. */
RtpInstance *RtpSessAcquire(RtpInstanceHandle session, const char *pszFunc, int iLine,
                            uint32_t *puiCheck)
{
  RtpInstance *pstRtp = RtpSessTryAcquire(session, puiCheck);
  if (*puiCheck == RTP_SESS_INVALID) {
    RtpDbgTrace(RTP_TYPE_RTP, RTP_DBG_ERROR, "[%s][%d] Invaild context", pszFunc, iLine);
  }
  return pstRtp;
}

RtpInstance *RtpSessAcquireInstance(RtpInstanceHandle session, const char *pszFunc, int iLine)
{
  uint32_t uiCheck = RTP_SESS_VALID;
  RtpInstance *pstRtp = RtpSessAcquire(session, pszFunc, iLine, &uiCheck);
  if (uiCheck == RTP_SESS_OTHER_TYPE) {
    RtpDbgTrace(RTP_TYPE_RTP, RTP_DBG_ERROR, "[%s][%d] Invaild instance", pszFunc, iLine);
  }
  return pstRtp;
}

void RtpSessRelease(RtpInstance *pstRtp)
{
  RtpCtxRelease(pstRtp->slot);
}

/* Returns 1 on failure with whatever was allocated freed and the slot unchanged, since the slot is
   filled in last. The direction is traced, not stored in the record. */
uint32_t RtpInstanceInit(RtpContextSlot *pstSlot, uint32_t uiDir)
{
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "dir=%d", (int)uiDir);
  RtpInstance *pstRtp = RtpUtilMemMalloc((uint32_t)sizeof(*pstRtp), __FILE__, __func__, __LINE__);
  if (pstRtp == NULL) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "malloc");
    return 1;
  }
  (void)memset_s(pstRtp, sizeof(*pstRtp), 0, sizeof(*pstRtp));
  pstRtp->QueueAvg = RtpUtilInitAvg(RTP_QUEUE_AVG_SAMPLES);
  if (pstRtp->QueueAvg == NULL) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "malloc QPkcalc");
    RtpUtilMemFree(pstRtp);
    return 1;
  }
  /* A session without random SSRCs would collide with every other such session. */
  if (RtpUtilDrawRandom(&pstRtp->Ssrc) != 0 || RtpUtilDrawRandom(&pstRtp->AppSsrc) != 0) {
    RTP_SESS_TRACE(RTP_DBG_ERROR, "no random ssrc");
    RtpUtilAvgFree(&pstRtp->QueueAvg);
    RtpUtilMemFree(pstRtp);
    return 1;
  }
  /* What is not set from here on stays zero from the memset; a transport and rtcp of 0 tell
     RtpInstanceDeInit that there is nothing to detach. The slot pointer is what RtpSessRelease
     works from. */
  pstRtp->slot = pstSlot;
  pstRtp->Freq = RTP_SESSION_FREQ;
  pstRtp->Payload = RTP_PAYLOAD_UNSET;
  pstRtp->MaxRetrans = 1;
  RtpListInit(&pstRtp->RetransList);
  RtpListInit(&pstRtp->RecoveryList);
  RtpListInit(&pstRtp->DataList);
  RtpListInit(&pstRtp->ReadyList);
  pstSlot->pInstance = pstRtp;
  pstSlot->uiInstanceSize = (uint32_t)sizeof(*pstRtp);
  return 0;
}

/* Detaches first, while record and handle still exist, then frees what the record owns, and the
   record last. A slot without a record is left alone, so a second call does nothing. */
void RtpInstanceDeInit(RtpContextSlot *pstSlot)
{
  RtpInstance *pstRtp = pstSlot->pInstance;
  if (pstRtp == NULL) {
    return;
  }
  RTP_SESS_TRACE(RTP_DBG_FUNCTION, "%x", (unsigned)pstSlot->handle);
  if (pstRtp->transport != 0) {
    TransportDettach(pstRtp->transport, pstSlot->handle);
  }
  /* Else the RTCP instance would keep reporting for a handle that is gone. */
  if (pstRtp->rtcp != 0) {
    (void)RtcpDettachRtpChannel(pstRtp->rtcp, pstSlot->handle);
  }
  /* The caches were created over RetransList, RecoveryList and DataList, whose heads lie in this
     record, so they go before the lists are cleared. ReadyList needs its own clearing: packets
     queued for resending have been taken out of the cache. */
  RtpFreeJitterBuffer(&pstRtp->Retransmit);
  RtpFreeJitterBuffer(&pstRtp->RecvCache);
  RtpClearBuffList(&pstRtp->DataList);
  RtpClearBuffList(&pstRtp->RecoveryList);
  RtpClearBuffList(&pstRtp->RetransList);
  RtpClearBuffList(&pstRtp->ReadyList);
  RtpUtilAvgFree(&pstRtp->QueueAvg);
  RtpUtilMemFree(pstRtp);
  pstSlot->pInstance = NULL;
}
