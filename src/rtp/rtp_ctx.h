/* The instance table and the per-type functions behind it. */
#ifndef RTP_CTX_H
#define RTP_CTX_H

#include "rtp.h"

typedef struct RtpContextSlot {
  RtpInstanceHandle handle; /* 0: free */
  void *pInstance;
  uint32_t uiInstanceSize;
  uint64_t ullUser;
  uint32_t uiRefCount;
  XpalMutex *pstMutex;
} RtpContextSlot;

typedef uint32_t (*RtpInsInitFunc)(RtpContextSlot *pstSlot, uint32_t uiDir);
typedef void (*RtpInsDeInitFunc)(RtpContextSlot *pstSlot);
typedef uint32_t (*RtpInsPrintFunc)(RtpContextSlot *pstSlot, char *pszBuf, uint32_t uiSize);

/* The functions of a type come with its instance record; a type without them has no
 * record of its own. */
typedef struct {
  const char *pszName;
  RtpInsPrintFunc pfnPrint;
  RtpInsInitFunc pfnInit;
  RtpInsDeInitFunc pfnDeInit;
} RtpTypeInfo;

#define RTP_TYPE_COUNT 4u

extern const RtpTypeInfo RtpTypeTables[RTP_TYPE_COUNT];
extern RtpContextSlot g_astRtpCtx[RTP_MAX_INSTANCES];
extern XpalMutex g_stRtpGlobalMutex;

const char *RtpDirName(uint32_t uiDir);
/* The slot check: the slot of a valid handle with its mutex held, else null. */
RtpContextSlot *RtpCtxAcquire(RtpInstanceHandle handle);
void RtpCtxRelease(RtpContextSlot *pstSlot);

/* The stack's own trace lines begin with the function's name and line. */
#define RTP_TRACE(kind, level, fmt, ...) \
  RtpDbgTrace((kind), (level), "[%s][%d] " fmt, __func__, __LINE__, ##__VA_ARGS__)

#endif
