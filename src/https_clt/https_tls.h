/* The TLS layer inside the HTTP client library: control records, the URL, socket and
 * session tables, and socket calls that run TLS on registered sockets. Not exported. */
#ifndef HTTPS_TLS_H
#define HTTPS_TLS_H

#include "qbc_https.h"

#include <openssl/ssl.h>
#include <signal.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/socket.h>

#include "keb_encrypt.h"
#include "xpal_mutex.h"

HTTPS_CLT_BEGIN_DECLS

#define HTTPS_TABLE_SIZE 32
#define HTTPS_MEM_TYPE 0

struct HttpsCtlPara {
  int32_t iFinal;
  uint16_t usVersionFlags;
  char *pszCertFile;
  uint32_t uiCertFileType;
  char *pszKeyFile;
  uint32_t uiKeyFileType;
  /* The key password, protected; its ciphertext is null when there is none. */
  CommonEncryptRecord stKeyPassword;
  char *pszCaFile;
  uint32_t uiCaFileMode;
  uint32_t uiVerifyMode;
  HttpsCheckFunc pfnCheck;
  TlsCipherId *puiCipherIds;
  uint32_t uiCipherCount;
  SSL_CTX *pstCtx;
  char *pszUrl;
  HttpsCaFile *pstCaList;
  uint32_t uiCaCount;
  HttpsVerifyFunc pfnVerify;
  char *pszDhParamFile;
};

/* Socket flags. */
#define SSLSOC_IN_USE 0x0001u
#define SSLSOC_TLS_WANTED 0x0002u
#define SSLSOC_PLAIN 0x0004u
#define SSLSOC_TUNNEL_TLS 0x0008u
#define SSLSOC_ESTABLISHED 0x0010u
#define SSLSOC_WRITE_WANTS_READ 0x0020u
#define SSLSOC_WRITE_WANTS_WRITE 0x0040u
#define SSLSOC_PROBE_WANTS_READ 0x0080u
#define SSLSOC_PROBE_WANTS_WRITE 0x0100u
#define SSLSOC_DATA_WAITING 0x0200u
#define SSLSOC_FAILED 0x0400u

/* Options of HTTPS_SetSockOpt and HTTPS_GetSockOpt at level 1. */
#define HTTPS_SOCKOPT_LEVEL 1
#define HTTPS_OPT_URL ((int32_t)0xFFFF0001u)
#define HTTPS_OPT_USER_DATA ((int32_t)0xFFFF0002u)
#define HTTPS_OPT_TLS_WANTED ((int32_t)0xFFFF0003u)
#define HTTPS_OPT_PLAIN ((int32_t)0xFFFF0004u)
#define HTTPS_OPT_TUNNEL_TLS ((int32_t)0xFFFF0005u)
#define HTTPS_OPT_ESTABLISHED ((int32_t)0xFFFF0006u)
#define HTTPS_OPT_FAILED ((int32_t)0xFFFF0007u)

/* Seconds; read by the select-loop thread, set by the application. */
extern uint32_t g_ulSSL_ShakeHand_Timeout;
/* The layer's start count and debug switch (bits 2 to 5), under the start mutex. */
extern XpalMutex g_stInitMutex;
extern uint32_t g_ulHttpsInitTimes;
extern uint32_t g_ulHTTPSClientDebugSwitch;

typedef struct {
  HttpsCtlPara *pstPara;
  char *pszHost;
  uint16_t usPort;
  int16_t sInUse;
} UrlCtlEntry;

typedef struct {
  int32_t iSocket;
  SSL *pstSsl;
  void *pUserData;
  char *pszHost;
  uint16_t usPort;
  uint16_t usFlags;
  HttpsCtlPara *pstPara;
} SslSocEntry;

typedef struct {
  SSL_SESSION *pstSession; /* a reference held while the entry lives */
  char *pszHost;
  uint16_t usPort;
  int16_t sInUse;
} SslSesEntry;

extern XpalMutex g_stUrlCtlMutex;
extern UrlCtlEntry *g_pstUrlCtlList;
extern XpalMutex g_stSockInfoMutex;
extern SslSocEntry *g_pstSockInfoList;
extern XpalMutex g_stSessInfoMutex;
extern SslSesEntry *g_pstSessInfoList;

/* Host and port of a URL as new typed-allocator texts; HTTPS_ERR_NO_MEMORY when it does
 * not parse. */
uint32_t HTTPS_SplitUrl(const char *pszUrl, char **ppszHost, uint16_t *pusPort);
void HTTPS_FreeText(char *pszText);
/* Host names compare without regard to case. */
int32_t HTTPS_SameHost(const char *pszA, const char *pszB);

uint32_t URLCTL_init(void);
void URLCTL_destroy(void);
uint32_t URLCTL_SetDefaultHnd(HttpsCtlPara *pstPara);
uint32_t URLCTL_SetUrlHnd(const char *pszUrl, HttpsCtlPara *pstPara);
uint32_t URLCTL_GetDefaultHnd(HttpsCtlPara **ppstPara);
uint32_t URLCTL_GetHndByUrl(const char *pszUrl, HttpsCtlPara **ppstPara);
/* The same for a host already split from its URL. */
uint32_t URLCTL_GetHndByHost(const char *pszHost, HttpsCtlPara **ppstPara);
uint32_t URLCTL_RemoveHnd(const HttpsCtlPara *pstPara);

uint32_t SSLSOC_init(void);
void SSLSOC_destroy(void);
uint32_t SSLSOC_AddSocket(int32_t iSocket);
uint32_t SSLSOC_DelSocket(int32_t iSocket);
uint32_t SSLSOC_SetUrl(int32_t iSocket, const char *pszUrl);
uint32_t SSLSOC_GetUrl(int32_t iSocket, char **ppszHost);
uint32_t SSLSOC_SetUserData(int32_t iSocket, void *pUserData);
uint32_t SSLSOC_GetUserData(int32_t iSocket, void **ppUserData);
uint32_t SSLSOC_SetSsl(int32_t iSocket, SSL *pstSsl);
uint32_t SSLSOC_GetSsl(int32_t iSocket, SSL **ppstSsl);
uint32_t SSLSOC_SetFlag(int32_t iSocket, uint16_t usBits);
uint32_t SSLSOC_DelFlag(int32_t iSocket, uint16_t usBits);
uint32_t SSLSOC_GetFlag(int32_t iSocket, uint16_t *pusFlags);
uint32_t SSLSOC_IsSslSocket(int32_t iSocket);
uint32_t SSLSOC_SetHnd(int32_t iSocket, HttpsCtlPara *pstPara);
uint32_t SSLSOC_GetHnd(int32_t iSocket, HttpsCtlPara **ppstPara);
/* The socket's own record, else the one bound to its host; null when neither is. */
HttpsCtlPara *SSLSOC_FindPara(int32_t iSocket, const char **ppszLookupHost);

uint32_t SSLSES_init(void);
void SSLSES_destroy(void);
void SSLSES_SetSession(const char *pszUrl, SSL_SESSION *pstSession);
uint32_t SSLSES_GetSession(const char *pszUrl, SSL_SESSION **ppstSession);

int32_t HTTPS_Socket(int32_t iDomain, int32_t iType, int32_t iProtocol);
int32_t HTTPS_Connect(int32_t iSocket, const struct sockaddr *pstAddr, socklen_t uiLen);
int32_t HTTPS_ConnectWithErr(int32_t iSocket, const struct sockaddr *pstAddr, socklen_t uiLen,
                             int32_t *piErrno, const char *pszServerName);
int32_t HTTPS_Select(int32_t iCount, fd_set *pstRead, fd_set *pstWrite, fd_set *pstError,
                     struct timeval *pstTimeout);
int64_t HTTPS_Read(int32_t iSocket, void *pBuf, uint32_t uiLen, int32_t iFlags,
                   int32_t *piTlsError);
int64_t HTTPS_Write(int32_t iSocket, const void *pData, uint32_t uiLen, int32_t iFlags);
int32_t HTTPS_Close(int32_t iSocket);
int32_t HTTPS_SetSockOpt(int32_t iSocket, int32_t iLevel, int32_t iName, const void *pValue,
                         socklen_t uiLen);
int32_t HTTPS_GetSockOpt(int32_t iSocket, int32_t iLevel, int32_t iName, void *pValue,
                         socklen_t *puiLen);

/* The name of a row of gstHttpsCiphers, or null. */
const char *HTTP_GetCipherTextById(TlsCipherId uiId);

/* Whether the flags put a socket in TLS mode. */
int32_t HTTPS_IsTlsMode(uint16_t usFlags);

/* SIGPIPE held back on the calling thread around a TLS call that may write. */
typedef struct {
  sigset_t stOld;
  int32_t iWasPending;
} HttpsSigPipeGuard;
void HTTPS_SigPipeHold(HttpsSigPipeGuard *pstGuard);
void HTTPS_SigPipeRelease(HttpsSigPipeGuard *pstGuard);

/* The layer's start count, read under its mutex. */
uint32_t HTTPS_InitCount(void);

HTTPS_CLT_END_DECLS

#endif
