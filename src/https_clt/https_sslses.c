/* The session table: the TLS sessions of completed handshakes by host. Each entry holds a
 * reference to its session, so what it hands out stays valid after the connection that
 * made it is gone. */
#include <stddef.h>

#include "https_tls.h"
#include "xpal_mem.h"

/* Keeps sessions in a fixed array so that they can be looked up by host. RecordSession adds one
   through SSLSES_SetSession after an accepted handshake, and SSLSES_GetSession finds it again.
   g_stSessInfoMutex guards the list pointer and its entries. RecordSession runs with the socket
   table's lock held, so code holding this lock must not take that one. */
XpalMutex g_stSessInfoMutex = XPAL_MUTEX_INITIALIZER;
SslSesEntry *g_pstSessInfoList = NULL;

uint32_t SSLSES_init(void)
{
  (void)XPAL_MutexLock(&g_stSessInfoMutex);
  /* A repeated call keeps the existing table and its sessions. */
  if (g_pstSessInfoList == NULL) {
    g_pstSessInfoList = XPAL_MemTypeMallocS(HTTPS_TABLE_SIZE * sizeof(SslSesEntry), 0,
                                            HTTPS_MEM_TYPE, __LINE__, __FILE__);
  }
  uint32_t uiRet = g_pstSessInfoList == NULL ? HTTPS_ERR_NO_MEMORY : HTTPS_OK;
  (void)XPAL_MutexUnLock(&g_stSessInfoMutex);
  return uiRet;
}

static void ClearEntry(SslSesEntry *pstEntry)
{
  /* Drops the table's reference only; a connection still using the session keeps its own. */
  SSL_SESSION_free(pstEntry->pstSession);
  HTTPS_FreeText(pstEntry->pszHost);
  *pstEntry = (SslSesEntry){0};
}

void SSLSES_destroy(void)
{
  (void)XPAL_MutexLock(&g_stSessInfoMutex);
  if (g_pstSessInfoList != NULL) {
    for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
      ClearEntry(&g_pstSessInfoList[i]);
    }
    (void)XPAL_MemTypeFreeD(g_pstSessInfoList, HTTPS_MEM_TYPE, __LINE__, __FILE__);
    g_pstSessInfoList = NULL;
  }
  (void)XPAL_MutexUnLock(&g_stSessInfoMutex);
}

/* Under the lock: the first free entry; when all are used, entry 0 emptied. */
static SslSesEntry *TakeEntry(void)
{
  for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
    if (g_pstSessInfoList[i].sInUse == 0) {
      return &g_pstSessInfoList[i];
    }
  }
  ClearEntry(&g_pstSessInfoList[0]);
  return &g_pstSessInfoList[0];
}

void SSLSES_SetSession(const char *pszUrl, SSL_SESSION *pstSession)
{
  char *pszHost = NULL;
  uint16_t usPort = 0;
  if (pszUrl == NULL || pstSession == NULL ||
      HTTPS_SplitUrl(pszUrl, &pszHost, &usPort) != HTTPS_OK) {
    return;
  }
  (void)XPAL_MutexLock(&g_stSessInfoMutex);
  /* The reference is taken before TakeEntry, so a failure here does not cost a full table its
     entry 0, and a session already held there survives the clearing. */
  if (g_pstSessInfoList != NULL && SSL_SESSION_up_ref(pstSession) == 1) {
    SslSesEntry *pstEntry = TakeEntry();
    pstEntry->pstSession = pstSession;
    pstEntry->pszHost = pszHost;
    pstEntry->usPort = usPort;
    pstEntry->sInUse = 1;
    /* The entry owns the text now; without this the call after the unlock would free it under the
       entry. */
    pszHost = NULL;
  }
  (void)XPAL_MutexUnLock(&g_stSessInfoMutex);
  HTTPS_FreeText(pszHost);
}

uint32_t SSLSES_GetSession(const char *pszUrl, SSL_SESSION **ppstSession)
{
  if (pszUrl == NULL || ppstSession == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  char *pszHost = NULL;
  uint16_t usPort = 0;
  if (HTTPS_SplitUrl(pszUrl, &pszHost, &usPort) != HTTPS_OK) {
    return HTTPS_ERR_NO_MEMORY;
  }
  (void)XPAL_MutexLock(&g_stSessInfoMutex);
  uint32_t uiRet = HTTPS_ERR_NOT_FOUND;
  if (g_pstSessInfoList == NULL) {
    uiRet = HTTPS_ERR_NOT_INIT;
  } else {
    /* The scan stops at the first match, so when a host has several entries the one with the
       lowest index is returned. The pointer is the table's own, with no reference added for the
       caller, who must not free it. */
    for (int i = 0; i < HTTPS_TABLE_SIZE && uiRet != HTTPS_OK; i++) {
      if (g_pstSessInfoList[i].sInUse != 0 &&
          HTTPS_SameHost(g_pstSessInfoList[i].pszHost, pszHost)) {
        *ppstSession = g_pstSessInfoList[i].pstSession;
        uiRet = HTTPS_OK;
      }
    }
  }
  (void)XPAL_MutexUnLock(&g_stSessInfoMutex);
  HTTPS_FreeText(pszHost);
  return uiRet;
}
