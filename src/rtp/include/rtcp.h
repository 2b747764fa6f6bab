/* RTCP instances of the RTP/RTCP stack: one per group of RTP sessions sharing a transport.
 * An instance queues SR, RR and feedback packets for its transport, sends the stack's own
 * 84-byte ARQ datagrams (round-trip probe and recovery request) at once, parses every
 * RTCP datagram its transport hands it and keeps the round-trip time its sessions use.
 * Every call locks the instance's mutex, which its transport and attached sessions share;
 * callbacks run on the caller's thread with that mutex held. */
#ifndef RTCP_H
#define RTCP_H

/* First, as rtp.h itself must be. */
#include "rtp_session.h"

RTP_BEGIN_DECLS

#define RTP_RECOVERY_MAX_ENTRIES 256u
/* Indexes a receive session asks for: bit k of an entry's mask stands for index + 1 + k
 * (k = 0 to 15). */
typedef struct {
  uint32_t uiIndex;
  uint32_t uiMask;
} RtpRecoveryEntry;

typedef struct {
  uint32_t uiCount;
  RtpRecoveryEntry astEntries[RTP_RECOVERY_MAX_ENTRIES];
} RtpRecoveryList;

/* Adds an index to the last entry's mask when it fits, else as a new entry: 0, or 1 when
 * the list is full. */
RTP_API uint32_t RtpAddReoveryInfo(RtpRecoveryList *pstList, uint32_t uiIndex);

#define RTCP_TTL_DEFAULT 60u
#define RTCP_MAX_SESSIONS 255u
#define RTCP_MAX_TMMB_ITEMS 32u

/* The ARQ datagram (RtcpArqPacket), big-endian, every byte not named zero: byte 0 the kind, 1-3
 * "ARQ", 4-5 the length 84; a probe carries 0 (1 in its echo) at 24 and the prober's ms time at 28;
 * a request carries the 16-bit sequence number at 32 (as a 32-bit value) and a mask at 36 whose bit
 * k stands for that number + k. */
#define RTCP_ARQ_SIZE 84u
enum { RTCP_ARQ_PROBE = 0, RTCP_ARQ_REQUEST = 1 };
#define RTCP_ARQ_ECHO_OFFSET 24u
#define RTCP_ARQ_TIME_OFFSET 28u
#define RTCP_ARQ_SEQ_OFFSET 32u
#define RTCP_ARQ_MASK_OFFSET 36u
typedef struct {
  uint8_t aucData[RTCP_ARQ_SIZE];
} RtcpArqPacket;

/* Feedback types of RtcpSendPSFB. */
enum { RTCP_PSFB_PLI = 1, RTCP_PSFB_FIR = 4 };

/* Bit rates are sent as kbit/s x 1024 bit/s (exponent 10, mantissa the kbit/s): peers of
 * this stack read that back exactly, while an exact kbit/s x 1000 in multiples of 128
 * kbit/s would read as x 1000 / 1024. Other receivers see 2.4% more than was meant. */
typedef struct {
  uint32_t uiSsrc;
  uint16_t usKbps;
} RtcpTmmbItem;

/* Each call gets the user value given to RtpCreateInstance for the RTCP instance. */
typedef void (*RtcpTmmbNotifyFunc)(uint64_t ullUser, const RtpInstanceHandle *pSessions,
                                   const uint32_t *puiKbps, uint32_t uiCount);
/* The loss the peer reports for a send session, in thousandths. */
typedef void (*RtcpSndLostNotifyFunc)(uint64_t ullUser, RtpInstanceHandle session, uint32_t uiLoss);
typedef void (*RtcpFirNotifyFunc)(uint64_t ullUser, RtpInstanceHandle session);

RTP_API uint32_t RtcpSetStreamNotify(RtpInstanceHandle rtcp, RtpStreamNotifyFunc pfnNotify);
RTP_API uint32_t RtcpSetTmmbrNotify(RtpInstanceHandle rtcp, RtcpTmmbNotifyFunc pfnNotify);
RTP_API uint32_t RtcpSetTmmbnNotify(RtpInstanceHandle rtcp, RtcpTmmbNotifyFunc pfnNotify);
RTP_API uint32_t RtcpSetSndLostNotify(RtpInstanceHandle rtcp, RtcpSndLostNotifyFunc pfnNotify);
RTP_API uint32_t RtcpSetFirNotify(RtpInstanceHandle rtcp, RtcpFirNotifyFunc pfnNotify);

RTP_API uint32_t RtcpConfigTransport(RtpInstanceHandle rtcp, RtpInstanceHandle transport);
RTP_API uint32_t RtcpConfigTransportMultiplex(RtpInstanceHandle rtcp, uint32_t uiFlags,
                                              uint32_t uiId, uint32_t uiPrefixLen);
/* Attached sessions share the instance's mutex, which must therefore be recursive. */
RTP_API uint32_t RtcpAttachRtpChannel(RtpInstanceHandle rtcp, RtpInstanceHandle session);
RTP_API uint32_t RtcpDettachRtpChannel(RtpInstanceHandle rtcp, RtpInstanceHandle session);

/* The queueing senders. Each packet leads with an SR whose sender part rotates over the
 * send sessions; it carries one block for an SR from a source none of the receive
 * sessions has, when one is pending. */
RTP_API void RtcpNetworkFeedback(RtpInstanceHandle rtcp);
/* The caller's bytes (an APP packet it built) behind the SR. */
RTP_API uint32_t RtcpSendApplicationSpecPkt(RtpInstanceHandle rtcp, const uint8_t *pucData,
                                            uint32_t uiLen);
RTP_API uint32_t RtcpSendPSFB(RtpInstanceHandle rtcp, RtpInstanceHandle session, uint32_t uiType);
/* Format 3 TMMBR or 4 TMMBN for the session. */
RTP_API uint32_t RtcpSendRtpFB(RtpInstanceHandle rtcp, RtpInstanceHandle session, uint32_t uiFmt,
                               uint32_t uiKbps);
RTP_API uint32_t RtcpSendCompFeekBack(RtpInstanceHandle rtcp, uint32_t uiFmt,
                                      const RtcpTmmbItem *pstItems, uint32_t uiCount);
/* RR and generic NACK packets of up to 32 entries each for the receive session. */
RTP_API uint32_t RtcpNackReqRecovery(RtpInstanceHandle rtcp, RtpInstanceHandle session,
                                     const RtpRecoveryList *pstList);

/* ARQ datagrams, sent at once. */
RTP_API uint32_t RtcpArqReqRecovery(RtpInstanceHandle rtcp, const RtpRecoveryList *pstList);
RTP_API uint32_t RtcpArqReqTTL(RtpInstanceHandle rtcp);
/* The round-trip time in ms; 60 before any measurement and for an invalid handle. */
RTP_API uint32_t RtcpTtl(RtpInstanceHandle rtcp);

/* The transport's callbacks. */
RTP_API uint32_t rtcpRecvData(RtpInstanceHandle rtcp, RtpBuffer *pstBuf);
RTP_API uint32_t rtcpSendData(RtpInstanceHandle rtcp, RtpBuffer **ppstBuf);

/* What a session reports and learns through its RTCP instance: the sender part of an SR
 * (send sessions), the report block about the stream received (receive sessions), the
 * peer's SR for a receive session and the peer's block about a send session. */
RTP_API uint32_t RtpFillSendReport(RtpInstanceHandle session, RtcpHostRecord *pstSr);
RTP_API uint32_t RtpFillSource(RtpInstanceHandle session, RtcpReportBlock *pstBlock);
RTP_API uint32_t RtpLiRecvSR(RtpInstanceHandle session, RtpInstanceHandle rtcp,
                             const RtcpHostRecord *pstSr);
RTP_API uint32_t RtpLiRecvSrcList(RtpInstanceHandle session, const RtcpReportBlock *pstBlock);

RTP_END_DECLS

#endif
