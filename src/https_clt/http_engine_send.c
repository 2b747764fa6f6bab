/* Request heads and CONNECT requests, written into the session's send buffer. */
#include <stdarg.h>
#include <stdio.h>

#include "checked_string.h"
#include "http_client.h"
#include "xpal_string.h"

#define HTTP_PORT_DEFAULT 80u
#define HTTPS_PORT_DEFAULT 443u

/* Appends to the send buffer while the text fits; the length counts on regardless. */
typedef struct {
  char *pcText;
  uint32_t uiCapacity;
  uint64_t ullLength;
  int32_t iFailed;
} HeadWriter;

__attribute__((format(printf, 2, 3))) static void Put(HeadWriter *pstWriter, const char *pszFormat,
                                                      ...)
{
  va_list stArgs;
  va_start(stArgs, pszFormat);
  const int iNeed = vsnprintf(NULL, 0, pszFormat, stArgs);
  va_end(stArgs);
  if (iNeed < 0) {
    pstWriter->iFailed = 1;
    return;
  }
  const uint64_t ullEnd = pstWriter->ullLength + (uint64_t)iNeed;
  if (!pstWriter->iFailed && ullEnd < pstWriter->uiCapacity) {
    va_start(stArgs, pszFormat);
    const int iDone = vsprintf_s(pstWriter->pcText + pstWriter->ullLength,
                                 pstWriter->uiCapacity - pstWriter->ullLength, pszFormat, stArgs);
    va_end(stArgs);
    pstWriter->iFailed = iDone != iNeed;
  }
  pstWriter->ullLength = ullEnd;
}

static void PutLine(HeadWriter *pstWriter, const char *pszLine)
{
  if (pszLine != NULL) {
    Put(pstWriter, "%s", pszLine);
  }
}

static HeadWriter Writer(const HttpClientSession *pstSession)
{
  /* The buffer has a byte beyond its capacity for the NUL after a full-size head. */
  const HeadWriter stWriter = {(char *)pstSession->pstSend->pucData,
                               pstSession->pstSend->uiCapacity + 1, 0, 0};
  return stWriter;
}

/* The host as a URL authority names it: brackets around an IPv6 literal. */
static void PutHost(HeadWriter *pstWriter, const HttpClientSession *pstSession)
{
  Put(pstWriter, pstSession->uiIpv6 ? "[%s]" : "%s", pstSession->pszHost);
}

static int32_t DefaultPort(const HttpClientSession *pstSession)
{
  const uint32_t uiDefault =
      (pstSession->stOwner.uiFlags & HTTP_OWNER_TLS) != 0 ? HTTPS_PORT_DEFAULT : HTTP_PORT_DEFAULT;
  return pstSession->usUrlPort == uiDefault;
}

/* Whether the head goes to the proxy itself rather than through its tunnel. */
static int32_t ToProxy(const HttpClientSession *pstSession)
{
  return pstSession->pszProxyHost != NULL &&
         (pstSession->stOwner.uiFlags & HTTP_OWNER_TUNNEL_UP) == 0;
}

static uint32_t Send(HttpClientSession *pstSession, uint64_t ullLength)
{
  HttpSendBuffer *pstSend = pstSession->pstSend;
  pstSend->uiLength = (uint32_t)ullLength;
  pstSend->uiSent = 0;
  pstSend->pucData[ullLength] = '\0';
  /* The buffer is not touched once the head is out: the loop thread may already be
   * answering, and re-sending through the same buffer. */
  uint32_t uiWritten = 0;
  return HTTP_TcpCltSend(pstSession->stOwner.uiConnHandle, pstSend, &uiWritten);
}

uint32_t CLIENT_SendHeader(HttpClientSession *pstSession)
{
  const HttpClientRequest *pstRequest = pstSession == NULL ? NULL : pstSession->pstRequest;
  if (pstRequest == NULL || pstSession->pstSend == NULL || pstSession->pstSend->pucData == NULL ||
      pstRequest->pszMethod == NULL || pstSession->pszPath == NULL ||
      pstRequest->pszVersion == NULL || pstRequest->pszUrl == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  HeadWriter stWriter = Writer(pstSession);
  /* The absolute form is for the proxy; through its tunnel the server gets the path. */
  if (ToProxy(pstSession)) {
    const int32_t iTls = (pstSession->stOwner.uiFlags & HTTP_OWNER_TLS) != 0;
    Put(&stWriter, "%s %s", pstRequest->pszMethod, iTls ? "https://" : "http://");
    PutHost(&stWriter, pstSession);
    Put(&stWriter, ":%d%s %s\r\n", pstSession->usUrlPort, pstSession->pszPath,
        pstRequest->pszVersion);
  } else {
    Put(&stWriter, "%s %s %s\r\n", pstRequest->pszMethod, pstSession->pszPath,
        pstRequest->pszVersion);
  }
  /* HTTP/1.1 wants the port of the URL's authority in Host unless it is the default. */
  Put(&stWriter, "Host:");
  PutHost(&stWriter, pstSession);
  if (!DefaultPort(pstSession)) {
    Put(&stWriter, ":%d", pstSession->usUrlPort);
  }
  Put(&stWriter, "\r\n");
  for (const HttpRequestHeader *pst = pstRequest->pstHeaders; pst != NULL; pst = pst->pstNext) {
    Put(&stWriter, "%s:%s\r\n", pst->pszName, pst->pszValue);
  }
  /* Through an established tunnel the head reaches the server, never the proxy. */
  if (ToProxy(pstSession)) {
    PutLine(&stWriter, pstSession->pszProxyAuth);
  }
  PutLine(&stWriter, pstSession->pszServerAuth);
  Put(&stWriter, "\r\n");
  if (stWriter.ullLength > pstSession->pstSend->uiCapacity) {
    return HTTP_ERR_HEAD_TOO_LONG;
  }
  if (stWriter.iFailed) {
    return HTTP_ERR_TEXT_FIT;
  }
  if (pstSession->pstPacket != NULL) {
    pstSession->pstPacket->llStatus = 0;
  }
  return Send(pstSession, stWriter.ullLength);
}

void CLIENT_SendConnect(HttpClientSession *pstSession)
{
  HeadWriter stWriter = Writer(pstSession);
  Put(&stWriter, "CONNECT ");
  PutHost(&stWriter, pstSession);
  Put(&stWriter, ":%d HTTP/1.0\r\nHost: ", pstSession->usUrlPort);
  PutHost(&stWriter, pstSession);
  Put(&stWriter, ":%d\r\nContent-Length: 0\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n",
      pstSession->usUrlPort);
  /* The server's authorization stays inside the tunnel, away from the proxy. */
  PutLine(&stWriter, pstSession->pszProxyAuth);
  Put(&stWriter, "\r\n");
  if (stWriter.iFailed || stWriter.ullLength > pstSession->pstSend->uiCapacity) {
    return;
  }
  pstSession->llOffset = 0;
  pstSession->llFill = 0;
  if (Send(pstSession, stWriter.ullLength) == HTTP_OK) {
    pstSession->uiRequestsSent++;
  }
}

HttpClientSession *CLIENT_SetDefaultFlag(HttpClientSession *pstSession)
{
  if (pstSession == NULL) {
    return NULL;
  }
  pstSession->uiRedirects = 0;
  pstSession->uiChunked = 0;
  pstSession->llOffset = 0;
  pstSession->llFill = 0;
  pstSession->uiPhase = HTTP_PHASE_IDLE;
  pstSession->iParseState = HTTP_READ_MORE;
  pstSession->uiChunkStored = 0;
  return pstSession;
}
