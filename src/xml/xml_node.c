/* Node records and their texts: creating, changing and reading nodes. */
#include <string.h>

#include "xml_internal.h"

/* Creates, changes and reads node records, whose prefix, name and value are separate texts in the
   memory the node came from, a session or the heap. Creation and the setters all end in
   ReplaceText, which copies the new text and only then releases the old one. The owned flags of
   name and value tell the release whether the text is the node's to free, so they must change
   together with the pointers. */
XmlNode *XML_NewNode(XmlMemSession *pstSession, int8_t cType)
{
  /* Only documents carry the name table. */
  const size_t uiSize =
      cType == QBC_XML_DOCUMENT ? sizeof(XmlNode) : offsetof(XmlNode, aacNameTable);
  /* The record comes zeroed, so links, texts and owned flags start out empty. For other types it
     ends where aacNameTable begins, and that field must not be touched on them. */
  XmlNode *pstNode = XML_Malloc(pstSession, uiSize);
  if (pstNode != NULL) {
    pstNode->pstSession = pstSession;
    pstNode->cType = cType;
    pstNode->ucIsDocument = cType == QBC_XML_DOCUMENT;
  }
  return pstNode;
}

const char *XML_NoneIfEmpty(const char *pszText)
{
  return pszText == NULL || pszText[0] == '\0' ? NULL : pszText;
}

/* A text field of the node with its owned flag (the prefix is always the node's). */
static void ReleaseText(XmlNode *pstNode, char **ppszField, uint8_t *pucOwned)
{
  /* A null flag pointer means the prefix, which is freed without asking. A name or value with its
     flag at 0 belongs elsewhere, so only the pointer is dropped. For a session node XML_Free does
     nothing and the bytes stay until the session ends. */
  if (pucOwned == NULL || *pucOwned) {
    XML_Free(pstNode->pstSession, *ppszField);
  }
  *ppszField = NULL;
  if (pucOwned != NULL) {
    *pucOwned = 0;
  }
}

void XML_ReleaseName(XmlNode *pstNode)
{
  ReleaseText(pstNode, &pstNode->pszName, &pstNode->ucNameOwned);
}

void XML_ReleaseValue(XmlNode *pstNode)
{
  ReleaseText(pstNode, &pstNode->pszValue, &pstNode->ucValueOwned);
}

void XML_ReleasePrefix(XmlNode *pstNode)
{
  ReleaseText(pstNode, &pstNode->pszPrefix, NULL);
}

/* Replaces a field with a copy of a non-empty text in the node's memory, or clears it. */
static uint32_t ReplaceText(XmlNode *pstNode, char **ppszField, uint8_t *pucOwned,
                            const char *pszText)
{
  char *pszCopy = NULL;
  if (XML_NoneIfEmpty(pszText) != NULL) {
    /* The copy comes before the release: when memory runs out the old text is still in place, and
       pszText may be the very text the field holds now. */
    pszCopy = XML_Strndup(pstNode->pstSession, pszText, strlen(pszText));
    if (pszCopy == NULL) {
      return QBC_XML_ERR_NO_MEMORY;
    }
  }
  ReleaseText(pstNode, ppszField, pucOwned);
  *ppszField = pszCopy;
  if (pucOwned != NULL) {
    *pucOwned = pszCopy != NULL;
  }
  return QBC_XML_OK;
}

uint32_t XML_SetName(XmlNode *pstNode, const char *pszName)
{
  return ReplaceText(pstNode, &pstNode->pszName, &pstNode->ucNameOwned, pszName);
}

uint32_t XML_SetValue(XmlNode *pstNode, const char *pszValue)
{
  return ReplaceText(pstNode, &pstNode->pszValue, &pstNode->ucValueOwned, pszValue);
}

uint32_t XML_SetPrefix(XmlNode *pstNode, const char *pszPrefix)
{
  return ReplaceText(pstNode, &pstNode->pszPrefix, NULL, pszPrefix);
}

static uint32_t CreateIn(XmlMemSession *pstSession, int32_t iType, const char *pszPrefix,
                         const char *pszName, const char *pszValue, XmlNode **ppstNode)
{
  XmlNode *pstNode = XML_NewNode(pstSession, (int8_t)iType);
  if (pstNode == NULL) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  /* The fields start null, so these calls have nothing to release, and a null or empty argument
     leaves its field null. */
  if (XML_SetPrefix(pstNode, pszPrefix) != QBC_XML_OK ||
      XML_SetName(pstNode, pszName) != QBC_XML_OK ||
      XML_SetValue(pstNode, pszValue) != QBC_XML_OK) {
    /* Session memory stays with its session. */
    if (pstSession == NULL) {
      /* The new node is not linked anywhere yet, as XML_FreeTree requires, and takes the texts set
         so far with it. */
      XML_FreeTree(pstNode);
    }
    return QBC_XML_ERR_NO_MEMORY;
  }
  *ppstNode = pstNode;
  return QBC_XML_OK;
}

static int CreatableType(int32_t iType)
{
  return iType == QBC_XML_ELEMENT || iType == QBC_XML_DOCUMENT;
}

uint32_t QBC_XML_CreateNode(int32_t iType, const char *pszPrefix, const char *pszName,
                            const char *pszValue, XmlNode **ppstNode)
{
  if (ppstNode == NULL || !CreatableType(iType)) {
    return QBC_XML_ERR_PARAM;
  }
  return CreateIn(NULL, iType, pszPrefix, pszName, pszValue, ppstNode);
}

/* A document gets a session of its own; an element lives in the given one. */
uint32_t QBC_XML_CreateNodeEx(XmlMemSession *pstSession, int32_t iType, const char *pszPrefix,
                              const char *pszName, const char *pszValue, XmlNode **ppstNode)
{
  if (ppstNode == NULL || !CreatableType(iType)) {
    return QBC_XML_ERR_PARAM;
  }
  if (iType == QBC_XML_ELEMENT) {
    /* With a null session the element lives on the heap, just as from QBC_XML_CreateNode. */
    return CreateIn(pstSession, iType, pszPrefix, pszName, pszValue, ppstNode);
  }
  XmlMemSession *pstOwn = XML_MemSessionBegin(XML_SESSION_FIRST_BLOCK);
  if (pstOwn == NULL) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  uint32_t uiRet = CreateIn(pstOwn, iType, pszPrefix, pszName, pszValue, ppstNode);
  if (uiRet != QBC_XML_OK) {
    /* CreateIn leaves a failed node in its session, so ending the session here is what releases
       it. */
    XML_MemSessionEnd(pstOwn);
  }
  return uiRet;
}

/* Null leaves a field, empty clears it. */
uint32_t QBC_XML_SetNode(XmlNode *pstNode, const char *pszPrefix, const char *pszName,
                         const char *pszValue)
{
  if (pstNode == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  /* The fields are set in turn without undoing: if the copy of the name fails, a new prefix stays
     and the value is not touched. */
  if ((pszPrefix != NULL && XML_SetPrefix(pstNode, pszPrefix) != QBC_XML_OK) ||
      (pszName != NULL && XML_SetName(pstNode, pszName) != QBC_XML_OK) ||
      (pszValue != NULL && XML_SetValue(pstNode, pszValue) != QBC_XML_OK)) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  return QBC_XML_OK;
}

/* Hands out the node's own pointers, not copies: they last until that text is replaced or
   released, and a cleared field reads as null. Each output may be null when the caller does not
   want it. */
uint32_t QBC_XML_GetNodeValue(const XmlNode *pstNode, int32_t *piType, char **ppszPrefix,
                              char **ppszName, char **ppszValue)
{
  if (pstNode == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  if (piType != NULL) {
    *piType = pstNode->cType;
  }
  if (ppszPrefix != NULL) {
    *ppszPrefix = pstNode->pszPrefix;
  }
  if (ppszName != NULL) {
    *ppszName = pstNode->pszName;
  }
  if (ppszValue != NULL) {
    *ppszValue = pstNode->pszValue;
  }
  return QBC_XML_OK;
}

uint32_t QBC_XML_SetNodeValueEx(XmlNode *pstNode, uint32_t uiValueType, const void *pValue)
{
  char szText[32];
  if (pstNode == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  uint32_t uiRet = XML_FormatTyped(uiValueType, pValue, szText, sizeof(szText));
  /* XML_SetValue copies the text, so the local buffer may go out of scope. */
  return uiRet != QBC_XML_OK ? uiRet : XML_SetValue(pstNode, szText);
}

uint32_t QBC_XML_GetNodeValueEx(const XmlNode *pstNode, uint32_t uiValueType, void *pResult)
{
  if (pstNode == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  return XML_ParseTyped(pstNode->pszValue, uiValueType, pResult);
}
