/* The serialiser's growable text. */
#include "xml_membuf.h"

#include <string.h>

#include "checked_string.h"
#include "qbc_xml.h"
#include "xpal_mem.h"

void XML_MembufInit(XML_MemBuf *pstBuf)
{
  *pstBuf = (XML_MemBuf){NULL, 0, 0, XML_MEMBUF_STEP};
  pstBuf->pszText = XPAL_MemTypeMallocD(XML_MEMBUF_RESERVE + 1, 0, __LINE__, __FILE__);
  if (pstBuf->pszText != NULL) {
    pstBuf->pszText[0] = '\0';
    pstBuf->uiCapacity = XML_MEMBUF_RESERVE;
  }
}

static char *Allocate(uint64_t ulCapacity)
{
  return ulCapacity >= UINT32_MAX
             ? NULL
             : XPAL_MemTypeMallocD((uint32_t)ulCapacity + 1, 0, __LINE__, __FILE__);
}

/* Moves the text into a new buffer of that capacity, which must hold it. */
static uint32_t Reallocate(XML_MemBuf *pstBuf, uint64_t ulCapacity)
{
  char *pszText = Allocate(ulCapacity);
  if (pszText == NULL) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  if (pstBuf->pszText != NULL) {
    (void)memcpy_s(pszText, ulCapacity + 1, pstBuf->pszText, pstBuf->uiLen + 1);
  } else {
    pszText[0] = '\0';
  }
  XPAL_MemTypeFreeD(pstBuf->pszText, 0, __LINE__, __FILE__);
  pstBuf->pszText = pszText;
  pstBuf->uiCapacity = (uint32_t)ulCapacity;
  return QBC_XML_OK;
}

/* Room for uiNeeded bytes of text: the capacity grows by the step or by what is missing,
 * whichever is more, and by exactly what is missing when that much cannot be had. */
static uint32_t MakeRoom(XML_MemBuf *pstBuf, uint64_t ulNeeded)
{
  if (ulNeeded <= pstBuf->uiCapacity && pstBuf->pszText != NULL) {
    return QBC_XML_OK;
  }
  const uint64_t ulMissing = ulNeeded - pstBuf->uiCapacity;
  const uint64_t ulCapacity =
      pstBuf->uiCapacity + (ulMissing > pstBuf->uiStep ? ulMissing : pstBuf->uiStep);
  return Reallocate(pstBuf, ulCapacity) == QBC_XML_OK ? QBC_XML_OK : Reallocate(pstBuf, ulNeeded);
}

uint32_t XML_MemBufInsert(XML_MemBuf *pstBuf, uint32_t uiPos, const char *pcBytes, size_t uiLen)
{
  if (uiPos > pstBuf->uiLen || (pcBytes == NULL && uiLen > 0)) {
    return QBC_XML_ERR_PARAM;
  }
  const uint32_t uiRet = MakeRoom(pstBuf, (uint64_t)pstBuf->uiLen + uiLen);
  if (uiRet != QBC_XML_OK) {
    return uiRet;
  }
  char *pcAt = pstBuf->pszText + uiPos;
  memmove(pcAt + uiLen, pcAt, pstBuf->uiLen - uiPos + 1);
  if (uiLen > 0) {
    memcpy(pcAt, pcBytes, uiLen);
  }
  pstBuf->uiLen += (uint32_t)uiLen;
  return QBC_XML_OK;
}

uint32_t XML_MemBufAppend(XML_MemBuf *pstBuf, const char *pcBytes, size_t uiLen)
{
  return XML_MemBufInsert(pstBuf, pstBuf->uiLen, pcBytes, uiLen);
}

uint32_t XML_MemBufAppendStr(XML_MemBuf *pstBuf, const char *pszText)
{
  return XML_MemBufAppend(pstBuf, pszText, strlen(pszText));
}

/* The source is copied in before a shrink moves the text, so it may lie in the buffer. */
uint32_t XML_MemBufAssign(XML_MemBuf *pstBuf, const char *pcBytes, size_t uiLen)
{
  if (pcBytes == NULL) {
    XML_MembufDestroy(pstBuf);
    return pstBuf->pszText != NULL ? QBC_XML_OK : QBC_XML_ERR_NO_MEMORY;
  }
  if (uiLen > pstBuf->uiCapacity || pstBuf->pszText == NULL) {
    const uint32_t uiRet = MakeRoom(pstBuf, uiLen);
    if (uiRet != QBC_XML_OK) {
      return uiRet;
    }
  }
  /* Far fewer bytes than the text had: the buffer shrinks to them and one step. */
  const int iShrink = uiLen < pstBuf->uiLen && pstBuf->uiCapacity - uiLen > pstBuf->uiStep;
  memmove(pstBuf->pszText, pcBytes, uiLen);
  pstBuf->uiLen = (uint32_t)uiLen;
  pstBuf->pszText[uiLen] = '\0';
  /* A shrink that cannot be had leaves the larger buffer, which holds the text as well. */
  if (iShrink) {
    (void)Reallocate(pstBuf, (uint64_t)uiLen + pstBuf->uiStep);
  }
  return QBC_XML_OK;
}

uint32_t XML_MemBufAssignStr(XML_MemBuf *pstBuf, const char *pszText)
{
  return XML_MemBufAssign(pstBuf, pszText, pszText == NULL ? 0 : strlen(pszText));
}

void XML_MembufDestroy(XML_MemBuf *pstBuf)
{
  XPAL_MemTypeFreeD(pstBuf->pszText, 0, __LINE__, __FILE__);
  XML_MembufInit(pstBuf);
}
