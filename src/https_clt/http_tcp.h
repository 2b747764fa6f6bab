/* The HTTP client's TCP layer: 32 connection slots served by one select-loop thread,
 * which the other threads reach through datagrams on a loopback wake-up socket. Every
 * socket call goes through the TLS layer. Not exported. */
#ifndef HTTP_TCP_H
#define HTTP_TCP_H

#include "https_clt_api.h"

#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>

#include "http_parse.h"
#include "qbc_http_client.h"
#include "xpal_mutex.h"
#include "xpal_sem.h"

HTTPS_CLT_BEGIN_DECLS

#define HTTP_TCP_SLOTS 32u
#define HTTP_TCP_NONE 0xFFFFu /* in links and list ends */
#define HTTP_TCP_LIST_RESET 0xFFFFFFFFu

/* Events handed to the event function. */
typedef enum {
  HTTP_TCP_EVENT_CLOSED = 0,
  HTTP_TCP_EVENT_CONNECTED = 1,
  HTTP_TCP_EVENT_WRITABLE = 2,
  HTTP_TCP_EVENT_READABLE = 3,
  HTTP_TCP_EVENT_CONNECT_FAILED = 5, /* 4 is never sent */
  HTTP_TCP_EVENT_SELECT_FAILED = 6
} HttpTcpEvent;

/* Pending operations of a slot. */
#define HTTP_TCP_OP_CLOSE 0u
#define HTTP_TCP_OP_CONNECT 1u
#define HTTP_TCP_OP_SEND 2u
#define HTTP_TCP_OP_RECEIVE 3u
#define HTTP_TCP_OP_NONE 6u

/* Lists a slot is in. */
#define HTTP_TCP_FREE 0u
#define HTTP_TCP_CONNECTING 1u
#define HTTP_TCP_CONNECTED 2u
#define HTTP_TCP_UNLISTED 3u

/* Commands of the wake-up channel. */
#define HTTP_TCP_CMD_CLOSE 0u
#define HTTP_TCP_CMD_CONNECT 1u
#define HTTP_TCP_CMD_WRITABLE 2u
#define HTTP_TCP_CMD_RECEIVED 3u
#define HTTP_TCP_CMD_OPEN 4u
#define HTTP_TCP_CMD_STOP 6u

/* Bits of the owner's flags word. */
#define HTTP_OWNER_TLS 0x01u
#define HTTP_OWNER_TUNNEL_WANTED 0x02u
#define HTTP_OWNER_HANDSHAKE_DONE 0x10u
#define HTTP_OWNER_HANDSHAKE_FAILED 0x20u
#define HTTP_OWNER_CONNECTION_BITS 0x3Cu
#define HTTP_SESSION_TAG 0x12345678u

/* What the layer reads and writes of the client session that owns a slot. */
typedef struct {
  uint32_t uiTag;            /* HTTP_SESSION_TAG while the session lives */
  uint32_t uiConnHandle;     /* 0xFFFFFFFF when none */
  int32_t iResponseTimeout;  /* seconds; 0 means 30 */
  uint32_t uiConnectTimeout; /* seconds; 0: the response time-out */
  uint32_t uiFamily;         /* of the resolved address: 0 IPv4, 1 IPv6 */
  uint32_t uiRcvBuf;         /* bytes; 0: the system's */
  uint32_t uiFlags;
  /* The owner's lock (null: none), held by the layer around what it reads and writes of
   * the owner on its own rounds; events take it themselves. */
  XpalMutex *pstLock;
} HttpTcpOwner;

typedef struct {
  uint32_t uiPrev;
  uint32_t uiNext;
  int32_t iSocket;
  uint32_t uiTimeout;
  uint32_t uiLastActivity; /* monotonic seconds; 0 never */
  uint32_t uiPendingOp;
  uint16_t usMembership;
  uint16_t usFlags; /* HTTP_TCP_WANT_WRITABLE */
  HttpTcpOwner *pstOwner;
} HttpTcpSlot;

#define HTTP_TCP_WANT_WRITABLE 0x0001u

/* 16 bytes in native order. For an open, the slot field carries the number of the
 * request, so that an answer its caller no longer waits for gives the slot back. */
typedef struct {
  uint32_t uiSlot;
  uint32_t uiCommand;
  uint64_t ullOwner;
} HttpTcpWakeMsg;

typedef int32_t (*HttpTcpEventFunc)(uint32_t uiHandle, int32_t iEvent, HttpTcpOwner *pstOwner);

typedef struct {
  uint8_t *pucData;
  uint32_t uiCapacity;
  uint32_t uiLength;
  uint32_t uiSent;
} HttpSendBuffer;

typedef struct {
  HttpIpAddr stAddr;
  uint16_t usPort; /* host order */
} HttpTcpDest;

typedef struct {
  HttpTcpSlot *pstSlots;
  uint32_t uiSlotCount;
  uint32_t uiFreeHead, uiFreeTail;
  uint32_t uiConnectingHead, uiConnectingTail;
  uint32_t uiConnectedHead, uiConnectedTail;
  int32_t iWakeSock;
  struct sockaddr_in stWakeAddr;
  pthread_t stThread;
  int32_t iThreadRunning;
  int32_t iOpenResult;
  XpalSem stOpenSem;
  HttpTcpEventFunc pfnEvent;
  /* The open request a caller waits for (0 none), and the lock of the answer. */
  uint32_t uiOpenRequest;
  uint32_t uiOpenWaiting;
  XpalMutex stOpenLock;
  /* Callers send from the wake-up socket that the thread may replace. */
  XpalMutex stWakeLock;
} HttpTcpClient;

extern HttpTcpClient g_stHttpTcpClient;
/* How long an open waits for the select-loop thread; tests shorten it. */
extern uint32_t g_uiHttpTcpOpenWaitMs;

uint32_t HTTP_TcpCltInitialize(HttpTcpEventFunc pfnEvent);
uint32_t HTTP_TcpCltCleanup(void);
uint32_t HTTP_TcpCltOpen(uint32_t *puiHandle, HttpTcpOwner *pstOwner);
uint32_t HTTP_TcpCltConnect(uint32_t uiHandle, const HttpTcpDest *pstDest, HttpIpAddr *pstLocal,
                            uint32_t uiDscp, const char *pszServerName);
uint32_t HTTP_TcpCltSend(uint32_t uiHandle, const HttpSendBuffer *pstBuf, uint32_t *puiWritten);
uint32_t HTTP_TcpCltReceive(uint32_t uiHandle, HttpDataBuffer *pstBuf, uint32_t *puiClosed,
                            uint32_t uiDelayMs);
uint32_t HTTP_TcpCltClose(uint32_t uiHandle);
/* Closes a slot whose connect never started: the owner is forgotten first, so that the
 * close reaches nobody and the owner may be gone before the loop thread takes it up. */
uint32_t HTTP_TcpCltAbandon(uint32_t uiHandle);
void HTTP_TcpSesClose(uint32_t uiHandle);
void HTTP_TCPGetSocket(uint32_t uiHandle, int32_t *piSocket);
HttpTcpSlot *HTTP_TcpCltGetArg(uint32_t uiHandle);

/* Inside the layer. */
uint32_t HTTP_TcpCltRelease(void);
void *HTTP_TcpCltSelectThread(void *pArg);
int32_t HTTP_TcpCltTlsPending(void);
int32_t HTTP_TcpSlotClose(uint32_t uiSlot);
uint32_t HTTP_TcpSendCommand(uint32_t uiSlot, uint32_t uiCommand, const void *pOwner);
/* A UDP socket bound to 127.0.0.1 port 0, its address read back. */
uint32_t HTTP_TcpOpenWakeSocket(int32_t *piSock, struct sockaddr_in *pstAddr);
void HTTP_TcpListAppend(uint32_t uiSlot, uint16_t usList);
void HTTP_TcpListUnlink(uint32_t uiSlot);
void HTTP_TcpRaise(uint32_t uiSlot, int32_t iEvent);
void HTTP_TcpOwnerLock(const HttpTcpOwner *pstOwner);
void HTTP_TcpOwnerUnlock(const HttpTcpOwner *pstOwner);
/* The two fields that callers' threads write beside the select-loop thread. */
void HTTP_TcpSetPending(HttpTcpSlot *pstSlot, uint32_t uiOp);
uint32_t HTTP_TcpPending(const HttpTcpSlot *pstSlot);
void HTTP_TcpTouch(HttpTcpSlot *pstSlot);
uint32_t HTTP_TcpLastActivity(const HttpTcpSlot *pstSlot);
/* Whether a failed plain call only found nothing to do now. */
int32_t HTTP_TcpWouldBlock(void);

HTTPS_CLT_END_DECLS

#endif
