/* Socket calls shaped like the BSD ones: TLS through OpenSSL on registered sockets in TLS
 * mode, the OS adapter's calls on every other socket. */
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <stddef.h>

#include "checked_string.h"
#include "https_tls.h"
#include "xpal_error.h"
#include "xpal_socket.h"

/* Routes each socket call either to OpenSSL or to the OS adapter, by the socket's entry and flags
   in the socket table. Options set the host and the mode first; connecting then attaches a
   connection object, HTTPS_Select drives its handshake, and reads and writes use it until
   HTTPS_Close removes the entry. Calls that use a connection object hold g_stSockInfoMutex
   throughout, so another thread taking that lock cannot remove it meanwhile. Reads and writes also
   leave flags in the table that tell HTTPS_Select what TLS holds or waits for. */
#define HTTPS_OPT_MIN_LEN 2u
#define HTTPS_OPT_MAX_LEN 1024u
#define HTTPS_USER_DATA_LEN 8u

int32_t HTTPS_IsTlsMode(uint16_t usFlags)
{
  /* Only SSLSOC_PLAIN without SSLSOC_TUNNEL_TLS means plain. With neither flag the socket is in
     TLS mode, and a tunnel that starts plain turns to TLS once SSLSOC_TUNNEL_TLS is added, with
     SSLSOC_PLAIN still set. */
  return (usFlags & (SSLSOC_PLAIN | SSLSOC_TUNNEL_TLS)) != SSLSOC_PLAIN;
}

int32_t HTTPS_Socket(int32_t iDomain, int32_t iType, int32_t iProtocol)
{
  return XPAL_Socket(iDomain, iType, iProtocol);
}

int32_t HTTPS_Connect(int32_t iSocket, const struct sockaddr *pstAddr, socklen_t uiLen)
{
  return HTTPS_ConnectWithErr(iSocket, pstAddr, uiLen, NULL, NULL);
}

static int32_t IsAddressLiteral(const char *pszHost)
{
  /* Sized for an IPv6 address of 16 bytes, which also holds the 4 bytes of an IPv4 one. */
  unsigned char aucAddr[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, pszHost, aucAddr) == 1 || inet_pton(AF_INET6, pszHost, aucAddr) == 1;
}

/* The peer must prove the socket's host: its name, or its address for a literal. */
static int32_t ExpectHost(SSL *pstSsl, const char *pszHost)
{
  /* Without a host there is nothing to check the certificate against, so the connection is refused
     instead of going on with the name unchecked. */
  if (pszHost == NULL || pszHost[0] == '\0') {
    return 0;
  }
  if (IsAddressLiteral(pszHost)) {
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(pstSsl), pszHost) == 1;
  }
  SSL_set_hostflags(pstSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set1_host(pstSsl, pszHost) == 1;
}

/* A connection object from the socket's control record, attached to the socket. */
static uint32_t PrepareTls(int32_t iSocket, const char *pszServerName)
{
  const char *pszLookupHost = NULL;
  HttpsCtlPara *pstPara = SSLSOC_FindPara(iSocket, &pszLookupHost);
  if (pstPara == NULL || pstPara->pstCtx == NULL) {
    return HTTPS_ERR_NOT_FINAL;
  }
  SSL *pstSsl = SSL_new(pstPara->pstCtx);
  char *pszHost = NULL;
  /* The object only borrows the descriptor: freeing it later does not close the socket, which
     HTTPS_Close does itself. */
  int32_t iOk = pstSsl != NULL && SSL_set_fd(pstSsl, iSocket) == 1 &&
                SSLSOC_GetUrl(iSocket, &pszHost) == HTTPS_OK;
  if (iOk && pstPara->uiVerifyMode == HTTPS_VERIFY_PEER) {
    iOk = ExpectHost(pstSsl, pszHost);
  }
  /* This is the name sent to the server in the handshake. It is separate from the host that
     ExpectHost checks, which comes from the socket's entry. */
  if (iOk && pszServerName != NULL) {
    iOk = SSL_set_tlsext_host_name(pstSsl, pszServerName) == 1;
  }
  /* Once SSLSOC_SetSsl succeeds the object stays with the socket's entry; on every earlier failure
     it is still ours to free, and SSL_free accepts NULL. */
  if (!iOk || SSLSOC_SetSsl(iSocket, pstSsl) != HTTPS_OK) {
    SSL_free(pstSsl);
    return HTTPS_ERR_NOT_FINAL;
  }
  return HTTPS_OK;
}

int32_t HTTPS_ConnectWithErr(int32_t iSocket, const struct sockaddr *pstAddr, socklen_t uiLen,
                             int32_t *piErrno, const char *pszServerName)
{
  int32_t iRet = XPAL_Connect(iSocket, pstAddr, uiLen);
  if (iRet != 0 && piErrno != NULL) {
    *piErrno = XPAL_GetLastSocketErr();
  }
  /* The object is prepared even when the connect returned an error, since a non-blocking connect
     reports one while still in progress. It is also prepared for a socket in plain mode, so a
     tunnel has it ready when it turns to TLS. A failure here replaces the connect's own result. */
  if (SSLSOC_IsSslSocket(iSocket) == 1) {
    (void)XPAL_MutexLock(&g_stSockInfoMutex);
    uint32_t uiRet = PrepareTls(iSocket, pszServerName);
    (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
    if (uiRet != HTTPS_OK) {
      return (int32_t)uiRet;
    }
  }
  return iRet;
}

/* Under the table lock: the socket's connection object when it is in TLS mode; 0 when it
 * is not (plain calls apply), -1 when its flags cannot be read or it has no object. */
static int32_t TlsOf(int32_t iSocket, SSL **ppstSsl)
{
  uint16_t usFlags = 0;
  if (SSLSOC_IsSslSocket(iSocket) != 1) {
    return 0;
  }
  if (SSLSOC_GetFlag(iSocket, &usFlags) != HTTPS_OK) {
    return -1;
  }
  if (!HTTPS_IsTlsMode(usFlags)) {
    return 0;
  }
  return SSLSOC_GetSsl(iSocket, ppstSsl) == HTTPS_OK && *ppstSsl != NULL ? 1 : -1;
}

/* Whether decrypted bytes wait inside TLS, for the select loop that cannot see them. */
static void NoteWaitingData(int32_t iSocket, SSL *pstSsl)
{
  char acProbe[HTTPS_OPT_MAX_LEN];
  /* Peeking leaves the bytes for the next HTTPS_Read. They have already left the OS buffer, so
     select() alone would not report them; the flag makes HTTPS_Select mark the socket readable. */
  if (SSL_peek(pstSsl, acProbe, (int)sizeof(acProbe)) > 0) {
    (void)SSLSOC_SetFlag(iSocket, SSLSOC_DATA_WAITING);
  } else {
    /* A peek that finds nothing can leave errors queued, and HTTPS_Read decides between 0 and -1
       by whether the queue is empty. */
    ERR_clear_error();
    (void)SSLSOC_DelFlag(iSocket, SSLSOC_DATA_WAITING);
  }
}

int64_t HTTPS_Read(int32_t iSocket, void *pBuf, uint32_t uiLen, int32_t iFlags, int32_t *piTlsError)
{
  SSL *pstSsl = NULL;
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  int32_t iTls = TlsOf(iSocket, &pstSsl);
  int64_t llRet = -1;
  if (iTls == 0) {
    llRet = XPAL_Recv(iSocket, pBuf, uiLen, iFlags);
  } else if (iTls > 0 && pBuf != NULL && piTlsError != NULL) {
    HttpsSigPipeGuard stGuard;
    HTTPS_SigPipeHold(&stGuard);
    /* SSL_read takes an int, so a larger length is capped: 3000000000 becomes 2147483647 and the
       caller gets a short read. */
    int iRead = SSL_read(pstSsl, pBuf, uiLen > INT32_MAX ? INT32_MAX : (int)uiLen);
    HTTPS_SigPipeRelease(&stGuard);
    if (iRead > 0) {
      *piTlsError = SSL_ERROR_NONE;
      NoteWaitingData(iSocket, pstSsl);
      llRet = iRead;
    } else {
      *piTlsError = SSL_get_error(pstSsl, iRead);
      /* 0 stands for a close by the peer and also for a failure that queued no error, such as
         SSL_ERROR_WANT_READ, so the caller must look at piTlsError to tell an end from a retry. */
      llRet = *piTlsError == SSL_ERROR_ZERO_RETURN || ERR_get_error() == 0 ? 0 : -1;
    }
  }
  (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
  return llRet;
}

int64_t HTTPS_Write(int32_t iSocket, const void *pData, uint32_t uiLen, int32_t iFlags)
{
  SSL *pstSsl = NULL;
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  int32_t iTls = TlsOf(iSocket, &pstSsl);
  int64_t llRet = -1;
  if (iTls == 0) {
    llRet = XPAL_Send(iSocket, pData, uiLen, iFlags | MSG_NOSIGNAL);
  } else if (iTls > 0 && pData != NULL) {
    HttpsSigPipeGuard stGuard;
    HTTPS_SigPipeHold(&stGuard);
    int iWritten = SSL_write(pstSsl, pData, uiLen > INT32_MAX ? INT32_MAX : (int)uiLen);
    HTTPS_SigPipeRelease(&stGuard);
    int iError = iWritten > 0 ? SSL_ERROR_NONE : SSL_get_error(pstSsl, iWritten);
    if (iError == SSL_ERROR_NONE) {
      /* May be less than uiLen when the length was capped, so the caller has to go by the returned
         count. */
      llRet = iWritten;
    } else if (iError == SSL_ERROR_WANT_READ || iError == SSL_ERROR_WANT_WRITE) {
      (void)SSLSOC_SetFlag(iSocket, iError == SSL_ERROR_WANT_READ ? SSLSOC_WRITE_WANTS_READ
                                                                  : SSLSOC_WRITE_WANTS_WRITE);
      /* 0 means try again: the flag just set lets HTTPS_Select correct the OS's readiness for this
         socket. By default OpenSSL expects the retry to pass the same data. */
      llRet = 0;
    }
  }
  (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
  return llRet;
}

int32_t HTTPS_Close(int32_t iSocket)
{
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  if (SSLSOC_IsSslSocket(iSocket) == 1) {
    SSL *pstSsl = NULL;
    /* Closure is announced only after a finished handshake, as OpenSSL treats a shutdown during
       one as an error. One call sends the notice without waiting for the peer's. */
    if (SSLSOC_GetSsl(iSocket, &pstSsl) == HTTPS_OK && pstSsl != NULL &&
        SSL_is_init_finished(pstSsl)) {
      HttpsSigPipeGuard stGuard;
      HTTPS_SigPipeHold(&stGuard);
      (void)SSL_shutdown(pstSsl);
      HTTPS_SigPipeRelease(&stGuard);
      ERR_clear_error();
    }
    (void)SSLSOC_DelSocket(iSocket);
  }
  (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
  /* The entry goes before the descriptor is closed: the OS may give the number to a new socket at
     once, and a late removal would hit that one. */
  return XPAL_CloseSocket(iSocket);
}

/* The flag an option sets or reads; 0 for the other options. */
static uint16_t FlagOfOption(int32_t iName)
{
  switch (iName) {
    case HTTPS_OPT_TLS_WANTED:
      return SSLSOC_TLS_WANTED;
    case HTTPS_OPT_PLAIN:
      return SSLSOC_PLAIN;
    case HTTPS_OPT_TUNNEL_TLS:
      return SSLSOC_TUNNEL_TLS;
    case HTTPS_OPT_ESTABLISHED:
      return SSLSOC_ESTABLISHED;
    case HTTPS_OPT_FAILED:
      return SSLSOC_FAILED;
    default:
      return 0;
  }
}

static int32_t TableResult(uint32_t uiRet)
{
  return uiRet == HTTPS_OK ? 0 : -1;
}

static int32_t SetUrl(int32_t iSocket, const void *pValue, socklen_t uiLen)
{
  char szUrl[HTTPS_OPT_MAX_LEN];
  /* The last byte is replaced by a terminator, so uiLen must count one. "example.com" is passed
     with length 12: 11 bytes are copied and szUrl[11] is set to zero. The maximum of 1024 fills
     the buffer exactly. */
  if (memcpy_s(szUrl, sizeof(szUrl), pValue, uiLen - 1) != 0) {
    return -1;
  }
  szUrl[uiLen - 1] = '\0';
  return TableResult(SSLSOC_SetUrl(iSocket, szUrl));
}

int32_t HTTPS_SetSockOpt(int32_t iSocket, int32_t iLevel, int32_t iName, const void *pValue,
                         socklen_t uiLen)
{
  /* Applies to options bound for the OS adapter as well. The lower bound also keeps uiLen - 1 in
     SetUrl from being zero or wrapping. */
  if (uiLen < HTTPS_OPT_MIN_LEN || uiLen > HTTPS_OPT_MAX_LEN) {
    return -1;
  }
  uint16_t usFlag = FlagOfOption(iName);
  if (iLevel != HTTPS_SOCKOPT_LEVEL ||
      (usFlag == 0 && iName != HTTPS_OPT_URL && iName != HTTPS_OPT_USER_DATA)) {
    return XPAL_SetSockOpt(iSocket, iLevel, iName, pValue, uiLen);
  }
  if (pValue == NULL) {
    return -1;
  }
  if (iName == HTTPS_OPT_URL) {
    return SetUrl(iSocket, pValue, uiLen);
  }
  if (iName == HTTPS_OPT_USER_DATA) {
    /* No length goes with the pointer, while GetUserData copies a fixed eight bytes from what the
       table returns. */
    return TableResult(SSLSOC_SetUserData(iSocket, (void *)(uintptr_t)pValue));
  }
  int32_t iValue = 0;
  if (uiLen >= sizeof(iValue)) {
    (void)memcpy_s(&iValue, sizeof(iValue), pValue, sizeof(iValue));
  }
  /* Flags can only be switched on here: any value but 1, or one shorter than four bytes, returns 0
     and changes nothing. */
  return iValue == 1 ? TableResult(SSLSOC_SetFlag(iSocket, usFlag)) : 0;
}

static int32_t GetUrl(int32_t iSocket, void *pValue, socklen_t *puiLen)
{
  char *pszHost = NULL;
  if (SSLSOC_GetUrl(iSocket, &pszHost) != HTTPS_OK || pszHost == NULL) {
    return -1;
  }
  size_t uiHostLen = strlen(pszHost);
  /* The host is copied without a terminator, so a buffer of exactly its length is enough and the
     caller must go by the returned length. */
  if (uiHostLen > *puiLen || memcpy_s(pValue, *puiLen, pszHost, uiHostLen) != 0) {
    return -1;
  }
  *puiLen = (socklen_t)uiHostLen;
  return 0;
}

static int32_t GetUserData(int32_t iSocket, void *pValue, socklen_t *puiLen)
{
  void *pUserData = NULL;
  if (SSLSOC_GetUserData(iSocket, &pUserData) != HTTPS_OK || pUserData == NULL ||
      memcpy_s(pValue, *puiLen, pUserData, HTTPS_USER_DATA_LEN) != 0) {
    return -1;
  }
  *puiLen = HTTPS_USER_DATA_LEN;
  return 0;
}

int32_t HTTPS_GetSockOpt(int32_t iSocket, int32_t iLevel, int32_t iName, void *pValue,
                         socklen_t *puiLen)
{
  uint16_t usFlag = FlagOfOption(iName);
  /* SSLSOC_TLS_WANTED can be set through HTTPS_SetSockOpt but not read back here; that query goes
     to the OS adapter. */
  if (iLevel != HTTPS_SOCKOPT_LEVEL || iName == HTTPS_OPT_TLS_WANTED ||
      (usFlag == 0 && iName != HTTPS_OPT_URL && iName != HTTPS_OPT_USER_DATA)) {
    return XPAL_GetSockOpt(iSocket, iLevel, iName, pValue, puiLen);
  }
  if (pValue == NULL || puiLen == NULL) {
    return -1;
  }
  (void)XPAL_MutexLock(&g_stSockInfoMutex);
  int32_t iRet = -1;
  uint16_t usFlags = 0;
  if (iName == HTTPS_OPT_URL) {
    iRet = GetUrl(iSocket, pValue, puiLen);
  } else if (iName == HTTPS_OPT_USER_DATA) {
    iRet = GetUserData(iSocket, pValue, puiLen);
  } else if (*puiLen >= sizeof(int32_t) && SSLSOC_GetFlag(iSocket, &usFlags) == HTTPS_OK) {
    int32_t iValue = (usFlags & usFlag) != 0 ? 1 : 0;
    (void)memcpy_s(pValue, *puiLen, &iValue, sizeof(iValue));
    *puiLen = sizeof(iValue);
    iRet = 0;
  }
  (void)XPAL_MutexUnLock(&g_stSockInfoMutex);
  return iRet;
}
