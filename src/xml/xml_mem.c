/* Memory of XML trees: the general heap, or a memory session whose blocks go at once. */
#include <stdalign.h>
#include "checked_string.h"

#include "xml_internal.h"
#include "xpal_mem.h"

/* Block header; the block's bytes follow it. The first block also knows the last one. */
struct XmlMemSession {
  char *pcFree;
  int32_t iRemain;
  int32_t iSize;
  struct XmlMemSession *pstNext;
  struct XmlMemSession *pstLast;
};

/* Every allocation is rounded to this, so records that follow odd-length texts in a block
 * stay aligned. */
#define XML_ALIGN ((size_t)alignof(max_align_t))
#define XML_ROUND(n) (((size_t)(n) + XML_ALIGN - 1) & ~(XML_ALIGN - 1))
#define XML_BLOCK_HEADER XML_ROUND(sizeof(XmlMemSession))

static XmlMemSession *NewBlock(int32_t iSize)
{
  if ((uint64_t)iSize + XML_BLOCK_HEADER > UINT32_MAX) {
    return NULL;
  }
  XmlMemSession *pstBlock =
      XPAL_MemTypeMallocS((uint32_t)(XML_BLOCK_HEADER + (size_t)iSize), 0, 0, __LINE__, __FILE__);
  if (pstBlock == NULL) {
    return NULL;
  }
  pstBlock->pcFree = (char *)pstBlock + XML_BLOCK_HEADER;
  pstBlock->iRemain = iSize;
  pstBlock->iSize = iSize;
  return pstBlock;
}

XmlMemSession *XML_MemSessionBegin(int32_t iSize)
{
  XmlMemSession *pstSession = iSize <= 0 ? NULL : NewBlock(iSize);
  if (pstSession != NULL) {
    pstSession->pstLast = pstSession;
  }
  return pstSession;
}

static void *TakeFrom(XmlMemSession *pstBlock, size_t uiSize)
{
  void *pMem = pstBlock->pcFree;
  pstBlock->pcFree += uiSize;
  pstBlock->iRemain -= (int32_t)uiSize;
  return pMem;
}

/* Bumps from the last block, or from a new one of the last one's size (doubled until it
 * holds the request). Earlier blocks are not searched again: the first-fit walk made a
 * large session parse quadratic, for the few bytes left at their ends. */
static void *XML_MemSpecialMalloc(XmlMemSession *pstSession, int32_t iSize)
{
  if (pstSession == NULL || iSize <= 0 || (size_t)iSize > INT32_MAX - XML_ALIGN) {
    return NULL;
  }
  const size_t uiSize = XML_ROUND(iSize);
  XmlMemSession *pstLast = pstSession->pstLast;
  if ((size_t)pstLast->iRemain >= uiSize) {
    return TakeFrom(pstLast, uiSize);
  }
  int64_t lSize = pstLast->iSize;
  while (lSize < (int64_t)uiSize) {
    lSize *= 2;
  }
  if (lSize > INT32_MAX) {
    return NULL;
  }
  XmlMemSession *pstBlock = NewBlock((int32_t)lSize);
  if (pstBlock == NULL) {
    return NULL;
  }
  pstLast->pstNext = pstBlock;
  pstSession->pstLast = pstBlock;
  return TakeFrom(pstBlock, uiSize);
}

void XML_MemSessionEnd(XmlMemSession *pstSession)
{
  while (pstSession != NULL) {
    XmlMemSession *pstNext = pstSession->pstNext;
    XPAL_MemTypeFreeD(pstSession, 0, __LINE__, __FILE__);
    pstSession = pstNext;
  }
}

void *XML_Malloc(XmlMemSession *pstSession, size_t uiSize)
{
  if (uiSize == 0 || uiSize > INT32_MAX) {
    return NULL;
  }
  if (pstSession != NULL) {
    return XML_MemSpecialMalloc(pstSession, (int32_t)uiSize);
  }
  return XPAL_MemTypeMallocS((uint32_t)uiSize, 0, 0, __LINE__, __FILE__);
}

void XML_Free(XmlMemSession *pstSession, void *pMem)
{
  if (pstSession == NULL) {
    XPAL_MemTypeFreeD(pMem, 0, __LINE__, __FILE__);
  }
}

char *XML_Strndup(XmlMemSession *pstSession, const char *pszText, size_t uiLen)
{
  char *pszCopy = XML_Malloc(pstSession, uiLen + 1);
  if (pszCopy != NULL) {
    (void)memcpy_s(pszCopy, uiLen + 1, pszText, uiLen);
    pszCopy[uiLen] = '\0';
  }
  return pszCopy;
}

XmlNode *XML_TopNode(const XmlNode *pstNode)
{
  while (pstNode->pstParent != NULL) {
    pstNode = pstNode->pstParent;
  }
  return (XmlNode *)pstNode;
}

XmlMemSession *XML_Domain(const XmlNode *pstNode)
{
  const XmlNode *pstTop = XML_TopNode(pstNode);
  if (pstTop->pstNext != NULL || pstTop->pstPrev != NULL) {
    return NULL;
  }
  return pstTop->pstSession;
}

int XML_IsSessionDocument(const XmlNode *pstNode)
{
  return pstNode->ucIsDocument && pstNode->pstSession != NULL;
}
