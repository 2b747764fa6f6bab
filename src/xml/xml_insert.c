/* The four insertion calls and the rules that keep a tree a tree. */
#include "xml_internal.h"

static int IsAncestorOrSelf(const XmlNode *pstNode, const XmlNode *pstOf)
{
  for (; pstOf != NULL; pstOf = pstOf->pstParent) {
    if (pstOf == pstNode) {
      return 1;
    }
  }
  return 0;
}

/* Rules common to all four: the node must be a free element or document (a node still
 * linked elsewhere would leave that tree pointing at it), must not contain the place it
 * goes to, and the destination tree's top must not have siblings or get any. */
static int Insertable(const XmlNode *pstDest, const XmlNode *pstNode, int iAsSibling)
{
  if (pstDest == NULL || pstNode == NULL || pstDest->cType == QBC_XML_ATTRIBUTE ||
      pstNode->cType == QBC_XML_ATTRIBUTE || IsAncestorOrSelf(pstNode, pstDest) ||
      pstNode->pstParent != NULL || pstNode->pstNext != NULL || pstNode->pstPrev != NULL) {
    return 0;
  }
  const XmlNode *pstTop = XML_TopNode(pstDest);
  if (pstTop->pstNext != NULL || pstTop->pstPrev != NULL ||
      (iAsSibling && pstDest->pstParent == NULL)) {
    return 0;
  }
  if (iAsSibling) {
    return !XML_IsSessionDocument(pstDest) && !pstNode->ucIsDocument;
  }
  return !XML_IsSessionDocument(pstNode);
}

static uint32_t Link(XmlNode *pstParent, XmlNode *pstPrev, XmlNode *pstNext, XmlNode *pstNode)
{
  XML_LinkBetween(pstParent, pstPrev, pstNext, pstNode);
  XML_ShareName(pstNode);
  return QBC_XML_OK;
}

uint32_t QBC_XML_AddFirstChildNode(XmlNode *pstParent, XmlNode *pstNode)
{
  if (!Insertable(pstParent, pstNode, 0)) {
    return QBC_XML_ERR_PARAM;
  }
  return Link(pstParent, NULL, pstParent->pstFirstChild, pstNode);
}

uint32_t QBC_XML_AppendChildNode(XmlNode *pstParent, XmlNode *pstNode)
{
  if (!Insertable(pstParent, pstNode, 0)) {
    return QBC_XML_ERR_PARAM;
  }
  return Link(pstParent, pstParent->pstLastChild, NULL, pstNode);
}

uint32_t QBC_XML_AddNextSiblingNode(XmlNode *pstRef, XmlNode *pstNode)
{
  if (!Insertable(pstRef, pstNode, 1)) {
    return QBC_XML_ERR_PARAM;
  }
  return Link(pstRef->pstParent, pstRef, pstRef->pstNext, pstNode);
}

uint32_t QBC_XML_AddPrevSiblingNode(XmlNode *pstRef, XmlNode *pstNode)
{
  if (!Insertable(pstRef, pstNode, 1)) {
    return QBC_XML_ERR_PARAM;
  }
  return Link(pstRef->pstParent, pstRef->pstPrev, pstRef, pstNode);
}
