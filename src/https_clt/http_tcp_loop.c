/* The select-loop thread of the TCP layer: it waits on every slot and on the wake-up
 * socket, runs the commands of other threads, raises the events and closes idle slots. */
#include <arpa/inet.h>
#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/select.h>

#include "checked_string.h"
#include "http_tcp.h"
#include "https_tls.h"
#include "xpal_error.h"
#include "xpal_socket.h"
#include "xpal_time.h"

/* Each round builds the descriptor sets from the connected and connecting lists, waits, checks the
   TLS handshakes and then either runs the time-outs or dispatches what is ready. A waiting command
   is run first, then connected slots, then connecting ones. The lists have no lock; since a
   handler may close slots during a walk, the thread works on a copy of the indices and mostly
   tests a slot's membership again before acting on it. The thread ends when a command is refused,
   as the stop command is, or when a broken wake-up socket cannot be replaced. */
#define HTTP_TCP_SELECT_COUNT 1024
/* Seconds without activity after which a slot is handled when its owner sets no time-out. */
#define HTTP_TCP_DEFAULT_TIMEOUT_S 30u
#define HTTP_TCP_TLS_POLL_US 1000

/* Gives the number of bytes buffered in the first TLS connection that has some, or -1. Select sees
   only the raw socket, so data OpenSSL has already read and decrypted would not wake it. */
int32_t HTTP_TcpCltTlsPending(void)
{
  int32_t iPending = -1;
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  for (int i = 0; g_pstSockInfoList != NULL && i < HTTPS_TABLE_SIZE && iPending < 0; i++) {
    const SslSocEntry *pstEntry = &g_pstSockInfoList[i];
    if (pstEntry->usFlags != 0 && pstEntry->pstSsl != NULL && SSL_pending(pstEntry->pstSsl) > 0) {
      iPending = SSL_pending(pstEntry->pstSsl);
    }
  }
  (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
  return iPending;
}

/* One second sets the pace of the time-out checks. While a TLS connection holds buffered data the
   wait drops to 1 ms, as select may not report that data. */
static struct timeval LoopTimeout(void)
{
  struct timeval stTv = {1, 0};
  if (HTTP_TcpCltTlsPending() > 0) {
    stTv = (struct timeval){0, HTTP_TCP_TLS_POLL_US};
  }
  return stTv;
}

/* The slots of a list in order, taken before events can change it. */
static uint32_t Snapshot(uint32_t uiHead, uint32_t *puiSlots)
{
  const HttpTcpClient *pstClt = &g_stHttpTcpClient;
  uint32_t uiCount = 0;
  /* The walk ends at the first index that is no slot. The second limit keeps it inside the
     caller's array of HTTP_TCP_SLOTS entries even if the links ever formed a ring. */
  for (uint32_t i = uiHead; i < pstClt->uiSlotCount && uiCount < HTTP_TCP_SLOTS;
       i = pstClt->pstSlots[i].uiNext) {
    puiSlots[uiCount++] = i;
  }
  return uiCount;
}

static int32_t InList(uint32_t uiSlot, uint16_t usList)
{
  return g_stHttpTcpClient.pstSlots[uiSlot].usMembership == usList;
}

/* The event goes first, because closing clears the owner the handler is given. If the handler
   closed the slot itself, the second close finds neither owner nor socket and merely moves the
   slot to the end of the free list. */
static void RaiseAndClose(uint32_t uiSlot, int32_t iEvent)
{
  HTTP_TcpTouch(&g_stHttpTcpClient.pstSlots[uiSlot]);
  HTTP_TcpRaise(uiSlot, iEvent);
  (void)HTTP_TcpSlotClose(uiSlot);
}

static void AddSlots(uint32_t uiHead, fd_set *pstRead, fd_set *pstWrite, fd_set *pstError,
                     int32_t iAllWrite)
{
  uint32_t auiSlots[HTTP_TCP_SLOTS];
  const uint32_t uiCount = Snapshot(uiHead, auiSlots);
  for (uint32_t i = 0; i < uiCount; i++) {
    const HttpTcpSlot *pstSlot = &g_stHttpTcpClient.pstSlots[auiSlots[i]];
    if (pstSlot->iSocket < 0) {
      continue;
    }
    XPAL_FD_SET(pstSlot->iSocket, pstRead);
    XPAL_FD_SET(pstSlot->iSocket, pstError);
    /* An idle connection is nearly always writable, so watching each one for writing would end
       every wait at once. Connecting slots are all watched, since a non-blocking connect reports
       its end by becoming writable. */
    if (iAllWrite || (pstSlot->usFlags & HTTP_TCP_WANT_WRITABLE) != 0) {
      XPAL_FD_SET(pstSlot->iSocket, pstWrite);
    }
  }
}

static void RaiseAll(uint32_t uiHead, int32_t iEvent)
{
  uint32_t auiSlots[HTTP_TCP_SLOTS];
  const uint32_t uiCount = Snapshot(uiHead, auiSlots);
  for (uint32_t i = 0; i < uiCount; i++) {
    HTTP_TcpRaise(auiSlots[i], iEvent);
  }
}

static int32_t SocketOption(int32_t iSocket, int32_t iOption)
{
  int32_t iValue = 0;
  socklen_t uiLen = sizeof(iValue);
  /* A failed query reads as 0, so it counts neither as an established handshake nor as a failed
     one. */
  return HTTPS_GetSockOpt(iSocket, HTTPS_SOCKOPT_LEVEL, iOption, &iValue, &uiLen) == 0 &&
         iValue == 1;
}

/* Whether the owner's TLS handshake, still running, is over now: done is marked. */
static int32_t HandshakeDone(HttpTcpOwner *pstOwner, int32_t iSocket)
{
  HTTP_TcpOwnerLock(pstOwner);
  /* True only for a TLS owner not yet marked as done. Testing and marking under one hold of the
     lock means a finished handshake is reported once, not in every round. */
  const int32_t iDone =
      (pstOwner->uiFlags & (HTTP_OWNER_TLS | HTTP_OWNER_HANDSHAKE_DONE)) == HTTP_OWNER_TLS &&
      SocketOption(iSocket, HTTPS_OPT_ESTABLISHED);
  if (iDone) {
    pstOwner->uiFlags |= HTTP_OWNER_HANDSHAKE_DONE;
  }
  HTTP_TcpOwnerUnlock(pstOwner);
  return iDone;
}

/* Whether the owner's TLS handshake failed: failed is marked. */
static int32_t HandshakeFailed(HttpTcpOwner *pstOwner, int32_t iSocket)
{
  HTTP_TcpOwnerLock(pstOwner);
  const int32_t iFailed =
      (pstOwner->uiFlags & HTTP_OWNER_TLS) != 0 && SocketOption(iSocket, HTTPS_OPT_FAILED);
  if (iFailed) {
    pstOwner->uiFlags |= HTTP_OWNER_HANDSHAKE_FAILED;
  }
  HTTP_TcpOwnerUnlock(pstOwner);
  return iFailed;
}

/* The TLS layer's verdict on the handshakes of connected TLS slots. The owner is read
 * again after each event: the event may have taken the slot from it. */
static void CheckHandshakes(void)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  uint32_t auiSlots[HTTP_TCP_SLOTS];
  const uint32_t uiCount = Snapshot(pstClt->uiConnectedHead, auiSlots);
  for (uint32_t i = 0; i < uiCount; i++) {
    HttpTcpSlot *pstSlot = &pstClt->pstSlots[auiSlots[i]];
    /* A TLS connection raises the connected event twice: in DispatchConnecting when TCP is up, and
       here when the handshake is over. The handler can tell them apart by
       HTTP_OWNER_HANDSHAKE_DONE. */
    if (InList(auiSlots[i], HTTP_TCP_CONNECTED) && pstSlot->pstOwner != NULL &&
        HandshakeDone(pstSlot->pstOwner, pstSlot->iSocket)) {
      HTTP_TcpRaise(auiSlots[i], HTTP_TCP_EVENT_CONNECTED);
    }
    if (InList(auiSlots[i], HTTP_TCP_CONNECTED) && pstSlot->pstOwner != NULL &&
        HandshakeFailed(pstSlot->pstOwner, pstSlot->iSocket)) {
      RaiseAndClose(auiSlots[i], HTTP_TCP_EVENT_CONNECT_FAILED);
    }
  }
}

/* A new socket for the owner in the first free slot; the slot index or -1. */
static int32_t OpenSlot(HttpTcpOwner *pstOwner)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  const uint32_t uiSlot = pstClt->uiFreeHead;
  if (uiSlot >= pstClt->uiSlotCount || pstOwner == NULL) {
    if (uiSlot >= pstClt->uiSlotCount) {
      pstClt->uiFreeTail = HTTP_TCP_NONE;
    }
    return -1;
  }
  /* From here until its connect command runs, the slot is in no list, so it is neither watched nor
     timed out. */
  HTTP_TcpListUnlink(uiSlot);
  const int32_t iFamily = pstOwner->uiFamily == 1 ? KEB_Socket_Get_AF_INET6() : AF_INET;
  const int32_t iSocket = HTTPS_Socket(iFamily, SOCK_STREAM, 0);
  const int32_t iOne = 1;
  const int32_t iRcvBuf = (int32_t)pstOwner->uiRcvBuf;
  unsigned long ulNonBlocking = 1;
  /* A descriptor of FD_SETSIZE or more does not fit the select sets. The receive buffer is set
     before connecting, because TCP settles its window scaling during the connect; a size of 0
     keeps the system's default. Non-blocking mode keeps connect, send and receive from stalling
     their callers. After any failure the slot goes back to the end of the free list. */
  if (iSocket < 0 || iSocket >= FD_SETSIZE ||
      HTTPS_SetSockOpt(iSocket, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof(iOne)) != 0 ||
      (iRcvBuf != 0 &&
       HTTPS_SetSockOpt(iSocket, SOL_SOCKET, SO_RCVBUF, &iRcvBuf, sizeof(iRcvBuf)) != 0) ||
      XPAL_IoctlSocket(iSocket, FIONBIO, &ulNonBlocking) != 0) {
    if (iSocket >= 0) {
      (void)HTTPS_Close(iSocket);
    }
    HTTP_TcpListAppend(uiSlot, HTTP_TCP_FREE);
    return -1;
  }
  HttpTcpSlot *pstSlot = &pstClt->pstSlots[uiSlot];
  pstSlot->uiTimeout = 0;
  pstSlot->usFlags = 0;
  pstSlot->iSocket = iSocket;
  pstSlot->pstOwner = pstOwner;
  HTTP_TcpSetPending(pstSlot, HTTP_TCP_OP_NONE);
  HTTP_TcpTouch(pstSlot);
  return (int32_t)uiSlot;
}

/* Answers the open its caller still waits for; a slot nobody waits for goes back. */
static void AnswerOpen(uint32_t uiRequest, HttpTcpOwner *pstOwner)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  const int32_t iSlot = OpenSlot(pstOwner);
  (void)XPAL_MutexLock(&pstClt->stOpenLock);
  /* If request 7 timed out, the waiting number is now 0, or 8 for the next caller, so the slot
     opened for 7 is closed and the result field stays untouched. A failed open is posted too, as
     -1, so that its caller need not wait for the time-out. */
  if (pstClt->uiOpenWaiting == uiRequest) {
    pstClt->iOpenResult = iSlot;
    (void)XPAL_SemPost(&pstClt->stOpenSem);
  } else if (iSlot >= 0) {
    (void)HTTP_TcpSlotClose((uint32_t)iSlot);
  }
  (void)XPAL_MutexUnLock(&pstClt->stOpenLock);
}

/* A new wake-up socket in place of one that failed; the old one is closed. */
static uint32_t ReplaceWakeSocket(void)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  int32_t iSock = -1;
  struct sockaddr_in stAddr;
  /* Opened before the lock is taken, so that senders are held up only for the swap. If it fails,
     iSock stays -1: later commands are refused at the sender, and the error returned ends the
     loop. Commands still queued in the old socket are lost, which for a send or a close the
     time-out check makes good. */
  uint32_t uiRet = HTTP_TcpOpenWakeSocket(&iSock, &stAddr);
  (void)XPAL_MutexLock(&pstClt->stWakeLock);
  (void)HTTPS_Close(pstClt->iWakeSock);
  pstClt->iWakeSock = iSock;
  if (uiRet == HTTPS_OK) {
    pstClt->stWakeAddr = stAddr;
  }
  (void)XPAL_MutexUnLock(&pstClt->stWakeLock);
  return uiRet;
}

static uint32_t RunCommand(const HttpTcpWakeMsg *pstMsg)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  /* The stop command ends up here, and its error travels up through the dispatch to end the
     thread. The test comes before the slot is looked at, because stop is sent with 0xFFFFFFFF in
     its place. */
  if (pstMsg->uiCommand >= HTTP_TCP_CMD_STOP) {
    return HTTP_ERR_COMMAND;
  }
  /* Handled before the range check, since uiSlot holds a request number here. */
  if (pstMsg->uiCommand == HTTP_TCP_CMD_OPEN) {
    AnswerOpen(pstMsg->uiSlot, (HttpTcpOwner *)(uintptr_t)pstMsg->ullOwner);
    return HTTPS_OK;
  }
  if (pstMsg->uiCommand > HTTP_TCP_CMD_RECEIVED) {
    return HTTPS_OK;
  }
  if (pstMsg->uiSlot >= pstClt->uiSlotCount) {
    return HTTP_ERR_COMMAND;
  }
  HttpTcpSlot *pstSlot = &pstClt->pstSlots[pstMsg->uiSlot];
  /* Only a slot in no list may start connecting. If it was closed in the meantime it is in the
     free list, and a late command must not pull it out. */
  if (pstMsg->uiCommand == HTTP_TCP_CMD_CONNECT && pstSlot->usMembership == HTTP_TCP_UNLISTED) {
    HTTP_TcpListAppend(pstMsg->uiSlot, HTTP_TCP_CONNECTING);
  } else if (pstMsg->uiCommand == HTTP_TCP_CMD_WRITABLE) {
    pstSlot->usFlags |= HTTP_TCP_WANT_WRITABLE;
  } else if (pstMsg->uiCommand == HTTP_TCP_CMD_CLOSE) {
    /* Raised while the slot still has its owner, which the close then clears. */
    HTTP_TcpRaise(pstMsg->uiSlot, HTTP_TCP_EVENT_CLOSED);
    (void)HTTP_TcpSlotClose(pstMsg->uiSlot);
  }
  /* The command has been run, so the time-out check must not carry it out again. */
  HTTP_TcpSetPending(pstSlot, HTTP_TCP_OP_NONE);
  return HTTPS_OK;
}

/* One datagram of the wake-up socket. Others' datagrams are dropped before anything else
 * is judged, so that no other process can make the thread replace its socket. */
static uint32_t ReadWakeSocket(void)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  HttpTcpWakeMsg stMsg;
  struct sockaddr_in stFrom = {0};
  socklen_t uiFromLen = sizeof(stFrom);
  /* The sender's lock around both ends makes what it wrote before the command visible
   * here, to the thread and to the race detectors. */
  (void)XPAL_MutexLock(&pstClt->stWakeLock);
  int64_t llGot = XPAL_Recvfrom(pstClt->iWakeSock, &stMsg, sizeof(stMsg), 0,
                                (struct sockaddr *)&stFrom, &uiFromLen);
  (void)XPAL_MutexUnLock(&pstClt->stWakeLock);
  /* Commands are sent from the wake-up socket to itself, so a genuine one carries that socket's
     own address and port as its sender. The address is read without the lock because only this
     thread changes it once the loop runs. */
  if (llGot >= 0 && (uiFromLen != sizeof(stFrom) || stFrom.sin_family != AF_INET ||
                     stFrom.sin_port != pstClt->stWakeAddr.sin_port ||
                     stFrom.sin_addr.s_addr != pstClt->stWakeAddr.sin_addr.s_addr)) {
    return HTTPS_OK;
  }
  /* A receive error or a message of the wrong size from the socket itself counts as a broken
     socket. */
  if (llGot != (int64_t)sizeof(stMsg)) {
    return ReplaceWakeSocket();
  }
  return RunCommand(&stMsg);
}

/* An owner with HTTP_OWNER_TUNNEL_WANTED set does not count as being in a handshake, so its read
   and write events go through. The flags are copied under the lock and judged after it. */
static int32_t HandshakeRunning(const HttpTcpOwner *pstOwner)
{
  if (pstOwner == NULL) {
    return 0;
  }
  HTTP_TcpOwnerLock(pstOwner);
  const uint32_t uiFlags = pstOwner->uiFlags;
  HTTP_TcpOwnerUnlock(pstOwner);
  return (uiFlags & HTTP_OWNER_TLS) != 0 &&
         (uiFlags & (HTTP_OWNER_TUNNEL_WANTED | HTTP_OWNER_HANDSHAKE_DONE)) == 0;
}

static void DispatchConnected(const fd_set *pstRead, const fd_set *pstWrite, const fd_set *pstError)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  uint32_t auiSlots[HTTP_TCP_SLOTS];
  const uint32_t uiCount = Snapshot(pstClt->uiConnectedHead, auiSlots);
  for (uint32_t i = 0; i < uiCount; i++) {
    const uint32_t uiSlot = auiSlots[i];
    HttpTcpSlot *pstSlot = &pstClt->pstSlots[uiSlot];
    /* While the handshake runs, the socket's traffic belongs to the TLS layer. The owner gets no
       read, write or error events from here, and CheckHandshakes reports the outcome. */
    if (!InList(uiSlot, HTTP_TCP_CONNECTED) || HandshakeRunning(pstSlot->pstOwner)) {
      continue;
    }
    /* Kept in a local because a handler may close the slot, which sets the field to -1. The
       membership is therefore tested again before each further look at the sets. */
    const int32_t iSocket = pstSlot->iSocket;
    if ((pstSlot->usFlags & HTTP_TCP_WANT_WRITABLE) != 0 && XPAL_FD_ISSET(iSocket, pstWrite)) {
      /* Each request gives one event: with the flag cleared, select stops watching for writing
         until the next send asks again. */
      pstSlot->usFlags &= (uint16_t)~HTTP_TCP_WANT_WRITABLE;
      HTTP_TcpTouch(pstSlot);
      HTTP_TcpRaise(uiSlot, HTTP_TCP_EVENT_WRITABLE);
    }
    if (InList(uiSlot, HTTP_TCP_CONNECTED) && XPAL_FD_ISSET(iSocket, pstRead)) {
      HTTP_TcpTouch(pstSlot);
      HTTP_TcpRaise(uiSlot, HTTP_TCP_EVENT_READABLE);
    }
    /* The owner learns of the error like of any other close. */
    if (InList(uiSlot, HTTP_TCP_CONNECTED) && XPAL_FD_ISSET(iSocket, pstError)) {
      RaiseAndClose(uiSlot, HTTP_TCP_EVENT_CLOSED);
    }
  }
}

static void DispatchConnecting(const fd_set *pstRead, const fd_set *pstWrite,
                               const fd_set *pstError)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  uint32_t auiSlots[HTTP_TCP_SLOTS];
  const uint32_t uiCount = Snapshot(pstClt->uiConnectingHead, auiSlots);
  for (uint32_t i = 0; i < uiCount; i++) {
    const uint32_t uiSlot = auiSlots[i];
    HttpTcpSlot *pstSlot = &pstClt->pstSlots[uiSlot];
    const int32_t iSocket = pstSlot->iSocket;
    if (!InList(uiSlot, HTTP_TCP_CONNECTING)) {
      continue;
    }
    const int32_t iReady = XPAL_FD_ISSET(iSocket, pstRead) || XPAL_FD_ISSET(iSocket, pstWrite);
    if (!iReady && !XPAL_FD_ISSET(iSocket, pstError)) {
      continue;
    }
    int32_t iError = -1;
    socklen_t uiLen = sizeof(iError);
    /* Being ready does not mean being connected: SO_ERROR holds the outcome, and only 0 is
       success. A socket that shows up in the error set alone is treated as failed without asking. */
    if (iReady && HTTPS_GetSockOpt(iSocket, SOL_SOCKET, SO_ERROR, &iError, &uiLen) == 0 &&
        iError == 0) {
      const int32_t iOne = 1;
      (void)HTTPS_SetSockOpt(iSocket, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_TLS_WANTED, &iOne,
                             sizeof(iOne));
      /* Moved before the event is raised, so that the handler already finds the slot in the
         connected list. */
      HTTP_TcpListAppend(uiSlot, HTTP_TCP_CONNECTED);
      HTTP_TcpTouch(pstSlot);
      HTTP_TcpRaise(uiSlot, HTTP_TCP_EVENT_CONNECTED);
    } else {
      RaiseAndClose(uiSlot, HTTP_TCP_EVENT_CONNECT_FAILED);
    }
  }
}

static uint32_t HTTP_TcpCltDispatch(const fd_set *pstRead, const fd_set *pstWrite,
                                    const fd_set *pstError)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  /* The command runs before the sets are used. A slot it closes has left its list and is skipped
     below, and a slot it adds to the connecting list was not in this round's sets, so it normally
     waits for the next round. */
  if (XPAL_FD_ISSET(pstClt->iWakeSock, pstRead)) {
    uint32_t uiRet = ReadWakeSocket();
    if (uiRet != HTTPS_OK) {
      return uiRet;
    }
  }
  /* Connected slots go first. In the other order a connection completed in this round would be
     dispatched a second time with the same sets. */
  DispatchConnected(pstRead, pstWrite, pstError);
  DispatchConnecting(pstRead, pstWrite, pstError);
  return HTTPS_OK;
}

/* Carries out what an owner asked for once the slot's time-out has passed without the
 * thread hearing of it, or closes an idle slot. */
static void CheckTimeout(uint32_t uiSlot, int32_t iConnecting, uint32_t uiNow)
{
  HttpTcpSlot *pstSlot = &g_stHttpTcpClient.pstSlots[uiSlot];
  const HttpTcpOwner *pstOwner = pstSlot->pstOwner;
  /* The response time-out replaces the default, and while connecting the connect time-out replaces
     both. With 20 and 5 seconds set, a connecting slot gets 5 and a connected one 20; with neither
     set both get 30. */
  uint32_t uiTimeout = HTTP_TCP_DEFAULT_TIMEOUT_S;
  HTTP_TcpOwnerLock(pstOwner);
  if (pstOwner != NULL && pstOwner->iResponseTimeout != 0) {
    uiTimeout = (uint32_t)pstOwner->iResponseTimeout;
  }
  if (iConnecting && pstOwner != NULL && pstOwner->uiConnectTimeout != 0) {
    uiTimeout = pstOwner->uiConnectTimeout;
  }
  HTTP_TcpOwnerUnlock(pstOwner);
  pstSlot->uiTimeout = uiTimeout;
  const uint32_t uiLast = HTTP_TcpLastActivity(pstSlot);
  /* A last activity of 0 means the slot was never touched. With a time-out of 30 and the last
     activity at 75, the slot is left alone at 100, after 25 seconds, and handled from 105 on. */
  if (uiLast == 0 || uiNow - uiLast < uiTimeout) {
    return;
  }
  /* The activity time is not renewed by what follows, so without new traffic the slot is judged
     again at the next check. Numbers above HTTP_TCP_OP_RECEIVE stand for nothing left to do, and
     the slot is closed. */
  const uint32_t uiOp = HTTP_TcpPending(pstSlot);
  if (uiOp == HTTP_TCP_OP_CONNECT && pstSlot->usMembership == HTTP_TCP_UNLISTED) {
    HTTP_TcpListAppend(uiSlot, HTTP_TCP_CONNECTING);
  } else if (uiOp == HTTP_TCP_OP_SEND) {
    pstSlot->usFlags |= HTTP_TCP_WANT_WRITABLE;
  } else if (uiOp == HTTP_TCP_OP_CLOSE || uiOp > HTTP_TCP_OP_RECEIVE) {
    /* A close whose command was lost is told to the owner like one that arrived. */
    RaiseAndClose(uiSlot, HTTP_TCP_EVENT_CLOSED);
  }
  if (uiOp <= HTTP_TCP_OP_RECEIVE) {
    HTTP_TcpSetPending(pstSlot, HTTP_TCP_OP_NONE);
  }
}

static void HTTP_TcpCltCheckTimeout(uint32_t uiHead, int32_t iConnecting)
{
  uint32_t auiSlots[HTTP_TCP_SLOTS];
  const uint32_t uiCount = Snapshot(uiHead, auiSlots);
  const uint32_t uiNow = XPAL_GetSysRunTimeSec();
  const uint16_t usList = iConnecting ? HTTP_TCP_CONNECTING : HTTP_TCP_CONNECTED;
  for (uint32_t i = 0; i < uiCount; i++) {
    if (InList(auiSlots[i], usList)) {
      CheckTimeout(auiSlots[i], iConnecting, uiNow);
    }
  }
}

void *HTTP_TcpCltSelectThread(void *pArg)
{
  HttpTcpClient *pstClt = (HttpTcpClient *)pArg;
  struct timeval stTimeout = LoopTimeout();
  for (;;) {
    fd_set stRead, stWrite, stError;
    XPAL_FD_ZERO(&stRead);
    XPAL_FD_ZERO(&stWrite);
    XPAL_FD_ZERO(&stError);
    /* Read anew in each round, because the last dispatch may have replaced the socket. */
    XPAL_FD_SET(pstClt->iWakeSock, &stRead);
    AddSlots(pstClt->uiConnectedHead, &stRead, &stWrite, &stError, 0);
    AddSlots(pstClt->uiConnectingHead, &stRead, &stWrite, &stError, 1);
    /* Linux writes the time left into the structure given to select, so the wait works on a copy
       and stTimeout keeps its value. */
    struct timeval stWait = stTimeout;
    const int32_t iReady =
        HTTPS_Select(HTTP_TCP_SELECT_COUNT, &stRead, &stWrite, &stError, &stWait);
    /* An interrupted wait is no failure; after a failure the sets say nothing. */
    const int32_t iFailed = iReady < 0 && XPAL_GetLastSocketErr() != EINTR;
    if (iFailed) {
      RaiseAll(pstClt->uiConnectedHead, HTTP_TCP_EVENT_SELECT_FAILED);
      RaiseAll(pstClt->uiConnectingHead, HTTP_TCP_EVENT_SELECT_FAILED);
    }
    /* The verdict comes from socket options and not from the sets, so it holds after a time-out or
       a failed wait as well. */
    CheckHandshakes();
    /* Time-outs are checked only after a full wait in which nothing happened and no TLS data is
       buffered. A failed or interrupted wait goes straight to the next round, while buffered TLS
       data sends even an empty wait on to the dispatch. */
    if (iReady <= 0 && !(iReady == 0 && HTTP_TcpCltTlsPending() > 0)) {
      if (iReady == 0) {
        HTTP_TcpCltCheckTimeout(pstClt->uiConnectedHead, 0);
        HTTP_TcpCltCheckTimeout(pstClt->uiConnectingHead, 1);
      }
      continue;
    }
    if (HTTP_TcpCltDispatch(&stRead, &stWrite, &stError) != HTTPS_OK) {
      break;
    }
    stTimeout = LoopTimeout();
  }
  return NULL;
}
