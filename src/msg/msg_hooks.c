/* The bus's hooks: log, debug output, directory and queue-block report. */
#include <stdio.h>

#include "msg_internal.h"

/* Holds the callbacks a host program can install, and the functions through which the bus calls
   them. Each setter publishes a pointer atomically, and each caller loads it once into a local, so
   the null test and the call use the same value even if the hook changes in between. Setting null
   removes a hook; its caller then does nothing or falls back to a default. */
XpalMsgLogFunc g_pfnMsgLogFunc;
XpalExcDebugExFunc g_pfnExcDebugExFunc;
XpalExcGetFileDirFunc g_pfnExcGetFileDirFunc;
XpalMsgQBlockFunc g_pfnMsg_MsgQBlockFunc;
XpalMsgShowModInfoFunc g_pfnMsgShowModInfoFunc;
const char *g_pcExcFileTag = "blackboxlog";
uint32_t g_ulExcFileNum = 10;
uint32_t g_ulExcFlashSpace = 0;

/* Hooks are set from one thread and read from every bus thread. */
#define MSG_HOOK_SET(var, fn) __atomic_store_n(&(var), (fn), __ATOMIC_RELEASE)
/* Acquire pairs with the release in MSG_HOOK_SET: a thread that sees the new pointer also sees
   what was written before it was set. */
#define MSG_HOOK_GET(var) __atomic_load_n(&(var), __ATOMIC_ACQUIRE)

void XPAL_MSG_RegMsgLog(XpalMsgLogFunc pfnLog)
{
  MSG_HOOK_SET(g_pfnMsgLogFunc, pfnLog);
}

void XPAL_MSG_Log(uint32_t uiLevel, uint32_t uiCode, const char *pszFile, uint32_t uiLine,
                  const char *pszText)
{
  XpalMsgLogFunc pfnLog = MSG_HOOK_GET(g_pfnMsgLogFunc);
  if (pfnLog != NULL) {
    pfnLog(uiLevel, uiCode, pszFile, uiLine, pszText);
  }
}

void XPAL_MSG_RegExcDebugEx(XpalExcDebugExFunc pfnDebug)
{
  MSG_HOOK_SET(g_pfnExcDebugExFunc, pfnDebug);
}

void EXC_DebugEx(uint64_t ullArg1, uint64_t ullArg2, uint64_t ullArg3, uint64_t ullArg4, ...)
{
  XpalExcDebugExFunc pfnDebug = MSG_HOOK_GET(g_pfnExcDebugExFunc);
  if (pfnDebug == NULL) {
    return;
  }
  va_list args;
  va_start(args, ullArg4);
  /* The hook gets a pointer to the argument list, which is valid only until va_end, so it must not
     keep it. */
  pfnDebug(ullArg1, ullArg2, ullArg3, ullArg4, &args);
  va_end(args);
}

void XPAL_MSG_RegExcGetFileDir(XpalExcGetFileDirFunc pfnGetDir)
{
  MSG_HOOK_SET(g_pfnExcGetFileDirFunc, pfnGetDir);
}

const char *XPAL_EXC_GetFileDir(void *pArg)
{
  XpalExcGetFileDirFunc pfnGetDir = MSG_HOOK_GET(g_pfnExcGetFileDirFunc);
  return (pfnGetDir != NULL) ? pfnGetDir(pArg) : "./keb";
}

void XPAL_MSG_RegMsgQBlock(XpalMsgQBlockFunc pfnBlock)
{
  MSG_HOOK_SET(g_pfnMsg_MsgQBlockFunc, pfnBlock);
}

void XPAL_MSG_MsgQBlock(uint32_t uiQueueId, const char *pszAppName, const XpalMsqidDs *pstStatus)
{
  XpalMsgQBlockFunc pfnBlock = MSG_HOOK_GET(g_pfnMsg_MsgQBlockFunc);
  /* An installed hook replaces the stderr message entirely. Without one, a null status prints
     nothing. */
  if (pfnBlock != NULL) {
    pfnBlock(uiQueueId, pszAppName, pstStatus);
    return;
  }
  if (pstStatus != NULL) {
    /* clang-format off */
    (void)fprintf(stderr, "[warning]happend a MsgQ block. msgQid=[%u],pcAppName=[%s],pid=[%p], current msg num=[%ld]\r\n",
                  uiQueueId, (pszAppName != NULL) ? pszAppName : "",
                  (void *)(uintptr_t)pstStatus->ullLrPid, (long)pstStatus->ullQNum);
    /* clang-format on */
  }
}
