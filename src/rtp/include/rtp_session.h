/* RTP sessions: a send session rewrites the headers of packets the application wrote,
 * queues them and hands them to its transport when the transport asks, keeping what it
 * sent for retransmission; a receive session orders what its transport hands it. Every
 * call runs under the session's mutex, which after attachment is its transport's. */
#ifndef RTP_SESSION_H
#define RTP_SESSION_H

/* First, as rtp.h itself must be. */
#include "rtp.h"
#include "rtp_jb.h"

RTP_BEGIN_DECLS

#define RTP_SESSION_QUEUE_LIMIT 4000u
#define RTP_SESSION_FREQ 90000u
#define RTP_PAYLOAD_UNSET 255u
#define RTP_STAT_PERIODS 6u
#define RTP_STAT_ROUNDS 4u
#define RTP_STAT_PERIOD_US 1000000u
#define RTP_RETRANS_CACHE_MS 2000u
#define RTP_RECV_KEEP_BACK 128u
#define RTP_MAX_RETRANS_LIMIT 10u

/* Flags of RtpSendBuffer. */
enum {
  RTP_SEND_PAYLOAD = 1, /* payload type from RtpSetPayload */
  RTP_SEND_OWN_SEQ = 2, /* the session numbers the packets */
  RTP_SEND_OWN_TS = 4,  /* the session's own time stamp */
  RTP_SEND_OWN_SSRC = 8 /* the session's SSRC */
};
/* Cache modes of RtpConfigCache. */
enum { RTP_CACHE_NONE = 0, RTP_CACHE_ARQ = 1, RTP_CACHE_NACK = 2, RTP_CACHE_NETWORK = 3 };
/* Codes of the stream notify. */
enum { RTP_NOTIFY_SENT = 1, RTP_NOTIFY_RECEIVED = 2 };

/* The buffer is lent for the duration of the call. */
typedef void (*RtpStreamNotifyFunc)(uint64_t ullUser, RtpInstanceHandle session, uint32_t uiCode,
                                    RtpBuffer *pstBuf);
/* The send time the sender put into a received packet. */
typedef uint32_t (*RtpPktSndTmFunc)(RtpBuffer *pstBuf);
/* Fills up to uiCount slots with 16-bit sequence numbers to request and returns how many,
 * or -1 to let the session choose. */
typedef int32_t (*RtpCreateRecvRecoveryFunc)(uint64_t ullUser, RtpInstanceHandle session,
                                             RtpBuffer *pstRef, uint32_t *puiSlots,
                                             uint32_t uiCount);

/* Counters of one statistics period. */
typedef struct {
  uint32_t Packets;
  uint32_t Bytes1;
  uint32_t Bytes2;
  uint32_t Lost;
} RtpNetworkSet;

typedef struct {
  uint32_t Recovered;
  uint32_t Bytes1;
  uint32_t Bytes2;
  uint32_t Errors;
} RtpRecoverySet;

/* The last six periods; slot (PeriodNum mod 6) holds the running values of the current
 * one. */
typedef struct {
  uint32_t LongestRun[RTP_STAT_PERIODS];
  RtpNetworkSet Network[RTP_STAT_PERIODS];
  RtpRecoverySet Recovery[RTP_STAT_PERIODS];
  uint32_t Expected[RTP_STAT_PERIODS];
  uint32_t Rounds[RTP_STAT_PERIODS][RTP_STAT_ROUNDS];
  uint32_t PeriodNum;
} RtpStatRing;

struct RtpContextSlot;

/* One session. Counters are unsigned 32-bit and wrap; a field serving both directions
 * carries both names. */
typedef struct RtpInstance {
  struct RtpContextSlot *slot; /* gives the handle and the caller's user value */
  uint32_t Ssrc;
  uint32_t FixedSsrc; /* non-zero: a receive session accepts only Ssrc */
  uint8_t Payload;    /* RTP_PAYLOAD_UNSET: not set */
  uint32_t Freq;      /* Hz */
  union {
    uint32_t SendNum; /* handed to the transport */
    uint32_t RecvNum; /* accepted from the network */
  };
  uint32_t ByteCnt1; /* bytes of those packets; both advance by the packet length */
  uint32_t ByteCnt2;
  union {
    uint32_t SendLost; /* cumulative loss from the peer's report block */
    uint32_t RecvLost;
  };
  uint32_t RecoverNum; /* recovered or late packets; retransmissions sent */
  uint32_t RecoverBytes1;
  uint32_t RecoverBytes2;
  uint32_t TimeoutNum; /* indexes given up at delivery after a request */
  uint32_t SwhProc;    /* packets exchanged with the application */
  uint32_t UserBytes1;
  uint32_t UserBytes2;
  uint32_t SwhLost;    /* indexes skipped on the application side */
  uint32_t PeriodTime; /* microseconds into the current period */
  RtpNetworkSet PeriodNet;
  RtpRecoverySet PeriodRecover;
  uint32_t PeriodStartIdx; /* MaxSeq when the period began */
  uint32_t Rounds[RTP_STAT_ROUNDS];
  uint32_t LongestRun; /* longest run of indexes one NACK requested */
  RtpStatRing Stat;
  uint32_t SwhCnt; /* accepted RtpSendBuffer calls, or RtpRecvBuffer calls */
  uint32_t VerifyErr;
  uint32_t SsrcChanges;
  uint32_t PayloadChanges;
  uint32_t AppTimeStamp; /* of the application's previous packet */
  uint32_t AppSsrc;
  uint32_t AppIdx; /* extended sequence index */
  RtcpHostRecord LastSr;
  uint32_t LastSrTime;         /* ms at its arrival */
  RtcpReportBlock LastBlock;   /* the last report block about this stream */
  uint32_t SentTimeStamp;      /* RTP time stamp of the newest packet sent first time */
  uint32_t SentTime;           /* ms when it went to the transport; 0: none yet */
  uint32_t OctetCnt;           /* payload bytes of the packets handed, as SRs count them */
  uint32_t MaxSeq;             /* current extended sequence index */
  uint32_t FristSeq;           /* first index of the current stream */
  uint32_t OwnTimeStamp;       /* written with RTP_SEND_OWN_TS */
  RtpList RetransList;         /* data list of the retransmission cache */
  RtpList RecoveryList;        /* recovery entries of whichever jitter buffer there is */
  RtpList DataList;            /* send: the send queue; recv: the receive cache's data */
  RtpList ReadyList;           /* send: the retransmission queue; recv: delivered first */
  RtpAvg *QueueAvg;            /* send-queue length per tick */
  RtpJitterBuffer *Retransmit; /* send sessions with a cache mode */
  uint32_t MaxRetrans;         /* per request window, 1 to 10 */
  RtpJitterBuffer *RecvCache;  /* receive sessions with a cache mode */
  uint32_t CacheMode;
  int32_t RecoveryTimer; /* microseconds until the next recovery request */
  uint32_t Jitter;       /* ms */
  RtpStreamNotifyFunc StreamNotify;
  RtpPktSndTmFunc PktSndTm;
  RtpCreateRecvRecoveryFunc CreateRecvRecovery;
  RtpInstanceHandle transport; /* 0: none */
  RtpInstanceHandle rtcp;      /* 0: none */
} RtpInstance;

RTP_API uint32_t RtpConfigTransport(RtpInstanceHandle session, RtpInstanceHandle transport);
RTP_API uint32_t RtpConfigTransportMultiplex(RtpInstanceHandle session, uint32_t uiId,
                                             uint32_t uiValue);
RTP_API void RtpSetClockRate(RtpInstanceHandle session, uint32_t uiRate);
RTP_API uint32_t RtpSetPayload(RtpInstanceHandle session, uint32_t uiPayload);
/* Ssrc 0 changes nothing. */
RTP_API uint32_t RtpSetSsrcValue(RtpInstanceHandle session, uint32_t uiSsrc, uint32_t uiFixed);
/* Pacing lives in the transport; the session stores nothing. */
RTP_API uint32_t RtpSetBandwidth(RtpInstanceHandle session, uint32_t uiKbps);
RTP_API uint32_t RtpSetBurstyBandwidth(RtpInstanceHandle session, uint32_t uiValue);
RTP_API uint32_t RtpSetOriginalTimeStamp(RtpInstanceHandle session, uint32_t uiTimeStamp);
/* The next self-numbered packet gets the index + 1. */
RTP_API uint32_t RtpSetOriginalSeqNum(RtpInstanceHandle session, uint32_t uiIndex);
RTP_API uint32_t RtpSetStreamNotify(RtpInstanceHandle session, RtpStreamNotifyFunc pfnNotify);
RTP_API uint32_t RtpSetPktSndTmCallback(RtpInstanceHandle session, RtpPktSndTmFunc pfnFunc);
RTP_API uint32_t RtpSetCreateRecvRecovery(RtpInstanceHandle session,
                                          RtpCreateRecvRecoveryFunc pfnFunc);
RTP_API void RtpSetMaxRetransNum(RtpInstanceHandle session, uint32_t uiNum);
RTP_API uint32_t RtpSetRtcpHandle(RtpInstanceHandle session, RtpInstanceHandle rtcp);
RTP_API uint32_t RtpUpdateJitterBuffer(RtpInstanceHandle session, uint32_t uiIntervalMs);
RTP_API void RtpUpdateNwJitter(RtpInstanceHandle session, uint32_t uiMs);
RTP_API uint32_t RtpGetSSRC(RtpInstanceHandle session);
RTP_API uint32_t RtpGetMaxSeq(RtpInstanceHandle session);
RTP_API uint32_t RtpGetMaxTs(RtpInstanceHandle session);
RTP_API uint32_t RtpConfigCache(RtpInstanceHandle session, uint32_t uiMode);

/* 0: queued, the session owns the buffer; 1: refused, the caller keeps it. */
RTP_API uint32_t RtpSendBuffer(RtpInstanceHandle session, RtpBuffer *pstBuf, uint32_t uiFlags);
/* The transport's send and tick callbacks. */
RTP_API uint32_t rtpSendData(RtpInstanceHandle session, RtpBuffer **ppstBuf);
RTP_API void rtpTickTask(RtpInstanceHandle session, uint32_t uiElapsedUs);

/* The receive path. rtpRecvData is the transport's receive callback: 0 handled (also
 * when dropped as no RTP), 1 refused; the transport keeps its reference. */
RTP_API uint32_t rtpRecvData(RtpInstanceHandle session, RtpBuffer *pstBuf);
/* Modes of RtpRecvBuffer: 0 in order after one jitter-buffer interval, 1 in order and
 * waiting only at gaps, 2 the next held packet at once, 3 a peek. Modes 0-2 hand a
 * reference the caller frees, mode 3 lends the packet. 0 and a packet, or 1. */
RTP_API uint32_t RtpRecvBuffer(RtpInstanceHandle session, RtpBuffer **ppstBuf, uint32_t uiMode);
/* Files the caller's reference without events or counters: 0 stored, else the caller
 * keeps the buffer. */
RTP_API uint32_t RtpInsertBuffer(RtpInstanceHandle session, RtpBuffer *pstBuf);
/* The held packet of the number, lent: the retransmission cache of a send session, the
 * receive cache of a receive session. */
RTP_API RtpBuffer *RtpPeekDataBySeqNum(RtpInstanceHandle session, uint16_t usSeq);
/* The packet last delivered, lent. */
RTP_API uint32_t RtpGetLatestRecvBuffer(RtpInstanceHandle session, RtpBuffer **ppstBuf);
/* Called for each held packet from the next undelivered one until it returns non-zero. */
typedef uint32_t (*RtpRecvBufferFunc)(RtpBuffer *pstBuf, uint64_t ullUser);
RTP_API uint32_t RtpGetRecvBuffer(RtpInstanceHandle session, RtpRecvBufferFunc pfnFunc,
                                  uint64_t ullUser);
/* Releases held packets and recovery entries below min(index, highest held index). */
RTP_API void RtpDiscardRecvBuffer(RtpInstanceHandle session, uint32_t uiValue, uint32_t uiIndex);
/* Starts the statistics period and the session's cache afresh, keeping undelivered
 * packets for delivery. */
RTP_API uint32_t rtpRestSession(RtpInstanceHandle session);
/* The retransmission ceiling in percent, process-wide and written without a lock: a send
 * session answers no ARQ request while it already retransmits more, and a receive session
 * in Arq mode asks for nothing new while recent loss is above it. 5 at load. */
RTP_API void RtpConfigMaxResendRate(uint32_t uiPercent);

/* Test drops of first transmissions, in percent (at most 100). They are process-wide, for
 * every send session, and written without a lock: a test knob, not a per-session
 * setting. */
RTP_API void RtpConfigTestLostRate(uint32_t uiPercent);
RTP_API void RtpConfigTestContinuousLostRate(uint32_t uiPercent);

/* The steps behind the calls above, for callers holding the session's mutex. */
RTP_API void rtpStreamTrafficNotify(RtpInstance *pstRtp, uint32_t uiCode, RtpBuffer *pstBuf);
RTP_API void rtpUpdateTimestampFromApp(RtpInstance *pstRtp, uint32_t uiTimeStamp);
/* The packet's extended index on the application's numbering. */
RTP_API uint32_t rtpUpdateUserStatistics(RtpInstance *pstRtp, const RtpHostHdr *pstHdr);
/* Marks a first transmission that the test drop settings pick. */
RTP_API void rtpTestLost(RtpBuffer *pstBuf);
RTP_API void rtpUpdateNetworkStatistics(RtpInstance *pstRtp, uint32_t uiLen);
RTP_API void rtpCalcNetworkStatic(RtpInstance *pstRtp, uint32_t uiElapsedUs);

/* What the statistics getters fill. Percentages are reals. */
typedef struct {
  uint32_t uiType;
  uint32_t uiDir;
  uint8_t ucPayload;
  float fLoss;                         /* % */
  float fReqRatio;                     /* % of the window requested */
  float afRoundShare[RTP_STAT_ROUNDS]; /* % of recoveries in round 1 to 4 */
  uint32_t uiPackets;
  uint32_t uiBytes2;
  uint32_t uiBytes1;
  uint32_t uiLost;
  uint32_t uiExpected;
  uint32_t uiRecovered;
  uint32_t uiRecoveredBytes1;
  uint32_t uiRecoveryErrors;
} RtpNetworkInfo;

typedef struct {
  uint32_t uiCacheMode;
  uint32_t uiJitter;   /* ms */
  uint32_t uiInterval; /* ms */
  uint32_t uiHeld;
  uint32_t uiMaxSeq;
  uint32_t uiMinSeq;
  uint32_t uiLatePkts;
  uint32_t uiLateBytes;
} RtpCacheInfo;

typedef struct {
  uint32_t uiCurrent;
  uint32_t uiMax; /* over the ticks since the previous query */
  uint32_t uiMin;
} RtpQPktInfo;

typedef struct {
  uint32_t uiVerifyErr;
  uint32_t uiSsrcChanges;
  uint32_t uiPayloadChanges;
} RtpErrorInfo;

#define RTP_STAT_SINCE_CREATION 0xFFFFFFFFu
/* Sums over the current period and up to periods - 1 before it; the span in ms. With
 * RTP_STAT_SINCE_CREATION the counts since creation and all bits set. 0 for a bad
 * handle, the record untouched. */
RTP_API uint32_t RtpGetNetworkInfo(RtpInstanceHandle session, RtpNetworkInfo *pstInfo,
                                   uint32_t uiPeriods);
/* Restarts the largest/smallest history of the send queue. */
RTP_API uint32_t RtpGetQPktInfo(RtpInstanceHandle session, RtpQPktInfo *pstInfo);
RTP_API uint32_t RtpGetCacheInfo(RtpInstanceHandle session, RtpCacheInfo *pstInfo);
/* The longest requested run over the periods examined; their number, 0 for a bad
 * handle. */
RTP_API uint32_t RtpGetRecoverInfo(RtpInstanceHandle session, uint32_t *puiLongest,
                                   uint32_t uiPeriods);
RTP_API uint32_t RtpGetErrorInfo(RtpInstanceHandle session, RtpErrorInfo *pstInfo);
/* A non-zero *puiUserDelay sets the user window in microseconds; it receives the mean user
 * packet delay and *puiPktDelay the mean packet spacing (microseconds). 1 without a jitter
 * buffer, else 0. */
RTP_API uint32_t RtpSinglePacketDelay(RtpInstanceHandle session, uint32_t *puiUserDelay,
                                      uint32_t *puiPktDelay);

RTP_END_DECLS

#endif
