/* The session's connection settings and the application's body buffer. */
#include <stddef.h>

#include "checked_string.h"
#include "http_client.h"

/* Stores and reads single session settings through one routine, CopyField. Each public function
   names a member with FIELD, which yields the handle rule, offset and size, and passes the address
   of the value. CopyField enters the session, copies that many bytes in the wanted direction and
   leaves again. Range checks, where a setting has them, come before the session is entered. */
#define HTTP_DSCP_LIMIT 64u

/* Where a setting lives in the session and how the handle is judged. */
typedef struct {
  const HttpHandleRule *pstRule;
  size_t uiOffset;
  size_t uiSize;
} HttpSessionField;

/* Takes offset and size from the same member, so they follow a change of its type. The null
   pointer is never read, since sizeof does not evaluate its operand. Nested members such as
   stOwner.uiRcvBuf work as well. */
#define FIELD(rule, member)                                        \
  ((HttpSessionField){(rule), offsetof(HttpClientSession, member), \
                      sizeof(((HttpClientSession *)0)->member)})

/* Copies a value into the session's field (iOut 0) or out of it (iOut 1), under the
 * session's lock. A null output is answered like a bad handle. */
static uint32_t CopyField(HttpClientHandle uiHandle, HttpSessionField stField, void *pValue,
                          int32_t iOut)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, stField.pstRule, &pstSession);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  char *pcField = (char *)pstSession + stField.uiOffset;
  /* Tested only after the session is entered, so a refused handle keeps its own error code, and
     CLIENT_Leave below still runs. */
  if (pValue == NULL) {
    uiRet = HTTP_ERR_BAD_HANDLE;
  } else if (iOut) {
    (void)memcpy_s(pValue, stField.uiSize, pcField, stField.uiSize);
  } else {
    (void)memcpy_s(pcField, stField.uiSize, pValue, stField.uiSize);
  }
  CLIENT_Leave(uiHandle);
  return uiRet;
}

uint32_t QBC_HTTP_ClientSetTimeout(HttpClientHandle uiHandle, int32_t iSeconds)
{
  return CopyField(uiHandle, FIELD(&g_stHttpStrict, stOwner.iResponseTimeout), &iSeconds, 0);
}

uint32_t QBC_HTTP_ClientGetTimeout(HttpClientHandle uiHandle, int32_t *piSeconds)
{
  return CopyField(uiHandle, FIELD(&g_stHttpStrict, stOwner.iResponseTimeout), piSeconds, 1);
}

uint32_t QBC_HTTP_ClientSetConnectTimeout(HttpClientHandle uiHandle, uint32_t uiSeconds)
{
  return CopyField(uiHandle, FIELD(&g_stHttpNoTag, stOwner.uiConnectTimeout), &uiSeconds, 0);
}

uint32_t QBC_HTTP_ClientGetConnectTimeout(HttpClientHandle uiHandle, uint32_t *puiSeconds)
{
  return CopyField(uiHandle, FIELD(&g_stHttpNoTag, stOwner.uiConnectTimeout), puiSeconds, 1);
}

uint32_t QBC_HTTP_ClientSetTcpRcvBuf(HttpClientHandle uiHandle, uint32_t uiBytes)
{
  return CopyField(uiHandle, FIELD(&g_stHttpNoTag, stOwner.uiRcvBuf), &uiBytes, 0);
}

uint32_t QBC_HTTP_ClientSetDownloadDelay(HttpClientHandle uiHandle, uint32_t uiMs)
{
  return CopyField(uiHandle, FIELD(&g_stHttpNoTag, uiDownloadDelay), &uiMs, 0);
}

uint32_t QBC_HTTP_ClientSetRedirectTimes(HttpClientHandle uiHandle, uint32_t uiLimit)
{
  return CopyField(uiHandle, FIELD(&g_stHttpNoTag, uiRedirectLimit), &uiLimit, 0);
}

uint32_t QBC_HTTP_ClientSetReconect(HttpClientHandle uiHandle, uint32_t uiSwitch)
{
  return CopyField(uiHandle, FIELD(&g_stHttpNoTag, uiNoReconnect), &uiSwitch, 0);
}

uint32_t QBC_HTTP_ClientSetDSCP(HttpClientHandle uiHandle, uint32_t uiDscp)
{
  /* DSCP is a six-bit field of the IP header: 63 is the largest value accepted, 64 is refused. */
  if (uiDscp >= HTTP_DSCP_LIMIT) {
    return HTTP_ERR_BAD_ARG;
  }
  return CopyField(uiHandle, FIELD(&g_stHttpNoTag, uiDscp), &uiDscp, 0);
}

uint32_t QBC_HTTP_ClientSetLocalAddr(HttpClientHandle uiHandle, const HttpIpAddr *pstAddr)
{
  if (pstAddr == NULL || pstAddr->uiFamily > 1) {
    return HTTP_ERR_BAD_ARG;
  }
  /* CopyField takes a pointer to non-const data for both directions, so a local copy stands in for
     the caller's const address. */
  HttpIpAddr stAddr = *pstAddr;
  return CopyField(uiHandle, FIELD(&g_stHttpStrict, stLocalAddr), &stAddr, 0);
}

uint32_t QBC_HTTP_ClientGetLocalAddr(HttpClientHandle uiHandle, HttpIpAddr *pstAddr)
{
  return CopyField(uiHandle, FIELD(&g_stHttpStrict, stLocalAddr), pstAddr, 1);
}

uint32_t QBC_HTTP_ClientSetSslCtrlHandle(HttpClientHandle uiHandle, HttpsCtlPara *pstPara)
{
  if (pstPara == NULL) {
    return HTTP_ERR_BAD_HANDLE;
  }
  /* The address of the parameter is passed, so the session keeps the pointer and not the
     structure. The caller's object must stay valid as long as the session uses it. */
  return CopyField(uiHandle, FIELD(&g_stHttpStrict, pstSslCtl), &pstPara, 0);
}

uint32_t QBC_HTTP_ClientSetDnsFunc(HttpClientHandle uiHandle, HttpGetHostByNameFunc pfnResolve)
{
  return CopyField(uiHandle, FIELD(&g_stHttpStrict, pfnResolve), &pfnResolve, 0);
}

/* The session keeps only the pointer: CLIENT_StoreBody writes into the application's memory and
   advances uiLength there. A buffer without data or capacity is refused here, as CLIENT_StoreBody
   would raise the failed event on it. */
uint32_t QBC_HTTP_ClientRegBuf(HttpClientHandle uiHandle, HttpDataBuffer *pstBuf)
{
  if (pstBuf == NULL || pstBuf->pucData == NULL || pstBuf->uiCapacity == 0) {
    return HTTP_ERR_BAD_ARG;
  }
  return CopyField(uiHandle, FIELD(&g_stHttpBadArg, pstBodyBuf), &pstBuf, 0);
}
