/* Dotted paths from a start node: names select the first matching child, an index counts
 * among the selected node and its following namesakes. */
#include <string.h>

#include "checked_string.h"
#include "xml_internal.h"

/* Resolves a dotted path to a node of an XML tree. QBC_XML_GetNodeByUrl takes the components in
   turn from NextComponent: the first must match the start node itself, a later name goes down to
   the first matching child, and a number moves along that child's siblings. In "root.item.2.id",
   "item" selects the first item, "2" the next one of that name and "id" a child of it. The result
   is written only on success. */
#define XML_PATH_MAX 511
#define XML_INDEX_DIGITS 9

/* The next component into pszPart with "\." kept as a dot; null when none is left. */
static const char *NextComponent(const char *pszPath, char *pszPart)
{
  /* Skipping every dot here makes "a..b" equal to "a.b" and keeps a component from being empty. */
  while (*pszPath == '.') {
    pszPath++;
  }
  if (*pszPath == '\0') {
    return NULL;
  }
  size_t uiLen = 0;
  for (; *pszPath != '\0' && *pszPath != '.'; pszPath++) {
    if (pszPath[0] == '\\' && pszPath[1] == '.') {
      pszPath++;
    }
    /* No bound is checked, so the buffer must have room for the whole path and its terminator. */
    pszPart[uiLen++] = *pszPath;
  }
  pszPart[uiLen] = '\0';
  return pszPath;
}

static int IsIndex(const char *pszPart)
{
  return strspn(pszPart, "0123456789") == strlen(pszPart);
}

static int Matches(const char *pszPart, const XmlNode *pstNode)
{
  if (pstNode->pszName == NULL) {
    return 0;
  }
  /* Without a colon in the component the node's prefix is ignored: "item" matches x:item too. */
  if (strchr(pszPart, ':') == NULL || pstNode->pszPrefix == NULL) {
    return strcmp(pszPart, pstNode->pszName) == 0;
  }
  const size_t uiPrefixLen = strlen(pstNode->pszPrefix);
  const char *pszPrefix = strstr(pszPart, pstNode->pszPrefix);
  const char *pszName = strstr(pszPart, pstNode->pszName);
  return pszPrefix != NULL && pszPrefix[uiPrefixLen] == ':' &&
         pszName == pszPrefix + uiPrefixLen + 1;
}

static XmlNode *FirstMatchFrom(XmlNode *pstNode, const char *pszPart)
{
  while (pstNode != NULL && !Matches(pszPart, pstNode)) {
    pstNode = pstNode->pstNext;
  }
  return pstNode;
}

/* The index-th of the selected node and its following siblings that match the name. */
static uint32_t SelectIndex(XmlNode **ppstNode, const char *pszName, const char *pszIndex)
{
  /* Nine digits stay below 2^31, so the sum below fits even a 32-bit long. */
  if (strlen(pszIndex) > XML_INDEX_DIGITS) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  long lIndex = 0;
  for (const char *p = pszIndex; *p != '\0'; p++) {
    lIndex = lIndex * 10 + (*p - '0');
  }
  if (lIndex == 0) {
    return QBC_XML_ERR_PATH;
  }
  XmlNode *pstNode = *ppstNode;
  /* Index 1 takes no step and keeps the selected node; index 3 takes two. */
  while (--lIndex > 0 && pstNode != NULL) {
    pstNode = FirstMatchFrom(pstNode->pstNext, pszName);
  }
  if (pstNode == NULL) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  *ppstNode = pstNode;
  return QBC_XML_OK;
}

uint32_t QBC_XML_GetNodeByUrl(XmlNode *pstStart, const char *pszPath, XmlNode **ppstResult)
{
  if (pstStart == NULL || pszPath == NULL || ppstResult == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  const size_t uiLen = strlen(pszPath);
  if (uiLen == 0 || uiLen > XML_PATH_MAX) {
    return QBC_XML_ERR_PARAM;
  }
  char szPart[XML_PATH_MAX + 1];
  char szName[XML_PATH_MAX + 1];
  pszPath = NextComponent(pszPath, szName);
  if (pszPath == NULL || !Matches(szName, pstStart)) {
    return QBC_XML_ERR_NOT_FOUND;
  }
  XmlNode *pstNode = pstStart;
  /* An index is accepted only right after a child's name: "root.2" and "root.item.2.1" are path
     errors. */
  int iAfterName = 0;
  while ((pszPath = NextComponent(pszPath, szPart)) != NULL) {
    uint32_t uiRet = QBC_XML_OK;
    if (IsIndex(szPart)) {
      uiRet = iAfterName ? SelectIndex(&pstNode, szName, szPart) : QBC_XML_ERR_PATH;
      iAfterName = 0;
    } else {
      pstNode = FirstMatchFrom(pstNode->pstFirstChild, szPart);
      uiRet = pstNode == NULL ? QBC_XML_ERR_NOT_FOUND : QBC_XML_OK;
      (void)strcpy_s(szName, sizeof(szName), szPart);
      iAfterName = 1;
    }
    if (uiRet != QBC_XML_OK) {
      return uiRet;
    }
  }
  *ppstResult = pstNode;
  return QBC_XML_OK;
}
