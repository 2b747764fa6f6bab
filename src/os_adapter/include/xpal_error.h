/* Error numbers of the calling thread and the operate-history ring. */
#ifndef XPAL_ERROR_H
#define XPAL_ERROR_H

#include "xpal_api.h"

#include <assert.h>
#include <stdint.h>

XPAL_BEGIN_DECLS

#define XPAL_OPERATE_NONE 0
#define XPAL_OPERATE_CREATE_TM 1
#define XPAL_OPERATE_DELETE_TM 2
#define XPAL_OPERATE_HISTORY_SLOTS 512

/* One record of the operate history (52 bytes). */
typedef struct {
  int32_t iOperate; /* 0 empty slot, 1 timer created, 2 timer deleted */
  int32_t iTime;    /* time stamp in units of 10 ms */
  int32_t iThreadId;
  char szThreadName[32];
  uint32_t uiParam1;
  uint32_t uiParam2;
} XpalOperateRec;
static_assert(sizeof(XpalOperateRec) == 52, "operate record is 52 bytes");

typedef struct {
  XpalOperateRec astRec[XPAL_OPERATE_HISTORY_SLOTS];
  int32_t iWriteIndex;
} XpalOperateHistory;
static_assert(sizeof(XpalOperateHistory) == 26628, "ring is 512 records and an index");

XPAL_API extern XpalOperateHistory s_stOperateHistory;

XPAL_API int XPAL_GetLastErr(void);
XPAL_API void XPAL_SetLastErr(int32_t iErr);
XPAL_API int XPAL_GetLastSocketErr(void);
XPAL_API char *XPAL_StrError(int32_t iErr);
XPAL_API int XPAL_StrError_S(char *pszBuf, uint32_t uiBufSize, int32_t iErr);

XPAL_API int XPAL_InitOperateHistory(void);
XPAL_API int XPAL_AddOperateRec(const XpalOperateRec *pstRec);
XPAL_API int XPAL_DumpOperateHistory(char *pszBuf, uint32_t uiBufLen);

XPAL_END_DECLS

#endif
