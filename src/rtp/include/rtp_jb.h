/* The jitter and sequence buffer: the packets of one RTP stream in order of their extended
 * sequence numbers, the gaps between them, placeholders for packets being recovered and
 * time-based forgetting. It has no lock: its owner's lock guards every call. */
#ifndef RTP_JB_H
#define RTP_JB_H

/* First, as rtp.h itself must be. */
#include "rtp.h"

RTP_BEGIN_DECLS

#define RTP_JB_TABLE_SIZE 4000u
#define RTP_JB_ROUNDS 5000u
#define RTP_JB_NO_READ 0xFFFFFFFFu
#define RTP_JB_INTERVAL_MS 60u
#define RTP_JB_USER_WINDOW_US 60000u

typedef struct RtpJitterBuffer RtpJitterBuffer;

/* Every event gets the user value given at creation first; a null function is not called. */
typedef void (*RtpJbSeqLostFunc)(uint64_t ullUser, uint32_t uiFirstSeq, uint32_t uiCount);
typedef void (*RtpJbBufferFunc)(uint64_t ullUser, RtpBuffer *pstBuf);

typedef struct {
  RtpJbSeqLostFunc pfnSeqLost;
  RtpJbBufferFunc pfnDisOrder;
  RtpJbBufferFunc pfnConflict; /* the buffer is not stored */
  RtpJbBufferFunc pfnNewData;
  RtpJbBufferFunc pfnOutOfOrder; /* older than the oldest kept packet; not stored */
} RtpJbCallbacks;

/* The start of a placeholder's data. Pool data need not be aligned for it: copy it in and
 * out rather than casting. */
typedef struct {
  uint32_t uiCount;   /* the owner's own counter, 0 at creation */
  uint32_t uiValue;   /* given at creation */
  RtpBuffer *pstData; /* the packet that arrived for this number, or null */
} RtpRecoveryRecord;

/* 0 and the new buffer, or 1. The two list heads stay the caller's; the keep-back count
 * (below 4000) is how many numbers before the read position are kept. */
RTP_API uint32_t RtpCreateJitterBuffer(uint64_t ullUser, RtpList *pstDataList,
                                       RtpList *pstRecoveryList, const RtpJbCallbacks *pstCallbacks,
                                       uint32_t uiKeepBack, RtpJitterBuffer **ppstJb);
RTP_API void RtpFreeJitterBuffer(RtpJitterBuffer **ppstJb);
/* Frees the placeholders; packets not yet read go to the target list when one is given,
 * the others are freed. */
RTP_API void RtpResetJitterBuffer(RtpJitterBuffer *pstJb, RtpList *pstTarget);

/* 0 when the buffer was filed (the jitter buffer then holds the caller's reference), 1 when
 * it was refused (the caller keeps it). */
RTP_API uint32_t RtpAddData2SeqBuff(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf);
RTP_API uint32_t RtpAddData2SeqBuffWithoutCallback(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf);
/* Files the buffer in the lookup table only; the caller links it. */
RTP_API uint32_t RtpInsertData2SortTbl(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpAddRecover2SeqBuff(RtpJitterBuffer *pstJb, uint32_t uiSeq, uint32_t uiValue);

/* Readers lend their buffers: they stay in the jitter buffer. */
RTP_API RtpBuffer *RtpReadNextData(RtpJitterBuffer *pstJb, uint32_t uiPeek);
RTP_API RtpBuffer *RtpGetReadPointer(RtpJitterBuffer *pstJb);
RTP_API RtpBuffer *RtpGetDataHeader(RtpJitterBuffer *pstJb);
RTP_API RtpBuffer *RtpPeekDataSeqBuff(RtpJitterBuffer *pstJb, uint32_t uiSeq);
RTP_API RtpBuffer *RtpGetBufferBySeqNum(RtpJitterBuffer *pstJb, uint32_t uiSeq);
RTP_API RtpBuffer *RtpPeekRecvrySeqBuff(RtpJitterBuffer *pstJb, uint32_t uiSeq);
RTP_API RtpBuffer *RtpPeekNextRecvery(RtpJitterBuffer *pstJb, const RtpBuffer *pstBuf);
/* Takes a packet out: the caller gets the jitter buffer's reference. */
RTP_API RtpBuffer *RtpGetDataSeqBuff(RtpJitterBuffer *pstJb, uint32_t uiSeq);

/* 1 when a packet (not only a placeholder) was freed. */
RTP_API uint32_t RtpFreeSpecifcIdx(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf);
RTP_API uint32_t RtpFreeSpecifcByIdx(RtpJitterBuffer *pstJb, uint32_t uiSeq);
/* Frees the packets, then the placeholders, numbered below the given number. */
RTP_API void RtpClearList(RtpJitterBuffer *pstJb, uint32_t uiSeq);
RTP_API void RtpDiscardJitterBuffer(RtpJitterBuffer *pstJb, uint32_t uiValue, uint32_t uiSeq);
RTP_API void RtpClearBuffList(RtpList *pstHead);

/* Elapsed microseconds since the previous call. Both return 1 when old rounds were
 * dropped; the flush then forgets the packets that left the window. */
RTP_API uint32_t RtpFlushJitterBuffer(RtpJitterBuffer *pstJb, uint32_t uiElapsedUs);
RTP_API uint32_t RtpUpdateRound(RtpJitterBuffer *pstJb, uint32_t uiElapsedUs);

RTP_API void RtpSetJbInterval(RtpJitterBuffer *pstJb, uint32_t uiMs);
RTP_API uint32_t RtpJbLength(const RtpJitterBuffer *pstJb);
/* Marker 0, 1 or 2 on a held number. */
RTP_API void RtpSetSeqBuffMarker(RtpJitterBuffer *pstJb, uint32_t uiSeq, uint32_t uiMarker);
RTP_API void RtpSetUserPktDelayCalcInterval(RtpJitterBuffer *pstJb, uint32_t uiUs);
RTP_API uint32_t RtpDataNumInJb(const RtpJitterBuffer *pstJb);
RTP_API uint32_t RtpMinSeqInJb(const RtpJitterBuffer *pstJb);
RTP_API uint32_t RtpMaxSeqInJb(const RtpJitterBuffer *pstJb);
/* Microseconds per packet over the rounds, and over the user window. */
RTP_API uint32_t RtpPktAvgDelay(const RtpJitterBuffer *pstJb);
RTP_API uint32_t RtpUserPktAvgDelay(const RtpJitterBuffer *pstJb);

/* Resets the retransmission cache and the receive cache of an RTP session. */
RTP_API void RtpComClearAllList(const RtpInstanceHandle *pHandle);

RTP_END_DECLS

#endif
