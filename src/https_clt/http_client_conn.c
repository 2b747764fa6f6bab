/* Connecting a session, sending its request head and body, and disconnecting. */
#include "checked_string.h"
#include "http_client.h"
#include "https_tls.h"
#include "xpal_process.h"
#include "xpal_string.h"

#define HTTP_DISCONNECT_WAIT_MS 300u
#define HTTP_PROXY_V6_PAUSE_US 600u

/* Gives back a slot that will not be connected; its close raises no event here. */
static void ReleaseSlot(HttpClientSession *pstSession)
{
  const uint32_t uiConn = pstSession->stOwner.uiConnHandle;
  pstSession->stOwner.uiConnHandle = 0xFFFFFFFFu;
  (void)HTTP_TcpCltClose(uiConn);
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

/* The session of a call that needs the client started. */
static uint32_t StartedSession(HttpClientHandle uiHandle, HttpClientSession **ppstSession)
{
  return CLIENT_Started() ? CLIENT_Session(uiHandle, &g_stHttpStrict, ppstSession)
                          : HTTP_ERR_NOT_STARTED;
}

uint32_t QBC_HTTP_ClientConnectTo(HttpClientHandle uiHandle)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = StartedSession(uiHandle, &pstSession);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  const int32_t iProxy = pstSession->pszProxyHost != NULL;
  const char *pszTarget = iProxy ? pstSession->pszProxyHost : pstSession->pszHost;
  const uint16_t usPort = iProxy ? pstSession->usProxyPort : pstSession->usUrlPort;
  if (pszTarget == NULL || pstSession->pstRequest->pszUrl == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  uiRet = NetUtil_GetIPByChar(pstSession->pfnResolve, pszTarget, pstSession->uiIpv6,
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
  if (uiRet == HTTP_ERR_BIND) {
    ReleaseSlot(pstSession);
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientDisconnect(HttpClientHandle uiHandle)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = StartedSession(uiHandle, &pstSession);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  pstSession->uiDisconnectReq = 1;
  uiRet = HTTP_TcpCltClose(pstSession->stOwner.uiConnHandle);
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
  /* Counted first: once the head is out, the loop thread may answer and copy the session. */
  pstSession->uiRequestsSent++;
  uiRet = CLIENT_SendHeader(pstSession);
  if (pstSession->pszProxyHost != NULL && pstSession->uiIpv6) {
    (void)XPAL_USleep(HTTP_PROXY_V6_PAUSE_US);
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientSendBody(HttpClientHandle uiHandle, const uint8_t *pucData,
                                 uint32_t uiLength, uint32_t *puiWritten)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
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
