/* In-process stand-ins for System V message queues and one shared-memory
 * segment, on which the message bus runs. */
#ifndef XPAL_MSGQ_H
#define XPAL_MSGQ_H

#include <stdint.h>

#include "xpal_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

#define XPAL_IPC_CREAT 0x200
#define XPAL_IPC_EXCL 0x400
#define XPAL_IPC_NOWAIT 0x800u
#define XPAL_MSG_NOERROR 0x1000u
#define XPAL_IPC_RMID 0
#define XPAL_IPC_SET 1
#define XPAL_IPC_STAT 2
#define XPAL_MSGQ_MAX_NUM 32
#define XPAL_MSGQ_DEFAULT_CAPACITY 10000000u

/* Queues: the message is {64-bit type, text}; sizes count the text only. */
XPAL_MSG_API int32_t XPAL_MsgGet(int32_t iKey, int32_t iFlags);
XPAL_MSG_API int32_t XPAL_MsgSnd(int32_t iId, const void *pMsg, uint32_t uiSize, uint32_t uiFlags);
XPAL_MSG_API int32_t XPAL_MsgRcv(int32_t iId, void *pBuf, uint32_t uiSize, int32_t iType,
                                 uint32_t uiTimeoutMs, uint32_t uiFlags);
XPAL_MSG_API int32_t XPAL_MsgCtl(int32_t iId, int32_t iCmd, XpalMsqidDs *pstStatus);

/* The one shared-memory segment. */
XPAL_MSG_API int32_t keb_MSG_ShmInit(void);
XPAL_MSG_API int32_t keb_MSG_ShmGet(int32_t iKey, uint32_t uiSize, int32_t iFlags);
XPAL_MSG_API void *keb_MSG_ShmAt(int32_t iId, const void *pAddr, int32_t iFlags);
XPAL_MSG_API int32_t keb_MSG_ShmDt(const void *pAddr);
XPAL_MSG_API int32_t keb_MSG_ShmCtl(int32_t iId, int32_t iCmd, void *pBuf);

#ifdef __cplusplus
}
#endif

#endif
