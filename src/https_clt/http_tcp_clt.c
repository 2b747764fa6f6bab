/* The TCP layer's calls: start and stop, and per connection open, connect, send, receive
 * and close, each handing its work to the select-loop thread by a wake-up datagram. */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/ip.h>
#include <string.h>
#include <sys/select.h>

#include "checked_string.h"
#include "http_tcp.h"
#include "https_tls.h"
#include "xpal_error.h"
#include "xpal_mem.h"
#include "xpal_process.h"
#include "xpal_socket.h"
#include "xpal_thread.h"

/* Callers' threads do the socket work themselves where it cannot block, that is connecting,
   writing and reading, and leave the lists, the events and most closing to the loop thread. A
   handle is the index of a slot in one array. Opening is the one call that waits: it sends a
   numbered request and sleeps on a semaphore until the loop thread answers or the time runs out.
   Connect, send and close record a pending operation in the slot before sending the command.
   Initialisation must come first, and release joins the thread before it frees what the thread
   uses. */
#define HTTP_TCP_HANDLE_INDEX 0xFFFFu
#define HTTP_CONNECT_PENDING 115
#define HTTP_DSCP_MASK 0x3Fu

/* The longest an open waits for the loop thread's answer, in milliseconds. */
uint32_t g_uiHttpTcpOpenWaitMs = 60000;
/* Lets one open run at a time, because the client has a single semaphore, waiting number and
   result field for all of them. It lives outside the client structure, so the zeroing in
   HTTP_TcpCltInitialize does not touch it. */
static XpalMutex s_stOpenMutex = XPAL_MUTEX_INITIALIZER;

static HttpTcpSlot *SlotOf(uint32_t uiHandle)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  /* Anything above 16 bits is refused, so the 0xFFFFFFFF that a failed open leaves in the handle
     never reaches the array. After a release the count is 0 and every handle fails here. */
  if ((uiHandle & ~HTTP_TCP_HANDLE_INDEX) != 0 || uiHandle >= pstClt->uiSlotCount) {
    return NULL;
  }
  return &pstClt->pstSlots[uiHandle];
}

/* Binds to port 0 so that the kernel picks a free port, then reads the address back. That address
   serves as the destination of commands and as the sender the loop thread expects, since the
   socket sends to itself. On failure neither output is written. */
uint32_t HTTP_TcpOpenWakeSocket(int32_t *piSock, struct sockaddr_in *pstAddr)
{
  int32_t iSock = HTTPS_Socket(AF_INET, SOCK_DGRAM, 0);
  if (iSock < 0) {
    return HTTP_ERR_SOCKET;
  }
  struct sockaddr_in stAddr = {0};
  stAddr.sin_family = AF_INET;
  stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t uiLen = sizeof(stAddr);
  uint32_t uiRet = HTTPS_OK;
  /* The loop puts this socket into an fd_set, which has room only for descriptors below
     FD_SETSIZE, so a higher one is turned down with the same error as a failed bind. */
  if (iSock >= FD_SETSIZE || XPAL_Bind(iSock, (struct sockaddr *)&stAddr, sizeof(stAddr)) != 0) {
    uiRet = HTTP_ERR_BIND;
  } else if (XPAL_GetSockName(iSock, (struct sockaddr *)&stAddr, &uiLen) != 0) {
    uiRet = HTTP_ERR_TEXT_FIT;
  }
  if (uiRet != HTTPS_OK) {
    (void)HTTPS_Close(iSock);
    return uiRet;
  }
  *piSock = iSock;
  *pstAddr = stAddr;
  return HTTPS_OK;
}

/* For HTTP_TCP_CMD_OPEN the slot argument carries the request number instead of an index. The
   owner travels as a 64-bit integer, so it must still exist when the loop thread reads the
   command. */
uint32_t HTTP_TcpSendCommand(uint32_t uiSlot, uint32_t uiCommand, const void *pOwner)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  const HttpTcpWakeMsg stMsg = {uiSlot, uiCommand, (uint64_t)(uintptr_t)pOwner};
  (void)XPAL_MutexLock(&pstClt->stWakeLock);
  /* Socket and address are read under the lock because the loop thread can swap both. A socket of
     -1, before initialisation or after a failed swap, counts as a failed send. */
  int64_t llSent = pstClt->iWakeSock < 0 ? -1
                                         : XPAL_Sendto(pstClt->iWakeSock, &stMsg, sizeof(stMsg), 0,
                                                       (const struct sockaddr *)&pstClt->stWakeAddr,
                                                       sizeof(pstClt->stWakeAddr));
  (void)XPAL_MutexUnLock(&pstClt->stWakeLock);
  return llSent < 1 ? HTTP_ERR_NO_SLOT : HTTPS_OK;
}

/* The command for a slot whose pending operation it records; a lost command leaves none. */
static uint32_t Command(HttpTcpSlot *pstSlot, uint32_t uiSlot, uint32_t uiOp)
{
  /* Recorded before the command goes out, because the loop thread resets it to none after running
     the command. The other way round, a finished operation could stay marked as pending. */
  HTTP_TcpSetPending(pstSlot, uiOp);
  HTTP_TcpTouch(pstSlot);
  /* The operation number is sent as the command number, so the two sets of constants have to
     agree. */
  uint32_t uiRet = HTTP_TcpSendCommand(uiSlot, uiOp, NULL);
  /* A close keeps its mark even when the command could not be sent: the time-out check then closes
     a listed slot later. For the other operations the caller learns of the failure and nothing is
     left to be carried out behind its back. */
  if (uiRet != HTTPS_OK && uiOp != HTTP_TCP_OP_CLOSE) {
    HTTP_TcpSetPending(pstSlot, HTTP_TCP_OP_NONE);
  }
  return uiRet;
}

/* Serves both the clean-up and a failed initialisation, so the thread, the wake-up socket and the
   slots are each tested before they are undone. The result is that of closing the wake-up socket,
   or 0 if there was none. */
uint32_t HTTP_TcpCltRelease(void)
{
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  /* The loop thread refuses the stop command with an error, and that error ends its loop. The join
     has to come before the frees below, since the thread walks the slots without a lock. */
  if (pstClt->iThreadRunning) {
    (void)HTTP_TcpSendCommand(0xFFFFFFFFu, HTTP_TCP_CMD_STOP, NULL);
    (void)XPAL_PthreadJoin(pstClt->stThread, NULL);
    pstClt->iThreadRunning = 0;
  }
  int32_t iRet = 0;
  if (pstClt->iWakeSock >= 0) {
    iRet = HTTPS_Close(pstClt->iWakeSock);
    pstClt->iWakeSock = -1;
  }
  for (uint32_t i = 0; pstClt->pstSlots != NULL && i < pstClt->uiSlotCount; i++) {
    if (pstClt->pstSlots[i].iSocket != -1) {
      (void)HTTPS_Close(pstClt->pstSlots[i].iSocket);
    }
  }
  (void)XPAL_MemTypeFreeD(pstClt->pstSlots, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  pstClt->pstSlots = NULL;
  /* With a count of 0, SlotOf refuses every handle and a later open returns at once. */
  pstClt->uiSlotCount = 0;
  (void)XPAL_SemDestroy(&pstClt->stOpenSem);
  pstClt->uiFreeHead = pstClt->uiFreeTail = HTTP_TCP_LIST_RESET;
  pstClt->uiConnectingHead = pstClt->uiConnectingTail = HTTP_TCP_LIST_RESET;
  pstClt->uiConnectedHead = pstClt->uiConnectedTail = HTTP_TCP_LIST_RESET;
  pstClt->iOpenResult = 0;
  return (uint32_t)iRet;
}

static uint32_t MakeSlots(HttpTcpClient *pstClt)
{
  pstClt->pstSlots = XPAL_MemTypeMallocS(HTTP_TCP_SLOTS * sizeof(HttpTcpSlot), 0, HTTPS_MEM_TYPE,
                                         __LINE__, __FILE__);
  if (pstClt->pstSlots == NULL) {
    return HTTP_ERR_NO_MEMORY;
  }
  /* Set before the loop, because the list code takes an index for a slot only when it is below
     this count. With 0 each append would see an empty list and overwrite the head. */
  pstClt->uiSlotCount = HTTP_TCP_SLOTS;
  for (uint32_t i = 0; i < HTTP_TCP_SLOTS; i++) {
    pstClt->pstSlots[i].iSocket = -1;
    pstClt->pstSlots[i].uiPrev = HTTP_TCP_NONE;
    pstClt->pstSlots[i].uiNext = HTTP_TCP_NONE;
    /* HTTP_TcpListAppend unlinks the slot first and would follow the links of one that claims to
       be in a list, so links and membership need values before the append. */
    pstClt->pstSlots[i].usMembership = HTTP_TCP_UNLISTED;
    HTTP_TcpListAppend(i, HTTP_TCP_FREE);
  }
  return HTTPS_OK;
}

/* The structure is zeroed without a look at what it holds, so a running client must be cleaned up
   first. The handler is called on the loop thread, so a handler that blocks holds up every
   connection. */
uint32_t HTTP_TcpCltInitialize(HttpTcpEventFunc pfnEvent)
{
  if (pfnEvent == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  *pstClt = (HttpTcpClient){0};
  /* 0 is a valid descriptor, and release would close it if a later step failed while the field
     still held the zero from the clearing above. */
  pstClt->iWakeSock = -1;
  pstClt->iOpenResult = -1;
  /* The list code takes any head or tail below uiSlotCount for a slot, so the reset value must not
     be below HTTP_TCP_SLOTS. */
  pstClt->uiFreeHead = pstClt->uiFreeTail = HTTP_TCP_LIST_RESET;
  pstClt->uiConnectingHead = pstClt->uiConnectingTail = HTTP_TCP_LIST_RESET;
  pstClt->uiConnectedHead = pstClt->uiConnectedTail = HTTP_TCP_LIST_RESET;
  if (XPAL_MutexInit(&pstClt->stOpenLock, NULL) != 0 ||
      XPAL_MutexInit(&pstClt->stWakeLock, NULL) != 0 ||
      XPAL_SemInit(&pstClt->stOpenSem, 0, 0) != 0) {
    (void)HTTP_TcpCltRelease();
    return HTTP_ERR_SEMAPHORE;
  }
  uint32_t uiRet = MakeSlots(pstClt);
  if (uiRet == HTTPS_OK) {
    uiRet = HTTP_TcpOpenWakeSocket(&pstClt->iWakeSock, &pstClt->stWakeAddr);
  }
  if (uiRet != HTTPS_OK) {
    (void)HTTP_TcpCltRelease();
    return uiRet;
  }
  /* Stored before the thread starts, which reads it. */
  pstClt->pfnEvent = pfnEvent;
  if (XPAL_PthreadCreate(&pstClt->stThread, NULL, HTTP_TcpCltSelectThread, pstClt) != 0) {
    (void)HTTP_TcpCltRelease();
    return HTTP_ERR_THREAD;
  }
  /* Set only once the thread exists, so that a release after a failed creation neither sends a
     stop nor joins. */
  pstClt->iThreadRunning = 1;
  return HTTPS_OK;
}

uint32_t HTTP_TcpCltCleanup(void)
{
  return HTTP_TcpCltRelease();
}

/* Must not be called from an event handler: that runs on the loop thread, which is the one that
   answers, so the wait could only time out. On success the slot keeps the owner pointer until it
   is closed or abandoned, and the owner has to live that long. */
uint32_t HTTP_TcpCltOpen(uint32_t *puiHandle, HttpTcpOwner *pstOwner)
{
  if (puiHandle == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  HttpTcpClient *pstClt = &g_stHttpTcpClient;
  *puiHandle = 0xFFFFFFFFu;
  if (pstClt->uiSlotCount == 0) {
    return HTTP_ERR_NO_SLOT;
  }
  (void)XPAL_MutexLock(&s_stOpenMutex);
  /* An answer that came after its caller gave up posted once too often. */
  while (XPAL_SemTryWait(&pstClt->stOpenSem) == 0) {
  }
  (void)XPAL_MutexLock(&pstClt->stOpenLock);
  /* 0 in uiOpenWaiting means that nobody waits, so the numbering skips it: after 0xFFFFFFFF the
     first increment gives 0 and the second gives 1. */
  const uint32_t uiRequest =
      ++pstClt->uiOpenRequest != 0 ? pstClt->uiOpenRequest : ++pstClt->uiOpenRequest;
  pstClt->uiOpenWaiting = uiRequest;
  pstClt->iOpenResult = -1;
  (void)XPAL_MutexUnLock(&pstClt->stOpenLock);
  /* The outcome of the wait is not looked at. The result field decides, and it still holds -1 if
     the command was not sent or no answer came. */
  if (HTTP_TcpSendCommand(uiRequest, HTTP_TCP_CMD_OPEN, pstOwner) == HTTPS_OK) {
    (void)XPAL_SemWaitTimeOut(&pstClt->stOpenSem, g_uiHttpTcpOpenWaitMs);
  }
  (void)XPAL_MutexLock(&pstClt->stOpenLock);
  /* Result and waiting number are handled under one hold of the lock. An answer either arrives
     before this and is taken, even just after the wait ran out, or finds no matching number and
     the loop thread closes the slot itself. */
  const int32_t iResult = pstClt->iOpenResult;
  pstClt->uiOpenWaiting = 0;
  (void)XPAL_MutexUnLock(&pstClt->stOpenLock);
  (void)XPAL_MutexUnLock(&s_stOpenMutex);
  if (iResult < 0 || (uint32_t)iResult >= HTTP_TCP_SLOTS) {
    return HTTP_ERR_NO_SLOT;
  }
  *puiHandle = (uint32_t)iResult;
  return HTTPS_OK;
}

/* The socket address of a destination or of a local address at port 0. */
static socklen_t SockAddr(const HttpIpAddr *pstAddr, uint16_t usPort, uint32_t uiFamily,
                          struct sockaddr_storage *pstOut)
{
  (void)memset_s(pstOut, sizeof(*pstOut), 0, sizeof(*pstOut));
  /* The family passed in decides, not the one in the record, so that a local address is laid out
     in the family of the destination. */
  if (uiFamily == 1) {
    struct sockaddr_in6 *pstIn6 = (struct sockaddr_in6 *)pstOut;
    pstIn6->sin6_family = (sa_family_t)KEB_Socket_Get_AF_INET6();
    pstIn6->sin6_port = htons(usPort);
    (void)memcpy_s(&pstIn6->sin6_addr, sizeof(pstIn6->sin6_addr), pstAddr->aucAddr, 16);
    return sizeof(*pstIn6);
  }
  struct sockaddr_in *pstIn = (struct sockaddr_in *)pstOut;
  pstIn->sin_family = AF_INET;
  pstIn->sin_port = htons(usPort);
  (void)memcpy_s(&pstIn->sin_addr, sizeof(pstIn->sin_addr), pstAddr->aucAddr, 4);
  return sizeof(*pstIn);
}

/* Binds when the local record names an address; 1 bound, 0 not, -1 failed. */
static int32_t BindLocal(int32_t iSocket, const HttpIpAddr *pstLocal, uint32_t uiFamily)
{
  static const uint8_t aucAny[4] = {0};
  if (pstLocal->uiFamily != 1 &&
      (pstLocal->uiFamily != 0 || memcmp(pstLocal->aucAddr, aucAny, sizeof(aucAny)) == 0)) {
    return 0;
  }
  struct sockaddr_storage stAddr;
  socklen_t uiLen = SockAddr(pstLocal, 0, uiFamily, &stAddr);
  return XPAL_Bind(iSocket, (struct sockaddr *)&stAddr, uiLen) == 0 ? 1 : -1;
}

/* Replaces the caller's record with the address the kernel chose for the connection. The port is
   dropped, and family 0 for IPv4 comes from the clearing. */
static uint32_t ReadLocal(int32_t iSocket, HttpIpAddr *pstLocal)
{
  struct sockaddr_storage stAddr;
  socklen_t uiLen = sizeof(stAddr);
  if (XPAL_GetSockName(iSocket, (struct sockaddr *)&stAddr, &uiLen) != 0) {
    return HTTP_ERR_TEXT_FIT;
  }
  *pstLocal = (HttpIpAddr){0};
  if (stAddr.ss_family == AF_INET) {
    (void)memcpy_s(pstLocal->aucAddr, 4, &((struct sockaddr_in *)&stAddr)->sin_addr, 4);
  } else {
    pstLocal->uiFamily = 1;
    (void)memcpy_s(pstLocal->aucAddr, 16, &((struct sockaddr_in6 *)&stAddr)->sin6_addr, 16);
  }
  return HTTPS_OK;
}

/* Only starts the connection; the outcome arrives as an event. After a failed bind the slot still
   belongs to the caller, who has to give it back. An error from reading the local address is
   returned although the connect command is already out. */
uint32_t HTTP_TcpCltConnect(uint32_t uiHandle, const HttpTcpDest *pstDest, HttpIpAddr *pstLocal,
                            uint32_t uiDscp, const char *pszServerName)
{
  HttpTcpSlot *pstSlot = SlotOf(uiHandle);
  if (pstSlot == NULL || pstDest == NULL || pstLocal == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  const uint32_t uiFamily = pstDest->stAddr.uiFamily == 1 ? 1u : 0u;
  struct sockaddr_storage stAddr;
  socklen_t uiLen = SockAddr(&pstDest->stAddr, pstDest->usPort, uiFamily, &stAddr);
  if (uiDscp != 0) {
    /* The DSCP value is the upper six bits of the TOS byte, so 46 becomes 184. A failure to set it
       does not stop the connection. */
    const int32_t iTos = (int32_t)((uiDscp & HTTP_DSCP_MASK) << 2);
    (void)HTTPS_SetSockOpt(pstSlot->iSocket, IPPROTO_IP, IP_TOS, &iTos, sizeof(iTos));
  }
  const int32_t iBound = BindLocal(pstSlot->iSocket, pstLocal, uiFamily);
  if (iBound < 0) {
    return HTTP_ERR_BIND;
  }
  int32_t iErr = 0;
  int32_t iRet = HTTPS_ConnectWithErr(pstSlot->iSocket, (struct sockaddr *)&stAddr, uiLen, &iErr,
                                      pszServerName);
  /* A non-blocking connect normally reports that it is in progress, which counts as success here
     unless the return value is HTTPS_ERR_NOT_FINAL. */
  if (iRet == 0 || (iRet != (int32_t)HTTPS_ERR_NOT_FINAL && iErr == HTTP_CONNECT_PENDING)) {
    /* Read while the socket is still this thread's: once the command is out, the loop
     * thread may close it. */
    const uint32_t uiLocal = iBound ? HTTPS_OK : ReadLocal(pstSlot->iSocket, pstLocal);
    if (Command(pstSlot, uiHandle, HTTP_TCP_OP_CONNECT) != HTTPS_OK) {
      return HTTP_ERR_NO_SLOT;
    }
    return uiLocal;
  }
  /* After an outright failure the slot is given up here, so the caller must not use the handle
     again. HTTP_ERR_NO_SLOT means that the close command could not be sent. */
  return HTTP_TcpCltAbandon(uiHandle) == HTTPS_OK ? HTTP_ERR_CONNECT : HTTP_ERR_NO_SLOT;
}

/* Writes once and leaves uiSent to the caller. With a length of 1000 and 400 sent it offers 600
   bytes; if 250 are taken, *puiWritten is 250 and the next call should start at 650. The command
   follows a full write as well as a partial one. On a send error *puiWritten is not set. */
uint32_t HTTP_TcpCltSend(uint32_t uiHandle, const HttpSendBuffer *pstBuf, uint32_t *puiWritten)
{
  HttpTcpSlot *pstSlot = SlotOf(uiHandle);
  if (pstSlot == NULL || pstBuf == NULL || puiWritten == NULL ||
      pstBuf->uiSent > pstBuf->uiLength) {
    return HTTP_ERR_BAD_ARG;
  }
  int64_t llWritten = HTTPS_Write(pstSlot->iSocket, pstBuf->pucData + pstBuf->uiSent,
                                  pstBuf->uiLength - pstBuf->uiSent, 0);
  /* A full socket buffer is no error: the thread says when it is writable again. */
  if (llWritten < 0 && HTTP_TcpWouldBlock()) {
    llWritten = 0;
  }
  if (llWritten < 0) {
    return HTTP_ERR_SEND;
  }
  *puiWritten = (uint32_t)llWritten;
  return Command(pstSlot, uiHandle, HTTP_TCP_OP_SEND);
}

uint32_t HTTP_TcpCltReceive(uint32_t uiHandle, HttpDataBuffer *pstBuf, uint32_t *puiClosed,
                            uint32_t uiDelayMs)
{
  HttpTcpSlot *pstSlot = SlotOf(uiHandle);
  /* A full buffer is refused, since a read of zero bytes would return 0 and look like a closed
     connection. */
  if (pstSlot == NULL || pstBuf == NULL || pstBuf->uiLength >= pstBuf->uiCapacity) {
    return HTTP_ERR_BAD_ARG;
  }
  int32_t iTlsError = SSL_ERROR_NONE;
  int64_t llRead = HTTPS_Read(pstSlot->iSocket, pstBuf->pucData + pstBuf->uiLength,
                              pstBuf->uiCapacity - pstBuf->uiLength, 0, &iTlsError);
  /* Worked out right after the read, because the sleep further down could change the last socket
     error. */
  const int32_t iNoData = llRead < 0 && iTlsError == SSL_ERROR_NONE && HTTP_TcpWouldBlock();
  if (llRead > 0) {
    pstBuf->uiLength += (uint32_t)llRead;
  }
  /* Sleeps on the calling thread. In an event handler that is the loop thread, and all connections
     wait with it. */
  if (uiDelayMs != 0) {
    (void)XPAL_SleepMs(uiDelayMs);
  }
  uint32_t uiRet = HTTPS_OK;
  /* Covers the peer's orderly end and a hard read error alike. The function still returns HTTPS_OK
     if the close command went out, so the caller has to look at *puiClosed. */
  const int32_t iClosed = llRead <= 0 && !iNoData && iTlsError != SSL_ERROR_WANT_READ &&
                          iTlsError != SSL_ERROR_WANT_WRITE;
  if (puiClosed != NULL) {
    *puiClosed = iClosed ? 1u : 0u;
  }
  if (iClosed) {
    uiRet = Command(pstSlot, uiHandle, HTTP_TCP_OP_CLOSE);
  } else {
    /* No command is needed: connected slots are watched for reading in every round. */
    HTTP_TcpSetPending(pstSlot, HTTP_TCP_OP_RECEIVE);
  }
  HTTP_TcpTouch(pstSlot);
  return uiRet;
}

/* Only asks for the close. The owner still gets a closed event from the loop thread, after which
   the slot is free. */
uint32_t HTTP_TcpCltClose(uint32_t uiHandle)
{
  HttpTcpSlot *pstSlot = SlotOf(uiHandle);
  if (pstSlot == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  return Command(pstSlot, uiHandle, HTTP_TCP_OP_CLOSE);
}

/* The slot is still the caller's: in no list and no command of it outstanding, so the
 * owner written here is seen by the loop thread through the command that follows. */
uint32_t HTTP_TcpCltAbandon(uint32_t uiHandle)
{
  HttpTcpSlot *pstSlot = SlotOf(uiHandle);
  if (pstSlot == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  /* The close command still raises a closed event, but the handler now gets a null owner. */
  pstSlot->pstOwner = NULL;
  return HTTP_TcpSendCommand(uiHandle, HTTP_TCP_CMD_CLOSE, NULL);
}

/* Closes at once and raises no event. It changes the lists, which have no lock, so it belongs on
   the loop thread, for example inside an event handler. */
void HTTP_TcpSesClose(uint32_t uiHandle)
{
  if (SlotOf(uiHandle) != NULL) {
    (void)HTTP_TcpSlotClose(uiHandle);
  }
}

/* The slot keeps ownership of the socket. For a bad handle *piSocket stays as it was. */
void HTTP_TCPGetSocket(uint32_t uiHandle, int32_t *piSocket)
{
  HttpTcpSlot *pstSlot = SlotOf(uiHandle);
  if (pstSlot != NULL && piSocket != NULL) {
    *piSocket = pstSlot->iSocket;
  }
}

HttpTcpSlot *HTTP_TcpCltGetArg(uint32_t uiHandle)
{
  return SlotOf(uiHandle);
}
