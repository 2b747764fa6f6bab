/* select() for the TLS layer: it drives the handshakes of sockets that want TLS, accepts
 * or refuses the peer, and then corrects the OS's readiness for what TLS holds or wants. */
#include <openssl/err.h>
#include <stddef.h>

#include "checked_string.h"
#include "https_tls.h"
#include "xpal_socket.h"
#include "xpal_process.h"

#define HANDSHAKE_RETRY_MS 50u
#define HANDSHAKE_RETRIES_PER_SECOND 20u
#define PROBE_IDLE_MS 10u
#define PROBE_LEN 1024
#define IPV6_URL_SIZE 64

uint32_t g_ulSSL_ShakeHand_Timeout = 3;

/* Runs the handshake until it is done or fails; 1 when done. The retries are counted over
 * the whole select call, so one call lasts about the handshake time-out at most. */
static int32_t Handshake(int32_t iSocket, SSL *pstSsl, uint32_t *puiRetries)
{
  const uint32_t uiLimit =
      HANDSHAKE_RETRIES_PER_SECOND * __atomic_load_n(&g_ulSSL_ShakeHand_Timeout, __ATOMIC_RELAXED);
  while (!SSL_is_init_finished(pstSsl)) {
    HttpsSigPipeGuard stGuard;
    HTTPS_SigPipeHold(&stGuard);
    int iRet = SSL_connect(pstSsl);
    HTTPS_SigPipeRelease(&stGuard);
    if (iRet == 1) {
      break;
    }
    int iError = SSL_get_error(pstSsl, iRet);
    if ((iError == SSL_ERROR_WANT_READ || iError == SSL_ERROR_WANT_WRITE) &&
        *puiRetries < uiLimit) {
      (*puiRetries)++;
      XPAL_SleepMs(HANDSHAKE_RETRY_MS);
      continue;
    }
    ERR_clear_error();
    (void)SSLSOC_SetFlag(iSocket, SSLSOC_FAILED);
    return 0;
  }
  return 1;
}

/* The verdict on the peer certificate while verifying: there must be one, whatever
 * suite was agreed (an anonymous one has none, and OpenSSL's client then verifies
 * nothing), and the check callback, when there is one, must accept it. */
static uint16_t CheckPeer(int32_t iSocket, SSL *pstSsl, const HttpsCtlPara *pstPara)
{
  if (pstPara->uiVerifyMode != HTTPS_VERIFY_PEER) {
    return SSLSOC_ESTABLISHED;
  }
  X509 *pstCert = SSL_get1_peer_certificate(pstSsl);
  if (pstCert == NULL) {
    return SSLSOC_FAILED;
  }
  uint16_t usVerdict = SSLSOC_ESTABLISHED;
  if (pstPara->pfnCheck != NULL) {
    void *pUserData = NULL;
    (void)SSLSOC_GetUserData(iSocket, &pUserData);
    usVerdict = pstPara->pfnCheck(pstCert, pUserData) == 0 ? SSLSOC_ESTABLISHED : SSLSOC_FAILED;
  }
  X509_free(pstCert);
  return usVerdict;
}

/* The session under the host, which goes back into a URL (an IPv6 literal in brackets). */
static void RecordSession(const char *pszHost, SSL *pstSsl)
{
  SSL_SESSION *pstSession = SSL_get_session(pstSsl);
  if (pszHost == NULL || pstSession == NULL) {
    return;
  }
  char szUrl[IPV6_URL_SIZE];
  if (strchr(pszHost, ':') == NULL) {
    SSLSES_SetSession(pszHost, pstSession);
  } else if (snprintf_s(szUrl, sizeof(szUrl), sizeof(szUrl) - 1, "[%s]", pszHost) > 0) {
    SSLSES_SetSession(szUrl, pstSession);
  }
}

/* After a finished handshake: 1 when the peer was judged, 0 when the socket has no
 * record yet and waits for a later call. */
static int32_t Judge(int32_t iSocket, SSL *pstSsl)
{
  const char *pszLookupHost = NULL;
  HttpsCtlPara *pstPara = SSLSOC_FindPara(iSocket, &pszLookupHost);
  if (pstPara == NULL) {
    return 0;
  }
  uint16_t usVerdict = CheckPeer(iSocket, pstSsl, pstPara);
  (void)SSLSOC_SetFlag(iSocket, usVerdict);
  if (usVerdict == SSLSOC_ESTABLISHED) {
    RecordSession(pszLookupHost, pstSsl);
  }
  return 1;
}

/* Under the lock: the socket and flags of entry i; flags 0 when there is no table. */
static int32_t EntryAt(int i, uint16_t *pusFlags)
{
  *pusFlags = 0;
  if (g_pstSockInfoList == NULL) {
    return -1;
  }
  int32_t iSocket = g_pstSockInfoList[i].iSocket;
  (void)SSLSOC_GetFlag(iSocket, pusFlags);
  return iSocket;
}

/* Handshakes of this call; 1 when one finished and was judged, with the count of
 * established sockets whose decrypted bytes wait inside TLS. */
static int32_t DriveHandshakes(int32_t *piPending)
{
  uint32_t uiRetries = 0;
  for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
    uint16_t usFlags = 0;
    (void)XPAL_MutexLock(&g_stSockInfoMutex);
    int32_t iSocket = EntryAt(i, &usFlags);
    (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
    if (usFlags == 0 || (usFlags & SSLSOC_TLS_WANTED) == 0 || !HTTPS_IsTlsMode(usFlags) ||
        (usFlags & SSLSOC_FAILED) != 0) {
      continue;
    }
    if ((usFlags & SSLSOC_ESTABLISHED) != 0) {
      *piPending += (usFlags & SSLSOC_DATA_WAITING) != 0;
      continue;
    }
    SSL *pstSsl = NULL;
    int32_t iJudged = 0;
    (void)XPAL_MutexLock(&g_stSockInfoMutex);
    if (SSLSOC_GetSsl(iSocket, &pstSsl) == HTTPS_OK && pstSsl != NULL &&
        Handshake(iSocket, pstSsl, &uiRetries)) {
      iJudged = Judge(iSocket, pstSsl);
    }
    (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
    if (iJudged) {
      return 1;
    }
  }
  return 0;
}

static void ClearSet(fd_set *pstSet)
{
  if (pstSet != NULL) {
    XPAL_FD_ZERO(pstSet);
  }
}

static int32_t InSet(int32_t iSocket, const fd_set *pstSet)
{
  return pstSet != NULL && XPAL_FD_ISSET(iSocket, pstSet);
}

static void Move(int32_t iSocket, fd_set *pstFrom, fd_set *pstTo)
{
  XPAL_FD_CLR(iSocket, pstFrom);
  XPAL_FD_SET(iSocket, pstTo);
}

/* A socket the OS finds writable: what TLS wanted of its last write or probe. */
static void AdjustWritable(int32_t iSocket, uint16_t usFlags, fd_set *pstRead, fd_set *pstWrite,
                           int32_t *piResult)
{
  uint16_t usBit = (usFlags & SSLSOC_WRITE_WANTS_READ) != 0    ? SSLSOC_WRITE_WANTS_READ
                   : (usFlags & SSLSOC_PROBE_WANTS_READ) != 0  ? SSLSOC_PROBE_WANTS_READ
                   : (usFlags & SSLSOC_PROBE_WANTS_WRITE) != 0 ? SSLSOC_PROBE_WANTS_WRITE
                                                               : 0;
  if (usBit == 0) {
    return;
  }
  (void)SSLSOC_DelFlag(iSocket, usBit);
  if (usBit == SSLSOC_PROBE_WANTS_WRITE && pstRead != NULL) {
    Move(iSocket, pstWrite, pstRead);
  } else {
    XPAL_FD_CLR(iSocket, pstWrite);
    (*piResult)--;
  }
}

/* Whether an established TLS socket that the OS finds readable has a record to read. */
static void Probe(int32_t iSocket, fd_set *pstRead, fd_set *pstError, int32_t *piResult)
{
  SSL *pstSsl = NULL;
  if (SSLSOC_GetSsl(iSocket, &pstSsl) != HTTPS_OK || pstSsl == NULL) {
    return;
  }
  char acProbe[PROBE_LEN];
  int iError = SSL_get_error(pstSsl, SSL_peek(pstSsl, acProbe, (int)sizeof(acProbe)));
  ERR_clear_error();
  if (iError == SSL_ERROR_NONE || iError == SSL_ERROR_ZERO_RETURN) {
    return;
  }
  if (iError == SSL_ERROR_WANT_READ || iError == SSL_ERROR_WANT_WRITE) {
    XPAL_FD_CLR(iSocket, pstRead);
    (*piResult)--;
    (void)SSLSOC_SetFlag(iSocket, iError == SSL_ERROR_WANT_READ ? SSLSOC_PROBE_WANTS_READ
                                                                : SSLSOC_PROBE_WANTS_WRITE);
    if (iError == SSL_ERROR_WANT_READ && *piResult == 0) {
      XPAL_SleepMs(PROBE_IDLE_MS);
    }
    return;
  }
  if (pstError != NULL) {
    XPAL_FD_SET(iSocket, pstError);
    (*piResult)++;
  }
}

/* A socket the OS finds readable. */
static void AdjustReadable(int32_t iSocket, uint16_t usFlags, fd_set *pstRead, fd_set *pstWrite,
                           fd_set *pstError, int32_t *piResult)
{
  if ((usFlags & (SSLSOC_PROBE_WANTS_WRITE | SSLSOC_WRITE_WANTS_WRITE)) != 0) {
    (void)SSLSOC_DelFlag(iSocket, (usFlags & SSLSOC_PROBE_WANTS_WRITE) != 0
                                      ? SSLSOC_PROBE_WANTS_WRITE
                                      : SSLSOC_WRITE_WANTS_WRITE);
    XPAL_FD_CLR(iSocket, pstRead);
    (*piResult)--;
  } else if ((usFlags & SSLSOC_WRITE_WANTS_READ) != 0) {
    (void)SSLSOC_DelFlag(iSocket, SSLSOC_WRITE_WANTS_READ);
    if (pstWrite != NULL) {
      Move(iSocket, pstRead, pstWrite);
    }
  } else if ((usFlags & SSLSOC_ESTABLISHED) != 0 && HTTPS_IsTlsMode(usFlags)) {
    /* Only an established TLS socket is probed: a plain one (a tunnel being set up)
     * carries no TLS records to look at. */
    Probe(iSocket, pstRead, pstError, piResult);
  }
}

static void httpsSocketAdjustWrite(fd_set *pstRead, fd_set *pstWrite, fd_set *pstError,
                                   int32_t *piResult)
{
  for (int i = 0; i < HTTPS_TABLE_SIZE; i++) {
    uint16_t usFlags = 0;
    (void)XPAL_MutexLock(&g_stSockInfoMutex);
    int32_t iSocket = EntryAt(i, &usFlags);
    if ((usFlags & SSLSOC_DATA_WAITING) != 0 && pstRead != NULL) {
      XPAL_FD_SET(iSocket, pstRead);
    }
    if (usFlags != 0 && InSet(iSocket, pstWrite)) {
      AdjustWritable(iSocket, usFlags, pstRead, pstWrite, piResult);
    } else if (usFlags != 0 && InSet(iSocket, pstRead)) {
      AdjustReadable(iSocket, usFlags, pstRead, pstWrite, pstError, piResult);
    }
    (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
  }
}

int32_t HTTPS_Select(int32_t iCount, fd_set *pstRead, fd_set *pstWrite, fd_set *pstError,
                     struct timeval *pstTimeout)
{
  int32_t iPending = 0;
  if (DriveHandshakes(&iPending)) {
    /* Nothing is ready: the caller comes back and finds the socket judged. */
    ClearSet(pstRead);
    ClearSet(pstWrite);
    ClearSet(pstError);
    return 0;
  }
  int32_t iResult = XPAL_Select(iCount, pstRead, pstWrite, pstError, pstTimeout);
  if (iResult < 0) {
    return iResult;
  }
  iResult += iPending;
  httpsSocketAdjustWrite(pstRead, pstWrite, pstError, &iResult);
  return iResult;
}
