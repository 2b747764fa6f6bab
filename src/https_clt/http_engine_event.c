/* The TCP layer's events for a session's connection, the reads into the receive buffer,
 * and the reconnect worker. */
#include "checked_string.h"
#include "http_client.h"
#include "https_tls.h"
#include "xpal_mem.h"
#include "xpal_thread.h"

#define HTTP_CONNECTION_BITS_KEPT (~(uint32_t)HTTP_OWNER_CONNECTION_BITS)

/* Its events are raised under the session's lock, and only while the session lives: a
 * session stopped meanwhile has had its event 15, and nothing comes after that. */
void *CLIENT_ReconnectThread(void *pArg)
{
  HttpClientSession *pstCopy = pArg;
  const HttpClientHandle uiHandle = pstCopy->uiHandle;
  const int32_t iDetached = XPAL_PthreadDetach(XPAL_PthreadSelf()) == 0;
  (void)XPAL_MemTypeFreeD(pstCopy, HTTP_MEM_TYPE, __LINE__, __FILE__);
  HttpClientSession *pstSession = NULL;
  if (CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession) != HTTP_OK) {
    return NULL;
  }
  if (!iDetached) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_FAILED);
  } else if (QBC_HTTP_ClientConnectTo(uiHandle) != HTTP_OK) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_CONNECT_FAILED);
  }
  CLIENT_Leave(uiHandle);
  return NULL;
}

/* A closed or failed connection is the session's no longer, before the application hears
 * of it:
 * a stop it asks for then destroys the session at once, and the slot's close that
 * follows the event does not reach the session. */
static void Detach(HttpClientSession *pstSession, HttpTcpSlot *pstSlot)
{
  pstSlot->pstOwner = NULL;
  pstSession->stOwner.uiConnHandle = 0xFFFFFFFFu;
  pstSession->stOwner.uiFlags &= HTTP_CONNECTION_BITS_KEPT;
}

/* A stop asked for before the connection ended is answered in place of the end's own
 * event: the close it queued finds no owner now. */
static void EndConnection(HttpClientSession *pstSession, uint32_t uiEvent)
{
  if (pstSession->uiStopReq) {
    CLIENT_DestroyStopped(pstSession);
  } else {
    CLIENT_Raise(pstSession, uiEvent);
  }
}

/* The phase stays: the new connection's event re-sends the request. */
static void StartReconnect(HttpClientSession *pstSession)
{
  HttpClientSession *pstCopy =
      XPAL_MemTypeMallocD(sizeof(HttpClientSession), HTTP_MEM_TYPE, __LINE__, __FILE__);
  pthread_t stThread;
  if (pstCopy != NULL) {
    *pstCopy = *pstSession;
    if (XPAL_PthreadCreate(&stThread, NULL, CLIENT_ReconnectThread, pstCopy) == 0) {
      return;
    }
  }
  CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_FAILED);
  (void)XPAL_MemTypeFreeD(pstCopy, HTTP_MEM_TYPE, __LINE__, __FILE__);
}

/* A stop goes before the reconnect of a re-send: it would leave the stop unanswered. */
static void OnClosed(HttpClientSession *pstSession, HttpTcpSlot *pstSlot)
{
  Detach(pstSession, pstSlot);
  if (pstSession->uiStopReq) {
    CLIENT_DestroyStopped(pstSession);
  } else if (pstSession->uiPhase == HTTP_PHASE_RESEND && pstSession->uiNoReconnect == 0) {
    StartReconnect(pstSession);
  } else if (pstSession->uiDisconnectReq) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_DISCONNECTED);
    pstSession->uiDisconnectReq = 0;
  } else {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_PEER_CLOSED);
  }
}

static void OnConnected(HttpClientSession *pstSession)
{
  const uint32_t uiFlags = pstSession->stOwner.uiFlags;
  if ((uiFlags & (HTTP_OWNER_TUNNEL_WANTED | HTTP_OWNER_TUNNEL_UP)) == HTTP_OWNER_TUNNEL_WANTED) {
    CLIENT_SendConnect(pstSession);
  }
  if ((uiFlags & (HTTP_OWNER_TLS | HTTP_OWNER_HANDSHAKE_DONE)) == HTTP_OWNER_TLS) {
    return;
  }
  if (pstSession->uiPhase != HTTP_PHASE_RESEND) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_CONNECTED);
    return;
  }
  /* The engine's own re-send keeps counting the redirects of this request. */
  const uint32_t uiRedirects = pstSession->uiRedirects;
  if (QBC_HTTP_ClientSendHead(pstSession->uiHandle) != HTTP_OK) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_PEER_CLOSED);
  }
  pstSession->uiRedirects = uiRedirects;
}

static void OnWritable(HttpClientSession *pstSession)
{
  const int64_t llStatus = pstSession->pstPacket == NULL ? 0 : pstSession->pstPacket->llStatus;
  const uint32_t uiFlags = pstSession->stOwner.uiFlags;
  if (llStatus == 401 || llStatus == 407 ||
      (uiFlags & (HTTP_OWNER_TUNNEL_WANTED | HTTP_OWNER_TUNNEL_UP)) == HTTP_OWNER_TUNNEL_WANTED) {
    return;
  }
  CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_WRITABLE);
}

/* The exchange cannot go on, and what else the server sends cannot be told from a next
 * response: the connection ends with it, the event is the exchange's last. */
static void AbortExchange(HttpClientSession *pstSession, uint32_t uiEvent)
{
  const uint32_t uiConn = pstSession->stOwner.uiConnHandle;
  HttpTcpSlot *pstSlot = HTTP_TcpCltGetArg(uiConn);
  if (pstSlot != NULL) {
    Detach(pstSession, pstSlot);
  }
  HTTP_TcpSesClose(uiConn);
  CLIENT_DropResponse(pstSession);
  pstSession->uiResponsesDone++;
  EndConnection(pstSession, uiEvent);
}

/* Room for the next read. A full buffer without a head means a head too long to read; a
 * body of known length and no registered buffer would lose the bytes not yet delivered.
 * 0 when the read can go on (an event was raised otherwise). */
static int32_t MakeRoom(HttpClientSession *pstSession)
{
  if (pstSession->llFill < pstSession->llRecvCapacity) {
    return 0;
  }
  if (pstSession->pstPacket == NULL) {
    AbortExchange(pstSession, HTTP_CLIENT_EVENT_RECEIVE_FAILED);
    return 1;
  }
  if (pstSession->uiPhase == HTTP_PHASE_BODY && !pstSession->uiChunked) {
    AbortExchange(pstSession, HTTP_CLIENT_EVENT_FAILED);
    return 1;
  }
  /* Chunks are stored and a challenge's body is not kept: what was handled can go. */
  pstSession->llOffset = CLIENT_BodyStart(pstSession);
  pstSession->llFill = pstSession->llOffset;
  return 0;
}

/* Nothing more is sent on a connection the peer has closed. */
static void PeerClosed(HttpClientSession *pstSession)
{
  pstSession->stOwner.uiFlags |= HTTP_OWNER_PEER_CLOSED;
  CLIENT_BodyEndsAtClose(pstSession);
}

/* Bytes of a next response were read where the last one's head lay: it goes with them. The
 * close alone leaves it to the application. */
static void DropFinished(HttpClientSession *pstSession)
{
  if (pstSession->iParseState == HTTP_READ_MORE && pstSession->pstPacket != NULL) {
    LibStrHTTP_DestructPacket(pstSession->pstPacket);
    pstSession->pstPacket = NULL;
  }
}

void CLIENT_ReadIntoBuffer(HttpClientSession *pstSession)
{
  if (MakeRoom(pstSession) != 0) {
    return;
  }
  const int64_t llBefore = pstSession->llFill;
  HttpDataBuffer stBuf = {(uint8_t *)pstSession->pcRecv, (uint32_t)pstSession->llRecvCapacity,
                          (uint32_t)pstSession->llFill};
  uint32_t uiClosed = 0;
  if (HTTP_TcpCltReceive(pstSession->stOwner.uiConnHandle, &stBuf, &uiClosed,
                         pstSession->uiDownloadDelay) != HTTP_OK) {
    AbortExchange(pstSession, HTTP_CLIENT_EVENT_RECEIVE_FAILED);
    return;
  }
  pstSession->llFill = stBuf.uiLength;
  pstSession->pcRecv[pstSession->llFill] = '\0';
  if (pstSession->llFill > llBefore) {
    DropFinished(pstSession);
  }
  if (uiClosed) {
    pstSession->stOwner.uiFlags &= ~HTTP_OWNER_TUNNEL_WANTED;
    PeerClosed(pstSession);
  }
  CLIENT_HandleResponse(pstSession);
}

/* Body bytes go straight into the application's buffer. */
static void ReadIntoRegistered(HttpClientSession *pstSession)
{
  HttpDataBuffer *pstBuf = pstSession->pstBodyBuf;
  const uint32_t uiBefore = pstBuf->uiLength;
  uint32_t uiClosed = 0;
  if (pstBuf->uiLength > pstBuf->uiCapacity ||
      HTTP_TcpCltReceive(pstSession->stOwner.uiConnHandle, pstBuf, &uiClosed,
                         pstSession->uiDownloadDelay) != HTTP_OK) {
    AbortExchange(pstSession, HTTP_CLIENT_EVENT_RECEIVE_FAILED);
    return;
  }
  pstSession->llFill += pstBuf->uiLength - uiBefore;
  if (uiClosed) {
    PeerClosed(pstSession);
  }
  const int32_t iComplete = CLIENT_BodyDone(pstSession);
  const int32_t iFull = pstBuf->uiLength >= pstBuf->uiCapacity;
  CLIENT_HandleResponse(pstSession);
  /* A complete body is the application's with event 10, full buffer or not. */
  if (iFull && !iComplete) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_BUFFER_FULL);
  }
}

static void OnReadable(HttpClientSession *pstSession)
{
  const int32_t iState = pstSession->iParseState;
  if (iState == HTTP_READ_HEAD && !pstSession->uiChunked && pstSession->pstBodyBuf != NULL &&
      pstSession->uiPhase == HTTP_PHASE_BODY) {
    ReadIntoRegistered(pstSession);
    return;
  }
  if (iState == HTTP_READ_MORE && pstSession->pstBodyBuf == NULL) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_DATA_UNBUFFERED);
  }
  if (iState == HTTP_READ_MORE || iState == HTTP_READ_HEAD) {
    CLIENT_ReadIntoBuffer(pstSession);
  } else {
    (void)QBC_HTTP_ClientDisconnect(pstSession->uiHandle);
  }
}

/* A connection the session has left behind: its data are read away, then it is closed. */
static void DrainStale(uint32_t uiConn, int32_t iEvent)
{
  if (iEvent != HTTP_TCP_EVENT_READABLE) {
    return;
  }
  uint8_t aucScrap[HTTP_RECV_CAPACITY];
  HttpDataBuffer stBuf = {aucScrap, sizeof(aucScrap), 0};
  uint32_t uiClosed = 0;
  (void)HTTP_TcpCltReceive(uiConn, &stBuf, &uiClosed, 0);
  HTTP_TcpSesClose(uiConn);
}

static void HandleEvent(HttpClientSession *pstSession, HttpTcpSlot *pstSlot, uint32_t uiConn,
                        int32_t iEvent)
{
  if (pstSession->stOwner.uiConnHandle != uiConn) {
    DrainStale(uiConn, iEvent);
    return;
  }
  switch (iEvent) {
    case HTTP_TCP_EVENT_CLOSED:
      OnClosed(pstSession, pstSlot);
      break;
    case HTTP_TCP_EVENT_CONNECTED:
      OnConnected(pstSession);
      break;
    case HTTP_TCP_EVENT_WRITABLE:
      OnWritable(pstSession);
      break;
    case HTTP_TCP_EVENT_READABLE:
      OnReadable(pstSession);
      break;
    case HTTP_TCP_EVENT_CONNECT_FAILED:
      /* The layer closes the slot right after this event. */
      Detach(pstSession, pstSlot);
      EndConnection(pstSession, HTTP_CLIENT_EVENT_CONNECT_FAILED);
      break;
    default:
      CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_FAILED);
      (void)QBC_HTTP_ClientDisconnect(pstSession->uiHandle);
      break;
  }
}

/* The event runs under the session's lock, the application's event function with it: a
 * call back into the client from there takes the same lock again on the same thread. */
int32_t CLIENT_TpfnTCPEvent(uint32_t uiConn, int32_t iEvent, HttpTcpOwner *pstOwner)
{
  (void)pstOwner;
  HttpTcpSlot *pstSlot = HTTP_TcpCltGetArg(uiConn);
  const HttpClientSession *pstOwnerSession =
      pstSlot == NULL ? NULL : CLIENT_SessionOf(pstSlot->pstOwner);
  if (pstOwnerSession == NULL) {
    return 0;
  }
  /* The handle is set once at creation, before the session can own a connection. */
  const HttpClientHandle uiHandle = pstOwnerSession->uiHandle;
  HttpClientSession *pstSession = NULL;
  if (CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession) != HTTP_OK) {
    return 0;
  }
  if (pstSession == pstOwnerSession) {
    HandleEvent(pstSession, pstSlot, uiConn, iEvent);
  }
  CLIENT_Leave(uiHandle);
  return 0;
}
