/* The intrusive lists that buffers are linked into. */
#ifndef RTP_LIST_H
#define RTP_LIST_H

#include "rtp_api.h"

/* Links nodes into circular lists whose head holds the count. A node stores its head, and one that
   is its own head is unlinked or a list head; append expects an unlinked node. */
static inline void RtpListInit(RtpList *pstNode)
{
  pstNode->pstNext = pstNode;
  pstNode->pstPrev = pstNode;
  pstNode->pstHead = pstNode;
  pstNode->uiCount = 0;
}

static inline void RtpListAppend(RtpList *pstHead, RtpList *pstNode)
{
  pstNode->pstNext = pstHead;
  pstNode->pstPrev = pstHead->pstPrev;
  pstHead->pstPrev->pstNext = pstNode;
  pstHead->pstPrev = pstNode;
  pstNode->pstHead = pstHead;
  pstHead->uiCount++;
}

static inline void RtpListRemove(RtpList *pstNode)
{
  /* An unlinked node ends here, so removing it twice does nothing. */
  if (pstNode->pstHead == pstNode) {
    return;
  }
  pstNode->pstPrev->pstNext = pstNode->pstNext;
  pstNode->pstNext->pstPrev = pstNode->pstPrev;
  pstNode->pstHead->uiCount--;
  RtpListInit(pstNode);
}

#endif
