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

static int Grow(StrFile *pstFile)
{
  if (pstFile->uiCapacity > UINT32_MAX - STRFILE_GROWTH) {
    return -1;
  }
  const uint32_t uiSize = pstFile->uiCapacity + STRFILE_GROWTH;
  char *pszText = XPAL_MemTypeMallocS(uiSize, 0, 0, __LINE__, __FILE__);
  if (pszText == NULL) {
    return -1;
  }
  (void)memcpy_s(pszText, uiSize, pstFile->pText, pstFile->uiCapacity);
  WipeAndFree(pstFile->pText, pstFile->uiCapacity);
  pstFile->pText = pszText;
  pstFile->uiCapacity = uiSize;
  return 0;
}

/* Only a text that was cut grows the buffer; a format the formatter refuses would never
 * fit and fails at once. */
static int32_t PrintToMemory(StrFile *pstFile, const char *pszFormat, va_list args)
{
  for (;;) {
    char *pszText = pstFile->pText;
    va_list copy;
    va_copy(copy, args);
    int iRet = TrlVsnprintfImpl(pszText + pstFile->iLen, pstFile->uiCapacity - pstFile->iLen,
                                pszFormat, copy);
    va_end(copy);
    if (iRet >= 0) {
      pstFile->iLen += iRet;
      return iRet;
    }
    pszText[pstFile->iLen] = '\0';
    if (iRet != FORMAT_CUT || Grow(pstFile) != 0) {
      return iRet;
    }
  }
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
