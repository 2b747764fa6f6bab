/* The string file: printf into a buffer that grows in 256-byte steps. */
#include <stdarg.h>
#include <stdio.h>

#include "checked_string.h"
#include "qbc_strfile.h"
#include "xpal_mem.h"

#define STRFILE_DEFAULT_CAPACITY 1024u
#define STRFILE_GROWTH 256u
#define FORMAT_CUT (-2)

StrFile *QBC_STRFILEOpen(uint32_t uiCapacity)
{
  const uint32_t uiSize = uiCapacity == 0 ? STRFILE_DEFAULT_CAPACITY : uiCapacity;
  StrFile *pstFile = XPAL_MemTypeMallocS(sizeof(StrFile), 0, 0, __LINE__, __FILE__);
  if (pstFile == NULL) {
    return NULL;
  }
  char *pszText = XPAL_MemTypeMallocS(uiSize, 0, 0, __LINE__, __FILE__);
  if (pszText == NULL) {
    XPAL_MemTypeFreeD(pstFile, 0, __LINE__, __FILE__);
    return NULL;
  }
  pstFile->iKind = QBC_STRFILE_MEMORY;
  pstFile->pText = pszText;
  pstFile->uiCapacity = uiSize;
  return pstFile;
}

/* The old text may hold credentials: it is wiped before it goes. */
static void WipeAndFree(char *pszText, uint32_t uiSize)
{
  (void)memset_s(pszText, uiSize, 0, uiSize);
  XPAL_MemTypeFreeD(pszText, 0, __LINE__, __FILE__);
}

static int GrowTo(StrFile *pstFile, uint32_t uiSize)
{
  char *pszText = XPAL_MemTypeMallocD(uiSize, 0, __LINE__, __FILE__);
  if (pszText == NULL) {
    return -1;
  }
  (void)memcpy_s(pszText, uiSize, pstFile->pText, (size_t)pstFile->iLen + 1);
  WipeAndFree(pstFile->pText, pstFile->uiCapacity);
  pstFile->pText = pszText;
  pstFile->uiCapacity = uiSize;
  return 0;
}

static int Format(char *pszDest, uint32_t uiSize, const char *pszFormat, va_list args)
{
  va_list copy;
  va_copy(copy, args);
  int iRet = TrlVsnprintfImpl(pszDest, uiSize, pszFormat, copy);
  va_end(copy);
  return iRet;
}

/* The length of the formatted text, learnt in a scratch buffer that doubles, so that a long
 * text is formatted a few times rather than once per 256 bytes; the formatter's failure
 * result when it cannot be had. */
static int64_t FormattedLength(uint64_t ulFirstSize, const char *pszFormat, va_list args)
{
  for (uint64_t ulSize = ulFirstSize; ulSize <= UINT32_MAX; ulSize *= 2) {
    char *pszScratch = XPAL_MemTypeMallocD((uint32_t)ulSize, 0, __LINE__, __FILE__);
    if (pszScratch == NULL) {
      return FORMAT_CUT;
    }
    int iRet = Format(pszScratch, (uint32_t)ulSize, pszFormat, args);
    WipeAndFree(pszScratch, (uint32_t)ulSize);
    if (iRet != FORMAT_CUT) {
      return iRet;
    }
  }
  return FORMAT_CUT;
}

/* A text that was cut grows the buffer by as many 256-byte steps as it needs; a format the
 * formatter refuses would never fit and fails at once. */
static int32_t PrintToMemory(StrFile *pstFile, const char *pszFormat, va_list args)
{
  const uint32_t uiFree = pstFile->uiCapacity - (uint32_t)pstFile->iLen;
  int iRet = Format((char *)pstFile->pText + pstFile->iLen, uiFree, pszFormat, args);
  if (iRet == FORMAT_CUT) {
    ((char *)pstFile->pText)[pstFile->iLen] = '\0';
    const int64_t lLen = FormattedLength((uint64_t)uiFree + STRFILE_GROWTH, pszFormat, args);
    if (lLen < 0) {
      return (int32_t)lLen;
    }
    const uint64_t ulSteps = ((uint64_t)lLen + 1 - uiFree + STRFILE_GROWTH - 1) / STRFILE_GROWTH;
    const uint64_t ulSize = pstFile->uiCapacity + ulSteps * STRFILE_GROWTH;
    if (ulSize > UINT32_MAX || GrowTo(pstFile, (uint32_t)ulSize) != 0) {
      return FORMAT_CUT;
    }
    iRet = Format((char *)pstFile->pText + pstFile->iLen,
                  pstFile->uiCapacity - (uint32_t)pstFile->iLen, pszFormat, args);
  }
  if (iRet < 0) {
    ((char *)pstFile->pText)[pstFile->iLen] = '\0';
    return iRet;
  }
  pstFile->iLen += iRet;
  return iRet;
}

int32_t QBC_STRFILEPrintf(StrFile *pstFile, const char *pszFormat, ...)
{
  if (pstFile == NULL || pszFormat == NULL) {
    return 0;
  }
  va_list args;
  va_start(args, pszFormat);
  int32_t iRet = 0;
  if (pstFile->iKind == QBC_STRFILE_MEMORY) {
    iRet = PrintToMemory(pstFile, pszFormat, args);
  } else {
    iRet = vfprintf((FILE *)pstFile->pText, pszFormat, args);
    if (iRet > 0) {
      pstFile->iLen += iRet;
    }
  }
  va_end(args);
  return iRet;
}

int32_t QBC_STRFILETell(const StrFile *pstFile)
{
  return pstFile == NULL ? 0 : pstFile->iLen;
}

char *QBC_STRFILEBuffer(const StrFile *pstFile)
{
  if (pstFile == NULL || pstFile->iKind != QBC_STRFILE_MEMORY) {
    return NULL;
  }
  return pstFile->pText;
}

void QBC_STRFILEFlush(StrFile *pstFile)
{
  if (pstFile == NULL) {
    return;
  }
  if (pstFile->iKind == QBC_STRFILE_MEMORY) {
    pstFile->iLen = 0;
  } else {
    (void)fflush((FILE *)pstFile->pText);
  }
}

void QBC_STRFILEClose(StrFile *pstFile)
{
  if (pstFile == NULL) {
    return;
  }
  if (pstFile->iKind == QBC_STRFILE_MEMORY) {
    WipeAndFree(pstFile->pText, pstFile->uiCapacity);
  } else {
    (void)fclose((FILE *)pstFile->pText);
  }
  XPAL_MemTypeFreeD(pstFile, 0, __LINE__, __FILE__);
}
