/* Host addresses: literal IPv4 and IPv6 texts, the client's resolver, or the system's. */
#include <stddef.h>
#include <netdb.h>
#include <sys/socket.h>

#include "checked_string.h"
#include "http_internal.h"
#include "xpal_socket.h"
#include "xpal_string.h"

/* Turns a host text into an address. NetUtil_GetIPByChar first asks IsLiteral; a literal is
   converted directly, and anything else goes to the caller's resolver, then to the one stored
   here, then to the system's lookup. The stored resolver is shared by all callers and is consulted
   only when none is passed in. */
HttpGetHostByNameFunc g_pfnHTTPGetHostByName = NULL;

#define DOTTED_TEXT_MAX 16u

static int32_t IsLiteral(const char *pszText)
{
  uint8_t aucAddr[16];
  return XPAL_Inet_Pton(KEB_Socket_Get_AF_INET6(), pszText, aucAddr) == 1 ||
         XPAL_Inet_Pton(AF_INET, pszText, aucAddr) == 1 ||
         (XPAL_InetAddr(pszText) != 0xFFFFFFFFu && XPAL_StrLen(pszText) <= DOTTED_TEXT_MAX);
}

int32_t HTTP_IsHostName(const char *pszText)
{
  return pszText != NULL && !IsLiteral(pszText);
}

/* A literal in the family asked for; a text of the other family is refused. */
static uint32_t LiteralAddress(const char *pszHost, uint32_t uiIpv6, HttpIpAddr *pstAddr)
{
  if (uiIpv6 != 0) {
    if (XPAL_Inet_Pton(KEB_Socket_Get_AF_INET6(), pszHost, pstAddr->aucAddr) != 1) {
      return HTTP_ERR_BAD_ARG;
    }
    pstAddr->uiFamily = 1;
    return HTTP_OK;
  }
  if (XPAL_Inet_Pton(AF_INET, pszHost, pstAddr->aucAddr) != 1) {
    /* Texts that IsLiteral accepted only through XPAL_InetAddr are converted the same way here. */
    const uint32_t uiAddr = XPAL_InetAddr(pszHost);
    if (uiAddr == 0xFFFFFFFFu) {
      return HTTP_ERR_BAD_ARG;
    }
    (void)memcpy_s(pstAddr->aucAddr, sizeof(pstAddr->aucAddr), &uiAddr, sizeof(uiAddr));
  }
  pstAddr->uiFamily = 0;
  return HTTP_OK;
}

static uint32_t SystemLookup(const char *pszHost, HttpIpAddr *pstAddr)
{
  struct addrinfo *pstList = NULL;
  uint32_t uiRet = HTTP_ERR_RESOLVE;
  /* No hints are passed, so either family may come back; only the first entry is looked at, and
     its family is reported in uiFamily. */
  if (XPAL_GetAddrInfo(pszHost, "0", NULL, &pstList) == 0 && pstList != NULL) {
    if (pstList->ai_family == AF_INET) {
      const struct sockaddr_in *pstIn = (const struct sockaddr_in *)(void *)pstList->ai_addr;
      (void)memcpy_s(pstAddr->aucAddr, sizeof(pstAddr->aucAddr), &pstIn->sin_addr, 4);
      pstAddr->uiFamily = 0;
      uiRet = HTTP_OK;
    } else if (pstList->ai_family == AF_INET6) {
      const struct sockaddr_in6 *pstIn6 = (const struct sockaddr_in6 *)(void *)pstList->ai_addr;
      (void)memcpy_s(pstAddr->aucAddr, sizeof(pstAddr->aucAddr), &pstIn6->sin6_addr, 16);
      pstAddr->uiFamily = 1;
      uiRet = HTTP_OK;
    }
  }
  if (pstList != NULL) {
    XPAL_FreeAddrInfo(pstList);
  }
  return uiRet;
}

uint32_t NetUtil_GetIPByChar(HttpGetHostByNameFunc pfnResolve, const char *pszHost, uint32_t uiIpv6,
                             HttpIpAddr *pstAddr, uint32_t *puiLiteral)
{
  if (pszHost == NULL || pstAddr == NULL || puiLiteral == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  *puiLiteral = 1;
  if (IsLiteral(pszHost)) {
    /* A literal of the wrong family fails here and is not tried as a name. */
    return LiteralAddress(pszHost, uiIpv6, pstAddr);
  }
  if (pfnResolve == NULL) {
    pfnResolve = g_pfnHTTPGetHostByName;
  }
  uint32_t uiRet = HTTP_OK;
  if (pfnResolve != NULL) {
    /* A resolver reports success with 0; its other results all become HTTP_ERR_RESOLVE. */
    uiRet = pfnResolve(pszHost, pstAddr) == 0 ? HTTP_OK : HTTP_ERR_RESOLVE;
  } else {
    uiRet = SystemLookup(pszHost, pstAddr);
  }
  *puiLiteral = 0;
  return uiRet;
}
