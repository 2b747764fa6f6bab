/* Doubly linked list with a cursor; the list owns its nodes, the caller its data. */
#include "xpal_dlinklist.h"

#include <stddef.h>

#include "xpal_mem.h"

/* Stores the caller's data pointers in separately allocated nodes, with the first, last and
   current node and a count kept in the list head. Most public calls go through a few helpers that
   find a node by key or position, then read or unlink it. Remove calls give the data back to the
   caller, while Delete calls pass it to the destroy function set at XPAL_DLinkList_Init.
   Inserting, querying, removing and walking all move the one shared cursor, so code that relies on
   the current node must allow for that. No lock is taken here, so threads that share a list need
   their own. */
static XpalDLinkNode *DLinkNewNode(void *pData)
{
  XpalDLinkNode *pstNode = (XpalDLinkNode *)XPAL_MemTypeMallocS(
      (uint32_t)sizeof(XpalDLinkNode), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstNode != NULL) {
    pstNode->pData = pData;
  }
  return pstNode;
}

static void DLinkFreeNode(XpalDLinkNode *pstNode)
{
  (void)XPAL_MemTypeFreeD(pstNode, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

/* Unlinks a node: its successor becomes current, or its predecessor when it
 * was the last node. Both neighbours' links are mended. */
static void *DLinkUnlink(XpalDLinkList *pstHead, XpalDLinkNode *pstNode)
{
  /* In a list A B C, removing B puts the cursor on C, and removing C then puts it on B. Removing B
     as the only node leaves the first, last and current pointers NULL. */
  XpalDLinkNode *pstPrev = pstNode->pstPrev;
  XpalDLinkNode *pstNext = pstNode->pstNext;
  void *pData = pstNode->pData;
  if (pstNext != NULL) {
    pstNext->pstPrev = pstPrev;
    pstHead->pstCur = pstNext;
  } else {
    pstHead->pstLast = pstPrev;
    pstHead->pstCur = pstPrev;
  }
  if (pstPrev != NULL) {
    pstPrev->pstNext = pstNext;
  } else {
    pstHead->pstFirst = pstNext;
  }
  /* The neighbours and the data pointer were copied out above, because the node is gone after
     this. */
  DLinkFreeNode(pstNode);
  pstHead->uiCount--;
  return pData;
}

/* Mends the links and, at the front, the list's first pointer. The cursor and the count are left
   to XPAL_DLinkList_Insert. */
static void DLinkLinkBefore(XpalDLinkList *pstHead, XpalDLinkNode *pstAt, XpalDLinkNode *pstNode)
{
  pstNode->pstNext = pstAt;
  pstNode->pstPrev = pstAt->pstPrev;
  if (pstAt->pstPrev != NULL) {
    pstAt->pstPrev->pstNext = pstNode;
  } else {
    pstHead->pstFirst = pstNode;
  }
  /* This link changes last, because the steps above still need the old predecessor. */
  pstAt->pstPrev = pstNode;
}

static void DLinkLinkAfter(XpalDLinkList *pstHead, XpalDLinkNode *pstAt, XpalDLinkNode *pstNode)
{
  pstNode->pstPrev = pstAt;
  pstNode->pstNext = pstAt->pstNext;
  if (pstAt->pstNext != NULL) {
    pstAt->pstNext->pstPrev = pstNode;
  } else {
    pstHead->pstLast = pstNode;
  }
  pstAt->pstNext = pstNode;
}

/* Common start of the getters and removers: 10 for null arguments, the out
 * pointer cleared. */
static int32_t DLinkCheckOut(const XpalDLinkList *pstHead, void **ppData)
{
  if (pstHead == NULL || ppData == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  *ppData = NULL;
  return XPAL_DLINK_OK;
}

/* Walks from the first node and returns the first match, so of several equal entries the one
   nearest the head wins. A comparison function passed in takes precedence over the list's own; it
   gets the key first, then the data, and 0 means equal. Having neither function is a parameter
   error. */
static int32_t DLinkFind(XpalDLinkList *pstHead, const void *pKey, XpalDLinkCompare pfnCompare,
                         XpalDLinkNode **ppstNode)
{
  XpalDLinkCompare pfnUse = (pfnCompare != NULL) ? pfnCompare : pstHead->pfnCompare;
  if (pKey == NULL || pfnUse == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  if (pstHead->pstFirst == NULL) {
    return XPAL_DLINK_ERR_EMPTY;
  }
  for (XpalDLinkNode *pstNode = pstHead->pstFirst; pstNode != NULL; pstNode = pstNode->pstNext) {
    if (pfnUse(pKey, pstNode->pData) == 0) {
      *ppstNode = pstNode;
      return XPAL_DLINK_OK;
    }
  }
  return XPAL_DLINK_ERR_NOTFOUND;
}

/* Checks the arguments, then finds the node that matches the key. */
static int32_t DLinkLocate(XpalDLinkList *pstHead, const void *pKey, XpalDLinkCompare pfnCompare,
                           void **ppData, XpalDLinkNode **ppstNode)
{
  /* This clears *ppData before the search, so a failed lookup leaves NULL there and not an old
     pointer. */
  int32_t iRet = DLinkCheckOut(pstHead, ppData);
  if (iRet != XPAL_DLINK_OK) {
    return iRet;
  }
  return DLinkFind(pstHead, pKey, pfnCompare, ppstNode);
}

/* The nodes the getters and removers name by position. */
typedef enum { DLINK_AT_HEAD, DLINK_AT_TAIL, DLINK_AT_CUR } DLinkAt;

/* NULL means that the list is empty, and the callers report it as XPAL_DLINK_ERR_EMPTY. */
static XpalDLinkNode *DLinkNodeAt(const XpalDLinkList *pstHead, DLinkAt enAt)
{
  switch (enAt) {
    case DLINK_AT_HEAD:
      return pstHead->pstFirst;
    case DLINK_AT_TAIL:
      return pstHead->pstLast;
    default:
      return pstHead->pstCur;
  }
}

static int32_t DLinkGetAt(const XpalDLinkList *pstHead, DLinkAt enAt, void **ppData)
{
  int32_t iRet = DLinkCheckOut(pstHead, ppData);
  if (iRet != XPAL_DLINK_OK) {
    return iRet;
  }
  const XpalDLinkNode *pstNode = DLinkNodeAt(pstHead, enAt);
  if (pstNode == NULL) {
    return XPAL_DLINK_ERR_EMPTY;
  }
  *ppData = pstNode->pData;
  return XPAL_DLINK_OK;
}

static int32_t DLinkRemoveAt(XpalDLinkList *pstHead, DLinkAt enAt, void **ppData)
{
  int32_t iRet = DLinkCheckOut(pstHead, ppData);
  if (iRet != XPAL_DLINK_OK) {
    return iRet;
  }
  XpalDLinkNode *pstNode = DLinkNodeAt(pstHead, enAt);
  if (pstNode == NULL) {
    return XPAL_DLINK_ERR_EMPTY;
  }
  *ppData = DLinkUnlink(pstHead, pstNode);
  return XPAL_DLINK_OK;
}

/* Removes the node and hands its data to the list's destroy function. */
static int32_t DLinkDeleteAt(XpalDLinkList *pstHead, DLinkAt enAt)
{
  void *pData = NULL;
  int32_t iRet = DLinkRemoveAt(pstHead, enAt, &pData);
  if (iRet == XPAL_DLINK_OK) {
    /* The node is already unlinked and the count lowered, so the destroy function sees the list
       without it. No null check is needed, since XPAL_DLinkList_Init refuses a null destroy
       function. */
    pstHead->pfnDestroy(pData);
  }
  return iRet;
}

/* Moves the cursor one step, then reads the node it lands on. */
static int32_t DLinkStepGet(XpalDLinkList *pstHead, int32_t (*pfnStep)(XpalDLinkList *),
                            void **ppData)
{
  int32_t iRet = DLinkCheckOut(pstHead, ppData);
  if (iRet == XPAL_DLINK_OK) {
    /* A step past either end fails and leaves the cursor where it was, with *ppData still NULL. */
    iRet = pfnStep(pstHead);
  }
  if (iRet == XPAL_DLINK_OK) {
    *ppData = pstHead->pstCur->pData;
  }
  return iRet;
}

/* The comparison function may be NULL, but then each search by key must bring its own. The destroy
   function is required. *ppstHead is written only on success. */
int32_t XPAL_DLinkList_Init(XpalDLinkCompare pfnCompare, XpalDLinkDestroy pfnDestroy,
                            XpalDLinkList **ppstHead)
{
  if (pfnDestroy == NULL || ppstHead == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  XpalDLinkList *pstHead = (XpalDLinkList *)XPAL_MemTypeMallocS(
      (uint32_t)sizeof(XpalDLinkList), 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pstHead == NULL) {
    return XPAL_DLINK_ERR_NOMEM;
  }
  pstHead->pfnCompare = pfnCompare;
  pstHead->pfnDestroy = pfnDestroy;
  *ppstHead = pstHead;
  return XPAL_DLINK_OK;
}

/* Frees all nodes and the list head, so the list pointer is invalid afterwards. A nonzero
   iKeepData skips the destroy function and leaves the data to the caller. */
int32_t XPAL_DLinkList_Deinit(XpalDLinkList *pstHead, int32_t iKeepData)
{
  if (pstHead == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  XpalDLinkNode *pstNode = pstHead->pstFirst;
  while (pstNode != NULL) {
    /* The successor is saved first, because the node is freed before the loop moves on. */
    XpalDLinkNode *pstNext = pstNode->pstNext;
    if (iKeepData == 0) {
      pstHead->pfnDestroy(pstNode->pData);
    }
    DLinkFreeNode(pstNode);
    pstNode = pstNext;
  }
  (void)XPAL_MemTypeFreeD(pstHead, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return XPAL_DLINK_OK;
}

/* Puts the data in a new node and makes that node current. Repeated inserts after the current node
   therefore keep their order: A, B, C gives A B C, while inserts before it give C B A. Null data
   is refused. */
int32_t XPAL_DLinkList_Insert(XpalDLinkList *pstHead, void *pData, uint32_t uiPosition)
{
  if (pstHead == NULL || pData == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  XpalDLinkNode *pstNode = DLinkNewNode(pData);
  if (pstNode == NULL) {
    return XPAL_DLINK_ERR_NOMEM;
  }
  /* The first node ignores uiPosition, so even an unknown position succeeds on an empty list. */
  if (pstHead->pstFirst == NULL) {
    pstHead->pstFirst = pstNode;
    pstHead->pstLast = pstNode;
  } else {
    /* A non-empty list always has a current node. */
    switch (uiPosition) {
      case XPAL_DLINK_POS_HEAD:
        DLinkLinkBefore(pstHead, pstHead->pstFirst, pstNode);
        break;
      case XPAL_DLINK_POS_TAIL:
        DLinkLinkAfter(pstHead, pstHead->pstLast, pstNode);
        break;
      case XPAL_DLINK_POS_BEFORE_CUR:
        DLinkLinkBefore(pstHead, pstHead->pstCur, pstNode);
        break;
      case XPAL_DLINK_POS_AFTER_CUR:
        DLinkLinkAfter(pstHead, pstHead->pstCur, pstNode);
        break;
      default:
        /* The new node is not linked yet, so it is freed here; the data stays with the caller. */
        DLinkFreeNode(pstNode);
        return XPAL_DLINK_ERR_PARAM;
    }
  }
  pstHead->pstCur = pstNode;
  pstHead->uiCount++;
  return XPAL_DLINK_OK;
}

/* Takes out the first match and returns its data without calling the destroy function. The cursor
   moves to a neighbour of the removed node, wherever it stood before. */
int32_t XPAL_DLinkList_Remove(XpalDLinkList *pstHead, const void *pKey, XpalDLinkCompare pfnCompare,
                              void **ppData)
{
  XpalDLinkNode *pstNode = NULL;
  int32_t iRet = DLinkLocate(pstHead, pKey, pfnCompare, ppData, &pstNode);
  if (iRet != XPAL_DLINK_OK) {
    return iRet;
  }
  *ppData = DLinkUnlink(pstHead, pstNode);
  return XPAL_DLINK_OK;
}

int32_t XPAL_DLinkList_Delete(XpalDLinkList *pstHead, const void *pKey, XpalDLinkCompare pfnCompare)
{
  void *pData = NULL;
  int32_t iRet = XPAL_DLinkList_Remove(pstHead, pKey, pfnCompare, &pData);
  if (iRet == XPAL_DLINK_OK) {
    /* Runs only after a successful removal; on any error there is no data to destroy. */
    pstHead->pfnDestroy(pData);
  }
  return iRet;
}

/* A successful query also moves the cursor to the node found, so stepping can go on from there. A
   failed one leaves the cursor alone. */
int32_t XPAL_DLinkList_Query(XpalDLinkList *pstHead, const void *pKey, XpalDLinkCompare pfnCompare,
                             void **ppData)
{
  XpalDLinkNode *pstNode = NULL;
  int32_t iRet = DLinkLocate(pstHead, pKey, pfnCompare, ppData, &pstNode);
  if (iRet != XPAL_DLINK_OK) {
    return iRet;
  }
  pstHead->pstCur = pstNode;
  *ppData = pstNode->pData;
  return XPAL_DLINK_OK;
}

int32_t XPAL_DLinkList_Get_NodeNumber(const XpalDLinkList *pstHead, uint32_t *puiCount)
{
  if (pstHead == NULL || puiCount == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  *puiCount = pstHead->uiCount;
  return XPAL_DLINK_OK;
}

int32_t XPAL_DLinkList_Set_CurPtr(XpalDLinkList *pstHead)
{
  if (pstHead == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  /* On an empty list this sets the cursor to NULL and still reports success. */
  pstHead->pstCur = pstHead->pstFirst;
  return XPAL_DLINK_OK;
}

/* Reads the data without moving the cursor. */
int32_t XPAL_DLinkList_Get_CurNode(const XpalDLinkList *pstHead, void **ppData)
{
  return DLinkGetAt(pstHead, DLINK_AT_CUR, ppData);
}

/* Tells an empty list from a cursor already on the first node by separate error codes; in both
   cases the cursor stays put. */
int32_t XPAL_DLinkList_PriorPtr(XpalDLinkList *pstHead)
{
  if (pstHead == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  if (pstHead->pstCur == NULL) {
    return XPAL_DLINK_ERR_EMPTY;
  }
  if (pstHead->pstCur->pstPrev == NULL) {
    return XPAL_DLINK_ERR_NOPRIOR;
  }
  pstHead->pstCur = pstHead->pstCur->pstPrev;
  return XPAL_DLINK_OK;
}

int32_t XPAL_DLinkList_NextPtr(XpalDLinkList *pstHead)
{
  if (pstHead == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  if (pstHead->pstCur == NULL) {
    return XPAL_DLINK_ERR_EMPTY;
  }
  if (pstHead->pstCur->pstNext == NULL) {
    return XPAL_DLINK_ERR_NONEXT;
  }
  pstHead->pstCur = pstHead->pstCur->pstNext;
  return XPAL_DLINK_OK;
}

int32_t XPAL_DLinkList_Get_PriorNode(XpalDLinkList *pstHead, void **ppData)
{
  return DLinkStepGet(pstHead, XPAL_DLinkList_PriorPtr, ppData);
}

int32_t XPAL_DLinkList_Get_NextNode(XpalDLinkList *pstHead, void **ppData)
{
  return DLinkStepGet(pstHead, XPAL_DLinkList_NextPtr, ppData);
}

/* Repeated calls empty the whole list from any starting point: with A B C D and the cursor on B,
   they return B, C, D and then A. */
int32_t XPAL_DLinkList_Remove_CurNode(XpalDLinkList *pstHead, void **ppData)
{
  return DLinkRemoveAt(pstHead, DLINK_AT_CUR, ppData);
}

int32_t XPAL_DLinkList_Delete_CurNode(XpalDLinkList *pstHead)
{
  return DLinkDeleteAt(pstHead, DLINK_AT_CUR);
}

/* Leaves the cursor where it is, unlike XPAL_DLinkList_Query. */
int32_t XPAL_DLinkList_Get_HeadNode(const XpalDLinkList *pstHead, void **ppData)
{
  return DLinkGetAt(pstHead, DLINK_AT_HEAD, ppData);
}

int32_t XPAL_DLinkList_Get_TailNode(const XpalDLinkList *pstHead, void **ppData)
{
  return DLinkGetAt(pstHead, DLINK_AT_TAIL, ppData);
}

/* The cursor lands on the new first node even if it stood further along: in A B C with C current,
   removing A makes B current. */
int32_t XPAL_DLinkList_Remove_HeadNode(XpalDLinkList *pstHead, void **ppData)
{
  return DLinkRemoveAt(pstHead, DLINK_AT_HEAD, ppData);
}

/* The cursor lands on the new last node, or becomes NULL when the list is now empty. */
int32_t XPAL_DLinkList_Remove_TailNode(XpalDLinkList *pstHead, void **ppData)
{
  return DLinkRemoveAt(pstHead, DLINK_AT_TAIL, ppData);
}

int32_t XPAL_DLinkList_Delete_HeadNode(XpalDLinkList *pstHead)
{
  return DLinkDeleteAt(pstHead, DLINK_AT_HEAD);
}

/* Moves the cursor just as XPAL_DLinkList_Remove_TailNode does, then destroys the data. */
int32_t XPAL_DLinkList_Delete_TailNode(XpalDLinkList *pstHead)
{
  return DLinkDeleteAt(pstHead, DLINK_AT_TAIL);
}

/* Calls the visitor from the first node on, with pArg1, the node's data and pArg2 in that order.
   An empty list is reported as an error, and the visitor is not called. */
int32_t XPAL_DLinkList_Process_List(XpalDLinkList *pstHead, XpalDLinkVisitor pfnVisitor,
                                    void *pArg1, void *pArg2)
{
  if (pstHead == NULL || pfnVisitor == NULL) {
    return XPAL_DLINK_ERR_PARAM;
  }
  if (pstHead->pstFirst == NULL) {
    return XPAL_DLINK_ERR_EMPTY;
  }
  XpalDLinkNode *pstNode = pstHead->pstFirst;
  while (pstNode != NULL) {
    /* The cursor follows the walk, so the visitor can use the calls that act on the current node.
       The position the cursor had before is lost. */
    pstHead->pstCur = pstNode;
    if (pfnVisitor(pArg1, pstNode->pData, pArg2) != 0) {
      /* A nonzero result ends the walk, and the cursor stays where the visitor left it, normally
         on the node just visited. */
      return XPAL_DLINK_ERR_STOPPED;
    }
    /* A visitor that unlinked the node moved the cursor on already. */
    pstNode = (pstHead->pstCur == pstNode) ? pstNode->pstNext : pstHead->pstCur;
  }
  return XPAL_DLINK_OK;
}
