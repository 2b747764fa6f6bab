/* Splitting a URL into host, port and path. */
#include <stddef.h>

#include "checked_string.h"
#include "http_internal.h"
#include "xpal_mem.h"
#include "xpal_string.h"

#define HTTP_DEFAULT_PORT 80u
#define HTTPS_DEFAULT_PORT 443u
#define PORT_MAX 65535u

static char *CopyText(const char *pcText, size_t uiLen)
{
  char *pszCopy =
      (char *)XPAL_MemTypeMallocD((uint32_t)uiLen + 1, HTTP_MEM_TYPE, __LINE__, __FILE__);
  if (pszCopy != NULL) {
    (void)memcpy_s(pszCopy, uiLen + 1, pcText, uiLen);
    pszCopy[uiLen] = '\0';
  }
  return pszCopy;
}

/* The first of c or an end of the authority ("/", "?" or "#") from pc on (the terminating
 * NUL when none comes). */
static const char *StopAt(const char *pc, char c)
{
  while (*pc != '\0' && *pc != c && *pc != '/' && *pc != '?' && *pc != '#') {
    pc++;
  }
  return pc;
}

/* The rest after the authority as a path: a query or fragment right after it belongs to the
 * empty path, "/". */
static char *CopyPath(const char *pcRest)
{
  const size_t uiLen = XPAL_StrLen(pcRest);
  const size_t uiSlash = *pcRest == '/' ? 0u : 1u;
  char *pszPath = (char *)XPAL_MemTypeMallocD((uint32_t)(uiSlash + uiLen + 1), HTTP_MEM_TYPE,
                                              __LINE__, __FILE__);
  if (pszPath != NULL) {
    pszPath[0] = '/';
    (void)memcpy_s(pszPath + uiSlash, uiLen + 1, pcRest, uiLen + 1);
  }
  return pszPath;
}

/* Where the host starts, after an accepted scheme; null for another scheme. */
static const char *HostStart(const char *pszUrl, int32_t *piHttps)
{
  *piHttps = XPAL_StriNCmp(pszUrl, "https://", 8) == 0;
  const char *pcScheme = XPAL_StrStr(pszUrl, "://");
  if (pcScheme == NULL) {
    return pszUrl;
  }
  if (!*piHttps && XPAL_StriNCmp(pszUrl, "http://", 7) != 0) {
    return NULL;
  }
  return pcScheme + 3;
}

uint32_t HTTP_ParseUri(const char *pszUrl, char **ppszHost, uint32_t *puiPort, char **ppszPath,
                       uint32_t *puiIpv6)
{
  if (pszUrl == NULL || ppszHost == NULL || puiPort == NULL || ppszPath == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  *ppszHost = NULL;
  *ppszPath = NULL;
  int32_t iHttps = 0;
  const char *pcHost = HostStart(pszUrl, &iHttps);
  if (pcHost == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  uint32_t uiIpv6 = 0;
  const char *pcHostEnd;
  const char *pcRest;
  if (*pcHost == '[') {
    pcHost++;
    pcHostEnd = XPAL_StrChr(pcHost, ']');
    if (pcHostEnd == NULL || *pcHostEnd == '\0') {
      return HTTP_ERR_BAD_ARG;
    }
    uiIpv6 = 1;
    pcRest = StopAt(pcHostEnd, ':');
  } else {
    pcHostEnd = StopAt(pcHost, ':');
    pcRest = pcHostEnd;
  }
  /* The port colon is looked for only before the path, so a colon in the path stays in it. */
  *puiPort = iHttps ? HTTPS_DEFAULT_PORT : HTTP_DEFAULT_PORT;
  if (*pcRest == ':') {
    const char *pcPortEnd = StopAt(pcRest + 1, '/');
    uint64_t ullPort = 0;
    if (HTTP_DecimalValue(pcRest + 1, pcPortEnd - pcRest - 1, PORT_MAX, &ullPort) != 0 ||
        ullPort == 0) {
      return HTTP_ERR_BAD_ARG;
    }
    *puiPort = (uint32_t)ullPort;
    pcRest = pcPortEnd;
  }
  *ppszHost = CopyText(pcHost, (size_t)(pcHostEnd - pcHost));
  if (*ppszHost == NULL) {
    return HTTP_ERR_NO_MEMORY;
  }
  if (*pcRest != '\0') {
    *ppszPath = CopyPath(pcRest);
    if (*ppszPath == NULL) {
      (void)XPAL_MemTypeFreeD(*ppszHost, HTTP_MEM_TYPE, __LINE__, __FILE__);
      *ppszHost = NULL;
      return HTTP_ERR_NO_MEMORY;
    }
  }
  if (puiIpv6 != NULL) {
    *puiIpv6 = uiIpv6;
  }
  return HTTP_OK;
}
