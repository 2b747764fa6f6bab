/* Text builders of the stack's print functions. */
#include <string.h>

#include "checked_string.h"
#include "rtp_util.h"

/* Builds aligned text tables by appending to a caller's string. RtpUtilStringCatFmtString walks
   the rows, and each piece of a row goes through RtpUtilStringCat, which finds the end of the
   string anew every time. Values are first rendered into a scratch buffer of this size, both to
   measure the columns and to print them. The buffer must therefore hold a terminated string, if
   only an empty one, before the first call. */
#define RTP_FMT_VALUE_SIZE 64u

static uint32_t rtpUtilVStringCat(char *pszBuf, uint32_t uiSize, const char *pszFormat,
                                  va_list args)
{
  if (pszBuf == NULL || pszFormat == NULL) {
    return 0;
  }
  /* Without a terminator inside uiSize, strnlen returns uiSize and nothing is written; a size of 0
     ends the same way. */
  size_t uiUsed = strnlen(pszBuf, uiSize);
  if (uiUsed >= uiSize) {
    return 0;
  }
  /* Text that does not fit whole leaves the old string as it was. */
  int iWritten = vsprintf_s(pszBuf + uiUsed, uiSize - uiUsed, pszFormat, args);
  return iWritten > 0 ? (uint32_t)iWritten : 0u;
}

uint32_t RtpUtilStringCat(char *pszBuf, uint32_t uiSize, const char *pszFormat, ...)
{
  va_list args;
  va_start(args, pszFormat);
  uint32_t uiWritten = rtpUtilVStringCat(pszBuf, uiSize, pszFormat, args);
  va_end(args);
  return uiWritten;
}

/* Renders one value into pszValue, which must hold RTP_FMT_VALUE_SIZE bytes. An empty result means
   "leave this item out" to the row builder. */
static void rtpUtilStringGenValue(const RtpFmtItem *pstItem, char *pszValue)
{
  const char *pszSuffix = pstItem->pszSuffix != NULL ? pstItem->pszSuffix : "";
  int iLen = 0;
  switch (pstItem->uiKind) {
    case RTP_FMT_TEXT: {
      /* For text the value field carries a pointer, which must stay valid through the call; the
         suffix is not used. */
      const char *pszText = (const char *)(uintptr_t)pstItem->ullValue;
      iLen = sprintf_s(pszValue, RTP_FMT_VALUE_SIZE, "%s", pszText != NULL ? pszText : "");
      break;
    }
    case RTP_FMT_UNSIGNED:
      /* Only the low 32 bits are printed: 25 with the suffix "ms" becomes "25ms". */
      iLen =
          sprintf_s(pszValue, RTP_FMT_VALUE_SIZE, "%u%s", (unsigned)pstItem->ullValue, pszSuffix);
      break;
    case RTP_FMT_HEX:
      iLen =
          sprintf_s(pszValue, RTP_FMT_VALUE_SIZE, "0x%x%s", (unsigned)pstItem->ullValue, pszSuffix);
      break;
    case RTP_FMT_REAL:
      iLen =
          sprintf_s(pszValue, RTP_FMT_VALUE_SIZE, "%.1f%s", (double)pstItem->ullValue, pszSuffix);
      break;
    case RTP_FMT_BOOL:
      iLen =
          sprintf_s(pszValue, RTP_FMT_VALUE_SIZE, "%s", pstItem->ullValue != 0 ? "ture" : "false");
      break;
    case RTP_FMT_SIGNED:
      iLen = sprintf_s(pszValue, RTP_FMT_VALUE_SIZE, "%d%s", (int)pstItem->ullValue, pszSuffix);
      break;
    default:
      break;
  }
  /* An unknown kind or a formatter failure, such as text too long for the buffer, ends as an empty
     value. */
  if (iLen <= 0) {
    pszValue[0] = '\0';
  }
}

static uint32_t rtpUtilStringGetMaxHeader(const RtpFmtRow *pstRows, uint32_t uiRowCount)
{
  size_t uiMax = 0;
  for (uint32_t i = 0; i < uiRowCount; i++) {
    if (pstRows[i].pszName != NULL && strlen(pstRows[i].pszName) > uiMax) {
      uiMax = strlen(pstRows[i].pszName);
    }
  }
  return (uint32_t)uiMax;
}

/* Width of the name column at position uiPos, taken over all rows so that items with the same
   index line up; shorter rows take no part. */
static uint32_t rtpUtilStringMaxNameLen(const RtpFmtRow *pstRows, uint32_t uiRowCount,
                                        uint32_t uiPos)
{
  size_t uiMax = 0;
  for (uint32_t i = 0; i < uiRowCount; i++) {
    if (uiPos < pstRows[i].uiCount && pstRows[i].pstItems[uiPos].pszName != NULL &&
        strlen(pstRows[i].pstItems[uiPos].pszName) > uiMax) {
      uiMax = strlen(pstRows[i].pstItems[uiPos].pszName);
    }
  }
  return (uint32_t)uiMax;
}

/* Renders every value of the column just to measure it, so the width includes suffixes and matches
   what rtpUtilStringCatRow prints. */
static uint32_t rtpUtilStringMaxValueLen(const RtpFmtRow *pstRows, uint32_t uiRowCount,
                                         uint32_t uiPos)
{
  size_t uiMax = 0;
  char acValue[RTP_FMT_VALUE_SIZE];
  for (uint32_t i = 0; i < uiRowCount; i++) {
    if (uiPos < pstRows[i].uiCount) {
      rtpUtilStringGenValue(&pstRows[i].pstItems[uiPos], acValue);
      if (strlen(acValue) > uiMax) {
        uiMax = strlen(acValue);
      }
    }
  }
  return (uint32_t)uiMax;
}

static uint32_t rtpUtilStringCatRow(char *pszBuf, uint32_t uiSize, const RtpFmtRow *pstRows,
                                    uint32_t uiRowCount, uint32_t uiRow, uint32_t uiHeaderWidth)
{
  const RtpFmtRow *pstRow = &pstRows[uiRow];
  uint32_t uiTotal = 0;
  if (pstRow->pszName != NULL) {
    /* The name is padded on the right: with a width of 5, "Tx" is written as " Tx   : ". */
    uiTotal += RtpUtilStringCat(pszBuf, uiSize, " %-*s: ", (int)uiHeaderWidth, pstRow->pszName);
  }
  for (uint32_t j = 0; j < pstRow->uiCount; j++) {
    char acValue[RTP_FMT_VALUE_SIZE];
    rtpUtilStringGenValue(&pstRow->pstItems[j], acValue);
    /* A skipped item leaves no gap, so the later items of this row move left. */
    if (acValue[0] == '\0') {
      continue;
    }
    const char *pszName = pstRow->pstItems[j].pszName;
    uiTotal += RtpUtilStringCat(pszBuf, uiSize, "%-*s = %-*s ",
                                (int)rtpUtilStringMaxNameLen(pstRows, uiRowCount, j),
                                pszName != NULL ? pszName : "",
                                (int)rtpUtilStringMaxValueLen(pstRows, uiRowCount, j), acValue);
  }
  /* The line end is tried even when earlier pieces did not fit; a piece that fails adds 0 to the
     total. */
  return uiTotal + RtpUtilStringCat(pszBuf, uiSize, "\r\n");
}

/* Returns the number of characters appended, which is less than the whole table when the buffer
   fills up. */
uint32_t RtpUtilStringCatFmtString(char *pszBuf, uint32_t uiSize, const RtpFmtRow *pstRows,
                                   uint32_t uiRowCount)
{
  if (pstRows == NULL || uiRowCount == 0) {
    return 0;
  }
  uint32_t uiHeaderWidth = rtpUtilStringGetMaxHeader(pstRows, uiRowCount);
  uint32_t uiTotal = 0;
  for (uint32_t i = 0; i < uiRowCount; i++) {
    /* A row without items is not printed, though its name still counts towards the header width. */
    if (pstRows[i].uiCount > 0 && pstRows[i].pstItems != NULL) {
      uiTotal += rtpUtilStringCatRow(pszBuf, uiSize, pstRows, uiRowCount, i, uiHeaderWidth);
    }
  }
  return uiTotal;
}
