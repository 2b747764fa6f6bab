/* Scanners for tokens, lines and hex numbers, and the byte search of the parsers. */
#include <stddef.h>

#include "http_internal.h"

/* Walks NUL-terminated text by pointer and turns digit runs into integers. The two length
   functions only measure, while HTTP_GetNextLine also moves the caller's cursor past the line end.
   The number readers refuse the whole text on one bad digit or an overflow, so no partial value
   reaches the caller. */
int64_t HTTP_GetStrLength(char **ppcCursor)
{
  if (ppcCursor == NULL || *ppcCursor == NULL) {
    return 0;
  }
  int64_t llLen = 0;
  for (const char *pc = *ppcCursor;
       *pc != '\0' && *pc != '\t' && *pc != '\n' && *pc != '\r' && *pc != ' '; pc++) {
    llLen++;
  }
  return llLen;
}

int64_t HTTP_GetLineLength(const char *pszText)
{
  if (pszText == NULL) {
    return 0;
  }
  int64_t llLen = 0;
  while (pszText[llLen] != '\0' && pszText[llLen] != '\n' && pszText[llLen] != '\r') {
    llLen++;
  }
  return llLen;
}

char *HTTP_GetNextLine(char **ppcCursor)
{
  if (ppcCursor == NULL || *ppcCursor == NULL) {
    return NULL;
  }
  char *pc = *ppcCursor;
  while (*pc != '\0' && *pc != '\r' && *pc != '\n') {
    pc++;
  }
  if (*pc != '\0') {
    const char cFirst = *pc++;
    /* A second, different terminator belongs to the same line end: CR LF is skipped as one, while
       LF LF leaves the second LF to be read as an empty line. */
    if ((*pc == '\r' || *pc == '\n') && *pc != cFirst) {
      pc++;
    }
  }
  *ppcCursor = pc;
  return pc;
}

static int32_t HexValue(char c)
{
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

/* More would not fit the signed result. */
#define HEX_DIGITS_MAX 15u

int64_t HTTP_HexStrToInteger(const char *pszText, uint32_t uiMaxLen)
{
  if (pszText == NULL || pszText[0] == '\0') {
    return -1;
  }
  int64_t llValue = 0;
  for (uint32_t i = 0; pszText[i] != '\0'; i++) {
    const int32_t iDigit = HexValue(pszText[i]);
    /* Both limits count digits, leading zeros included, and longer text fails instead of being
       cut. */
    if (iDigit < 0 || i >= uiMaxLen || i >= HEX_DIGITS_MAX) {
      return -1;
    }
    llValue = llValue * 16 + iDigit;
  }
  return llValue;
}

int32_t HTTP_DecimalValue(const char *pcText, int64_t llLen, uint64_t ullMax, uint64_t *pullValue)
{
  if (llLen <= 0) {
    return 1;
  }
  uint64_t ullValue = 0;
  for (int64_t i = 0; i < llLen; i++) {
    const char c = pcText[i];
    if (c < '0' || c > '9') {
      return 1;
    }
    const uint64_t ullDigit = (uint64_t)(c - '0');
    /* Tested before multiplying so nothing wraps: with a maximum of 65535, 6553 followed by 6
       gives (65535 - 6) / 10 = 6552, and 6553 is refused. */
    if (ullDigit > ullMax || ullValue > (ullMax - ullDigit) / 10) {
      return 1;
    }
    ullValue = ullValue * 10 + ullDigit;
  }
  *pullValue = ullValue;
  return 0;
}

const char *HTTP_FindBytes(const char *pcText, int64_t llLen, const char *pcPattern,
                           int64_t llPatternLen)
{
  /* An empty pattern matches at the start. */
  for (int64_t i = 0; i + llPatternLen <= llLen; i++) {
    int64_t j = 0;
    while (j < llPatternLen && pcText[i + j] == pcPattern[j]) {
      j++;
    }
    if (j == llPatternLen) {
      return pcText + i;
    }
  }
  return NULL;
}
