/* The RTP sessions an RTCP instance serves: a send and a receive table in attach order. */
#include "checked_string.h"
#include "rtcp_inst.h"

/* The table of the session's direction, or null for another direction. */
static RtcpSessionTable *rtcpTableOf(RtcpInstance *pstRtcp, RtpInstanceHandle session)
{
  switch (RTP_HANDLE_DIR(session)) {
    case RTP_DIR_SEND:
      return &pstRtcp->stSend;
    case RTP_DIR_RECV:
      return &pstRtcp->stRecv;
    default:
      return NULL;
  }
}

/* Gives the session's position in the table of its own direction, or -1 when it isn't attached. A
   handle with neither direction has a null table, which the loop condition tests before it reads
   the count. */
int32_t rtcpGetRtpIndex(RtcpInstance *pstRtcp, RtpInstanceHandle session)
{
  const RtcpSessionTable *pstTable = rtcpTableOf(pstRtcp, session);
  for (uint32_t i = 0; pstTable != NULL && i < pstTable->ucCount; i++) {
    if (pstTable->ahSessions[i] == session) {
      return (int32_t)i;
    }
  }
  return -1;
}

/* Any direction other than send searches the receive table. If two sessions share an SSRC, the one
   attached first wins; 0 means no match. */
RtpInstanceHandle rtcpGetRtpBySsrc(const RtcpInstance *pstRtcp, uint32_t uiDir, uint32_t uiSsrc)
{
  const RtcpSessionTable *pstTable = uiDir == RTP_DIR_SEND ? &pstRtcp->stSend : &pstRtcp->stRecv;
  for (uint32_t i = 0; i < pstTable->ucCount; i++) {
    if (RtpGetSSRC(pstTable->ahSessions[i]) == uiSsrc) {
      return pstTable->ahSessions[i];
    }
  }
  return 0;
}

uint32_t RtcpAttachRtpChannel(RtpInstanceHandle rtcp, RtpInstanceHandle session)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_INSTANCE);
  if (pstRtcp == NULL) {
    return 1;
  }
  /* Stays 1 for a handle of another type, a failed mutex switch, a full table or a handle without
     a direction. */
  uint32_t uiResult = 1;
  RtcpSessionTable *pstTable = rtcpTableOf(pstRtcp, session);
  /* Only a session may be moved onto this mutex: another instance keeps its own group's. */
  if (RTP_HANDLE_TYPE(session) != RTP_TYPE_RTP) {
    RTCP_TRACE(RTP_DBG_ERROR, "Invaild rtp instance %lx", (unsigned long)session);
  } else if (RtpComSetSync(session, pstRtcp->pstSlot->pstMutex) != 0) {
    RTCP_TRACE(RTP_DBG_ERROR, "RtpComSetSync error rtp=%lx", (unsigned long)session);
  } else if (rtcpGetRtpIndex(pstRtcp, session) >= 0) {
    RTCP_TRACE(RTP_DBG_WARNING, "Already attached rtcp=%x rtp=%x", (unsigned)rtcp,
               (unsigned)session);
    /* Attaching again only sets the handle once more; a second table entry would survive a single
       detach. */
    uiResult = RtpSetRtcpHandle(session, rtcp);
  } else if (pstTable != NULL && pstTable->ucCount < RTCP_MAX_SESSIONS) {
    /* The session must accept the handle before it is listed, so a refusal leaves the table as it
       was. */
    uiResult = RtpSetRtcpHandle(session, rtcp);
    if (uiResult == 0) {
      pstTable->ahSessions[pstTable->ucCount++] = session;
    }
  }
  RtcpRelease(pstRtcp);
  return uiResult;
}

uint32_t RtcpDettachRtpChannel(RtpInstanceHandle rtcp, RtpInstanceHandle session)
{
  RtcpInstance *pstRtcp = RTCP_ACQUIRE(rtcp, RTCP_WRONG_INSTANCE);
  if (pstRtcp == NULL) {
    return 1;
  }
  uint32_t uiResult = 1;
  RtcpSessionTable *pstTable = rtcpTableOf(pstRtcp, session);
  const int32_t iPos = rtcpGetRtpIndex(pstRtcp, session);
  if (iPos >= 0) {
    /* With 4 sessions and iPos 1, uiLater is 2: entries 2 and 3 move to 1 and 2, and slot 3 is
       cleared. Closing the gap keeps attach order, which matters because rtcpHandleArq passes
       requests to send entry 0. */
    const uint32_t uiLater = pstTable->ucCount - (uint32_t)iPos - 1u;
    if (memmove_s(&pstTable->ahSessions[iPos], sizeof(RtpInstanceHandle) * (uiLater + 1u),
                  &pstTable->ahSessions[iPos + 1], sizeof(RtpInstanceHandle) * uiLater) != 0) {
      RTCP_TRACE(RTP_DBG_ERROR, "memmove_s error");
    }
    pstTable->ucCount--;
    /* rtcpHandleArq reads entry 0 without checking the count, so an emptied send table must yield
       0 there, not the detached session. */
    pstTable->ahSessions[pstTable->ucCount] = 0;
    uiResult = RtpSetRtcpHandle(session, 0);
  }
  RtcpRelease(pstRtcp);
  return uiResult;
}
