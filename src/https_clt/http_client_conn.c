/* Connecting a session, sending its request head and body, and disconnecting. */
#include "checked_string.h"
#include "http_client.h"
#include "https_tls.h"
#include "xpal_process.h"
#include "xpal_string.h"

#define HTTP_DISCONNECT_WAIT_MS 300u
#define HTTP_PROXY_V6_PAUSE_US 600u

/* Gives back a slot that will not be connected; its close reaches no session, which the
 * application may destroy before the loop thread takes the close up. */
static void ReleaseSlot(HttpClientSession *pstSession)
{
  const uint32_t uiConn = pstSession->stOwner.uiConnHandle;
  pstSession->stOwner.uiConnHandle = 0xFFFFFFFFu;
  (void)HTTP_TcpCltAbandon(uiConn);
}

/* The TLS layer takes the socket, the session's control record, the URL and the user data. */
static uint32_t RegisterTls(HttpClientSession *pstSession)
{
  int32_t iSocket = -1;
  HTTP_TCPGetSocket(pstSession->stOwner.uiConnHandle, &iSocket);
  if (SSLSOC_AddSocket(iSocket) != HTTPS_OK) {
    return HTTP_ERR_TLS_SOCKET;
  }
  if (SSLSOC_SetHnd(iSocket, pstSession->pstSslCtl) != HTTPS_OK) {
    return HTTP_ERR_TLS_CTL;
  }
  const char *pszUrl = pstSession->pstRequest->pszUrl;
  if (HTTPS_SetSockOpt(iSocket, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_URL, pszUrl,
                       (socklen_t)XPAL_StrLen(pszUrl) + 1) != 0) {
    return HTTP_ERR_TLS_URL;
  }
  if (HTTPS_SetSockOpt(iSocket, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_USER_DATA, &pstSession->ullUserData,
                       sizeof(pstSession->ullUserData)) != 0) {
    return HTTP_ERR_TLS_USER_DATA;
  }
  if (pstSession->pszProxyHost != NULL) {
    const int32_t iPlain = 1;
    if (HTTPS_SetSockOpt(iSocket, HTTPS_SOCKOPT_LEVEL, HTTPS_OPT_PLAIN, &iPlain, sizeof(iPlain)) !=
        0) {
      return HTTP_ERR_TLS_PROXY;
    }
    pstSession->stOwner.uiFlags |= HTTP_OWNER_TUNNEL_WANTED;
  }
  return HTTP_OK;
}

static uint32_t ConnectTo(HttpClientSession *pstSession)
{
  const int32_t iProxy = pstSession->pszProxyHost != NULL;
  const char *pszTarget = iProxy ? pstSession->pszProxyHost : pstSession->pszHost;
  const uint16_t usPort = iProxy ? pstSession->usProxyPort : pstSession->usUrlPort;
  if (pszTarget == NULL || pstSession->pstRequest->pszUrl == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  uint32_t uiRet = NetUtil_GetIPByChar(pstSession->pfnResolve, pszTarget, pstSession->uiIpv6,
                                       &pstSession->stServerAddr, &pstSession->uiLiteralHost);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  pstSession->stOwner.uiFamily = pstSession->stServerAddr.uiFamily;
  uiRet = HTTP_TcpCltOpen(&pstSession->stOwner.uiConnHandle, &pstSession->stOwner);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  if ((pstSession->stOwner.uiFlags & HTTP_OWNER_TLS) != 0) {
    uiRet = RegisterTls(pstSession);
    if (uiRet != HTTP_OK) {
      ReleaseSlot(pstSession);
      return uiRet;
    }
  }
  const HttpTcpDest stDest = {pstSession->stServerAddr, usPort};
  const char *pszServerName = !iProxy && !pstSession->uiLiteralHost ? pstSession->pszHost : NULL;
  uiRet = HTTP_TcpCltConnect(pstSession->stOwner.uiConnHandle, &stDest, &pstSession->stLocalAddr,
                             pstSession->uiDscp, pszServerName);
  if (uiRet == HTTP_ERR_CONNECT) {
    /* The layer has given the slot back itself. */
    pstSession->stOwner.uiConnHandle = 0xFFFFFFFFu;
  } else if (uiRet != HTTP_OK && uiRet != HTTP_ERR_TEXT_FIT) {
    /* Only an unreadable local address leaves a started connect behind. */
    ReleaseSlot(pstSession);
  }
  return uiRet;
}

/* The open waits for the loop thread with the lock held; the loop thread takes the lock
 * only for the session's own connections, and a session being connected has none open. */
uint32_t QBC_HTTP_ClientConnectTo(HttpClientHandle uiHandle)
{
  if (!CLIENT_Started()) {
    return HTTP_ERR_NOT_STARTED;
  }
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = ConnectTo(pstSession);
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientDisconnect(HttpClientHandle uiHandle)
{
  if (!CLIENT_Started()) {
    return HTTP_ERR_NOT_STARTED;
  }
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  pstSession->uiDisconnectReq = 1;
  uiRet = HTTP_TcpCltClose(pstSession->stOwner.uiConnHandle);
  /* The wait is the caller's, not the session's: the loop thread may run its events. */
  CLIENT_Leave(uiHandle);
  (void)XPAL_SleepMs(HTTP_DISCONNECT_WAIT_MS);
  return uiRet;
}

uint32_t QBC_HTTP_ClientSendHead(HttpClientHandle uiHandle)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  (void)CLIENT_SetDefaultFlag(pstSession);
  pstSession->uiRequestsSent++;
  uiRet = CLIENT_SendHeader(pstSession);
  const int32_t iPause = pstSession->pszProxyHost != NULL && pstSession->uiIpv6;
  CLIENT_Leave(uiHandle);
  if (iPause) {
    (void)XPAL_USleep(HTTP_PROXY_V6_PAUSE_US);
  }
  return uiRet;
}

static uint32_t SendBody(HttpClientSession *pstSession, const uint8_t *pucData, uint32_t uiLength,
                         uint32_t *puiWritten)
{
  if (pucData == NULL || uiLength == 0) {
    if (pstSession->uiBodyCopyLen == 0) {
      pstSession->pcBodyCopy[0] = '\0';
    }
    return HTTP_OK;
  }
  if (puiWritten == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  const uint32_t uiKept =
      uiLength < pstSession->uiBodyCopyCap ? uiLength : pstSession->uiBodyCopyCap - 1;
  (void)memcpy_s(pstSession->pcBodyCopy, pstSession->uiBodyCopyCap, pucData, uiKept);
  pstSession->pcBodyCopy[uiKept] = '\0';
  pstSession->uiBodyCopyLen = uiLength;
  const HttpSendBuffer stBody = {(uint8_t *)pucData, uiLength, uiLength, 0};
  *puiWritten = 0;
  return HTTP_TcpCltSend(pstSession->stOwner.uiConnHandle, &stBody, puiWritten);
}

uint32_t QBC_HTTP_ClientSendBody(HttpClientHandle uiHandle, const uint8_t *pucData,
                                 uint32_t uiLength, uint32_t *puiWritten)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = SendBody(pstSession, pucData, uiLength, puiWritten);
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}
