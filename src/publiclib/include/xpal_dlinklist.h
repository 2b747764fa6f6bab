/* Doubly linked lists of caller data with a current-node cursor. */
#ifndef XPAL_DLINKLIST_H
#define XPAL_DLINKLIST_H

#include <stdint.h>

#if defined(__GNUC__)
/* Default visibility keeps these functions exported even when the library is built with
   -fvisibility=hidden. */
#define XPAL_DLINK_API __attribute__((visibility("default")))
#else
#define XPAL_DLINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of every list function. */
#define XPAL_DLINK_OK 0
/* Success is 0 and failures are positive, so a caller tests for a non-zero value, not a negative
   one. */
#define XPAL_DLINK_ERR_PARAM 10
#define XPAL_DLINK_ERR_NOMEM 20
#define XPAL_DLINK_ERR_NOTFOUND 30
#define XPAL_DLINK_ERR_NOPRIOR 40
#define XPAL_DLINK_ERR_NONEXT 50
#define XPAL_DLINK_ERR_EMPTY 60
#define XPAL_DLINK_ERR_STOPPED 70

/* Insert positions. */
#define XPAL_DLINK_POS_HEAD 0u
#define XPAL_DLINK_POS_TAIL 1u
#define XPAL_DLINK_POS_BEFORE_CUR 2u
#define XPAL_DLINK_POS_AFTER_CUR 3u

/* 0 when the data matches the key. */
typedef int32_t (*XpalDLinkCompare)(const void *pKey, const void *pData);
/* The signature matches free(), which can be given directly when each element is a single malloc
   block. */
typedef void (*XpalDLinkDestroy)(void *pData);
/* Non-zero stops the walk. */
typedef int32_t (*XpalDLinkVisitor)(void *pArg1, void *pData, void *pArg2);

/* The node points to the caller's data instead of being embedded in it, so one object can sit in
   several lists, and a data pointer alone does not lead back to its node. */
typedef struct XpalDLinkNode {
  struct XpalDLinkNode *pstPrev;
  struct XpalDLinkNode *pstNext;
  void *pData;
} XpalDLinkNode;

/* The cursor is part of the list, so nested or concurrent walks that use it share one position.
   The struct holds no lock. */
typedef struct {
  XpalDLinkNode *pstFirst;
  XpalDLinkNode *pstLast;
  XpalDLinkNode *pstCur;
  uint32_t uiCount;
  XpalDLinkCompare pfnCompare;
  XpalDLinkDestroy pfnDestroy;
} XpalDLinkList;

/* The new list comes back through ppstHead because the return value carries the status. */
XPAL_DLINK_API int32_t XPAL_DLinkList_Init(XpalDLinkCompare pfnCompare, XpalDLinkDestroy pfnDestroy,
                                           XpalDLinkList **ppstHead);
/* The list pointer is passed by value, so the caller's own variable still holds the old address
   afterwards. */
XPAL_DLINK_API int32_t XPAL_DLinkList_Deinit(XpalDLinkList *pstHead, int32_t iKeepData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Insert(XpalDLinkList *pstHead, void *pData,
                                             uint32_t uiPosition);
/* The comparison takes the key first and the data second, so the key can be of another type, such
   as a bare number matched against a record. */
XPAL_DLINK_API int32_t XPAL_DLinkList_Remove(XpalDLinkList *pstHead, const void *pKey,
                                             XpalDLinkCompare pfnCompare, void **ppData);
/* Without a ppData parameter the matched pointer cannot be handed back, as it can in Remove. */
XPAL_DLINK_API int32_t XPAL_DLinkList_Delete(XpalDLinkList *pstHead, const void *pKey,
                                             XpalDLinkCompare pfnCompare);
XPAL_DLINK_API int32_t XPAL_DLinkList_Query(XpalDLinkList *pstHead, const void *pKey,
                                            XpalDLinkCompare pfnCompare, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Get_NodeNumber(const XpalDLinkList *pstHead,
                                                     uint32_t *puiCount);
XPAL_DLINK_API int32_t XPAL_DLinkList_Set_CurPtr(XpalDLinkList *pstHead);
/* The list is const here, whereas Get_PriorNode and Get_NextNode take it writable. */
XPAL_DLINK_API int32_t XPAL_DLinkList_Get_CurNode(const XpalDLinkList *pstHead, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_PriorPtr(XpalDLinkList *pstHead);
XPAL_DLINK_API int32_t XPAL_DLinkList_NextPtr(XpalDLinkList *pstHead);
XPAL_DLINK_API int32_t XPAL_DLinkList_Get_PriorNode(XpalDLinkList *pstHead, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Get_NextNode(XpalDLinkList *pstHead, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Remove_CurNode(XpalDLinkList *pstHead, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Delete_CurNode(XpalDLinkList *pstHead);
XPAL_DLINK_API int32_t XPAL_DLinkList_Get_HeadNode(const XpalDLinkList *pstHead, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Get_TailNode(const XpalDLinkList *pstHead, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Remove_HeadNode(XpalDLinkList *pstHead, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Remove_TailNode(XpalDLinkList *pstHead, void **ppData);
XPAL_DLINK_API int32_t XPAL_DLinkList_Delete_HeadNode(XpalDLinkList *pstHead);
XPAL_DLINK_API int32_t XPAL_DLinkList_Delete_TailNode(XpalDLinkList *pstHead);
/* The visitor receives the data between the two arguments, and neither the node nor the list; a
   visitor that needs the list must get it through pArg1 or pArg2. */
XPAL_DLINK_API int32_t XPAL_DLinkList_Process_List(XpalDLinkList *pstHead,
                                                   XpalDLinkVisitor pfnVisitor, void *pArg1,
                                                   void *pArg2);

#ifdef __cplusplus
}
#endif

#endif
