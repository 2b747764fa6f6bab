/* The stack's buffer pool: fixed-size buffers with reference counts and head room, and
 * twelve numbered queues through which callers pass buffers between their threads. */
#ifndef RTP_API_H
#define RTP_API_H

#include "rtp_defs.h"

RTP_BEGIN_DECLS

#define RTP_BUFFER_TYPES 3u
#define RTP_BUFFER_HEAD_ROOM 128u
#define RTP_BUFFER_EXTRA_SIZE 120u
#define RTP_BUFFER_MAX_REFS 255u
#define RTP_CALLER_QUEUES 12u
/* The transmission byte of a buffer. */
#define RTP_BUFFER_TRANS_COUNT 0x7Fu
#define RTP_BUFFER_DROP_MARK 0x80u /* a test drop: treated as sent, left off the wire */

/* A list head points to itself and counts its nodes; every node points to its head; an
 * unlinked node is its own head. */
typedef struct RtpList {
  struct RtpList *pstNext;
  struct RtpList *pstPrev;
  struct RtpList *pstHead;
  uint32_t uiCount;
} RtpList;

typedef struct {
  uint8_t *pucData; /* current start of the data inside the buffer's area */
  uint32_t uiLen;   /* bytes of data from the data start */
  uint32_t uiType;  /* 0 2560 bytes, 1 24576 bytes, 2 3 MiB */
  /* Bytes between the area's start and the data start, kept exactly: head room taken by
   * forward seeks must come back whole when the buffer is rewound or leaves a queue. */
  uint32_t uiHeadOffset;
  uint8_t ucRefCount; /* 0 in a free list, 1 to 255 */
  uint8_t ucTrans;    /* bits 0-6 the transmission counter, bit 7 the drop mark */
  uint8_t ucExtraLen;
  uint8_t ucReserved;
  uint32_t uiSeqNum; /* extended sequence number the buffer is filed under */
  uint32_t uiTime;   /* milliseconds at allocation, or the arrival time */
  uint32_t uiIndex;  /* 1-based descriptor number */
  uint32_t uiAreaPos;
  uint8_t aucExtra[RTP_BUFFER_EXTRA_SIZE];
  RtpList stNode;
} RtpBuffer;

/* The outside interface. */
RTP_API RtpBuffer *RtpApiAllocBuffer(uint32_t uiType);
RTP_API void RtpApiFreeBuffer(RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpApiCopyBuffer(RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpApiGetNextBuffer(const RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpApiGetPrevBuffer(const RtpBuffer *pstBuf);
RTP_API uint32_t RtpApiBufferWriteExtra(RtpBuffer *pstBuf, const void *pData, uint32_t uiLen);
RTP_API uint32_t RtpApiBufferGetExtra(RtpBuffer *pstBuf, uint8_t **ppucExtra);
RTP_API uint32_t RtpApiGetSeqNum(const RtpBuffer *pstBuf);
RTP_API int32_t RtpApiSeekBuffer(RtpBuffer *pstBuf, int32_t iStep);
/* Queues 0 to 11; a queued buffer's reference passes to the queue and on to the reader. */
RTP_API uint32_t RtpApiWriteBufferQue(uint32_t uiQueue, RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpApiReadBufferQue(uint32_t uiQueue, uint32_t uiWait);
/* Flag 0 empties the queue and wakes its waiting readers. */
RTP_API uint32_t RtpApiActivateBufferQue(uint32_t uiQueue, uint32_t uiFlag);
RTP_API uint32_t RtpApiInitBufferQueue(void);
RTP_API void RtpApiDeInitBufferQueue(void);
RTP_API uint32_t RtpApiPrintBufferPool(char *pszBuf, uint32_t uiSize);

/* The same operations as the stack uses them. */
RTP_API RtpBuffer *RtpAllocBufferType(uint32_t uiType);
RTP_API void RtpFreeBuffer(RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpCopyBuffer(RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpNextBuffer(const RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpPrevBuffer(const RtpBuffer *pstBuf);
RTP_API uint32_t RtpBufferWriteExtra(RtpBuffer *pstBuf, const void *pData, uint32_t uiLen);
RTP_API uint32_t RtpBufferGetExtra(RtpBuffer *pstBuf, uint8_t **ppucExtra);
RTP_API uint32_t RtpBufferSeqNum(const RtpBuffer *pstBuf);
RTP_API int32_t RtpBufferSeek(RtpBuffer *pstBuf, int32_t iStep);
RTP_API uint32_t RtpBufferTm(const RtpBuffer *pstBuf);
RTP_API uint32_t RtpBufferCapacity(const RtpBuffer *pstBuf);
RTP_API RtpBuffer *RtpBufferRewind(RtpBuffer *pstBuf);
RTP_API uint8_t *RtpGetBufferDataMapAddr(const RtpBuffer *pstBuf);
/* Null for a number outside 1 to 12134 or without a pool. */
RTP_API RtpBuffer *RtpGetBufferByIndex(uint32_t uiIndex);

RTP_END_DECLS

#endif
