/* The jitter buffer's record and the steps its operations share. */
#ifndef RTP_JB_INTERNAL_H
#define RTP_JB_INTERNAL_H

#include "rtp_jb.h"

/* A table entry: the pool number of the filed buffer (0 = empty) and its marker. */
#define RTP_JB_ENTRY_NUMBER 0x0FFFFFFFu
#define RTP_JB_ENTRY_MARKER_SHIFT 28u
#define RTP_JB_MARKERS 3u
#define RTP_JB_RECORD_SIZE 16u

typedef struct {
  uint32_t uiSeq;      /* the newest sequence number when the round closed */
  uint32_t uiDuration; /* microseconds */
  uint32_t uiPackets;
} RtpJbRound;

/* Sums over rounds: 64 bits, since single rounds may span up to 2^32 - 1 microseconds. */
typedef struct {
  uint64_t ullPackets;
  uint64_t ullDuration;
} RtpJbSums;

struct RtpJitterBuffer {
  uint32_t uiInterval; /* ms the buffer keeps packets */
  uint64_t ullUser;
  RtpJbCallbacks stCallbacks;
  uint32_t uiLatePkts;
  uint32_t uiLateBytes;
  uint32_t auiMarkerCount[RTP_JB_MARKERS]; /* entries with marker 1 and 2; the third unused */
  uint32_t uiReadPos;
  uint32_t uiKeepBack;
  /* The live rounds, head to tail; their duration sum is what the interval bounds. */
  uint32_t uiRoundHead;
  uint32_t uiRoundTail;
  uint32_t uiRoundCount;
  uint64_t ullRoundDuration;
  RtpJbRound astRounds[RTP_JB_ROUNDS];
  uint32_t uiPktsAdded;    /* since the last round */
  RtpJbSums stRoundWindow; /* over every round the ring holds, live or dropped */
  /* The user window: the newest rounds up to its limit. */
  uint32_t uiUserHead;
  uint32_t uiUserCount;
  RtpJbSums stUserWindow;
  uint32_t uiUserLimit; /* microseconds */
  RtpList *pstDataList;
  RtpList *pstRecoveryList;
  uint32_t auiTable[RTP_JB_TABLE_SIZE];
};

/* A missing jitter buffer is the caller's error: traced, and the call does nothing. */
#define RTP_JB_MISSING(jb) ((jb) == NULL && RtpJbTraceMissing(__func__, __LINE__) != 0)
uint32_t RtpJbTraceMissing(const char *pszFunc, int iLine);

/* The buffer filed under the number, or null. */
RtpBuffer *RtpJbFiled(const RtpJitterBuffer *pstJb, uint32_t uiSeq);
/* The filed buffer when it is a placeholder, or null. */
RtpBuffer *RtpJbPlaceholder(const RtpJitterBuffer *pstJb, uint32_t uiSeq);
/* The packet held for the number, in the data list or recorded in its placeholder. */
RtpBuffer *RtpJbData(const RtpJitterBuffer *pstJb, uint32_t uiSeq);
/* The table step of every insertion: 0 filed or recorded in its placeholder, 1 refused. */
uint32_t RtpJbFile(RtpJitterBuffer *pstJb, RtpBuffer *pstBuf);
void RtpJbClearEntry(RtpJitterBuffer *pstJb, uint32_t uiSeq);
/* The marker of the entry of the number. */
uint32_t RtpJbMarker(const RtpJitterBuffer *pstJb, uint32_t uiSeq);
/* 1 when the buffer can be filed: a pool buffer in no list. */
uint32_t RtpJbFileable(const RtpBuffer *pstBuf);
void RtpJbUnlinkFree(RtpBuffer *pstBuf);

void RtpJbGetRecord(const RtpBuffer *pstPlaceholder, RtpRecoveryRecord *pstRecord);
void RtpJbPutRecord(RtpBuffer *pstPlaceholder, const RtpRecoveryRecord *pstRecord);

void RtpJbResetRounds(RtpJitterBuffer *pstJb);
/* The receive cache's flush: as RtpFlushJitterBuffer, but a silent stream keeps what the
 * application has not yet taken until it has. */
uint32_t RtpFlushRecvJitterBuffer(RtpJitterBuffer *pstJb, uint32_t uiElapsedUs);
uint32_t RtpJbNewestRoundSeq(const RtpJitterBuffer *pstJb);

/* The buffers at the ends of a list, or null for an empty one. */
static inline RtpBuffer *RtpJbListBuffer(RtpList *pstNode)
{
  return (RtpBuffer *)(void *)((uint8_t *)pstNode - offsetof(RtpBuffer, stNode));
}

static inline RtpBuffer *RtpJbListFirst(const RtpList *pstHead)
{
  return pstHead->uiCount == 0 ? NULL : RtpJbListBuffer(pstHead->pstNext);
}

static inline RtpBuffer *RtpJbListLast(const RtpList *pstHead)
{
  return pstHead->uiCount == 0 ? NULL : RtpJbListBuffer(pstHead->pstPrev);
}

#endif
