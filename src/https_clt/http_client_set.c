/* The session's connection settings and the application's body buffer. */
#include <stddef.h>

#include "checked_string.h"
#include "http_client.h"

#define HTTP_DSCP_LIMIT 64u

/* The session behind a handle, for a setter that takes no tag into account. */
static HttpClientSession *Loose(HttpClientHandle uiHandle, uint32_t *puiRet)
{
  HttpClientSession *pstSession = NULL;
  *puiRet = CLIENT_Session(uiHandle, &g_stHttpNoTag, &pstSession);
  return pstSession;
}

static HttpClientSession *Strict(HttpClientHandle uiHandle, uint32_t *puiRet)
{
  HttpClientSession *pstSession = NULL;
  *puiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  return pstSession;
}

uint32_t QBC_HTTP_ClientSetTimeout(HttpClientHandle uiHandle, int32_t iSeconds)
{
  uint32_t uiRet;
  HttpClientSession *pstSession = Strict(uiHandle, &uiRet);
  if (pstSession != NULL) {
    pstSession->stOwner.iResponseTimeout = iSeconds;
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientGetTimeout(HttpClientHandle uiHandle, int32_t *piSeconds)
{
  uint32_t uiRet;
  HttpClientSession *pstSession = Strict(uiHandle, &uiRet);
  if (pstSession != NULL && piSeconds == NULL) {
    return HTTP_ERR_BAD_HANDLE;
  }
  if (pstSession != NULL) {
    *piSeconds = pstSession->stOwner.iResponseTimeout;
  }
  return uiRet;
}

/* Stores a value in the session's field at that offset. */
static uint32_t StoreLoose(HttpClientHandle uiHandle, size_t uiOffset, uint32_t uiValue)
{
  uint32_t uiRet;
  HttpClientSession *pstSession = Loose(uiHandle, &uiRet);
  if (pstSession != NULL) {
    (void)memcpy_s((char *)pstSession + uiOffset, sizeof(uiValue), &uiValue, sizeof(uiValue));
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientSetConnectTimeout(HttpClientHandle uiHandle, uint32_t uiSeconds)
{
  return StoreLoose(uiHandle, offsetof(HttpClientSession, stOwner.uiConnectTimeout), uiSeconds);
}

uint32_t QBC_HTTP_ClientGetConnectTimeout(HttpClientHandle uiHandle, uint32_t *puiSeconds)
{
  uint32_t uiRet;
  HttpClientSession *pstSession = Loose(uiHandle, &uiRet);
  if (pstSession != NULL && puiSeconds == NULL) {
    return HTTP_ERR_BAD_HANDLE;
  }
  if (pstSession != NULL) {
    *puiSeconds = pstSession->stOwner.uiConnectTimeout;
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientSetTcpRcvBuf(HttpClientHandle uiHandle, uint32_t uiBytes)
{
  return StoreLoose(uiHandle, offsetof(HttpClientSession, stOwner.uiRcvBuf), uiBytes);
}

uint32_t QBC_HTTP_ClientSetDownloadDelay(HttpClientHandle uiHandle, uint32_t uiMs)
{
  return StoreLoose(uiHandle, offsetof(HttpClientSession, uiDownloadDelay), uiMs);
}

uint32_t QBC_HTTP_ClientSetRedirectTimes(HttpClientHandle uiHandle, uint32_t uiLimit)
{
  return StoreLoose(uiHandle, offsetof(HttpClientSession, uiRedirectLimit), uiLimit);
}

uint32_t QBC_HTTP_ClientSetReconect(HttpClientHandle uiHandle, uint32_t uiSwitch)
{
  return StoreLoose(uiHandle, offsetof(HttpClientSession, uiNoReconnect), uiSwitch);
}

uint32_t QBC_HTTP_ClientSetDSCP(HttpClientHandle uiHandle, uint32_t uiDscp)
{
  if (uiDscp >= HTTP_DSCP_LIMIT) {
    return HTTP_ERR_BAD_ARG;
  }
  return StoreLoose(uiHandle, offsetof(HttpClientSession, uiDscp), uiDscp);
}

uint32_t QBC_HTTP_ClientSetLocalAddr(HttpClientHandle uiHandle, const HttpIpAddr *pstAddr)
{
  if (pstAddr == NULL || pstAddr->uiFamily > 1) {
    return HTTP_ERR_BAD_ARG;
  }
  uint32_t uiRet;
  HttpClientSession *pstSession = Strict(uiHandle, &uiRet);
  if (pstSession != NULL) {
    pstSession->stLocalAddr = *pstAddr;
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientGetLocalAddr(HttpClientHandle uiHandle, HttpIpAddr *pstAddr)
{
  uint32_t uiRet;
  HttpClientSession *pstSession = Strict(uiHandle, &uiRet);
  if (pstSession != NULL && pstAddr == NULL) {
    return HTTP_ERR_BAD_HANDLE;
  }
  if (pstSession != NULL) {
    *pstAddr = pstSession->stLocalAddr;
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientSetSslCtrlHandle(HttpClientHandle uiHandle, HttpsCtlPara *pstPara)
{
  if (pstPara == NULL) {
    return HTTP_ERR_BAD_HANDLE;
  }
  uint32_t uiRet;
  HttpClientSession *pstSession = Strict(uiHandle, &uiRet);
  if (pstSession != NULL) {
    pstSession->pstSslCtl = pstPara;
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientSetDnsFunc(HttpClientHandle uiHandle, HttpGetHostByNameFunc pfnResolve)
{
  uint32_t uiRet;
  HttpClientSession *pstSession = Strict(uiHandle, &uiRet);
  if (pstSession != NULL) {
    pstSession->pfnResolve = pfnResolve;
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientRegBuf(HttpClientHandle uiHandle, HttpDataBuffer *pstBuf)
{
  if (pstBuf == NULL || pstBuf->pucData == NULL || pstBuf->uiCapacity == 0) {
    return HTTP_ERR_BAD_ARG;
  }
  uint32_t uiRet;
  HttpClientSession *pstSession = NULL;
  uiRet = CLIENT_Session(uiHandle, &g_stHttpBadArg, &pstSession);
  if (pstSession != NULL) {
    pstSession->pstBodyBuf = pstBuf;
  }
  return uiRet;
}
