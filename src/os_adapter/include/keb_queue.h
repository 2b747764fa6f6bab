/* Named queues: bounded in-process message queues identified by a number. */
#ifndef KEB_QUEUE_H
#define KEB_QUEUE_H

#include "xpal_api.h"

#include <stdint.h>

/* Declares the calls that create, delete, write, read and count queues, along with the codes they
   report. Creation takes a name and a pointer for the queue number, and the other calls take a
   number. Reading, writing, deleting and counting have separate codes for a missing queue. */
XPAL_BEGIN_DECLS

#define KEB_QUEUE_ERR_MSGSIZE 0x20050006u
#define KEB_QUEUE_ERR_MODE 0x20050007u
#define KEB_QUEUE_ERR_NAME 0x20050008u
#define KEB_QUEUE_ERR_ID 0x20050009u
#define KEB_QUEUE_ERR_NOMEM 0x2005000Bu
#define KEB_QUEUE_ERR_SYNC 0x2005000Cu
#define KEB_QUEUE_ERR_READ_NOQUEUE 0x20050014u
#define KEB_QUEUE_ERR_READ_BUF 0x20050015u
#define KEB_QUEUE_ERR_READ_SIZE 0x20050016u
#define KEB_QUEUE_ERR_READ_TIMEOUT 0x20050018u
#define KEB_QUEUE_ERR_WRITE_NOQUEUE 0x20050028u
#define KEB_QUEUE_ERR_WRITE_MSG 0x20050029u
#define KEB_QUEUE_ERR_WRITE_LEN 0x2005002Au
#define KEB_QUEUE_ERR_DELETE_NOQUEUE 0x20050050u
#define KEB_QUEUE_ERR_DELETE_GONE 0x20050051u
#define KEB_QUEUE_ERR_COUNT_NOQUEUE 0x20050054u
#define KEB_QUEUE_ERR_WRITE_TIMEOUT 0x20050065u
#define KEB_QUEUE_ERR_READ_EXPIRED 0xFFFFFFFFu

XPAL_API uint32_t KEB_QueueCreate(const char *pszName, uint32_t uiDepth, uint32_t *puiId,
                                  uint32_t uiMode, uint32_t uiMaxMsgSize);
XPAL_API uint32_t KEB_QueueDelete(uint32_t uiId);
XPAL_API uint32_t KEB_QueueWrite(uint32_t uiId, const void *pMsg, uint32_t uiLen,
                                 uint32_t uiTimeoutMs);
/* The time-out comes second here but last in KEB_QueueWrite, where swapping it with the length
   would still compile. */
XPAL_API uint32_t KEB_QueueRead(uint32_t uiId, uint32_t uiTimeoutMs, void *pBuf,
                                uint32_t uiBufSize);
/* With no output parameter, a count and a failure code share the return value. */
XPAL_API uint32_t KEB_QueueGetMsgNum(uint32_t uiId);

XPAL_END_DECLS

#endif
