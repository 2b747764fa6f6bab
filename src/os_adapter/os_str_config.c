/* Byte-string wrappers and number formatting and parsing. */
#include "xpal_string.h"

#include "xpal_mem.h"

#include "checked_string.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* Wraps the C string calls, converts case in place, and turns numbers into text and back. The
   comparison and search wrappers pass their pointers straight to the library, so these must not be
   null, whereas length, case mapping and duplication accept null. Character arguments are reduced
   to one byte before they reach the library. Formatting writes into the caller's buffer, while
   duplication returns a new block that the caller owns. */
#define ULTOSTR_MAX 12u

uint32_t XPAL_StrLen(const char *pszText)
{
  return pszText == NULL ? 0u : (uint32_t)strlen(pszText);
}

int XPAL_StrCmp(const char *pszA, const char *pszB)
{
  return strcmp(pszA, pszB);
}

int XPAL_StriCmp(const char *pszA, const char *pszB)
{
  return strcasecmp(pszA, pszB);
}

int XPAL_StrNCmp(const char *pszA, const char *pszB, uint32_t uiCount)
{
  return strncmp(pszA, pszB, uiCount);
}

int XPAL_StriNCmp(const char *pszA, const char *pszB, uint32_t uiCount)
{
  return strncasecmp(pszA, pszB, uiCount);
}

char *XPAL_StrStr(const char *pszText, const char *pszPattern)
{
  return strstr(pszText, pszPattern);
}

char *XPAL_StrChr(const char *pszText, int iChar)
{
  return strchr(pszText, iChar & 0xFF);
}

char *XPAL_StrrChr(const char *pszText, int iChar)
{
  return strrchr(pszText, iChar & 0xFF);
}

/* The mask keeps the argument in the range tolower accepts: a signed char of -23 becomes 233
   instead of an invalid negative index. */
int XPAL_CharToLower(int iChar)
{
  return tolower(iChar & 0xFF);
}

int XPAL_CharToUpper(int iChar)
{
  return toupper(iChar & 0xFF);
}

/* Rewrites the text in place, so it must be writable, and returns the same pointer. Bytes are
   mapped one at a time by the current locale. */
static char *MapBytes(char *pszText, int (*pfnMap)(int))
{
  if (pszText == NULL) {
    return pszText;
  }
  for (char *p = pszText; *p != '\0'; p++) {
    *p = (char)pfnMap((unsigned char)*p);
  }
  return pszText;
}

char *XPAL_StrToUper(char *pszText)
{
  return MapBytes(pszText, toupper);
}

char *XPAL_StrToLower(char *pszText)
{
  return MapBytes(pszText, tolower);
}

/* The caller's line and file go to the allocator, so the block is recorded against the caller.
   Null text is treated as length 0 and still gets a one-byte block. */
char *XPAL_StrDupEx(const char *pszText, int32_t iLine, const char *pszFile)
{
  uint32_t uiLen = XPAL_StrLen(pszText);
  char *pszCopy = (char *)XPAL_MemTypeMallocS(uiLen + 1u, 0, XPAL_MEM_TYPE_DYN, iLine, pszFile);
  /* The terminator is not copied: the extra byte must already be zero when the allocator returns
     the block. */
  if (pszCopy != NULL && uiLen > 0) {
    (void)memcpy_s(pszCopy, uiLen + 1u, pszText, uiLen);
  }
  return pszCopy;
}

char *XPAL_StrTok_S(char *pszText, const char *pszDelim, char **ppszContext)
{
  return strtok_s(pszText, pszDelim, ppszContext);
}

long XPAL_Strtol(const char *pszText, char **ppszEnd, int iBase)
{
  return strtol(pszText, ppszEnd, iBase);
}

unsigned long XPAL_Strtoul(const char *pszText, char **ppszEnd, int iBase)
{
  return strtoul(pszText, ppszEnd, iBase);
}

int XPAL_StrToInt(const char *pszText)
{
  return atoi(pszText);
}

float XPAL_StrToFloat(const char *pszText)
{
  return (float)atof(pszText);
}

/* Returns 0 on success and 1 on failure. Base 0 lets the prefix choose: "0x1F" gives 31 and "010"
   gives 8. Text after the digits is accepted, so "12abc" gives 12. */
int XPAL_StrToInt32(const char *pszText, int32_t *piValue)
{
  if (pszText == NULL || piValue == NULL) {
    return 1;
  }
  char *pszEnd = NULL;
  /* strtol does not clear errno on success, so an old ERANGE would otherwise look like a failure
     of this call. */
  errno = 0;
  long lValue = strtol(pszText, &pszEnd, 0);
  *piValue = (int32_t)(uint32_t)(unsigned long)lValue;
  /* *piValue has already been written here, so callers must not count on their old value surviving
     a failure. pszEnd equal to pszText means no digits were found. */
  if (errno == ERANGE || pszEnd == pszText) {
    errno = 0;
    return 1;
  }
  return 0;
}

/* pszBuf must have room for XPAL_INT_STR_SIZE bytes, since no size is passed in. */
char *XPAL_IntToStr(int32_t iValue, char *pszBuf)
{
  (void)snprintf_s(pszBuf, XPAL_INT_STR_SIZE, XPAL_INT_STR_SIZE - 1, "%d", iValue);
  return pszBuf;
}

char *XPAL_FloatToStr(char *pszBuf, float fValue)
{
  (void)snprintf_s(pszBuf, XPAL_FLOAT_STR_SIZE, XPAL_FLOAT_STR_SIZE - 1, "%f", (double)fValue);
  return pszBuf;
}

int XPAL_Ultostr(char *pszBuf, uint32_t uiBufSize, uint32_t uiValue, int32_t iBase)
{
  if (uiBufSize == 0) {
    return -1;
  }
  const char *pszFormat = iBase == 8 ? "%o" : (iBase == 16 ? "%x" : "%u");
  /* Twelve bytes hold the longest result: 4294967295 in octal is 37777777777, eleven digits plus
     the terminator. */
  uint32_t uiSize = uiBufSize < ULTOSTR_MAX ? uiBufSize : ULTOSTR_MAX;
  return snprintf_s(pszBuf, uiSize, uiSize - 1u, pszFormat, uiValue);
}
