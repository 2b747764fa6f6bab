/* Hosts of the TLS tables: split from URLs by the client's URL parser, compared without
 * regard to case. */
#include <stddef.h>

#include "https_tls.h"
#include "http_parse.h"
#include "xpal_mem.h"
#include "xpal_string.h"

void HTTPS_FreeText(char *pszText)
{
  (void)XPAL_MemTypeFreeD(pszText, HTTPS_MEM_TYPE, __LINE__, __FILE__);
}

uint32_t HTTPS_SplitUrl(const char *pszUrl, char **ppszHost, uint16_t *pusPort)
{
  char *pszHost = NULL;
  char *pszPath = NULL;
  uint32_t uiPort = 0;
  if (HTTP_ParseUri(pszUrl, &pszHost, &uiPort, &pszPath, NULL) != HTTP_OK) {
    return HTTPS_ERR_NO_MEMORY;
  }
  HTTPS_FreeText(pszPath);
  *ppszHost = pszHost;
  *pusPort = (uint16_t)uiPort;
  return HTTPS_OK;
}

int32_t HTTPS_SameHost(const char *pszA, const char *pszB)
{
  return pszA != NULL && pszB != NULL && XPAL_StriCmp(pszA, pszB) == 0;
}
