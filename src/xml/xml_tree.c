/* Links of a tree: unlinking, releasing, navigating and the document's name table. */
#include <string.h>

#include "checked_string.h"
#include "xml_internal.h"

/* Keeps the links of an XML tree consistent while nodes are joined, cut loose, released or walked.
   Children form a doubly linked list whose ends the parent holds; attributes form a singly linked
   one from pstFirstAttr. QBC_XML_FreeNode and QBC_XML_RemoveNode both unlink a node, but the first
   then releases its subtree, while the second beforehand gives the subtree its own names. That is
   needed because XML_ShareName lets nodes point into the name table of their top document, which
   lasts only as long as that document. */
void XML_Unlink(XmlNode *pstNode)
{
  XmlNode *pstParent = pstNode->pstParent;
  if (pstNode->pstPrev != NULL) {
    pstNode->pstPrev->pstNext = pstNode->pstNext;
  } else if (pstParent != NULL) {
    pstParent->pstFirstChild = pstNode->pstNext;
  }
  if (pstNode->pstNext != NULL) {
    pstNode->pstNext->pstPrev = pstNode->pstPrev;
  } else if (pstParent != NULL) {
    pstParent->pstLastChild = pstNode->pstPrev;
  }
  /* Cleared last, as the steps above still read them; the node's own children stay attached. */
  pstNode->pstParent = NULL;
  pstNode->pstNext = NULL;
  pstNode->pstPrev = NULL;
}

void XML_LinkBetween(XmlNode *pstParent, XmlNode *pstPrev, XmlNode *pstNext, XmlNode *pstNode)
{
  /* The node's old links are overwritten without repair, so it must be unlinked first. A null
     neighbour marks an end of the list: with both null the node becomes the parent's first and
     last child. */
  pstNode->pstParent = pstParent;
  pstNode->pstPrev = pstPrev;
  pstNode->pstNext = pstNext;
  if (pstPrev != NULL) {
    pstPrev->pstNext = pstNode;
  } else if (pstParent != NULL) {
    pstParent->pstFirstChild = pstNode;
  }
  if (pstNext != NULL) {
    pstNext->pstPrev = pstNode;
  } else if (pstParent != NULL) {
    pstParent->pstLastChild = pstNode;
  }
}

void XML_LinkLastChild(XmlNode *pstParent, XmlNode *pstNode)
{
  XML_LinkBetween(pstParent, pstParent->pstLastChild, NULL, pstNode);
}

void XML_LinkAttrAfter(XmlNode *pstElem, XmlNode *pstPrev, XmlNode *pstAttr)
{
  /* Pointing at the link to change treats the head of the list and a place after pstPrev alike.
     The attribute's pstPrev is not set. */
  XmlNode **ppstLink = pstPrev == NULL ? &pstElem->pstFirstAttr : &pstPrev->pstNext;
  pstAttr->pstNext = *ppstLink;
  *ppstLink = pstAttr;
  pstAttr->pstParent = pstElem;
}

void XML_LinkLastAttr(XmlNode *pstElem, XmlNode *pstAttr)
{
  XmlNode *pstLast = pstElem->pstFirstAttr;
  while (pstLast != NULL && pstLast->pstNext != NULL) {
    pstLast = pstLast->pstNext;
  }
  XML_LinkAttrAfter(pstElem, pstLast, pstAttr);
}

/* Texts and record of one node that lives on the heap; session memory stays. */
static void ReleaseRecord(XmlNode *pstNode)
{
  XmlNode *pstAttr = pstNode->pstFirstAttr;
  while (pstAttr != NULL) {
    /* Read before the release, which may free the record that holds it. */
    XmlNode *pstNext = pstAttr->pstNext;
    ReleaseRecord(pstAttr);
    pstAttr = pstNext;
  }
  /* The attributes above are visited for a session node too, so heap attributes hung on it are
     released. */
  if (pstNode->pstSession == NULL) {
    XML_ReleaseName(pstNode);
    XML_ReleaseValue(pstNode);
    XML_ReleasePrefix(pstNode);
    XML_Free(NULL, pstNode);
  }
}

/* Depth first without recursion, so that deep trees cannot exhaust the stack. Heap nodes
 * that were inserted into a session document are released too before its session ends. */
void XML_FreeTree(XmlNode *pstTop)
{
  /* Taken now because the top's record may be gone by the time the session is ended. */
  XmlMemSession *pstEnd = XML_IsSessionDocument(pstTop) ? pstTop->pstSession : NULL;
  XmlNode *pstNode = pstTop;
  for (;;) {
    while (pstNode->pstFirstChild != NULL) {
      pstNode = pstNode->pstFirstChild;
    }
    /* Stopping here keeps the walk off the top's own siblings. Their links are not repaired
       either, so callers unlink the top first. */
    if (pstNode == pstTop) {
      break;
    }
    XmlNode *pstParent = pstNode->pstParent;
    XmlNode *pstNext = pstNode->pstNext;
    ReleaseRecord(pstNode);
    if (pstNext != NULL) {
      pstNode = pstNext;
    } else {
      /* With its children gone the parent must look like a leaf, or the next descent would enter
         released records. For a top with children a and b, where a holds a1, the order is a1, a,
         b, top. */
      pstParent->pstFirstChild = NULL;
      pstParent->pstLastChild = NULL;
      pstNode = pstParent;
    }
  }
  ReleaseRecord(pstTop);
  XML_MemSessionEnd(pstEnd);
}

uint32_t QBC_XML_FreeNode(XmlNode *pstNode)
{
  if (pstNode == NULL) {
    return QBC_XML_OK;
  }
  if (pstNode->cType == QBC_XML_ATTRIBUTE) {
    return QBC_XML_ERR_PARAM;
  }
  /* Only a parse gives a top-level document followers (the later top-level elements of
   * its text): they go with it. */
  while (pstNode->ucIsDocument && pstNode->pstParent == NULL && pstNode->pstNext != NULL) {
    /* Unlinking moves the next follower up to pstNode->pstNext, which the loop tests; nodes before
       pstNode are left alone. */
    XmlNode *pstFollower = pstNode->pstNext;
    XML_Unlink(pstFollower);
    XML_FreeTree(pstFollower);
  }
  XML_Unlink(pstNode);
  XML_FreeTree(pstNode);
  return QBC_XML_OK;
}

/* A name that points into a document's name table becomes the node's own copy. */
static uint32_t OwnName(XmlNode *pstNode)
{
  if (pstNode->ucNameOwned || pstNode->pszName == NULL) {
    return QBC_XML_OK;
  }
  return XML_SetName(pstNode, pstNode->pszName);
}

/* The subtree's elements and attributes own their names, so that they outlive the
 * document they leave. */
static uint32_t OwnNames(XmlNode *pstTop)
{
  XmlNode *pstNode = pstTop;
  while (pstNode != NULL) {
    uint32_t uiRet = OwnName(pstNode);
    for (XmlNode *pstAttr = pstNode->pstFirstAttr; pstAttr != NULL && uiRet == QBC_XML_OK;
         pstAttr = pstAttr->pstNext) {
      uiRet = OwnName(pstAttr);
    }
    if (uiRet != QBC_XML_OK) {
      return uiRet;
    }
    if (pstNode->pstFirstChild != NULL) {
      pstNode = pstNode->pstFirstChild;
      continue;
    }
    /* Climbs to the nearest ancestor with a next sibling but never past the top, which is still
       linked and whose siblings must not be visited. */
    while (pstNode != pstTop && pstNode->pstNext == NULL) {
      pstNode = pstNode->pstParent;
    }
    pstNode = pstNode == pstTop ? NULL : pstNode->pstNext;
  }
  return QBC_XML_OK;
}

uint32_t QBC_XML_RemoveNode(XmlNode *pstNode)
{
  if (pstNode == NULL || pstNode->cType == QBC_XML_ATTRIBUTE ||
      (pstNode->pstParent == NULL && pstNode->pstNext == NULL && pstNode->pstPrev == NULL)) {
    return QBC_XML_ERR_PARAM;
  }
  /* Still linked when a copy cannot be had: the names stay valid as long as the tree. */
  const uint32_t uiRet = OwnNames(pstNode);
  /* After success the subtree belongs to no tree, and the caller has to release it. */
  if (uiRet == QBC_XML_OK) {
    XML_Unlink(pstNode);
  }
  return uiRet;
}

void XML_ShareName(XmlNode *pstNode)
{
  XmlNode *pstTop = XML_TopNode(pstNode);
  /* The top document itself is left out, since the table is part of its own record. */
  if (!pstTop->ucIsDocument || !pstNode->ucNameOwned || pstNode == pstTop) {
    return;
  }
  const size_t uiLen = strlen(pstNode->pszName);
  char *pszSlot = NULL;
  /* The first equal entry or free slot ends the search. A name too long for a slot, or one that
     finds the table full, stays the node's own copy. */
  for (int i = 0; i < QBC_XML_NAME_SLOTS && pszSlot == NULL; i++) {
    char *pszEntry = pstTop->aacNameTable[i];
    if (strcmp(pszEntry, pstNode->pszName) == 0) {
      pszSlot = pszEntry;
    } else if (pszEntry[0] == '\0' && uiLen < QBC_XML_NAME_SLOT_SIZE) {
      (void)strcpy_s(pszEntry, QBC_XML_NAME_SLOT_SIZE, pstNode->pszName);
      pszSlot = pszEntry;
    }
  }
  if (pszSlot != NULL) {
    /* Released only now, as the search and the copy into the slot read the old name. */
    XML_ReleaseName(pstNode);
    pstNode->pszName = pszSlot;
  }
}

XmlNode *QBC_XML_GetNodeParent(const XmlNode *pstNode)
{
  /* Null in gives null out, here and in the four getters below, so calls can be nested without a
     check between them. */
  return pstNode == NULL ? NULL : pstNode->pstParent;
}

XmlNode *QBC_XML_GetNodeFirstChild(const XmlNode *pstNode)
{
  return pstNode == NULL ? NULL : pstNode->pstFirstChild;
}

XmlNode *QBC_XML_GetNodeLastChild(const XmlNode *pstNode)
{
  return pstNode == NULL ? NULL : pstNode->pstLastChild;
}

XmlNode *QBC_XML_GetNodeNextSibling(const XmlNode *pstNode)
{
  return pstNode == NULL ? NULL : pstNode->pstNext;
}

XmlNode *QBC_XML_GetNodePrevSibling(const XmlNode *pstNode)
{
  return pstNode == NULL ? NULL : pstNode->pstPrev;
}

uint32_t QBC_XML_GetNodeChildNum(const XmlNode *pstNode, uint32_t *puiCount)
{
  if (pstNode == NULL || puiCount == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  uint32_t uiCount = 0;
  /* Counts direct children only, without attributes, and walks the list on each call. */
  for (const XmlNode *pstChild = pstNode->pstFirstChild; pstChild != NULL;
       pstChild = pstChild->pstNext) {
    uiCount++;
  }
  *puiCount = uiCount;
  return QBC_XML_OK;
}

XmlNode *QBC_XML_Iterator(const XmlNode *pstNode)
{
  if (pstNode == NULL) {
    return NULL;
  }
  if (pstNode->pstFirstChild != NULL) {
    return pstNode->pstFirstChild;
  }
  /* Document order: with no child, go to the next sibling of the node or of its nearest ancestor
     that has one. The climb knows no starting point, so a walk of one subtree runs on beyond it
     unless its top has no parent and no next sibling. */
  while (pstNode != NULL && pstNode->pstNext == NULL) {
    pstNode = pstNode->pstParent;
  }
  return pstNode == NULL ? NULL : pstNode->pstNext;
}
