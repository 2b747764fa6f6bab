/* The client session behind a handle, and the calls between the client interface and
 * its request and response engine. Not exported. */
#ifndef HTTP_CLIENT_H
#define HTTP_CLIENT_H

#include "qbc_http_client.h"

#include <stdint.h>

#include "http_internal.h"
#include "http_tcp.h"
#include "keb_encrypt.h"

HTTPS_CLT_BEGIN_DECLS

#define HTTP_CLIENT_KIND 1u
#define HTTP_RECV_CAPACITY 4096
#define HTTP_SEND_CAPACITY 65536u
#define HTTP_BODY_COPY_CAPACITY 4096u
#define HTTP_CHUNK_CAPACITY 10240u
#define HTTP_REDIRECT_LIMIT 16u
#define HTTP_TEXT_MAX 256u

/* Flag bits beside the TCP layer's, of the connection: they go with it. */
#define HTTP_OWNER_TUNNEL_UP 0x04u
#define HTTP_OWNER_PEER_CLOSED 0x08u

/* Exchange phases. */
#define HTTP_PHASE_IDLE 0u
#define HTTP_PHASE_RESEND 1u
#define HTTP_PHASE_BODY 2u

typedef struct {
  char *pszUser;
  CommonEncryptRecord stPassword; /* null ciphertext: none */
} HttpClientCred;

typedef struct {
  /* Tag, connection handle, time-outs, address family, receive-buffer size and flags:
   * what the TCP layer reads of its owner. */
  HttpTcpOwner stOwner;
  HttpClientHandle uiHandle;
  HttpIpAddr stServerAddr; /* the server's, or with a proxy the proxy's */
  HttpIpAddr stLocalAddr;
  uint16_t usUrlPort;
  uint16_t usProxyPort;
  char *pszHost;
  char *pszPath;
  uint32_t uiIpv6;
  uint32_t uiLiteralHost;
  char *pszServerAuth; /* whole lines with their CR LF */
  char *pszProxyHost;
  char *pszProxyAuth;
  HttpClientCred *pstServerCred;
  HttpClientCred *pstProxyCred;
  uint32_t uiRedirects;
  uint32_t uiRequestsSent;
  uint32_t uiResponsesDone;
  uint32_t uiDisconnectReq;
  uint32_t uiStopReq;
  uint32_t uiServerAttempts;
  uint32_t uiProxyAttempts;
  uint32_t uiChunked;
  uint32_t uiDscp;
  uint8_t *pucChunk;
  uint32_t uiChunkStored;
  int64_t llChunkRemain; /* of a chunk split across reads, its CR LF counted */
  uint32_t uiPhase;
  int32_t iParseState;
  HttpPacket *pstPacket;
  int64_t llOffset;
  int64_t llFill;
  int64_t llRecvCapacity;
  char *pcRecv;
  HttpDataBuffer *pstBodyBuf;
  HttpSendBuffer *pstSend;
  char *pcBodyCopy;
  uint32_t uiBodyCopyLen;
  uint32_t uiBodyCopyCap;
  HttpClientRequest *pstRequest;
  HttpClientEventFunc pfnEvent;
  uint64_t ullUserData;
  uint32_t uiDownloadDelay;
  HttpsCtlPara *pstSslCtl;
  uint32_t uiRedirectLimit;
  HttpGetHostByNameFunc pfnResolve;
  uint32_t uiCredType;
  char *pszPresetAuth;
  uint32_t uiNoReconnect;
  /* The origin of the application's URL; a redirect elsewhere gets no credentials. */
  char *pszOriginHost;
  uint16_t usOriginPort;
  uint32_t uiOriginTls;
  uint32_t uiForeignOrigin;
} HttpClientSession;

/* How a call checks its handle: what an invalid one gives, and whether the tag counts. */
typedef struct {
  uint32_t uiBadHandle;
  int32_t iCheckTag;
} HttpHandleRule;

extern const HttpHandleRule g_stHttpStrict; /* 0x2200001C, tag checked */
extern const HttpHandleRule g_stHttpNoTag;  /* 0x2200001C, tag not checked */
extern const HttpHandleRule g_stHttpBadArg; /* 0x22000002, tag checked */

/* The entry lock of a handle, taken (recursively) by every call on a session and by the
 * loop thread's events for it; 0 when the handle names no entry that ever held a record. */
int32_t HTTPINST_Lock(uint32_t uiHandle);
void HTTPINST_Unlock(uint32_t uiHandle);
/* The lock itself, for the TCP layer's rounds over the session's connection. */
XpalMutex *HTTPINST_LockOf(uint32_t uiHandle);

/* The live session behind a handle, returned with its lock held; CLIENT_Leave gives the
 * lock back, also when the call destroyed the session. */
uint32_t CLIENT_Session(HttpClientHandle uiHandle, const HttpHandleRule *pstRule,
                        HttpClientSession **ppstSession);
void CLIENT_Leave(HttpClientHandle uiHandle);
HttpClientSession *CLIENT_SessionOf(HttpTcpOwner *pstOwner);
int32_t CLIENT_Started(void);
void CLIENT_Raise(const HttpClientSession *pstSession, uint32_t uiEvent);
/* Destroys a session whose stop was asked for, then raises event 15. */
void CLIENT_DestroyStopped(HttpClientSession *pstSession);
void CLIENT_FreeText(char **ppszText);
/* Wipes a text's bytes before freeing it. */
void CLIENT_WipeText(char **ppszText);
/* The credential's password in clear (typed allocator), or null; the caller wipes it. */
char *CLIENT_DecryptPassword(const HttpClientCred *pstCred);
void CLIENT_FreeCred(HttpClientCred **ppstCred);
/* Frees a header list, the values wiped first. */
void CLIENT_FreeHeaders(HttpRequestHeader *pstHeader);
/* Whether a URL's scheme is https. */
uint32_t CLIENT_IsTlsUrl(const char *pszUrl);
/* Replaces host, port, path and the IPv6 flag by the URL's. */
uint32_t CLIENT_TakeUrl(HttpClientSession *pstSession, const char *pszUrl);

/* The engine. */
HttpClientSession *CLIENT_SetDefaultFlag(HttpClientSession *pstSession);
uint32_t CLIENT_SendHeader(HttpClientSession *pstSession);
void CLIENT_SendConnect(HttpClientSession *pstSession);
int32_t CLIENT_TpfnTCPEvent(uint32_t uiConn, int32_t iEvent, HttpTcpOwner *pstOwner);
void CLIENT_ReadIntoBuffer(HttpClientSession *pstSession);
void CLIENT_HandleResponse(HttpClientSession *pstSession);
void CLIENT_HandleBodyPhase(HttpClientSession *pstSession);
void CLIENT_ReadBody(HttpClientSession *pstSession);
void CLIENT_ReadChunked(HttpClientSession *pstSession);
/* 0 stored; 1 the buffer is unusable (event 13 raised). */
int32_t CLIENT_StoreBody(HttpClientSession *pstSession, const uint8_t *pucData, int64_t llLen);
void CLIENT_ResendIfKeptAlive(HttpClientSession *pstSession);
void *CLIENT_ReconnectThread(void *pArg);
/* Where the held packet's body begins in the receive buffer. */
int64_t CLIENT_BodyStart(const HttpClientSession *pstSession);
/* A response read to its end outside the body phase: a redirect closes the connection,
 * a challenge is answered on it when it is kept alive. */
void CLIENT_FinishChallenge(HttpClientSession *pstSession);
/* The parse state after a response read to its end. */
void CLIENT_ResetParse(HttpClientSession *pstSession);
/* The same, and the authorization attempts, after a finished or failed response. */
void CLIENT_EndExchange(HttpClientSession *pstSession);
/* The response is given up: packet freed, state reset, the session idle. */
void CLIENT_DropResponse(HttpClientSession *pstSession);
/* A malformed or unreadable response: dropped, event 13. */
void CLIENT_FailResponse(HttpClientSession *pstSession);
/* Whether a body of a known length is all here (received and unparsed). */
int32_t CLIENT_BodyDone(const HttpClientSession *pstSession);
/* The connection closed: a body read to the close now has its length. */
void CLIENT_BodyEndsAtClose(HttpClientSession *pstSession);

HTTPS_CLT_END_DECLS

#endif
