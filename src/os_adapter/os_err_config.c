/* Error numbers of the calling thread. */
/* The XSI strerror_r fills the caller's buffer and reports failures. */
#undef _GNU_SOURCE
#define _POSIX_C_SOURCE 200809L

#include "xpal_error.h"

#include <errno.h>
#include <string.h>

int XPAL_GetLastErr(void)
{
  return errno;
}

void XPAL_SetLastErr(int32_t iErr)
{
  errno = iErr;
}

int XPAL_GetLastSocketErr(void)
{
  return errno;
}

char *XPAL_StrError(int32_t iErr)
{
  return strerror(iErr);
}

int XPAL_StrError_S(char *pszBuf, uint32_t uiBufSize, int32_t iErr)
{
  return strerror_r(iErr, pszBuf, uiBufSize);
}
