/* Slots of the TCP layer: the three lists, closing, events, and the fields other threads
 * write. */
#include <errno.h>

#include "http_tcp.h"
#include "https_tls.h"
#include "xpal_error.h"
#include "xpal_time.h"

/* Keeps the slots in three doubly linked lists whose links are indices into one array, so that a
   slot is in one list or in none and usMembership says which. Nothing here locks the lists: once
   the loop thread runs, they are its own. The pending operation and the last activity are atomic
   because callers' threads write them too. Closing detaches the slot from its owner and puts it at
   the end of the free list. The wake-up socket starts as -1, so a command sent before
   initialisation fails. */
HttpTcpClient g_stHttpTcpClient = {.iWakeSock = -1, .iOpenResult = -1};

void HTTP_TcpSetPending(HttpTcpSlot *pstSlot, uint32_t uiOp)
{
  /* Relaxed order is enough, as only the value itself has to arrive whole. What a caller wrote
     before a command is made visible by the lock around the wake-up socket. */
  __atomic_store_n(&pstSlot->uiPendingOp, uiOp, __ATOMIC_RELAXED);
}

uint32_t HTTP_TcpPending(const HttpTcpSlot *pstSlot)
{
  return __atomic_load_n(&pstSlot->uiPendingOp, __ATOMIC_RELAXED);
}

void HTTP_TcpTouch(HttpTcpSlot *pstSlot)
{
  __atomic_store_n(&pstSlot->uiLastActivity, XPAL_GetSysRunTimeSec(), __ATOMIC_RELAXED);
}

uint32_t HTTP_TcpLastActivity(const HttpTcpSlot *pstSlot)
{
  return __atomic_load_n(&pstSlot->uiLastActivity, __ATOMIC_RELAXED);
}

int32_t HTTP_TcpWouldBlock(void)
{
  int iErr = XPAL_GetLastSocketErr();
  /* An interrupted call counts as well: nothing was transferred, and the caller can try again
     later. */
  return iErr == EAGAIN || iErr == EWOULDBLOCK || iErr == EINTR;
}

/* The head and tail fields of a list. */
static uint32_t *Ends(uint16_t usList, uint32_t **ppuiTail)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  switch (usList) {
    case HTTP_TCP_FREE:
      *ppuiTail = &pstClt->uiFreeTail;
      return &pstClt->uiFreeHead;
    case HTTP_TCP_CONNECTING:
      *ppuiTail = &pstClt->uiConnectingTail;
      return &pstClt->uiConnectingHead;
    default:
      *ppuiTail = &pstClt->uiConnectedTail;
      return &pstClt->uiConnectedHead;
  }
}

static int32_t IsSlot(uint32_t uiSlot)
{
  return uiSlot < g_stHttpTcpClient.uiSlotCount;
}

void HTTP_TcpListUnlink(uint32_t uiSlot)
{
  HttpTcpSlot *pstSlots = g_stHttpTcpClient.pstSlots;
  HttpTcpSlot *pstSlot = &pstSlots[uiSlot];
  /* Taking 5 out of 3, 5, 7 links 3 and 7 to each other. If 5 is the first, the head becomes 7,
     and if it is alone, head and tail both become HTTP_TCP_NONE. */
  if (pstSlot->usMembership <= HTTP_TCP_CONNECTED) {
    uint32_t *puiTail = NULL;
    uint32_t *puiHead = Ends(pstSlot->usMembership, &puiTail);
    if (IsSlot(pstSlot->uiPrev)) {
      pstSlots[pstSlot->uiPrev].uiNext = pstSlot->uiNext;
    } else {
      *puiHead = IsSlot(pstSlot->uiNext) ? pstSlot->uiNext : HTTP_TCP_NONE;
    }
    if (IsSlot(pstSlot->uiNext)) {
      pstSlots[pstSlot->uiNext].uiPrev = pstSlot->uiPrev;
    } else {
      *puiTail = IsSlot(pstSlot->uiPrev) ? pstSlot->uiPrev : HTTP_TCP_NONE;
    }
  }
  pstSlot->uiPrev = HTTP_TCP_NONE;
  pstSlot->uiNext = HTTP_TCP_NONE;
  pstSlot->usMembership = HTTP_TCP_UNLISTED;
}

void HTTP_TcpListAppend(uint32_t uiSlot, uint16_t usList)
{
  HttpTcpSlot *pstSlots = g_stHttpTcpClient.pstSlots;
  /* Unlinking first makes an append a move as well, from another list or to the end of the same
     one. */
  HTTP_TcpListUnlink(uiSlot);
  uint32_t *puiTail = NULL;
  uint32_t *puiHead = Ends(usList, &puiTail);
  pstSlots[uiSlot].uiPrev = IsSlot(*puiTail) ? *puiTail : HTTP_TCP_NONE;
  if (IsSlot(*puiTail)) {
    pstSlots[*puiTail].uiNext = uiSlot;
  } else {
    *puiHead = uiSlot;
  }
  *puiTail = uiSlot;
  pstSlots[uiSlot].usMembership = usList;
}

void HTTP_TcpRaise(uint32_t uiSlot, int32_t iEvent)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  /* Callers hold no lock here, so the handler can take the owner's lock itself. The owner may be
     null, for instance after HTTP_TcpCltAbandon. */
  if (pstClt->pfnEvent != NULL) {
    (void)pstClt->pfnEvent(uiSlot, iEvent, pstClt->pstSlots[uiSlot].pstOwner);
  }
}

void HTTP_TcpOwnerLock(const HttpTcpOwner *pstOwner)
{
  /* An owner without a lock is simply used unlocked, and a null owner is accepted so that callers
     need not test for it. */
  if (pstOwner != NULL && pstOwner->pstLock != NULL) {
    (void)XPAL_MutexLock(pstOwner->pstLock);
  }
}

void HTTP_TcpOwnerUnlock(const HttpTcpOwner *pstOwner)
{
  if (pstOwner != NULL && pstOwner->pstLock != NULL) {
    (void)XPAL_MutexUnLock(pstOwner->pstLock);
  }
}

int32_t HTTP_TcpSlotClose(uint32_t uiSlot)
{
  if (!IsSlot(uiSlot)) {
    return -1;
  }
  HttpTcpSlot *pstSlot = &g_stHttpTcpClient.pstSlots[uiSlot];
  if (pstSlot->usMembership > HTTP_TCP_UNLISTED) {
    return -1;
  }
  /* A free slot has no owner: a late command for it then reaches nobody. The owner's
   * connection is this one's only when its handle says so; an older one of the same owner
   * closing leaves the current one alone. */
  HttpTcpOwner *pstOwner = pstSlot->pstOwner;
  pstSlot->pstOwner = NULL;
  HTTP_TcpOwnerLock(pstOwner);
  if (pstOwner != NULL && pstOwner->uiTag == HTTP_SESSION_TAG && pstOwner->uiConnHandle == uiSlot) {
    pstOwner->uiConnHandle = 0xFFFFFFFFu;
    pstOwner->uiFlags &= ~HTTP_OWNER_CONNECTION_BITS;
  }
  HTTP_TcpOwnerUnlock(pstOwner);
  HTTP_TcpListAppend(uiSlot, HTTP_TCP_FREE);
  int32_t iRet = -1;
  if (pstSlot->iSocket != -1) {
    iRet = HTTPS_Close(pstSlot->iSocket);
    pstSlot->iSocket = -1;
  }
  pstSlot->usFlags = 0;
  pstSlot->uiTimeout = 0;
  return iRet;
}
