/* The URL table: entry 0 holds the default control record, entries 1 to 31 bind records
 * to server hosts. */
#include <stddef.h>

#include "https_tls.h"
#include "xpal_mem.h"

/* Maps server hosts to control records, with one default record as the fallback. URLCTL_init
   allocates the table, the setters bind records, and lookups by URL split out the host and go on
   to the lookup by host. The statically initialised mutex guards the list pointer and its entries.
   Host texts belong to the table, but control records stay the caller's, so a record should be
   taken out with URLCTL_RemoveHnd before it is freed. */
#define URLCTL_DEFAULT 0

XpalMutex g_stUrlCtlMutex = XPAL_MUTEX_INITIALIZER;
UrlCtlEntry *g_pstUrlCtlList = NULL;

/* May be called again: an existing table is kept with its bindings, and the result is HTTPS_OK. */
uint32_t URLCTL_init(void)
{
  (void)XPAL_MutexLock(&g_stUrlCtlMutex);
  if (g_pstUrlCtlList == NULL) {
    g_pstUrlCtlList = XPAL_MemTypeMallocS(HTTPS_TABLE_SIZE * sizeof(UrlCtlEntry), 0, HTTPS_MEM_TYPE,
                                          __LINE__, __FILE__);
  }
  uint32_t uiRet = g_pstUrlCtlList == NULL ? HTTPS_ERR_NO_MEMORY : HTTPS_OK;
  (void)XPAL_MutexUnLock(&g_stUrlCtlMutex);
  return uiRet;
}

/* Frees the host text but only forgets the control record. With sInUse at 0 the slot can be taken
   again, and for entry 0 a new default can be set. */
static void ClearEntry(UrlCtlEntry *pstEntry)
{
  HTTPS_FreeText(pstEntry->pszHost);
  pstEntry->pszHost = NULL;
  pstEntry->pstPara = NULL;
  pstEntry->usPort = 0;
  pstEntry->sInUse = 0;
}

void URLCTL_destroy(void)
{
  (void)XPAL_MutexLock(&g_stUrlCtlMutex);
  if (g_pstUrlCtlList != NULL) {
    for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
      ClearEntry(&g_pstUrlCtlList[i]);
    }
    (void)XPAL_MemTypeFreeD(g_pstUrlCtlList, HTTPS_MEM_TYPE, __LINE__, __FILE__);
    g_pstUrlCtlList = NULL;
  }
  (void)XPAL_MutexUnLock(&g_stUrlCtlMutex);
}

/* The default is never overwritten: while one is set, the result is HTTPS_ERR_ALREADY_SET until
   URLCTL_RemoveHnd clears it. */
uint32_t URLCTL_SetDefaultHnd(HttpsCtlPara *pstPara)
{
  if (pstPara == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  (void)XPAL_MutexLock(&g_stUrlCtlMutex);
  uint32_t uiRet = HTTPS_OK;
  if (g_pstUrlCtlList == NULL) {
    uiRet = HTTPS_ERR_NOT_INIT;
  } else if (g_pstUrlCtlList[URLCTL_DEFAULT].sInUse != 0) {
    uiRet = HTTPS_ERR_ALREADY_SET;
  } else {
    g_pstUrlCtlList[URLCTL_DEFAULT].pstPara = pstPara;
    g_pstUrlCtlList[URLCTL_DEFAULT].sInUse = 1;
  }
  (void)XPAL_MutexUnLock(&g_stUrlCtlMutex);
  return uiRet;
}

/* Under the lock: the first bound entry of the host, or -1. */
static int FindHost(const char *pszHost)
{
  /* Starts at 1 so the default entry is never matched as a host. The scan runs over free slots
     without stopping, since removals can leave gaps between bindings. */
  for (int i = URLCTL_DEFAULT + 1; i < HTTPS_TABLE_SIZE; i++) {
    if (g_pstUrlCtlList[i].sInUse != 0 && HTTPS_SameHost(g_pstUrlCtlList[i].pszHost, pszHost)) {
      return i;
    }
  }
  return -1;
}

/* Under the lock: the first free binding entry, or -1. */
static int FindFree(void)
{
  for (int i = URLCTL_DEFAULT + 1; i < HTTPS_TABLE_SIZE; i++) {
    if (g_pstUrlCtlList[i].sInUse == 0) {
      return i;
    }
  }
  return -1;
}

/* The port is stored but plays no part in matching, so binding the same host first with port 443
   and then with 8443 gives HTTPS_ERR_ALREADY_SET. At most 31 hosts fit; the next one gets
   HTTPS_ERR_URL_FULL. */
uint32_t URLCTL_SetUrlHnd(const char *pszUrl, HttpsCtlPara *pstPara)
{
  if (pszUrl == NULL || pstPara == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  char *pszHost = NULL;
  uint16_t usPort = 0;
  if (HTTPS_SplitUrl(pszUrl, &pszHost, &usPort) != HTTPS_OK) {
    return HTTPS_ERR_NO_MEMORY;
  }
  (void)XPAL_MutexLock(&g_stUrlCtlMutex);
  uint32_t uiRet = HTTPS_OK;
  int iFree = -1;
  if (g_pstUrlCtlList == NULL) {
    uiRet = HTTPS_ERR_NOT_INIT;
  } else if (FindHost(pszHost) >= 0) {
    /* A second binding of a host would never be found: lookups take the first. */
    uiRet = HTTPS_ERR_ALREADY_SET;
  } else if ((iFree = FindFree()) < 0) {
    uiRet = HTTPS_ERR_URL_FULL;
  } else {
    g_pstUrlCtlList[iFree].pstPara = pstPara;
    g_pstUrlCtlList[iFree].pszHost = pszHost;
    g_pstUrlCtlList[iFree].usPort = usPort;
    g_pstUrlCtlList[iFree].sInUse = 1;
    /* The entry now owns the text. Clearing the local pointer keeps the shared release below from
       freeing it, while the error branches still have their unused text released there. */
    pszHost = NULL;
  }
  (void)XPAL_MutexUnLock(&g_stUrlCtlMutex);
  HTTPS_FreeText(pszHost);
  return uiRet;
}

uint32_t URLCTL_GetDefaultHnd(HttpsCtlPara **ppstPara)
{
  if (ppstPara == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  (void)XPAL_MutexLock(&g_stUrlCtlMutex);
  uint32_t uiRet = HTTPS_ERR_NOT_FOUND;
  if (g_pstUrlCtlList == NULL) {
    uiRet = HTTPS_ERR_NOT_INIT;
  } else if (g_pstUrlCtlList[URLCTL_DEFAULT].sInUse != 0) {
    *ppstPara = g_pstUrlCtlList[URLCTL_DEFAULT].pstPara;
    uiRet = HTTPS_OK;
  }
  (void)XPAL_MutexUnLock(&g_stUrlCtlMutex);
  return uiRet;
}

/* Prefers the host's own binding over the default. HTTPS_ERR_NOT_FOUND therefore means that
   neither exists, and on any error *ppstPara is left unwritten. */
uint32_t URLCTL_GetHndByHost(const char *pszHost, HttpsCtlPara **ppstPara)
{
  if (pszHost == NULL || ppstPara == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  (void)XPAL_MutexLock(&g_stUrlCtlMutex);
  uint32_t uiRet = HTTPS_ERR_NOT_FOUND;
  if (g_pstUrlCtlList == NULL) {
    uiRet = HTTPS_ERR_NOT_INIT;
  } else {
    int iFound = FindHost(pszHost);
    /* Example: with no binding FindHost gives -1, and a default in use turns that into index 0,
       which passes the test below. Without a default it stays -1. */
    if (iFound < 0 && g_pstUrlCtlList[URLCTL_DEFAULT].sInUse != 0) {
      iFound = URLCTL_DEFAULT;
    }
    if (iFound >= 0) {
      *ppstPara = g_pstUrlCtlList[iFound].pstPara;
      uiRet = HTTPS_OK;
    }
  }
  (void)XPAL_MutexUnLock(&g_stUrlCtlMutex);
  return uiRet;
}

uint32_t URLCTL_GetHndByUrl(const char *pszUrl, HttpsCtlPara **ppstPara)
{
  if (pszUrl == NULL || ppstPara == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  char *pszHost = NULL;
  uint16_t usPort = 0;
  if (HTTPS_SplitUrl(pszUrl, &pszHost, &usPort) != HTTPS_OK) {
    return HTTPS_ERR_NO_MEMORY;
  }
  uint32_t uiRet = URLCTL_GetHndByHost(pszHost, ppstPara);
  /* The host was needed only for the comparison, so it is released whether or not the lookup
     succeeded. */
  HTTPS_FreeText(pszHost);
  return uiRet;
}

/* Clears the default and host bindings alike. A record that is not bound anywhere still gives
   HTTPS_OK. */
uint32_t URLCTL_RemoveHnd(const HttpsCtlPara *pstPara)
{
  (void)XPAL_MutexLock(&g_stUrlCtlMutex);
  uint32_t uiRet = HTTPS_OK;
  if (g_pstUrlCtlList == NULL) {
    uiRet = HTTPS_ERR_NOT_INIT;
  } else {
    /* Goes through the whole table without stopping at a match, because one record may be bound to
       several hosts and also be the default. */
    for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
      if (g_pstUrlCtlList[i].sInUse != 0 && g_pstUrlCtlList[i].pstPara == pstPara) {
        ClearEntry(&g_pstUrlCtlList[i]);
      }
    }
  }
  (void)XPAL_MutexUnLock(&g_stUrlCtlMutex);
  return uiRet;
}
