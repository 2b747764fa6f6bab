/* File parses: the whole file through the replaceable file functions, then the text. */
#include <stdio.h>

#include "checked_string.h"
#include "xml_internal.h"
#include "xpal_mem.h"

/* Reads a whole file into one heap text and passes it to XML_ParseText. With a tell function
   registered, ReadWhole measures the file and reads it at once; without one, ReadChunks grows a
   buffer until a short read. Both leave a spare byte after the data, which XML_ReadFile turns into
   the terminator. ParseFile owns the text and frees it whatever the parse returns. */
#define XML_READ_CHUNK 65536u

/* Without a tell function the size is learnt by reading to the end in chunks. */
static uint32_t ReadChunks(FILE *pstFile, char **ppszText, size_t *puiSize)
{
  char *pszText = NULL;
  size_t uiSize = 0;
  size_t uiCapacity = 0;
  for (;;) {
    /* Tested before the capacity is doubled: twice INT32_MAX is 4294967294, which still fits the
       cast to uint32_t. */
    if (uiSize + XML_READ_CHUNK + 1 > INT32_MAX) {
      XPAL_MemTypeFreeD(pszText, 0, __LINE__, __FILE__);
      return QBC_XML_ERR_NO_MEMORY;
    }
    if (uiSize + XML_READ_CHUNK + 1 > uiCapacity) {
      /* Doubling keeps copies rare. The first round needs 65537 bytes and takes 131074, enough for
         a second chunk; the third needs 196609 and takes 393218. */
      uiCapacity = (uiSize + XML_READ_CHUNK + 1) * 2;
      char *pszBigger = XPAL_MemTypeMallocD((uint32_t)uiCapacity, 0, __LINE__, __FILE__);
      if (pszBigger == NULL) {
        XPAL_MemTypeFreeD(pszText, 0, __LINE__, __FILE__);
        return QBC_XML_ERR_NO_MEMORY;
      }
      if (uiSize > 0) {
        (void)memcpy_s(pszBigger, uiCapacity, pszText, uiSize);
      }
      XPAL_MemTypeFreeD(pszText, 0, __LINE__, __FILE__);
      pszText = pszBigger;
    }
    const size_t uiGot = g_stXmlFileFuncs.pfnRead(pszText + uiSize, 1, XML_READ_CHUNK, pstFile);
    uiSize += uiGot;
    /* A file of exactly 65536 bytes takes a second read, which returns 0 and ends the loop. */
    if (uiGot < XML_READ_CHUNK) {
      break;
    }
  }
  *ppszText = pszText;
  *puiSize = uiSize;
  return QBC_XML_OK;
}

/* Size by seeking to the end, then one read of the whole file. */
static uint32_t ReadWhole(FILE *pstFile, char **ppszText, size_t *puiSize)
{
  if (g_stXmlFileFuncs.pfnSeek(pstFile, 0, SEEK_END) != 0) {
    return QBC_XML_ERR_READ;
  }
  const long lSize = g_stXmlFileFuncs.pfnTell(pstFile);
  if (lSize < 0) {
    return QBC_XML_ERR_READ;
  }
  if (lSize == 0) {
    return QBC_XML_ERR_SYNTAX;
  }
  /* Leaves room for the terminator: lSize + 1 is at most INT32_MAX. */
  if (lSize >= INT32_MAX) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  char *pszText = XPAL_MemTypeMallocD((uint32_t)lSize + 1, 0, __LINE__, __FILE__);
  if (pszText == NULL) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  /* Measuring left the position at the end, so it must go back first. The size is known here, so a
     short read is an error. */
  if (g_stXmlFileFuncs.pfnSeek(pstFile, 0, SEEK_SET) != 0 ||
      g_stXmlFileFuncs.pfnRead(pszText, 1, (size_t)lSize, pstFile) != (size_t)lSize) {
    XPAL_MemTypeFreeD(pszText, 0, __LINE__, __FILE__);
    return QBC_XML_ERR_READ;
  }
  *ppszText = pszText;
  *puiSize = (size_t)lSize;
  return QBC_XML_OK;
}

/* Whole file into a new zero-terminated heap text. */
static uint32_t XML_ReadFile(const char *pszPath, char **ppszText)
{
  /* Binary mode, so the byte count measured by seeking matches what is read. */
  FILE *pstFile = g_stXmlFileFuncs.pfnOpen(pszPath, "rb");
  if (pstFile == NULL) {
    return QBC_XML_ERR_OPEN;
  }
  char *pszText = NULL;
  size_t uiSize = 0;
  uint32_t uiRet = g_stXmlFileFuncs.pfnTell != NULL ? ReadWhole(pstFile, &pszText, &uiSize)
                                                    : ReadChunks(pstFile, &pszText, &uiSize);
  (void)g_stXmlFileFuncs.pfnClose(pstFile);
  /* Only ReadChunks can succeed with no data, and it still returns a buffer to free. Empty files
     thus give QBC_XML_ERR_SYNTAX on both paths. */
  if (uiRet == QBC_XML_OK && uiSize == 0) {
    XPAL_MemTypeFreeD(pszText, 0, __LINE__, __FILE__);
    uiRet = QBC_XML_ERR_SYNTAX;
  }
  if (uiRet != QBC_XML_OK) {
    return uiRet;
  }
  pszText[uiSize] = '\0';
  *ppszText = pszText;
  return QBC_XML_OK;
}

static uint32_t ParseFile(const char *pszPath, int iInSession, XmlNode **ppstDoc)
{
  if (ppstDoc == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  *ppstDoc = NULL;
  /* Checked after the result is cleared, so a missing path or a failed read leaves the caller with
     a null document. */
  if (pszPath == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  char *pszText = NULL;
  uint32_t uiRet = XML_ReadFile(pszPath, &pszText);
  if (uiRet != QBC_XML_OK) {
    return uiRet;
  }
  uiRet = XML_ParseText(pszText, iInSession, ppstDoc);
  XPAL_MemTypeFreeD(pszText, 0, __LINE__, __FILE__);
  return uiRet;
}

uint32_t QBC_XML_ParseFile(const char *pszPath, XmlNode **ppstDoc)
{
  return ParseFile(pszPath, 0, ppstDoc);
}

uint32_t QBC_XML_ParseFileEx(const char *pszPath, XmlNode **ppstDoc)
{
  return ParseFile(pszPath, 1, ppstDoc);
}
