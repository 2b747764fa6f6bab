/* The pool block: failure counters, 15 queues (12 caller queues, then the free lists of
 * the three types), the descriptors, then the guarded data areas. */
#ifndef RTP_POOL_H
#define RTP_POOL_H

#include <pthread.h>

#include "rtp_api.h"
#include "xpal_mutex.h"

#define RTP_QUEUE_RING 65536u
#define RTP_POOL_QUEUES (RTP_CALLER_QUEUES + RTP_BUFFER_TYPES)
#define RTP_POOL_BUFFERS 12134u
#define RTP_BUFFER_GUARD 0xABCDEFBAu

typedef struct {
  uint32_t uiActive;
  uint32_t uiRead;
  uint32_t uiWrite;
  XpalMutex stMutex;
  pthread_cond_t stCond;
  uint32_t uiCount;
  uint32_t auiRing[RTP_QUEUE_RING];
} RtpPoolQueue;

typedef struct {
  uint32_t auiAllocFail[RTP_BUFFER_TYPES];
  RtpPoolQueue astQueues[RTP_POOL_QUEUES];
  RtpBuffer astBuffers[RTP_POOL_BUFFERS];
  /* the data areas follow, each behind a 4-byte guard */
} RtpBufferPool;

typedef struct {
  uint32_t uiCount;
  uint32_t uiSize;
} RtpBuffTypeInfo;

extern const RtpBuffTypeInfo g_BuffTypeInfo[RTP_BUFFER_TYPES];

RtpBufferPool *RtpPoolGet(void);
RtpPoolQueue *RtpPoolFreeList(RtpBufferPool *pstPool, uint32_t uiType);
/* Buffers of the type in its free list now; 0 without a pool. */
uint32_t RtpPoolFreeCount(uint32_t uiType);
uint32_t rtpWriteBufferQue(RtpPoolQueue *pstQueue, const RtpBuffer *pstBuf);
RtpBuffer *rtpReadBufferQue(RtpPoolQueue *pstQueue, uint32_t uiWait);
uint32_t rtpTestVaildBuffer(uint32_t uiType);

#endif
