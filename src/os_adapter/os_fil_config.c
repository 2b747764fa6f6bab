/* Streams and descriptors with the adapter's argument checks. */
#include "xpal_file.h"

#include "xpal_string.h"

#include <fcntl.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* Wraps C streams and POSIX descriptors so that a null stream, buffer or path gives the caller a
   failure value and does not reach the library: NULL from calls that return pointers, 0 from item
   counts and -1 from other calls with a result. Streams from XPAL_Fopen or XPAL_TmpFile end with
   XPAL_Fclose, and descriptors from XPAL_Open or XPAL_Creat end with XPAL_Close or
   XPAL_CloseHandle, which act alike. Descriptor numbers, sizes and offsets are passed on
   unchecked. */
FILE *XPAL_Fopen(const char *pszPath, const char *pszMode)
{
  if (XPAL_StrLen(pszPath) == 0 || XPAL_StrLen(pszMode) == 0) {
    return NULL;
  }
  return fopen(pszPath, pszMode);
}

int XPAL_Fclose(FILE *pstStream)
{
  return pstStream == NULL ? -1 : fclose(pstStream);
}

int XPAL_Fflush(FILE *pstStream)
{
  return pstStream == NULL ? -1 : fflush(pstStream);
}

FILE *XPAL_TmpFile(void)
{
  /* The library deletes this file by itself when the stream is closed or the program ends
     normally. */
  return tmpfile();
}

int XPAL_Fprintf(FILE *pstStream, const char *pszFormat, ...)
{
  if (pstStream == NULL || XPAL_StrLen(pszFormat) == 0) {
    return -1;
  }
  va_list args;
  va_start(args, pszFormat);
  /* Variable arguments cannot be handed on to fprintf, so they go through a va_list and the v-form
     of the call. */
  int iRet = vfprintf(pstStream, pszFormat, args);
  va_end(args);
  return iRet;
}

int XPAL_Printf(const char *pszFormat, ...)
{
  /* Only a null format is refused here. An empty one prints nothing and returns 0, whereas
     XPAL_Fprintf answers it with -1. */
  if (pszFormat == NULL) {
    return -1;
  }
  va_list args;
  va_start(args, pszFormat);
  int iRet = vprintf(pszFormat, args);
  va_end(args);
  return iRet;
}

int XPAL_Fgetc(FILE *pstStream)
{
  /* The -1 for a null stream equals EOF on this platform, so it looks like the end of the file to
     the caller. */
  return pstStream == NULL ? -1 : fgetc(pstStream);
}

int XPAL_Fputc(int iChar, FILE *pstStream)
{
  return pstStream == NULL ? -1 : fputc(iChar, pstStream);
}

char *XPAL_Fgets(char *pszBuf, int iSize, FILE *pstStream)
{
  if (pszBuf == NULL || pstStream == NULL) {
    return NULL;
  }
  return fgets(pszBuf, iSize, pstStream);
}

int XPAL_Fputs(const char *pszText, FILE *pstStream)
{
  if (pszText == NULL || pstStream == NULL) {
    return -1;
  }
  return fputs(pszText, pstStream);
}

uint32_t XPAL_Fread(void *pBuf, uint32_t uiItemSize, uint32_t uiCount, FILE *pstStream)
{
  if (pBuf == NULL || pstStream == NULL) {
    return 0;
  }
  /* Counts whole items, not bytes: 10 bytes left and items of 4 give 2. A short count may mean the
     end of the file or an error, which XPAL_Feof and XPAL_Ferror tell apart. */
  return (uint32_t)fread(pBuf, uiItemSize, uiCount, pstStream);
}

uint32_t XPAL_Fwrite(const void *pData, uint32_t uiItemSize, uint32_t uiCount, FILE *pstStream)
{
  if (pData == NULL || pstStream == NULL) {
    return 0;
  }
  return (uint32_t)fwrite(pData, uiItemSize, uiCount, pstStream);
}

int XPAL_Fseek(FILE *pstStream, int32_t iOffset, int iOrigin)
{
  return pstStream == NULL ? -1 : fseek(pstStream, iOffset, iOrigin);
}

int32_t XPAL_Ftell(FILE *pstStream)
{
  return pstStream == NULL ? -1 : (int32_t)ftell(pstStream);
}

void XPAL_Rewind(FILE *pstStream)
{
  if (pstStream != NULL) {
    rewind(pstStream);
  }
}

void XPAL_Clearerr(FILE *pstStream)
{
  if (pstStream != NULL) {
    clearerr(pstStream);
  }
}

int XPAL_Fgetpos(FILE *pstStream, fpos_t *pstPos)
{
  if (pstStream == NULL || pstPos == NULL) {
    return -1;
  }
  return fgetpos(pstStream, pstPos);
}

int XPAL_Fsetpos(FILE *pstStream, const fpos_t *pstPos)
{
  if (pstStream == NULL || pstPos == NULL) {
    return -1;
  }
  /* The position must come from XPAL_Fgetpos on the same stream. */
  return fsetpos(pstStream, pstPos);
}

int XPAL_Feof(FILE *pstStream)
{
  /* A null stream gives -1, which is true in a condition, so a loop that runs until the end of the
     file stops. */
  return pstStream == NULL ? -1 : feof(pstStream);
}

int XPAL_Ferror(FILE *pstStream)
{
  return pstStream == NULL ? -1 : ferror(pstStream);
}

int XPAL_Fileno(FILE *pstStream)
{
  /* The stream keeps its own buffer. Flush it before writing to the descriptor directly, or the
     output may come out of order. */
  return pstStream == NULL ? -1 : fileno(pstStream);
}

int XPAL_Open(const char *pszPath, int iFlags, mode_t mode)
{
  if (XPAL_StrLen(pszPath) == 0) {
    return -1;
  }
  /* The mode matters only when the flags create a file, and the process umask is taken off it. */
  return open(pszPath, iFlags, mode);
}

int XPAL_Creat(const char *pszPath, mode_t mode)
{
  if (XPAL_StrLen(pszPath) == 0) {
    return -1;
  }
  return creat(pszPath, mode);
}

int64_t XPAL_Read(int iFd, void *pBuf, uint32_t uiSize)
{
  /* May return fewer bytes than asked, and 0 at the end of the file. An interrupted read comes
     back as -1 and is not repeated here. */
  return pBuf == NULL ? -1 : (int64_t)read(iFd, pBuf, uiSize);
}

int64_t XPAL_Write(int iFd, const void *pData, uint32_t uiLen)
{
  /* May write only part of the data, so a caller that needs all of it must loop over the rest. */
  return pData == NULL ? -1 : (int64_t)write(iFd, pData, uiLen);
}

int XPAL_Close(int iFd)
{
  return close(iFd);
}

int XPAL_CloseHandle(int iFd)
{
  return close(iFd);
}

int64_t XPAL_LSeek(int iFd, int32_t iOffset, int iOrigin)
{
  return (int64_t)lseek(iFd, iOffset, iOrigin);
}

int XPAL_Ftruncate(int iFd, int32_t iLength)
{
  return ftruncate(iFd, iLength);
}

int XPAL_Ioctl(int iFd, unsigned long ulRequest, void *pArg)
{
  return ioctl(iFd, ulRequest, pArg);
}

/* Command 0 (F_DUPFD) is called without the caller's argument; it gets 0, the
 * lowest descriptor, instead of whatever the register held. */
int XPAL_Fcntl(int iFd, int iCmd, ...)
{
  if (iCmd == 0) {
    return fcntl(iFd, iCmd, 0);
  }
  va_list args;
  va_start(args, iCmd);
  int iArg = va_arg(args, int);
  va_end(args);
  return fcntl(iFd, iCmd, iArg);
}
