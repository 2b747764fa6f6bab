/* The session's request: request line, request headers and proxy. */
#include "checked_string.h"
#include "http_client.h"
#include "http_internal.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Holds what the session sends first: method, URL, version, header list and proxy. Entry points
   check their arguments, enter the session with CLIENT_Session and pair a successful entry with
   CLIENT_Leave. Text from the application is duplicated, so the caller's strings may go away after
   the call. A new request line also resets the host, path, port and origin that the URL decides,
   while the header list stays as it is. */
#define HTTP_PROXY_HOST_MAX 4096u

/* Matched exactly, so "get" is refused. The number of entries is written out as 7 in RequestLine
   and has to change together with this list. */
static const char *const s_apszMethods[] = {"GET",    "HEAD", "POST", "CONNECT",
                                            "DELETE", "PUT",  "GETS"};
static const char *const s_apszVersions[] = {"HTTP/0.9", "HTTP/1.0", "HTTP/1.1"};

static int32_t InList(const char *pszText, const char *const *ppszList, uint32_t uiCount)
{
  for (uint32_t i = 0; i < uiCount; i++) {
    if (XPAL_StrCmp(pszText, ppszList[i]) == 0) {
      return 1;
    }
  }
  return 0;
}

uint32_t CLIENT_IsTlsUrl(const char *pszUrl)
{
  return XPAL_StrLen(pszUrl) >= 5 && XPAL_StriNCmp(pszUrl, "https", 5) == 0 ? 1u : 0u;
}

/* Fills the session only after parsing and the path copy have both succeeded; a failure leaves its
   fields untouched. The host and path pointers are overwritten without being freed, so the caller
   releases the old ones first. */
uint32_t CLIENT_TakeUrl(HttpClientSession *pstSession, const char *pszUrl)
{
  char *pszHost = NULL;
  char *pszPath = NULL;
  uint32_t uiPort = 0;
  uint32_t uiIpv6 = 0;
  uint32_t uiRet = HTTP_ParseUri(pszUrl, &pszHost, &uiPort, &pszPath, &uiIpv6);
  if (uiRet == HTTP_OK && pszPath == NULL) {
    /* A URL that names no path asks for the root, so pszPath is set after every success. */
    pszPath = XPAL_StrDupEx("/", __LINE__, __FILE__);
    uiRet = pszPath == NULL ? HTTP_ERR_NO_MEMORY : HTTP_OK;
  }
  if (uiRet != HTTP_OK) {
    CLIENT_FreeText(&pszHost);
    CLIENT_FreeText(&pszPath);
    return uiRet;
  }
  pstSession->pszHost = pszHost;
  pstSession->pszPath = pszPath;
  pstSession->usUrlPort = (uint16_t)uiPort;
  pstSession->uiIpv6 = uiIpv6;
  return HTTP_OK;
}

/* Where the application's URL points: credentials belong to that origin. */
static uint32_t KeepOrigin(HttpClientSession *pstSession)
{
  CLIENT_FreeText(&pstSession->pszOriginHost);
  /* Copies what the URL has just put into the session, so it has to run after CLIENT_TakeUrl and
     after the TLS flag is updated. */
  pstSession->pszOriginHost = XPAL_StrDupEx(pstSession->pszHost, __LINE__, __FILE__);
  pstSession->usOriginPort = pstSession->usUrlPort;
  pstSession->uiOriginTls = pstSession->stOwner.uiFlags & HTTP_OWNER_TLS;
  pstSession->uiForeignOrigin = 0;
  return pstSession->pszOriginHost == NULL ? HTTP_ERR_NO_MEMORY : HTTP_OK;
}

static uint32_t RequestLine(HttpClientSession *pstSession, const char *pszMethod,
                            const char *pszUrl, const char *pszVersion)
{
  HttpClientRequest *pstRequest = pstSession->pstRequest;
  CLIENT_FreeText(&pstRequest->pszMethod);
  if (!InList(pszMethod, s_apszMethods, 7)) {
    return HTTP_ERR_BAD_ARG;
  }
  /* The three copies are made in one go and judged by one test below; the failure branch then
     frees those that were obtained. */
  char *pszNewMethod = XPAL_StrDupEx(pszMethod, __LINE__, __FILE__);
  char *pszNewVersion = XPAL_StrDupEx(pszVersion, __LINE__, __FILE__);
  char *pszNewUrl = XPAL_StrDupEx(pszUrl, __LINE__, __FILE__);
  /* CLIENT_TakeUrl stores new pointers over these two, so the old strings would leak if they were
     not released here. */
  CLIENT_FreeText(&pstSession->pszHost);
  CLIENT_FreeText(&pstSession->pszPath);
  uint32_t uiRet = pszNewMethod == NULL || pszNewVersion == NULL || pszNewUrl == NULL
                       ? HTTP_ERR_NO_MEMORY
                       : HTTP_OK;
  if (uiRet == HTTP_OK) {
    /* The open connection's bits stay: its TLS handshake is not done again for the next
     * request on it, nor its tunnel set up again. */
    pstSession->stOwner.uiFlags =
        (pstSession->stOwner.uiFlags & HTTP_OWNER_CONNECTION_BITS) | CLIENT_IsTlsUrl(pszUrl);
    uiRet = CLIENT_TakeUrl(pstSession, pszUrl);
  }
  if (uiRet == HTTP_OK) {
    uiRet = KeepOrigin(pstSession);
  }
  /* The host and path are released too, because CLIENT_TakeUrl may have succeeded before
     KeepOrigin ran out of memory. */
  if (uiRet != HTTP_OK) {
    CLIENT_FreeText(&pszNewMethod);
    CLIENT_FreeText(&pszNewVersion);
    CLIENT_FreeText(&pszNewUrl);
    CLIENT_FreeText(&pstSession->pszHost);
    CLIENT_FreeText(&pstSession->pszPath);
    return uiRet;
  }
  /* Nothing can fail from here on, so the old version and URL give way only once their
     replacements are complete. */
  CLIENT_FreeText(&pstRequest->pszVersion);
  CLIENT_FreeText(&pstRequest->pszUrl);
  pstRequest->pszMethod = pszNewMethod;
  pstRequest->pszVersion = pszNewVersion;
  pstRequest->pszUrl = pszNewUrl;
  return HTTP_OK;
}

uint32_t QBC_HTTP_ClientSetRequestLine(HttpClientHandle uiHandle, const char *pszMethod,
                                       const char *pszUrl, const char *pszVersion)
{
  if (pszMethod == NULL || pszUrl == NULL || pszVersion == NULL || pszUrl[0] == '\0' ||
      !InList(pszVersion, s_apszVersions, 3)) {
    return HTTP_ERR_BAD_ARG;
  }
  HttpClientSession *pstSession = NULL;
  /* Whatever reason CLIENT_Session gives for refusing, the caller sees HTTP_ERR_BAD_ARG. */
  if (CLIENT_Session(uiHandle, &g_stHttpBadArg, &pstSession) != HTTP_OK) {
    return HTTP_ERR_BAD_ARG;
  }
  const uint32_t uiRet = RequestLine(pstSession, pszMethod, pszUrl, pszVersion);
  CLIENT_Leave(uiHandle);
  return uiRet;
}

/* Does not look for an existing header of that name: setting "Accept" twice gives two entries, in
   the order of the calls. */
static uint32_t AppendHeader(HttpClientSession *pstSession, const char *pszName,
                             const char *pszValue)
{
  HttpRequestHeader *pstHeader =
      XPAL_MemTypeMallocS(sizeof(HttpRequestHeader), 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
  if (pstHeader != NULL) {
    pstHeader->pszName = XPAL_StrDupEx(pszName, __LINE__, __FILE__);
    pstHeader->pszValue = XPAL_StrDupEx(pszValue, __LINE__, __FILE__);
  }
  if (pstHeader == NULL || pstHeader->pszName == NULL || pstHeader->pszValue == NULL) {
    if (pstHeader != NULL) {
      CLIENT_FreeText(&pstHeader->pszName);
      /* A header value can carry credentials, as Authorization does, so it goes through
         CLIENT_WipeText where the name takes CLIENT_FreeText. */
      CLIENT_WipeText(&pstHeader->pszValue);
      (void)XPAL_MemTypeFreeD(pstHeader, HTTP_MEM_TYPE, __LINE__, __FILE__);
    }
    return HTTP_ERR_NO_MEMORY;
  }
  /* Walks the link fields rather than the nodes: with an empty list the link is pstHeaders itself,
     so the first header needs no case of its own. */
  HttpRequestHeader **ppstTail = &pstSession->pstRequest->pstHeaders;
  while (*ppstTail != NULL) {
    ppstTail = &(*ppstTail)->pstNext;
  }
  *ppstTail = pstHeader;
  return HTTP_OK;
}

/* Changes the first header whose name matches exactly and leaves later ones of the same name
   alone. A name that is not in the list is reported, not added. */
static uint32_t ReplaceHeader(HttpClientSession *pstSession, const char *pszName,
                              const char *pszValue)
{
  if (pstSession->pstRequest == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  for (HttpRequestHeader *pst = pstSession->pstRequest->pstHeaders; pst != NULL;
       pst = pst->pstNext) {
    if (XPAL_StrCmp(pst->pszName, pszName) == 0) {
      /* Copied before the old value is released, so running out of memory keeps the header as it
         was. */
      char *pszNew = XPAL_StrDupEx(pszValue, __LINE__, __FILE__);
      if (pszNew == NULL) {
        return HTTP_ERR_NO_MEMORY;
      }
      CLIENT_WipeText(&pst->pszValue);
      pst->pszValue = pszNew;
      return HTTP_OK;
    }
  }
  return HTTP_ERR_NOT_FOUND;
}

/* The shape shared by AppendHeader and ReplaceHeader, which lets EditHeader do the checks and the
   session entry once for both. */
typedef uint32_t (*HttpHeaderEdit)(HttpClientSession *pstSession, const char *pszName,
                                   const char *pszValue);

/* An empty value is accepted, an empty name is not. The edit runs between entering and leaving the
   session, so it must not call CLIENT_Leave itself. */
static uint32_t EditHeader(HttpClientHandle uiHandle, const char *pszName, const char *pszValue,
                           HttpHeaderEdit pfnEdit)
{
  if (pszName == NULL || pszValue == NULL || pszName[0] == '\0') {
    return HTTP_ERR_BAD_ARG;
  }
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = pfnEdit(pstSession, pszName, pszValue);
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientSetHeader(HttpClientHandle uiHandle, const char *pszName,
                                  const char *pszValue)
{
  return EditHeader(uiHandle, pszName, pszValue, AppendHeader);
}

uint32_t QBC_HTTP_ClientModiyHeader(HttpClientHandle uiHandle, const char *pszName,
                                    const char *pszValue)
{
  return EditHeader(uiHandle, pszName, pszValue, ReplaceHeader);
}

void QBC_HTTP_ClientDelAllHeader(HttpClientHandle uiHandle)
{
  HttpClientSession *pstSession = NULL;
  if (CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession) != HTTP_OK) {
    return;
  }
  if (pstSession->pstRequest != NULL) {
    CLIENT_FreeHeaders(pstSession->pstRequest->pstHeaders);
    /* The next append starts its walk at this pointer and would follow freed nodes if it were
       kept. */
    pstSession->pstRequest->pstHeaders = NULL;
  }
  CLIENT_Leave(uiHandle);
}

uint32_t QBC_HTTP_ClientSetProxy(HttpClientHandle uiHandle, const HttpProxyAddr *pstProxy,
                                 uint16_t usPort)
{
  /* Kinds from 2 up to HTTP_PROXY_KIND_IPV6 pass, and a host of exactly 4096 characters is still
     accepted. */
  if (pstProxy == NULL || pstProxy->uiKind < 2 || pstProxy->uiKind > HTTP_PROXY_KIND_IPV6 ||
      pstProxy->pszHost == NULL || pstProxy->pszHost[0] == '\0' ||
      XPAL_StrLen(pstProxy->pszHost) > HTTP_PROXY_HOST_MAX) {
    return HTTP_ERR_BAD_ARG;
  }
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  char *pszHost = XPAL_StrDupEx(pstProxy->pszHost, __LINE__, __FILE__);
  if (pszHost == NULL) {
    uiRet = HTTP_ERR_NO_MEMORY;
  } else {
    /* Port, host and address kind change only after the copy exists, so a failed call leaves the
       earlier proxy whole. */
    pstSession->usProxyPort = usPort;
    CLIENT_FreeText(&pstSession->pszProxyHost);
    pstSession->pszProxyHost = pszHost;
    /* CLIENT_TakeUrl writes the same field from the URL, so the later of the two calls decides it. */
    pstSession->uiIpv6 = pstProxy->uiKind == HTTP_PROXY_KIND_IPV6 ? 1u : 0u;
  }
  CLIENT_Leave(uiHandle);
  return uiRet;
}
