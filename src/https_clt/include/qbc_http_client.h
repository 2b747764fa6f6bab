/* The asynchronous HTTP/1.x client: sessions behind handles, their request settings,
 * connection and transfer, and the response getters. Events arrive on the client's
 * select-loop thread. QBC_HTTPS_Init must have run before QBC_HTTP_ClientInit. */
#ifndef QBC_HTTP_CLIENT_H
#define QBC_HTTP_CLIENT_H

#include "https_clt_api.h"

#include <stdint.h>

#include "http_parse.h"
#include "qbc_https.h"

HTTPS_CLT_BEGIN_DECLS

/* (table index << 16) | generation; 0xFFFFFFFF means failure. */
typedef uint32_t HttpClientHandle;
#define HTTP_CLIENT_HANDLE_INVALID 0xFFFFFFFFu

/* Error codes of the client; 0 is success. HTTP_ERR_BAD_ARG, HTTP_ERR_NO_MEMORY and
 * HTTP_ERR_RESOLVE are in http_parse.h. */
#define HTTP_ERR_TEXT_FIT 0x2200000Fu /* or a socket address could not be read */
#define HTTP_ERR_NOT_FOUND 0x22000011u
#define HTTP_ERR_TLS_NOT_STARTED 0x22000012u
#define HTTP_ERR_TLS_SOCKET 0x22000013u
#define HTTP_ERR_SEMAPHORE 0x22000014u
#define HTTP_ERR_SOCKET 0x22000015u
#define HTTP_ERR_BIND 0x22000016u
#define HTTP_ERR_CONNECT 0x22000017u
#define HTTP_ERR_THREAD 0x22000018u
#define HTTP_ERR_NO_HANDLE 0x22000019u
#define HTTP_ERR_NO_SESSION 0x2200001Au
#define HTTP_ERR_NO_SLOT 0x2200001Bu /* or the select-loop thread's channel failed */
#define HTTP_ERR_BAD_HANDLE 0x2200001Cu
#define HTTP_ERR_TLS_URL 0x2200001Du
#define HTTP_ERR_TLS_USER_DATA 0x2200001Eu
#define HTTP_ERR_TLS_PROXY 0x2200001Fu
#define HTTP_ERR_HEAD_TOO_LONG 0x22000020u
#define HTTP_ERR_BUFFER_SMALL 0x22000021u
#define HTTP_ERR_NOT_SESSION 0x22000025u
#define HTTP_ERR_TLS_CTL 0x22000026u
#define HTTP_ERR_NOT_STARTED 0x22000027u
#define HTTP_ERR_SEND 0x22000028u
#define HTTP_ERR_COMMAND 0x22000029u

typedef enum {
  HTTP_CLIENT_EVENT_CONNECTED = 0,
  HTTP_CLIENT_EVENT_CONNECT_FAILED = 1,
  HTTP_CLIENT_EVENT_WRITABLE = 2,
  HTTP_CLIENT_EVENT_SERVER_AUTH = 3,
  HTTP_CLIENT_EVENT_SERVER_AUTH_REFUSED = 4,
  HTTP_CLIENT_EVENT_PROXY_AUTH = 5,
  HTTP_CLIENT_EVENT_PROXY_AUTH_REFUSED = 6,
  HTTP_CLIENT_EVENT_DATA_UNBUFFERED = 7,
  HTTP_CLIENT_EVENT_BUFFER_FULL = 8,
  HTTP_CLIENT_EVENT_CHUNK = 9,
  HTTP_CLIENT_EVENT_COMPLETE = 10,
  HTTP_CLIENT_EVENT_RECEIVE_FAILED = 11,
  HTTP_CLIENT_EVENT_PEER_CLOSED = 12,
  HTTP_CLIENT_EVENT_FAILED = 13,
  HTTP_CLIENT_EVENT_DISCONNECTED = 14,
  HTTP_CLIENT_EVENT_STOPPED = 15
} HttpClientEvent;

/* Runs on the select-loop thread (events 1 and 13 of a reconnect on its own thread);
 * it must not block. Its result is not used. */
typedef int32_t (*HttpClientEventFunc)(HttpClientHandle uiHandle, uint64_t ullUserData,
                                       uint32_t uiEvent);

/* The application's body buffer: the client appends at the length and advances it; the
 * application empties it by setting the length back. */
typedef struct {
  uint8_t *pucData;
  uint32_t uiCapacity;
  uint32_t uiLength;
} HttpDataBuffer;

/* Kind 2, 3 or 4; 4 marks an IPv6 literal. */
typedef struct {
  uint32_t uiKind;
  const char *pszHost;
} HttpProxyAddr;

#define HTTP_PROXY_KIND_IPV6 4u

typedef struct HttpRequestHeader {
  char *pszName;
  char *pszValue;
  struct HttpRequestHeader *pstNext;
} HttpRequestHeader;

typedef struct {
  char *pszMethod;
  char *pszUrl;
  char *pszVersion;
  HttpRequestHeader *pstHeaders;
} HttpClientRequest;

#define HTTP_CRED_SERVER 0u
#define HTTP_CRED_PROXY 1u

typedef struct {
  const char *pszUser;
  const char *pszPassword;
  uint32_t uiTarget;     /* 0 server, anything else the proxy */
  uint32_t uiType;       /* 1: send the preset value; otherwise answer challenges */
  const char *pszPreset; /* a whole header line with its CR LF */
} HttpCredential;

HTTPS_CLT_API uint32_t QBC_HTTP_ClientInit(HttpGetHostByNameFunc pfnResolve);
HTTPS_CLT_API void QBC_HTTP_ClientUnInit(void);
HTTPS_CLT_API uint32_t HTTP_ClientUnInit(void);

HTTPS_CLT_API uint32_t QBC_HTTP_ClientCreat(HttpClientHandle *puiHandle,
                                            HttpClientEventFunc pfnEvent, uint64_t ullUserData);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientStop(HttpClientHandle uiHandle);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetRequestLine(HttpClientHandle uiHandle,
                                                     const char *pszMethod, const char *pszUrl,
                                                     const char *pszVersion);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetHeader(HttpClientHandle uiHandle, const char *pszName,
                                                const char *pszValue);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientModiyHeader(HttpClientHandle uiHandle, const char *pszName,
                                                  const char *pszValue);
HTTPS_CLT_API void QBC_HTTP_ClientDelAllHeader(HttpClientHandle uiHandle);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetProxy(HttpClientHandle uiHandle,
                                               const HttpProxyAddr *pstProxy, uint16_t usPort);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetCredential(HttpClientHandle uiHandle, const char *pszUser,
                                                    const char *pszPassword, uint32_t uiTarget);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetCredentialEx(HttpClientHandle uiHandle,
                                                      const HttpCredential *pstCredential);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetTimeout(HttpClientHandle uiHandle, int32_t iSeconds);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetTimeout(HttpClientHandle uiHandle, int32_t *piSeconds);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetConnectTimeout(HttpClientHandle uiHandle,
                                                        uint32_t uiSeconds);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetConnectTimeout(HttpClientHandle uiHandle,
                                                        uint32_t *puiSeconds);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetTcpRcvBuf(HttpClientHandle uiHandle, uint32_t uiBytes);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetDownloadDelay(HttpClientHandle uiHandle, uint32_t uiMs);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetRedirectTimes(HttpClientHandle uiHandle, uint32_t uiLimit);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetReconect(HttpClientHandle uiHandle, uint32_t uiSwitch);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetDSCP(HttpClientHandle uiHandle, uint32_t uiDscp);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetLocalAddr(HttpClientHandle uiHandle,
                                                   const HttpIpAddr *pstAddr);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetLocalAddr(HttpClientHandle uiHandle, HttpIpAddr *pstAddr);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetSslCtrlHandle(HttpClientHandle uiHandle,
                                                       HttpsCtlPara *pstPara);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSetDnsFunc(HttpClientHandle uiHandle,
                                                 HttpGetHostByNameFunc pfnResolve);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientRegBuf(HttpClientHandle uiHandle, HttpDataBuffer *pstBuf);

HTTPS_CLT_API uint32_t QBC_HTTP_ClientConnectTo(HttpClientHandle uiHandle);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientDisconnect(HttpClientHandle uiHandle);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSendHead(HttpClientHandle uiHandle);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientSendBody(HttpClientHandle uiHandle, const uint8_t *pucData,
                                               uint32_t uiLength, uint32_t *puiWritten);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetStatusLine(HttpClientHandle uiHandle, char *pszVersion,
                                                    uint32_t uiVersionSize, uint32_t *puiStatus,
                                                    char *pszReason, uint32_t uiReasonSize);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetHeader(HttpClientHandle uiHandle, const char *pszName,
                                                uint32_t uiIndex, char *pszValue, uint32_t uiSize);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetBodyLength(HttpClientHandle uiHandle,
                                                    uint64_t *pullLength);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetBody(HttpClientHandle uiHandle, uint8_t *pucOut,
                                              uint32_t uiSize, uint32_t *puiLength);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetPacketInfo(HttpClientHandle uiHandle,
                                                    uint32_t *puiRequests, uint32_t *puiResponses);
HTTPS_CLT_API uint32_t QBC_HTTP_ClientGetVersion(char *pszBuffer, uint32_t uiSize);

/* The handle table behind the client's handles (512 entries with generations). */
HTTPS_CLT_API uint32_t HTTPINST_CreateHandle(void *pRecord, uint32_t uiKind);
HTTPS_CLT_API void HTTPINST_DestroyHandle(uint32_t uiHandle);
HTTPS_CLT_API int32_t HTTPINST_CheckHandle(uint32_t uiHandle);
HTTPS_CLT_API void *HTTPINST_GetArg(uint32_t uiHandle);
HTTPS_CLT_API uint32_t HTTPINST_ThreadStart(uint32_t uiHandle, void *(*pfnThread)(void *));
HTTPS_CLT_API void HTTPINST_WaitThreadStop(uint32_t uiHandle);

HTTPS_CLT_API uint32_t clientDestroySession(HttpClientHandle uiHandle);
/* Frees a request with its headers, whose values are wiped first. */
HTTPS_CLT_API void CLIENT_DestroyRequest(HttpClientRequest *pstRequest);
/* Duplicates a pair of texts (each at most 256 characters). */
HTTPS_CLT_API uint32_t HTTP_AuthCopy(char *apszTarget[2], const char *const apszSource[2]);
HTTPS_CLT_API void HTTP_STAT(uint32_t uiPoint);

HTTPS_CLT_END_DECLS

#endif
