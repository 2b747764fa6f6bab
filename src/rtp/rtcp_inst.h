/* The record of an RTCP instance, shared by the RTCP files. */
#ifndef RTCP_INST_H
#define RTCP_INST_H

#include "rtcp.h"
#include "rtcp_layout.h"
#include "rtp_ctx.h"

typedef struct {
  uint8_t ucCount;
  RtpInstanceHandle ahSessions[RTCP_MAX_SESSIONS];
} RtcpSessionTable;

typedef struct {
  RtpContextSlot *pstSlot;
  uint32_t uiEncryptError; /* printed, never advanced */
  RtpList stSendList;      /* packets waiting for the transport */
  uint8_t ucFirSeq;
  uint32_t uiTtl;             /* ms */
  uint32_t uiTtlRefused;      /* probe echoes whose round trip was out of bounds */
  RtcpHostRecord stForeignSr; /* the last SR from a source no receive session has */
  uint32_t uiForeignSrTime;   /* ms of its arrival; 0 none */
  RtpStreamNotifyFunc pfnStreamNotify;
  RtcpTmmbNotifyFunc pfnTmmbrNotify;
  RtcpTmmbNotifyFunc pfnTmmbnNotify;
  RtcpSndLostNotifyFunc pfnSndLostNotify;
  RtcpFirNotifyFunc pfnFirNotify;
  RtcpSessionTable stSend;
  RtcpSessionTable stRecv;
  uint8_t ucSrPos; /* the send session whose turn the next SR is */
  RtpInstanceHandle transport;
  uint32_t uiSsrc;               /* reports from here when no send session is attached */
  char acCname[RTCP_CNAME_SIZE]; /* in the SDES of every compound */
} RtcpInstance;

#define RTCP_TRACE(level, fmt, ...) RTP_TRACE(RTP_TYPE_RTCP, (level), fmt, ##__VA_ARGS__)

/* How a call answers a valid handle of another type: silently, or with its trace. The
 * NACK request is a packet sender that answers an invalid handle with "Invaild param". */
enum { RTCP_WRONG_SILENT = 0, RTCP_WRONG_INSTANCE = 1, RTCP_WRONG_RTCP = 2, RTCP_WRONG_PARAM = 3 };

/* The slot check: the instance with its mutex held, or null after the context trace (an
 * invalid handle) or the trace of the given kind (another type). */
RtcpInstance *RtcpAcquire(RtpInstanceHandle rtcp, uint32_t uiWrong, const char *pszFunc, int iLine);
void RtcpRelease(RtcpInstance *pstRtcp);
#define RTCP_ACQUIRE(h, wrong) RtcpAcquire((h), (wrong), __func__, __LINE__)

static inline RtpInstanceHandle RtcpHandle(const RtcpInstance *pstRtcp)
{
  return pstRtcp->pstSlot->handle;
}

/* Position of the session in the table of its direction, -1 when absent. */
int32_t rtcpGetRtpIndex(RtcpInstance *pstRtcp, RtpInstanceHandle session);
/* The session with the SSRC in the send (1) or receive (2) table, 0 when none. */
RtpInstanceHandle rtcpGetRtpBySsrc(const RtcpInstance *pstRtcp, uint32_t uiDir, uint32_t uiSsrc);

/* The SR every queued packet leads with; 1 when it carries the block about a foreign SR. */
uint32_t rtcpInitSRWithRTT(RtcpInstance *pstRtcp, RtcpHostRecord *pstSr);
/* A received ARQ datagram: a request, a probe to echo or the echo of our probe. */
void rtcpHandleArq(RtcpInstance *pstRtcp, const uint8_t *pucData, uint32_t uiLen);

uint32_t RtcpInstanceInit(RtpContextSlot *pstSlot, uint32_t uiDir);
void RtcpInstanceDeInit(RtpContextSlot *pstSlot);
uint32_t RtcpInsPrint(RtpContextSlot *pstSlot, char *pszBuf, uint32_t uiSize);

#endif
