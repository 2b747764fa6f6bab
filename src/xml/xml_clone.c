/* Copies of nodes and subtrees on the general heap. */
#include "xml_internal.h"

/* A node of the same type with its texts and attributes, without links. */
static XmlNode *CopySelf(const XmlNode *pstNode)
{
  XmlNode *pstCopy = NULL;
  if (QBC_XML_CreateNode(pstNode->cType, pstNode->pszPrefix, pstNode->pszName, pstNode->pszValue,
                         &pstCopy) != QBC_XML_OK) {
    return NULL;
  }
  /* Remembers the tail, so attributes keep their order without walking the copy's list each time. */
  XmlNode *pstLastCopy = NULL;
  for (const XmlNode *pstAttr = pstNode->pstFirstAttr; pstAttr != NULL;
       pstAttr = pstAttr->pstNext) {
    XmlNode *pstAttrCopy = XML_NewNode(NULL, QBC_XML_ATTRIBUTE);
    if (pstAttrCopy == NULL) {
      XML_FreeTree(pstCopy);
      return NULL;
    }
    /* Linked before its texts are set, so that freeing pstCopy on failure also releases this
       half-filled attribute. */
    XML_LinkAttrAfter(pstCopy, pstLastCopy, pstAttrCopy);
    pstLastCopy = pstAttrCopy;
    if (XML_SetPrefix(pstAttrCopy, pstAttr->pszPrefix) != QBC_XML_OK ||
        XML_SetName(pstAttrCopy, pstAttr->pszName) != QBC_XML_OK ||
        XML_SetValue(pstAttrCopy, pstAttr->pszValue) != QBC_XML_OK) {
      XML_FreeTree(pstCopy);
      return NULL;
    }
  }
  return pstCopy;
}

static uint32_t CheckClonable(const XmlNode *pstNode, XmlNode **ppstCopy)
{
  if (pstNode == NULL || ppstCopy == NULL || pstNode->cType == QBC_XML_ATTRIBUTE) {
    return QBC_XML_ERR_PARAM;
  }
  /* Sources in a tree whose top node has siblings are refused. */
  const XmlNode *pstTop = XML_TopNode(pstNode);
  if (pstTop->pstNext != NULL || pstTop->pstPrev != NULL) {
    return QBC_XML_ERR_PARAM;
  }
  return QBC_XML_OK;
}

uint32_t QBC_XML_CloneNodeSelf(const XmlNode *pstNode, XmlNode **ppstCopy)
{
  uint32_t uiRet = CheckClonable(pstNode, ppstCopy);
  if (uiRet != QBC_XML_OK) {
    return uiRet;
  }
  *ppstCopy = CopySelf(pstNode);
  return *ppstCopy == NULL ? QBC_XML_ERR_NO_MEMORY : QBC_XML_OK;
}

/* The subtree in document order without recursion: each copy goes under the copy of its
 * source's parent. */
uint32_t QBC_XML_CloneNode(const XmlNode *pstNode, XmlNode **ppstCopy)
{
  uint32_t uiRet = CheckClonable(pstNode, ppstCopy);
  if (uiRet != QBC_XML_OK) {
    return uiRet;
  }
  XmlNode *pstTopCopy = CopySelf(pstNode);
  if (pstTopCopy == NULL) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  /* pstSource and pstCopy move in step, pstCopy being the copy of pstSource. For a with children b
     and d, and c under b: c goes under the copy of b, then both climb to b and d goes under the
     copy of a. */
  const XmlNode *pstSource = pstNode;
  XmlNode *pstCopy = pstTopCopy;
  for (;;) {
    XmlNode *pstParentCopy = pstCopy;
    if (pstSource->pstFirstChild != NULL) {
      pstSource = pstSource->pstFirstChild;
    } else {
      /* Climbs to the nearest node with a next sibling. Testing for pstNode first keeps the walk
         from running on into the siblings of the starting node. */
      while (pstSource != pstNode && pstSource->pstNext == NULL) {
        pstSource = pstSource->pstParent;
        pstCopy = pstCopy->pstParent;
      }
      if (pstSource == pstNode) {
        break;
      }
      pstSource = pstSource->pstNext;
      pstParentCopy = pstCopy->pstParent;
    }
    pstCopy = CopySelf(pstSource);
    if (pstCopy == NULL) {
      /* Earlier copies are already linked below pstTopCopy, so freeing it releases them together.
         The caller's pointer is written only after full success. */
      XML_FreeTree(pstTopCopy);
      return QBC_XML_ERR_NO_MEMORY;
    }
    XML_LinkLastChild(pstParentCopy, pstCopy);
  }
  *ppstCopy = pstTopCopy;
  return QBC_XML_OK;
}
