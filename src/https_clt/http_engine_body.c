/* Bodies of a known length, the application's body buffer, and the re-send of a request
 * on a connection the server keeps open. */
#include "checked_string.h"
#include "http_client.h"
#include "https_tls.h"
#include "xpal_string.h"

/* Moves response bodies of known length along and decides what follows when one is complete.
   CLIENT_ReadBody sends chunked bodies elsewhere and the rest to ReadLengthBody, which counts
   bytes until CLIENT_BodyDone agrees. The session's phase then decides: an ordinary response is
   reported to the application, a finished proxy CONNECT starts TLS, and a challenge or redirect
   leads to another request. CLIENT_StoreBody copies data into the application's buffer and asks
   for room through events. */
#define HTTP_CONNECTION_VALUE_MAX 256u

/* An offset into pcRecv: a head that starts at offset 20 and is 180 bytes long puts the body at
   200. */
int64_t CLIENT_BodyStart(const HttpClientSession *pstSession)
{
  const HttpPacket *pstPacket = pstSession->pstPacket;
  return pstPacket->pcHead - pstSession->pcRecv + pstPacket->llHeadLength;
}

int32_t CLIENT_StoreBody(HttpClientSession *pstSession, const uint8_t *pucData, int64_t llLen)
{
  /* The body of a 401 is dropped yet reported as stored, so the application's buffer does not
     receive the server's refusal page. */
  if (pstSession->pstPacket != NULL && pstSession->pstPacket->llStatus == 401) {
    return 0;
  }
  int32_t iAsked = 0;
  while (llLen > 0) {
    /* Read again on each round, since the application may empty the buffer or register another one
       while it handles the full event. */
    HttpDataBuffer *pstBuf = pstSession->pstBodyBuf;
    if (pstBuf == NULL || pstBuf->pucData == NULL || pstBuf->uiCapacity == 0 ||
        pstBuf->uiLength > pstBuf->uiCapacity) {
      CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_FAILED);
      return 1;
    }
    const uint32_t uiFree = pstBuf->uiCapacity - pstBuf->uiLength;
    if (uiFree == 0) {
      if (iAsked) {
        /* The application made no room on event 8: the rest has nowhere to go. */
        CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_FAILED);
        return 1;
      }
      CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_BUFFER_FULL);
      iAsked = 1;
      continue;
    }
    /* Progress allows another request for room. With a capacity of 100 and 250 bytes to store, an
       application that empties the buffer each time sees two full events, and the last 50 bytes
       fit. */
    iAsked = 0;
    const uint32_t uiCopy = llLen < (int64_t)uiFree ? (uint32_t)llLen : uiFree;
    (void)memcpy_s(pstBuf->pucData + pstBuf->uiLength, uiFree, pucData, uiCopy);
    pstBuf->uiLength += uiCopy;
    pucData += uiCopy;
    llLen -= uiCopy;
  }
  return 0;
}

/* The first value of a response header, up to 255 characters; empty when there is none. */
static void HeaderValue(const HttpClientSession *pstSession, const char *pszName,
                        char acValue[HTTP_CONNECTION_VALUE_MAX])
{
  if (QBC_HTTP_ClientGetHeader(pstSession->uiHandle, pszName, 0, acValue,
                               HTTP_CONNECTION_VALUE_MAX) != HTTP_OK) {
    acValue[0] = '\0';
  }
}

static int32_t Begins(const char *pszText, const char *pszPrefix)
{
  return XPAL_StriNCmp(pszText, pszPrefix, XPAL_StrLen(pszPrefix)) == 0;
}

/* A 401 counts as kept open unless Connection begins with "close"; a 407 needs "Keep-Alive" in
   Connection or Proxy-Connection. Without a packet the status is 0 and nothing is sent. */
void CLIENT_ResendIfKeptAlive(HttpClientSession *pstSession)
{
  char acConnection[HTTP_CONNECTION_VALUE_MAX];
  char acProxyConnection[HTTP_CONNECTION_VALUE_MAX];
  HeaderValue(pstSession, "Connection", acConnection);
  HeaderValue(pstSession, "Proxy-Connection", acProxyConnection);
  const int64_t llStatus = pstSession->pstPacket == NULL ? 0 : pstSession->pstPacket->llStatus;
  const uint32_t uiFlags = pstSession->stOwner.uiFlags;
  /* A body read to the close leaves no connection to send on: the close reconnects. */
  const int32_t iKept = (uiFlags & HTTP_OWNER_PEER_CLOSED) == 0 &&
                        ((llStatus == 401 && !Begins(acConnection, "close")) ||
                         (llStatus == 407 && (Begins(acConnection, "Keep-Alive") ||
                                              Begins(acProxyConnection, "Keep-Alive"))));
  if (!iKept) {
    return;
  }
  /* The tunnel is wanted but not up, so the proxy has to accept CONNECT before the request itself
     can go out. */
  if ((uiFlags & (HTTP_OWNER_TUNNEL_WANTED | HTTP_OWNER_TUNNEL_UP)) == HTTP_OWNER_TUNNEL_WANTED) {
    CLIENT_SendConnect(pstSession);
    return;
  }
  /* Put back after the send, so answering a challenge leaves the redirect count as it was. */
  const uint32_t uiRedirects = pstSession->uiRedirects;
  if (QBC_HTTP_ClientSendHead(pstSession->uiHandle) != HTTP_OK) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_PEER_CLOSED);
  }
  pstSession->uiRedirects = uiRedirects;
}

static int32_t IsRedirect(int64_t llStatus)
{
  return llStatus == 301 || llStatus == 302 || llStatus == 303 || llStatus == 307;
}

void CLIENT_FinishChallenge(HttpClientSession *pstSession)
{
  if (pstSession->pstPacket != NULL && IsRedirect(pstSession->pstPacket->llStatus)) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_COMPLETE);
    pstSession->uiServerAttempts = 0;
    pstSession->uiProxyAttempts = 0;
    /* Its close event starts the reconnect toward the new location. */
    (void)HTTP_TcpCltClose(pstSession->stOwner.uiConnHandle);
  } else {
    CLIENT_ResendIfKeptAlive(pstSession);
  }
}

/* The tunnel through the proxy stands: the TLS layer begins its handshake on it. */
static void TunnelUp(HttpClientSession *pstSession)
{
  /* With this bit set, the tests for a wanted but missing tunnel no longer match, and the next
     complete response is reported to the application. */
  pstSession->stOwner.uiFlags |= HTTP_OWNER_TUNNEL_UP;
  int32_t iSocket = -1;
  HTTP_TCPGetSocket(pstSession->stOwner.uiConnHandle, &iSocket);
  const int32_t iOn = 1;
  (void)HTTPS_SetSockOpt(iSocket, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_TUNNEL_TLS, &iOn, sizeof(iOn));
}

/* Adds the unread bytes in the buffer to those already counted: 700 received, fill 500 and offset
   200 make 1000, which completes a length of 1000. A body that runs to the close is never done
   here. */
int32_t CLIENT_BodyDone(const HttpClientSession *pstSession)
{
  const HttpPacket *pstPacket = pstSession->pstPacket;
  return !pstPacket->iToClose &&
         pstPacket->llBodyReceived + pstSession->llFill - pstSession->llOffset >=
             pstPacket->llContentLength;
}

void CLIENT_BodyEndsAtClose(HttpClientSession *pstSession)
{
  HttpPacket *pstPacket = pstSession->pstPacket;
  if (pstPacket == NULL || !pstPacket->iToClose || pstSession->iParseState != HTTP_READ_HEAD) {
    return;
  }
  /* The close has fixed the length: what was counted plus what is unread. CLIENT_BodyDone uses the
     same sum and therefore holds from now on. */
  pstPacket->iToClose = 0;
  pstPacket->llContentLength =
      pstPacket->llBodyReceived + pstSession->llFill - pstSession->llOffset;
  pstPacket->pcBody = pstPacket->pcHead + pstPacket->llHeadLength;
}

static void ReadLengthBody(HttpClientSession *pstSession)
{
  HttpPacket *pstPacket = pstSession->pstPacket;
  const int32_t iHead = XPAL_StrCmp(pstSession->pstRequest->pszMethod, "HEAD") == 0;
  /* A response to HEAD has no body even if it states a length, so it is complete at once. The
     phase is idle before the event is raised, so the application's handler finds the exchange
     ended. */
  if (iHead && pstSession->uiPhase == HTTP_PHASE_BODY) {
    pstSession->uiResponsesDone++;
    pstSession->uiPhase = HTTP_PHASE_IDLE;
    CLIENT_EndExchange(pstSession);
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_COMPLETE);
    return;
  }
  if (!CLIENT_BodyDone(pstSession)) {
    if (!(iHead && pstSession->uiPhase == HTTP_PHASE_RESEND)) {
      /* Moving the offset to the fill mark belongs to this addition; otherwise CLIENT_BodyDone
         would count the same bytes twice. */
      pstPacket->llBodyReceived += pstSession->llFill - pstSession->llOffset;
      pstSession->llOffset = pstSession->llFill;
      return;
    }
    /* The refused request was a HEAD, so waiting for the stated length would never end. */
    CLIENT_ResendIfKeptAlive(pstSession);
    CLIENT_ResetParse(pstSession);
    return;
  }
  /* Bytes beyond the stated length are not counted as part of this body. */
  pstPacket->llBodyReceived = pstPacket->llContentLength;
  pstSession->uiResponsesDone++;
  if (pstSession->uiPhase != HTTP_PHASE_BODY) {
    CLIENT_FinishChallenge(pstSession);
  } else {
    pstSession->uiPhase = HTTP_PHASE_IDLE;
    const uint32_t uiFlags = pstSession->stOwner.uiFlags;
    /* What has just ended is the proxy's answer to CONNECT, which the application is not told
       about. */
    if ((uiFlags & (HTTP_OWNER_TUNNEL_WANTED | HTTP_OWNER_TUNNEL_UP)) == HTTP_OWNER_TUNNEL_WANTED) {
      TunnelUp(pstSession);
    } else {
      CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_COMPLETE);
      pstSession->uiServerAttempts = 0;
      pstSession->uiProxyAttempts = 0;
    }
  }
  /* Comes last because the steps above still read the status and headers of this response. */
  CLIENT_ResetParse(pstSession);
}

void CLIENT_ReadBody(HttpClientSession *pstSession)
{
  if (pstSession->uiChunked) {
    CLIENT_ReadChunked(pstSession);
  } else {
    ReadLengthBody(pstSession);
  }
}
