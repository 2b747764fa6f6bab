/* The stack's log file "media_process.log", written by outside callers. */
#include "checked_string.h"
#include "logone_capi.h"
#include "rtp_util.h"

/* Starts one log, keeps its handle in a shared variable and passes formatted lines to it until it
   is stopped. A handle of 0 means no log, and then printing and stopping do nothing, so a start
   has to come first. */
#define RTP_LOG_PATH_SIZE 256u

static int g_iRtpLogHandle;

int RtpSetLog(uint32_t uiLevel, uint32_t uiSizeKB, uint32_t uiFileCount, const char *pszDir)
{
  char acPath[RTP_LOG_PATH_SIZE];
  /* No separator is added, so the directory has to end in one: "logs/" gives
     "logs/media_process.log". */
  int iErr = strcpy_s(acPath, sizeof(acPath), pszDir);
  if (iErr == 0) {
    iErr = strcat_s(acPath, sizeof(acPath), "media_process.log");
  }
  if (iErr != 0) {
    return iErr;
  }
  LogOneStartParams stParams = {acPath, (int32_t)uiSizeKB, (int32_t)uiFileCount, (int32_t)uiLevel};
  int iHandle = LogOne_StartLog(&stParams);
  /* -1 (not registered) is no log, like 0. */
  g_iRtpLogHandle = iHandle > 0 ? iHandle : 0;
  return g_iRtpLogHandle;
}

int RTPLogStart(uint32_t uiLevel, uint32_t uiSizeKB, uint32_t uiFileCount, const char *pszDir)
{
  return RtpSetLog(uiLevel, uiSizeKB, uiFileCount, pszDir);
}

void RTPLogPrintf(const char *pszModule, uint32_t uiLevel, const char *pszFunc, const char *pszFile,
                  uint32_t uiLine, const char *pszFormat, ...)
{
  if (g_iRtpLogHandle == 0) {
    return;
  }
  va_list args;
  va_start(args, pszFormat);
  LogOne_Outputf(g_iRtpLogHandle, pszModule, (tagE_LOG_LEVEL)uiLevel, pszFunc, pszFile, (int)uiLine,
                 pszFormat, args);
  va_end(args);
}

void RTPLogStop(void)
{
  if (g_iRtpLogHandle != 0) {
    LogOne_CloseLog(g_iRtpLogHandle);
    /* Cleared so that later prints are dropped and a second stop does not close the handle again. */
    g_iRtpLogHandle = 0;
  }
}
