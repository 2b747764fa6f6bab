/* Attributes of elements and documents. */
#include <stdlib.h>
#include <string.h>

#include "xml_internal.h"

/* Looks up, adds, changes, removes and walks the attributes of an element or document, chained
   from pstFirstAttr through pstNext. The calls check their arguments, find an attribute by its
   prefix and name through XML_FindAttr where one is named, and then work on that node. Typed
   values travel as text in both directions. XML_HasDuplicateAttr stands apart: it works on an
   array of attribute pointers, not on an element's list. */
static int SameText(const char *pszA, const char *pszB)
{
  /* Two nulls are equal but a null and a text are not, so an attribute without a prefix matches
     only a search without one. */
  if (pszA == NULL || pszB == NULL) {
    return pszA == pszB;
  }
  return strcmp(pszA, pszB) == 0;
}

XmlNode *XML_FindAttr(const XmlNode *pstElem, const char *pszPrefix, const char *pszName)
{
  /* Done once before the loop, so "" and null both find the attribute that has no prefix. */
  pszPrefix = XML_NoneIfEmpty(pszPrefix);
  for (XmlNode *pstAttr = pstElem->pstFirstAttr; pstAttr != NULL; pstAttr = pstAttr->pstNext) {
    if (SameText(pstAttr->pszPrefix, pszPrefix) && SameText(pstAttr->pszName, pszName)) {
      return pstAttr;
    }
  }
  return NULL;
}

/* Null prefixes first, then by prefix, then by name. */
static int CompareAttr(const void *pA, const void *pB)
{
  /* qsort passes pointers to the array's slots, and the slots are pointers themselves, hence the
     double indirection. */
  const XmlNode *pstA = *(XmlNode *const *)pA;
  const XmlNode *pstB = *(XmlNode *const *)pB;
  /* Settles the case of a single null prefix, so that strcmp below sees two prefixes or is
     skipped. Names are compared without a null check and must be set. */
  if ((pstA->pszPrefix == NULL) != (pstB->pszPrefix == NULL)) {
    return pstA->pszPrefix == NULL ? -1 : 1;
  }
  const int iPrefix = pstA->pszPrefix == NULL ? 0 : strcmp(pstA->pszPrefix, pstB->pszPrefix);
  return iPrefix != 0 ? iPrefix : strcmp(pstA->pszName, pstB->pszName);
}

/* Sorting puts equal prefix and name pairs side by side, so one pass over neighbours is enough:
   names a, b, a become a, a, b and match at i = 1. The caller's array is left reordered. */
int XML_HasDuplicateAttr(XmlNode **ppstAttrs, size_t uiCount)
{
  if (uiCount < 2) {
    return 0;
  }
  qsort(ppstAttrs, uiCount, sizeof(ppstAttrs[0]), CompareAttr);
  for (size_t i = 1; i < uiCount; i++) {
    if (CompareAttr(&ppstAttrs[i - 1], &ppstAttrs[i]) == 0) {
      return 1;
    }
  }
  return 0;
}

/* Documents pass too, since a document is its own root element. */
static int IsElement(const XmlNode *pstNode)
{
  return pstNode != NULL && pstNode->cType != QBC_XML_ATTRIBUTE;
}

/* Hands out the attribute's own pointers; a null out pointer skips that field. */
static void GiveFields(const XmlNode *pstAttr, char **ppszPrefix, char **ppszName, char **ppszValue)
{
  if (ppszPrefix != NULL) {
    *ppszPrefix = pstAttr->pszPrefix;
  }
  if (ppszName != NULL) {
    *ppszName = pstAttr->pszName;
  }
  if (ppszValue != NULL) {
    *ppszValue = pstAttr->pszValue;
  }
}

uint32_t QBC_XML_AddAttr(XmlNode *pstElem, const char *pszPrefix, const char *pszName,
                         const char *pszValue)
{
  if (!IsElement(pstElem) || XML_NoneIfEmpty(pszName) == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  /* A tree whose top node has siblings is refused before anything is allocated. */
  const XmlNode *pstTop = XML_TopNode(pstElem);
  if (pstTop->pstNext != NULL || pstTop->pstPrev != NULL) {
    return QBC_XML_ERR_PARAM;
  }
  if (XML_FindAttr(pstElem, pszPrefix, pszName) != NULL) {
    return QBC_XML_ERR_ATTR_EXISTS;
  }
  XmlNode *pstAttr = XML_NewNode(XML_Domain(pstElem), QBC_XML_ATTRIBUTE);
  if (pstAttr == NULL) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  /* The texts are set while the attribute is still loose, so a failure frees it and leaves the
     element as it was. */
  if (XML_SetPrefix(pstAttr, pszPrefix) != QBC_XML_OK ||
      XML_SetName(pstAttr, pszName) != QBC_XML_OK ||
      XML_SetValue(pstAttr, pszValue) != QBC_XML_OK) {
    XML_FreeTree(pstAttr);
    return QBC_XML_ERR_NO_MEMORY;
  }
  /* Linked first, because the name table belongs to the document and a loose attribute has no tree
     leading to one. */
  XML_LinkLastAttr(pstElem, pstAttr);
  XML_ShareName(pstAttr);
  return QBC_XML_OK;
}

uint32_t QBC_XML_SetAttr(XmlNode *pstElem, const char *pszPrefix, const char *pszName,
                         const char *pszValue)
{
  if (!IsElement(pstElem) || pszName == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  /* A missing attribute is an error here, not a reason to create one. */
  XmlNode *pstAttr = XML_FindAttr(pstElem, pszPrefix, pszName);
  if (pstAttr == NULL) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  uint32_t uiRet = XML_SetValue(pstAttr, pszValue);
  XML_ShareName(pstAttr);
  return uiRet;
}

uint32_t QBC_XML_RemoveAttr(XmlNode *pstElem, const char *pszPrefix, const char *pszName)
{
  if (!IsElement(pstElem) || pszName == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  XmlNode *pstAttr = XML_FindAttr(pstElem, pszPrefix, pszName);
  if (pstAttr == NULL) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  /* Walks the links rather than the nodes, so the first attribute needs no special case: removing
     b from a, b, c stops at a's pstNext, which then receives c. The loop needs no null check
     because the search above found the node in this list. */
  XmlNode **ppstLink = &pstElem->pstFirstAttr;
  while (*ppstLink != pstAttr) {
    ppstLink = &(*ppstLink)->pstNext;
  }
  *ppstLink = pstAttr->pstNext;
  /* Cut loose before freeing, so the element and the attributes behind it are out of reach of
     XML_FreeTree. */
  pstAttr->pstParent = NULL;
  pstAttr->pstNext = NULL;
  XML_FreeTree(pstAttr);
  return QBC_XML_OK;
}

uint32_t QBC_XML_GetAttr(const XmlNode *pstElem, const char *pszPrefix, const char *pszName,
                         char **ppszValue)
{
  if (!IsElement(pstElem) || pszName == NULL || ppszValue == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  const XmlNode *pstAttr = XML_FindAttr(pstElem, pszPrefix, pszName);
  if (pstAttr == NULL) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  *ppszValue = pstAttr->pszValue;
  return QBC_XML_OK;
}

uint32_t QBC_XML_GetFirstAttrEx(const XmlNode *pstElem, char **ppszPrefix, char **ppszName,
                                char **ppszValue, XmlNode **ppstAttr)
{
  if (!IsElement(pstElem)) {
    return QBC_XML_ERR_PARAM;
  }
  if (pstElem->pstFirstAttr == NULL) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  GiveFields(pstElem->pstFirstAttr, ppszPrefix, ppszName, ppszValue);
  if (ppstAttr != NULL) {
    *ppstAttr = pstElem->pstFirstAttr;
  }
  return QBC_XML_OK;
}

uint32_t QBC_XML_GetFirstAttr(const XmlNode *pstElem, char **ppszPrefix, char **ppszName,
                              char **ppszValue)
{
  return QBC_XML_GetFirstAttrEx(pstElem, ppszPrefix, ppszName, ppszValue, NULL);
}

/* Searches by name on each call. An unknown attribute and the last one give the same result,
   QBC_XML_ERR_NOT_FOUND. */
uint32_t QBC_XML_GetNextSiblingAttr(const XmlNode *pstElem, const char *pszPrefix,
                                    const char *pszName, char **ppszNextPrefix, char **ppszNextName,
                                    char **ppszNextValue)
{
  if (!IsElement(pstElem) || pszName == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  const XmlNode *pstAttr = XML_FindAttr(pstElem, pszPrefix, pszName);
  if (pstAttr == NULL || pstAttr->pstNext == NULL) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  GiveFields(pstAttr->pstNext, ppszNextPrefix, ppszNextName, ppszNextValue);
  return QBC_XML_OK;
}

uint32_t QBC_XML_GetNextSiblingAttrEx(const XmlNode *pstElem, char **ppszPrefix, char **ppszName,
                                      char **ppszValue, XmlNode **ppstCursor)
{
  if (!IsElement(pstElem) || ppstCursor == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  /* A null cursor starts at the first attribute. The cursor moves only on success, so after the
     last attribute it stays there and a repeated call fails again. The node it points at must
     still be linked. */
  XmlNode *pstNext = *ppstCursor == NULL ? pstElem->pstFirstAttr : (*ppstCursor)->pstNext;
  if (pstNext == NULL) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  GiveFields(pstNext, ppszPrefix, ppszName, ppszValue);
  *ppstCursor = pstNext;
  return QBC_XML_OK;
}

uint32_t QBC_XML_SetAttrValueEx(XmlNode *pstElem, const char *pszPrefix, const char *pszName,
                                uint32_t uiValueType, const void *pValue)
{
  char szText[32];
  if (!IsElement(pstElem) || pszName == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  /* Formatting comes first, so a value that cannot be formatted leaves the attributes untouched. */
  uint32_t uiRet = XML_FormatTyped(uiValueType, pValue, szText, sizeof(szText));
  if (uiRet != QBC_XML_OK) {
    return uiRet;
  }
  /* Unlike QBC_XML_SetAttr, this creates the attribute when it is missing. */
  if (XML_FindAttr(pstElem, pszPrefix, pszName) == NULL) {
    return QBC_XML_AddAttr(pstElem, pszPrefix, pszName, szText);
  }
  return QBC_XML_SetAttr(pstElem, pszPrefix, pszName, szText);
}

uint32_t QBC_XML_GetAttrValueEx(const XmlNode *pstElem, const char *pszPrefix, const char *pszName,
                                uint32_t uiValueType, void *pResult)
{
  char *pszValue = NULL;
  uint32_t uiRet = QBC_XML_GetAttr(pstElem, pszPrefix, pszName, &pszValue);
  /* An attribute without a value reaches XML_ParseTyped as a null text. */
  return uiRet != QBC_XML_OK ? uiRet : XML_ParseTyped(pszValue, uiValueType, pResult);
}
