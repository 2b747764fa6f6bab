/* A jitter buffer's life: creation, reset and release, and its settings and counts. */
#include "checked_string.h"
#include "rtp_ctx.h"
#include "rtp_jb_internal.h"
#include "rtp_list.h"
#include "rtp_util.h"

/* Creates a jitter buffer over two lists supplied by the caller, one for data and one for recovery
   placeholders. Only the pointers to the lists are kept, so the lists must outlive the buffer.
   Reset empties both lists and restarts the reading state; release is a reset followed by freeing
   the buffer itself. */
uint32_t RtpCreateJitterBuffer(uint64_t ullUser, RtpList *pstDataList, RtpList *pstRecoveryList,
                               const RtpJbCallbacks *pstCallbacks, uint32_t uiKeepBack,
                               RtpJitterBuffer **ppstJb)
{
  /* The window of 4000 - keep-back numbers must hold at least one. */
  if (pstDataList == NULL || pstRecoveryList == NULL || ppstJb == NULL ||
      uiKeepBack >= RTP_JB_TABLE_SIZE) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "Invaild params");
    return 1;
  }
  RtpJitterBuffer *pstJb = RtpUtilMemMalloc(sizeof(*pstJb), __FILE__, __func__, __LINE__);
  if (pstJb == NULL) {
    RTP_TRACE(RTP_TYPE_RTP, RTP_DBG_ERROR, "malloc error");
    return 1;
  }
  (void)memset_s(pstJb, sizeof(*pstJb), 0, sizeof(*pstJb));
  pstJb->uiInterval = RTP_JB_INTERVAL_MS;
  pstJb->ullUser = ullUser;
  if (pstCallbacks != NULL) {
    /* Copied by value, so the caller's structure may go away. Without callbacks the zeroed
       pointers stay null and no event is raised. */
    pstJb->stCallbacks = *pstCallbacks;
  }
  pstJb->uiReadPos = RTP_JB_NO_READ;
  pstJb->uiKeepBack = uiKeepBack;
  pstJb->uiUserLimit = RTP_JB_USER_WINDOW_US;
  pstJb->pstDataList = pstDataList;
  pstJb->pstRecoveryList = pstRecoveryList;
  *ppstJb = pstJb;
  return 0;
}

uint32_t RtpJbTraceMissing(const char *pszFunc, int iLine)
{
  RtpDbgTrace(RTP_TYPE_RTP, RTP_DBG_ERROR, "[%s][%d] Invaild params", pszFunc, iLine);
  return 1;
}

/* Clears the caller's pointer, so a second call with it does nothing. */
void RtpFreeJitterBuffer(RtpJitterBuffer **ppstJb)
{
  if (ppstJb == NULL || *ppstJb == NULL) {
    return;
  }
  RtpResetJitterBuffer(*ppstJb, NULL);
  RtpUtilMemFree(*ppstJb);
  *ppstJb = NULL;
}

void RtpResetJitterBuffer(RtpJitterBuffer *pstJb, RtpList *pstTarget)
{
  if (RTP_JB_MISSING(pstJb)) {
    return;
  }
  RtpClearBuffList(pstJb->pstRecoveryList);
  /* Each pass takes the first packet off the list, so the loop asks for the first again instead of
     stepping from a node that has gone. */
  for (RtpBuffer *pstBuf = RtpJbListFirst(pstJb->pstDataList); pstBuf != NULL;
       pstBuf = RtpJbListFirst(pstJb->pstDataList)) {
    /* With a read position of 10 and packets 9, 10 and 11, only 11 is unread. It moves to the
       target list if there is one; the others are freed. */
    const uint32_t uiUnread =
        pstJb->uiReadPos == RTP_JB_NO_READ || pstBuf->uiSeqNum > pstJb->uiReadPos;
    if (pstTarget != NULL && uiUnread != 0) {
      RtpListRemove(&pstBuf->stNode);
      RtpListAppend(pstTarget, &pstBuf->stNode);
    } else {
      RtpJbUnlinkFree(pstBuf);
    }
  }
  (void)memset_s(pstJb->auiTable, sizeof(pstJb->auiTable), 0, sizeof(pstJb->auiTable));
  pstJb->uiReadPos = RTP_JB_NO_READ;
  (void)memset_s(pstJb->auiMarkerCount, sizeof(pstJb->auiMarkerCount), 0,
                 sizeof(pstJb->auiMarkerCount));
  pstJb->uiLatePkts = 0;
  pstJb->uiLateBytes = 0;
  RtpJbResetRounds(pstJb);
}

void RtpSetJbInterval(RtpJitterBuffer *pstJb, uint32_t uiMs)
{
  if (!RTP_JB_MISSING(pstJb)) {
    pstJb->uiInterval = uiMs;
  }
}

uint32_t RtpJbLength(const RtpJitterBuffer *pstJb)
{
  return RTP_JB_MISSING(pstJb) ? 0 : pstJb->uiInterval;
}

/* Counts the data list only; entries in the recovery list are left out. */
uint32_t RtpDataNumInJb(const RtpJitterBuffer *pstJb)
{
  return RTP_JB_MISSING(pstJb) ? 0 : pstJb->pstDataList->uiCount;
}
