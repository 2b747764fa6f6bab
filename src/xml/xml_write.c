/* The serialiser: a node with its subtree, or its opening or closing part, as XML text.
 * Nothing is indented and no declaration is written; every tag line ends in a line feed. */
#include <stdio.h>
#include <string.h>

#include "xml_decode.h"
#include "xml_internal.h"
#include "xml_membuf.h"

typedef enum { WRITE_FULL, WRITE_HEAD, WRITE_TAIL } XmlWriteMode;

typedef enum { TEXT_VALUE, TEXT_NAME } XmlTextKind;

/* What a byte is written as, or null for itself. A value keeps an "&" that starts a
 * reference the parser decodes; a name has every "&" escaped and the bytes that would end
 * its word written as character references, so that it reads back as it is. */
static const char *EscapeOf(const char *p, const char *pcEnd, XmlTextKind eKind)
{
  switch (*p) {
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return eKind == TEXT_VALUE && XML_ReferenceLen(p, pcEnd) > 0 ? NULL : "&amp;";
    default:
      break;
  }
  if (eKind == TEXT_VALUE) {
    return NULL;
  }
  switch (*p) {
    case ' ':
      return "&#32;";
    case '\t':
      return "&#9;";
    case '\n':
      return "&#10;";
    case '\r':
      return "&#13;";
    case '=':
      return "&#61;";
    case '/':
      return "&#47;";
    default:
      return NULL;
  }
}

static uint32_t WriteEscaped(XML_MemBuf *pstBuf, const char *pszText, XmlTextKind eKind)
{
  uint32_t uiRet = QBC_XML_OK;
  const char *pcEnd = pszText + strlen(pszText);
  const char *pcRun = pszText;
  for (const char *p = pszText; p < pcEnd && uiRet == QBC_XML_OK; p++) {
    const char *pszEscape = EscapeOf(p, pcEnd, eKind);
    if (pszEscape != NULL) {
      uiRet = XML_MemBufAppend(pstBuf, pcRun, (size_t)(p - pcRun));
      if (uiRet == QBC_XML_OK) {
        uiRet = XML_MemBufAppendStr(pstBuf, pszEscape);
      }
      pcRun = p + 1;
    }
  }
  return uiRet == QBC_XML_OK ? XML_MemBufAppendStr(pstBuf, pcRun) : uiRet;
}

static uint32_t WriteName(XML_MemBuf *pstBuf, const XmlNode *pstNode)
{
  uint32_t uiRet = QBC_XML_OK;
  if (pstNode->pszPrefix != NULL) {
    uiRet = WriteEscaped(pstBuf, pstNode->pszPrefix, TEXT_NAME);
    if (uiRet == QBC_XML_OK) {
      uiRet = XML_MemBufAppendStr(pstBuf, ":");
    }
  }
  return uiRet == QBC_XML_OK ? WriteEscaped(pstBuf, pstNode->pszName, TEXT_NAME) : uiRet;
}

static uint32_t WriteEndTag(XML_MemBuf *pstBuf, const XmlNode *pstNode)
{
  uint32_t uiRet = XML_MemBufAppendStr(pstBuf, "</");
  if (uiRet == QBC_XML_OK) {
    uiRet = WriteName(pstBuf, pstNode);
  }
  return uiRet == QBC_XML_OK ? XML_MemBufAppendStr(pstBuf, ">\n") : uiRet;
}

/* The end tags of the ancestors of which each previous one is the last child. */
static uint32_t WriteAncestorEnds(XML_MemBuf *pstBuf, const XmlNode *pstNode)
{
  uint32_t uiRet = QBC_XML_OK;
  while (uiRet == QBC_XML_OK && pstNode->pstNext == NULL && pstNode->pstParent != NULL) {
    pstNode = pstNode->pstParent;
    uiRet = WriteEndTag(pstBuf, pstNode);
  }
  return uiRet;
}

static uint32_t WriteStartTag(XML_MemBuf *pstBuf, const XmlNode *pstNode)
{
  uint32_t uiRet = XML_MemBufAppendStr(pstBuf, "<");
  if (uiRet == QBC_XML_OK) {
    uiRet = WriteName(pstBuf, pstNode);
  }
  for (const XmlNode *pstAttr = pstNode->pstFirstAttr; pstAttr != NULL && uiRet == QBC_XML_OK;
       pstAttr = pstAttr->pstNext) {
    if (pstAttr->pszName == NULL) {
      return QBC_XML_ERR_PARAM;
    }
    uiRet = XML_MemBufAppendStr(pstBuf, " ");
    if (uiRet == QBC_XML_OK) {
      uiRet = WriteName(pstBuf, pstAttr);
    }
    if (uiRet == QBC_XML_OK) {
      uiRet = XML_MemBufAppendStr(pstBuf, "=\"");
    }
    if (uiRet == QBC_XML_OK && pstAttr->pszValue != NULL) {
      uiRet = WriteEscaped(pstBuf, pstAttr->pszValue, TEXT_VALUE);
    }
    if (uiRet == QBC_XML_OK) {
      uiRet = XML_MemBufAppendStr(pstBuf, "\"");
    }
  }
  return uiRet;
}

/* The opening part of a node; in full mode the end tags after a childless node too. */
static uint32_t WriteOpening(XML_MemBuf *pstBuf, const XmlNode *pstNode, XmlWriteMode eMode)
{
  uint32_t uiRet = WriteStartTag(pstBuf, pstNode);
  if (uiRet != QBC_XML_OK) {
    return uiRet;
  }
  if (pstNode->pstFirstChild != NULL) {
    return XML_MemBufAppendStr(pstBuf, ">\n");
  }
  if (pstNode->pszValue != NULL) {
    uiRet = XML_MemBufAppendStr(pstBuf, ">");
    if (uiRet == QBC_XML_OK) {
      uiRet = WriteEscaped(pstBuf, pstNode->pszValue, TEXT_VALUE);
    }
    if (uiRet == QBC_XML_OK) {
      uiRet = WriteEndTag(pstBuf, pstNode);
    }
  } else if (eMode == WRITE_HEAD) {
    /* The last element of a head stays open for the caller's content. */
    return XML_MemBufAppendStr(pstBuf, pstNode->pstNext == NULL ? ">\n" : "/>\n");
  } else {
    uiRet = XML_MemBufAppendStr(pstBuf, "/>\n");
  }
  if (uiRet != QBC_XML_OK || eMode == WRITE_HEAD) {
    return uiRet;
  }
  return WriteAncestorEnds(pstBuf, pstNode);
}

static uint32_t WriteClosing(XML_MemBuf *pstBuf, const XmlNode *pstNode)
{
  if (pstNode->pstFirstChild != NULL || pstNode->pstNext != NULL) {
    return QBC_XML_OK;
  }
  uint32_t uiRet = WriteEndTag(pstBuf, pstNode);
  return uiRet == QBC_XML_OK ? WriteAncestorEnds(pstBuf, pstNode) : uiRet;
}

/* The subtree in document order; the node is cut loose for the walk so that the walk
 * ends with its subtree, and put back afterwards. */
static uint32_t WriteTree(XmlNode *pstTop, XmlWriteMode eMode, XML_MemBuf *pstBuf)
{
  XmlNode *pstParent = pstTop->pstParent;
  XmlNode *pstPrev = pstTop->pstPrev;
  XmlNode *pstNext = pstTop->pstNext;
  pstTop->pstParent = NULL;
  pstTop->pstPrev = NULL;
  pstTop->pstNext = NULL;
  uint32_t uiRet = QBC_XML_OK;
  for (XmlNode *pstNode = pstTop; pstNode != NULL && uiRet == QBC_XML_OK;
       pstNode = QBC_XML_Iterator(pstNode)) {
    if (pstNode->pszName == NULL) {
      uiRet = QBC_XML_ERR_PARAM;
    } else if (eMode == WRITE_TAIL) {
      uiRet = WriteClosing(pstBuf, pstNode);
    } else {
      uiRet = WriteOpening(pstBuf, pstNode, eMode);
    }
  }
  pstTop->pstParent = pstParent;
  pstTop->pstPrev = pstPrev;
  pstTop->pstNext = pstNext;
  return uiRet;
}

static uint32_t Transform(XmlNode *pstNode, XmlWriteMode eMode, char **ppszText)
{
  if (pstNode == NULL || ppszText == NULL || pstNode->cType == QBC_XML_ATTRIBUTE) {
    return QBC_XML_ERR_PARAM;
  }
  *ppszText = NULL;
  XML_MemBuf stBuf;
  XML_MembufInit(&stBuf);
  /* A tail of nothing is still a text. */
  uint32_t uiRet = XML_MemBufAppend(&stBuf, "", 0);
  if (uiRet == QBC_XML_OK) {
    uiRet = WriteTree(pstNode, eMode, &stBuf);
  }
  if (uiRet != QBC_XML_OK) {
    QBC_XML_FreeMem(stBuf.pszText);
    return uiRet;
  }
  *ppszText = stBuf.pszText;
  return QBC_XML_OK;
}

uint32_t QBC_XML_Transform(XmlNode *pstNode, char **ppszText)
{
  return Transform(pstNode, WRITE_FULL, ppszText);
}

uint32_t QBC_XML_TransformHead(XmlNode *pstNode, char **ppszText)
{
  return Transform(pstNode, WRITE_HEAD, ppszText);
}

uint32_t QBC_XML_TransformTail(XmlNode *pstNode, char **ppszText)
{
  return Transform(pstNode, WRITE_TAIL, ppszText);
}

uint32_t QBC_XML_TransformFile(XmlNode *pstNode, const char *pszPath)
{
  if (pszPath == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  char *pszText = NULL;
  uint32_t uiRet = QBC_XML_Transform(pstNode, &pszText);
  if (uiRet != QBC_XML_OK) {
    return uiRet;
  }
  FILE *pstFile = fopen(pszPath, "w+");
  if (pstFile == NULL) {
    QBC_XML_FreeMem(pszText);
    return QBC_XML_ERR_OPEN;
  }
  const size_t uiLen = strlen(pszText);
  if (fwrite(pszText, 1, uiLen, pstFile) != uiLen) {
    uiRet = QBC_XML_ERR_WRITE;
  }
  if (fclose(pstFile) != 0) {
    uiRet = QBC_XML_ERR_WRITE;
  }
  QBC_XML_FreeMem(pszText);
  return uiRet;
}
