/* Cutting a text into spans at a separator. */
#include <stddef.h>

#include "http_internal.h"
#include "xpal_mem.h"

/* Cuts a text into a linked list of spans. HTTP_SplitText finds each separator and has AppendSpan
   add the piece before it, then the rest; HTTP_FreeSplitList releases the nodes and the list, also
   when a split fails halfway. The spans point into the caller's text, which must outlive the list
   and is never freed here. */
void HTTP_FreeSplitList(HttpSplitList *pstList)
{
  if (pstList == NULL) {
    return;
  }
  HttpSplitNode *pstNode = pstList->pstHead;
  while (pstNode != NULL) {
    HttpSplitNode *pstNext = pstNode->pstNext;
    (void)XPAL_MemTypeFreeD(pstNode, HTTP_MEM_TYPE, __LINE__, __FILE__);
    pstNode = pstNext;
  }
  (void)XPAL_MemTypeFreeD(pstList, HTTP_MEM_TYPE, __LINE__, __FILE__);
}

static int32_t AppendSpan(HttpSplitList *pstList, const char *pcText, int64_t llLen)
{
  HttpSplitNode *pstNode = (HttpSplitNode *)XPAL_MemTypeMallocS((uint32_t)sizeof(HttpSplitNode), 0,
                                                                HTTP_MEM_TYPE, __LINE__, __FILE__);
  if (pstNode == NULL) {
    return 1;
  }
  pstNode->pcText = pcText;
  pstNode->llLen = llLen;
  if (pstList->pstTail == NULL) {
    pstList->pstHead = pstNode;
  } else {
    pstList->pstTail->pstNext = pstNode;
  }
  pstList->pstTail = pstNode;
  pstList->llCount++;
  return 0;
}

HttpSplitList *HTTP_SplitText(const char *pcText, int64_t llStart, int64_t llEnd, const char *pcSep,
                              int64_t llSepLen)
{
  if (pcText == NULL || llStart < 0 || llEnd < llStart) {
    return NULL;
  }
  HttpSplitList *pstList = (HttpSplitList *)XPAL_MemTypeMallocS((uint32_t)sizeof(HttpSplitList), 0,
                                                                HTTP_MEM_TYPE, __LINE__, __FILE__);
  if (pstList == NULL) {
    return NULL;
  }
  const char *pc = pcText + llStart;
  const char *const pcEnd = pcText + llEnd;
  if (pcSep != NULL && llSepLen > 0) {
    const char *pcFound;
    /* With " " as separator, "a  b" gives "a", an empty span and "b". Without a separator the
       whole range becomes one span. */
    while ((pcFound = HTTP_FindBytes(pc, pcEnd - pc, pcSep, llSepLen)) != NULL) {
      if (AppendSpan(pstList, pc, pcFound - pc) != 0) {
        HTTP_FreeSplitList(pstList);
        return NULL;
      }
      pc = pcFound + llSepLen;
    }
  }
  /* The rest is added even when empty, so a returned list has at least one node and callers can
     use pstHead unchecked. */
  if (AppendSpan(pstList, pc, pcEnd - pc) != 0) {
    HTTP_FreeSplitList(pstList);
    return NULL;
  }
  return pstList;
}
