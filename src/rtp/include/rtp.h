/* The RTP/RTCP stack: start and stop, the instance table through which every call reaches
 * an RTP session, an RTCP instance or a transport, and the debug trace. The stack has no
 * thread of its own: every call runs on its caller's thread. */
#ifndef RTP_H
#define RTP_H

/* First: it selects the POSIX interfaces before any system header is read. */
#include "xpal_mutex.h"

#include "rtp_api.h"
#include "rtp_defs.h"
#include "rtp_hdr.h"
#include "rtp_util.h"

RTP_BEGIN_DECLS

/* Bits 0-7 the slot, 8-11 the type, 12-15 the direction, 16-31 random bits drawn when
 * the slot was taken; a handle is valid while it equals its slot's. */
typedef uint64_t RtpInstanceHandle;

enum { RTP_TYPE_COMMON = 0, RTP_TYPE_RTP = 1, RTP_TYPE_RTCP = 2, RTP_TYPE_TRANSPORT = 3 };
enum { RTP_DIR_UNKNOWN = 0, RTP_DIR_SEND = 1, RTP_DIR_RECV = 2, RTP_DIR_SENDRECV = 3 };
/* Trace levels; RTP_DBG_ALL in RtpSetDbgLevel sets all four of a kind. */
enum { RTP_DBG_ERROR = 0, RTP_DBG_WARNING = 1, RTP_DBG_INFO = 2, RTP_DBG_FUNCTION = 3 };
#define RTP_DBG_ALL 4u
#define RTP_MAX_INSTANCES 255u

#define RTP_HANDLE_SLOT(h) ((uint32_t)((h)&0xFFu))
#define RTP_HANDLE_TYPE(h) ((uint32_t)(((h) >> 8) & 0xFu))
#define RTP_HANDLE_DIR(h) ((uint32_t)(((h) >> 12) & 0xFu))

typedef int (*RtpTracePrintFunc)(const char *pszFormat, ...);

RTP_API uint32_t RtpInit(void);
/* Instances are not destroyed: the caller destroys them first. */
RTP_API void RtpDeInit(void);

/* The instance is guarded by the given mutex until it is attached to a transport. */
RTP_API uint32_t RtpCreateInstance(uint64_t ullUser, XpalMutex *pstMutex, uint32_t uiType,
                                   uint32_t uiDir, RtpInstanceHandle *pHandle);
/* Releases one reference and zeroes the caller's handle. */
RTP_API void RtpDestoryInstance(RtpInstanceHandle *pHandle);
/* One more reference: the same handle, or 0 for an invalid one. */
RTP_API RtpInstanceHandle RtpCopyInstance(RtpInstanceHandle handle);
RTP_API uint32_t RtpComSetSync(RtpInstanceHandle handle, XpalMutex *pstMutex);
RTP_API uint32_t RtpPrintInstance(RtpInstanceHandle handle, char *pszBuf, uint32_t uiSize);
RTP_API uint32_t RtpPrintContext(char *pszBuf, uint32_t uiSize);

RTP_API void RtpSetDbgLevel(uint32_t uiKind, uint32_t uiLevel, uint32_t uiValue);
/* Null keeps the current print function (initially printf). */
RTP_API void RtpSetDbgTrace(RtpTracePrintFunc pfnPrint);
/* Messages of 128 characters or more are not printed. */
RTP_API void RtpDbgTrace(uint32_t uiKind, uint32_t uiLevel, const char *pszFormat, ...)
    RTP_PRINTF(3, 4);

RTP_END_DECLS

#endif
