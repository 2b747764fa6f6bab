/* The crypto helpers' log hook and the process-wide objects they export. */
#include <stdarg.h>

#include "checked_string.h"
#include "keb_encrypt.h"

/* Formats log messages into a stack buffer, passes them to the registered hook and wipes the
   buffer afterwards. Without a hook encrypt_log returns at once. */
#define ENCRYPT_LOG_SIZE 512

EncryptLogFunc g_fnEncryptLogFunc = NULL;
int32_t g_bRandInited = 0;
XpalMutex g_random_mutex = XPAL_MUTEX_INITIALIZER;
XpalMutex g_crypt_mutex = XPAL_MUTEX_INITIALIZER;

/* Replaces the previous hook; null turns logging off. */
void QBC_ENCRYPT_RegisterLogFunc(EncryptLogFunc pfnLog)
{
  g_fnEncryptLogFunc = pfnLog;
}

void encrypt_log(const char *pszFormat, ...)
{
  /* Read once, so the null test and the calls below use the same hook. */
  EncryptLogFunc pfnLog = g_fnEncryptLogFunc;
  if (pfnLog == NULL) {
    return;
  }
  char szText[ENCRYPT_LOG_SIZE] = {0};
  va_list args;
  va_start(args, pszFormat);
  int iRet = vsprintf_s(szText, sizeof(szText), pszFormat, args);
  va_end(args);
  if (iRet < 0) {
    pfnLog("encryptLogPrint vsprintf_s return err!");
  }
  pfnLog(szText);
  (void)memset_s(szText, sizeof(szText), 0, sizeof(szText));
}
