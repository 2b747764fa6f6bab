/* The TLS socket table: per registered socket its connection object, user data, host,
 * flags and control record. The mutex is recursive: the socket calls hold it while they
 * call OpenSSL and the table's own functions. */
#include <stddef.h>

#include "https_tls.h"
#include "xpal_mem.h"

/* Keeps a fixed array of 32 entries, searched linearly by socket number, that ties TLS state to
   plain socket descriptors. SSLSOC_init must run first, since it creates both the mutex and the
   array. A socket is then added, filled in through setters, read through getters and finally
   deleted. Most accessors pair Enter, which locks and looks up, with Leave, which unlocks and
   passes the result through. An entry owns its SSL object and host text, while user data and
   control records are only borrowed pointers. */
XpalMutex g_stSockInfoMutex;
SslSocEntry *g_pstSockInfoList = NULL;

/* Takes no lock, because it creates the lock itself, so it has to finish before another thread
   uses the table. If the allocation fails the list stays null, and later calls report
   HTTPS_ERR_NOT_INIT. */
uint32_t SSLSOC_init(void)
{
  if (XPAL_MutexInitRecursive(&g_stSockInfoMutex) != 0) {
    return HTTPS_ERR_MUTEX;
  }
  g_pstSockInfoList = XPAL_MemTypeMallocS(HTTPS_TABLE_SIZE * sizeof(SslSocEntry), 0, HTTPS_MEM_TYPE,
                                          __LINE__, __FILE__);
  return g_pstSockInfoList == NULL ? HTTPS_ERR_NO_MEMORY : HTTPS_OK;
}

/* Releases what the entry owns and zeroes the rest. The zeroed usFlags is what makes the slot free
   again for SSLSOC_AddSocket. The control record and user data are dropped without being freed, so
   their owners must still release them. */
static void FreeEntry(SslSocEntry *pstEntry)
{
  SSL_free(pstEntry->pstSsl);
  HTTPS_FreeText(pstEntry->pszHost);
  *pstEntry = (SslSocEntry){0};
}

void SSLSOC_destroy(void)
{
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  if (g_pstSockInfoList != NULL) {
    for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
      FreeEntry(&g_pstSockInfoList[i]);
    }
    (void)XPAL_MemTypeFreeD(g_pstSockInfoList, HTTPS_MEM_TYPE, __LINE__, __FILE__);
    /* The null pointer marks the table as not started, so a later call that takes the lock gets
       HTTPS_ERR_NOT_INIT instead of touching freed memory. The mutex itself is left in place for
       such calls. */
    g_pstSockInfoList = NULL;
  }
  (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
}

/* Under the lock: the first in-use entry of the socket, or null. */
static SslSocEntry *Find(int32_t iSocket)
{
  for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
    /* The flags are tested first because a freed entry has iSocket 0, which is also a valid
       descriptor number. */
    if (g_pstSockInfoList[i].usFlags != 0 && g_pstSockInfoList[i].iSocket == iSocket) {
      return &g_pstSockInfoList[i];
    }
  }
  return NULL;
}

/* Locks the table and finds the socket's entry: HTTPS_OK with the lock held, else the
 * error with the lock released. */
static uint32_t Enter(int32_t iSocket, SslSocEntry **ppstEntry)
{
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  uint32_t uiRet = HTTPS_OK;
  if (g_pstSockInfoList == NULL) {
    uiRet = HTTPS_ERR_NOT_INIT;
  } else if ((*ppstEntry = Find(iSocket)) == NULL) {
    uiRet = HTTPS_ERR_BAD_ARG;
  }
  /* On failure the lock is already released, so callers return the code directly; calling Leave
     there would unlock twice. */
  if (uiRet != HTTPS_OK) {
    (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
  }
  return uiRet;
}

/* The argument is evaluated before the unlock, so a caller may compute its result from the entry
   inside the call, as SSLSOC_GetHnd does. */
static uint32_t Leave(uint32_t uiRet)
{
  (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
  return uiRet;
}

/* Claims the lowest entry whose flags are all zero. Only the flags and number are written; in a
   reused slot the other fields are already zero from FreeEntry. With 32 entries in use the result
   is HTTPS_ERR_SOCKET_FULL. */
uint32_t SSLSOC_AddSocket(int32_t iSocket)
{
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  if (g_pstSockInfoList == NULL) {
    return Leave(HTTPS_ERR_NOT_INIT);
  }
  for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
    if (g_pstSockInfoList[i].usFlags == 0) {
      g_pstSockInfoList[i].usFlags = SSLSOC_IN_USE;
      g_pstSockInfoList[i].iSocket = iSocket;
      return Leave(HTTPS_OK);
    }
  }
  return Leave(HTTPS_ERR_SOCKET_FULL);
}

uint32_t SSLSOC_DelSocket(int32_t iSocket)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  FreeEntry(pstEntry);
  return Leave(HTTPS_OK);
}

uint32_t SSLSOC_SetUrl(int32_t iSocket, const char *pszUrl)
{
  if (pszUrl == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  char *pszHost = NULL;
  uint16_t usPort = 0;
  /* The URL is parsed before the lock is taken. A failure here leaves the entry's earlier host and
     port as they were. */
  if (HTTPS_SplitUrl(pszUrl, &pszHost, &usPort) != HTTPS_OK) {
    return HTTPS_ERR_NO_MEMORY;
  }
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    /* The new host text has no owner until it is stored in an entry, so it is released here when
       the socket is unknown. */
    HTTPS_FreeText(pszHost);
    return uiRet;
  }
  HTTPS_FreeText(pstEntry->pszHost);
  pstEntry->pszHost = pszHost;
  pstEntry->usPort = usPort;
  return Leave(HTTPS_OK);
}

/* Hands out the entry's own text, not a copy. The caller must not free it, and it lasts only until
   SSLSOC_SetUrl, SSLSOC_DelSocket or SSLSOC_destroy releases it. The result is HTTPS_OK with a
   null host when no URL was set. */
uint32_t SSLSOC_GetUrl(int32_t iSocket, char **ppszHost)
{
  SslSocEntry *pstEntry = NULL;
  /* A null output pointer is rejected before Enter runs, so no lock is held on that path and the
     plain return below is right for both failures. */
  uint32_t uiRet = ppszHost == NULL ? HTTPS_ERR_BAD_ARG : Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  *ppszHost = pstEntry->pszHost;
  return Leave(HTTPS_OK);
}

uint32_t SSLSOC_SetUserData(int32_t iSocket, void *pUserData)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  pstEntry->pUserData = pUserData;
  return Leave(HTTPS_OK);
}

uint32_t SSLSOC_GetUserData(int32_t iSocket, void **ppUserData)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = ppUserData == NULL ? HTTPS_ERR_BAD_ARG : Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  *ppUserData = pstEntry->pUserData;
  return Leave(HTTPS_OK);
}

/* On success the table takes over the caller's reference and drops the one it held; SSL_free
   ignores null, so a first call needs no special case. On failure the caller still owns pstSsl. */
uint32_t SSLSOC_SetSsl(int32_t iSocket, SSL *pstSsl)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  SSL_free(pstEntry->pstSsl);
  pstEntry->pstSsl = pstSsl;
  return Leave(HTTPS_OK);
}

uint32_t SSLSOC_GetSsl(int32_t iSocket, SSL **ppstSsl)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = ppstSsl == NULL ? HTTPS_ERR_BAD_ARG : Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  *ppstSsl = pstEntry->pstSsl;
  return Leave(HTTPS_OK);
}

/* Adds bits and keeps those already set: 0x0001 with usBits 0x0010 gives 0x0011. */
uint32_t SSLSOC_SetFlag(int32_t iSocket, uint16_t usBits)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  pstEntry->usFlags |= usBits;
  return Leave(HTTPS_OK);
}

/* Clears the given bits except SSLSOC_IN_USE. With usBits 0x0003 the mask drops bit 0x0001,
   leaving 0x0002 to clear, so flags 0x0013 become 0x0011. */
uint32_t SSLSOC_DelFlag(int32_t iSocket, uint16_t usBits)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  /* The in-use bit stays: only SSLSOC_DelSocket frees an entry. */
  pstEntry->usFlags &= (uint16_t) ~(usBits & (uint16_t)~SSLSOC_IN_USE);
  return Leave(HTTPS_OK);
}

uint32_t SSLSOC_GetFlag(int32_t iSocket, uint16_t *pusFlags)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = pusFlags == NULL ? HTTPS_ERR_BAD_ARG : Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  *pusFlags = pstEntry->usFlags;
  return Leave(HTTPS_OK);
}

/* Gives 1 or 0 once the table exists, but HTTPS_ERR_NOT_INIT before that, so the result is not a
   plain boolean. */
uint32_t SSLSOC_IsSslSocket(int32_t iSocket)
{
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  if (g_pstSockInfoList == NULL) {
    return Leave(HTTPS_ERR_NOT_INIT);
  }
  return Leave(Find(iSocket) != NULL ? 1u : 0u);
}

uint32_t SSLSOC_SetHnd(int32_t iSocket, HttpsCtlPara *pstPara)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  /* A record can be set once per registration. Only freeing the entry resets the field, so
     replacing a record means deleting and adding the socket again. */
  if (pstEntry->pstPara != NULL) {
    return Leave(HTTPS_ERR_ALREADY_SET);
  }
  pstEntry->pstPara = pstPara;
  return Leave(HTTPS_OK);
}

uint32_t SSLSOC_GetHnd(int32_t iSocket, HttpsCtlPara **ppstPara)
{
  SslSocEntry *pstEntry = NULL;
  uint32_t uiRet = ppstPara == NULL ? HTTPS_ERR_BAD_ARG : Enter(iSocket, &pstEntry);
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  *ppstPara = pstEntry->pstPara;
  /* HTTPS_ERR_BAD_ARG here means the socket is known but has no record of its own, the same code
     as for an unknown socket. */
  return Leave(pstEntry->pstPara == NULL ? HTTPS_ERR_BAD_ARG : HTTPS_OK);
}

/* A non-null *ppszLookupHost tells the caller that the record came from the URL table, possibly
   its default entry; it stays null when the socket's own record is used or nothing is found. */
HttpsCtlPara *SSLSOC_FindPara(int32_t iSocket, const char **ppszLookupHost)
{
  HttpsCtlPara *pstPara = NULL;
  *ppszLookupHost = NULL;
  if (SSLSOC_GetHnd(iSocket, &pstPara) == HTTPS_OK) {
    return pstPara;
  }
  char *pszHost = NULL;
  if (SSLSOC_GetUrl(iSocket, &pszHost) != HTTPS_OK || pszHost == NULL ||
      URLCTL_GetHndByHost(pszHost, &pstPara) != HTTPS_OK) {
    return NULL;
  }
  *ppszLookupHost = pszHost;
  return pstPara;
}
