/* The client's start and stop, sessions from creation to destruction, and the lookup of
 * a session behind a handle. */
#include <stddef.h>

#include "checked_string.h"
#include "http_client.h"
#include "http_internal.h"
#include "https_tls.h"
#include "xpal_mem.h"
#include "xpal_mutex.h"
#include "xpal_socket.h"
#include "xpal_string.h"

/* Counts starts and stops of the client, creates and frees sessions, and turns handles into locked
   session pointers. Calls on a handle go through CLIENT_Session, which returns with the handle's
   lock held, and end with CLIENT_Leave. A session lives from QBC_HTTP_ClientCreat until
   clientDestroySession, which a stop reaches directly when there is no connection to close. TLS
   must be started before the client, and the start mutex guards the counter and the resolver hook
   while they change. */
#define HTTP_CLIENT_VERSION "Corvane HTTP client version 1.0.00"
#define HTTP_CLIENT_VERSION_LEN 34u

/* The first value is the error for a bad handle, the second tells whether the session tag must
   match. The rule without a tag check serves clientDestroySession, which judges the tag itself. */
const HttpHandleRule g_stHttpStrict = {HTTP_ERR_BAD_HANDLE, 1};
const HttpHandleRule g_stHttpNoTag = {HTTP_ERR_BAD_HANDLE, 0};
const HttpHandleRule g_stHttpBadArg = {HTTP_ERR_BAD_ARG, 1};

static XpalMutex s_stStartMutex = XPAL_MUTEX_INITIALIZER;
static uint32_t s_uiStartCount = 0;

/* The answer is a snapshot: another thread may start or stop the client as soon as the mutex is
   released. */
int32_t CLIENT_Started(void)
{
  (void)XPAL_MutexLock(&s_stStartMutex);
  const uint32_t uiCount = s_uiStartCount;
  (void)XPAL_MutexUnLock(&s_stStartMutex);
  return uiCount != 0;
}

uint32_t QBC_HTTP_ClientInit(HttpGetHostByNameFunc pfnResolve)
{
  if (HTTPS_InitCount() == 0) {
    return HTTP_ERR_TLS_NOT_STARTED;
  }
  uint32_t uiRet = HTTP_OK;
  (void)XPAL_MutexLock(&s_stStartMutex);
  /* Later starts are just counted; their pfnResolve is ignored and the first one stays in force. */
  if (s_uiStartCount > 0) {
    s_uiStartCount++;
  } else {
    /* The resolver is in place before the TCP client starts. If that start fails it is cleared and
       the count stays 0, so the next call tries again from the beginning. */
    g_pfnHTTPGetHostByName = pfnResolve;
    (void)XPAL_InitSocket();
    uiRet = HTTP_TcpCltInitialize(CLIENT_TpfnTCPEvent);
    if (uiRet != HTTP_OK) {
      g_pfnHTTPGetHostByName = NULL;
    } else {
      s_uiStartCount = 1;
    }
  }
  (void)XPAL_MutexUnLock(&s_stStartMutex);
  return uiRet;
}

void QBC_HTTP_ClientUnInit(void)
{
  (void)XPAL_MutexLock(&s_stStartMutex);
  /* The test before the decrement keeps a surplus stop from wrapping the unsigned count; just the
     stop that brings it to 0 shuts the TCP client down. */
  if (s_uiStartCount > 0 && --s_uiStartCount == 0) {
    g_pfnHTTPGetHostByName = NULL;
    (void)HTTP_TcpCltCleanup();
    XPAL_DInitSocket();
  }
  (void)XPAL_MutexUnLock(&s_stStartMutex);
}

/* Stops nothing: it returns 0 while the client is started and 1 otherwise. */
uint32_t HTTP_ClientUnInit(void)
{
  return CLIENT_Started() ? 0u : 1u;
}

/* Must run with the handle's lock held. The handle is checked before its argument is fetched, and
   the argument before the tag is read through it. */
static uint32_t Lookup(HttpClientHandle uiHandle, const HttpHandleRule *pstRule,
                       HttpClientSession **ppstSession)
{
  if (!HTTPINST_CheckHandle(uiHandle)) {
    return pstRule->uiBadHandle;
  }
  HttpClientSession *pstSession = HTTPINST_GetArg(uiHandle);
  if (pstSession == NULL) {
    return HTTP_ERR_NO_SESSION;
  }
  if (pstRule->iCheckTag && pstSession->stOwner.uiTag != HTTP_SESSION_TAG) {
    return HTTP_ERR_NOT_SESSION;
  }
  *ppstSession = pstSession;
  return HTTP_OK;
}

/* On HTTP_OK the caller owns the lock and must call CLIENT_Leave; on any other result the lock is
   already released and must not be released again. */
uint32_t CLIENT_Session(HttpClientHandle uiHandle, const HttpHandleRule *pstRule,
                        HttpClientSession **ppstSession)
{
  if (!HTTPINST_Lock(uiHandle)) {
    return pstRule->uiBadHandle;
  }
  /* Judged under the lock: a session destroyed while this caller waited is stale now. */
  const uint32_t uiRet = Lookup(uiHandle, pstRule, ppstSession);
  if (uiRet != HTTP_OK) {
    HTTPINST_Unlock(uiHandle);
  }
  return uiRet;
}

void CLIENT_Leave(HttpClientHandle uiHandle)
{
  HTTPINST_Unlock(uiHandle);
}

/* Steps back from the embedded stOwner member to the session around it, so pstOwner must be that
   member of a real session. Null is kept apart because the subtraction would turn it into a bad
   pointer. */
HttpClientSession *CLIENT_SessionOf(HttpTcpOwner *pstOwner)
{
  return pstOwner == NULL
             ? NULL
             : (HttpClientSession *)((char *)pstOwner - offsetof(HttpClientSession, stOwner));
}

void CLIENT_Raise(const HttpClientSession *pstSession, uint32_t uiEvent)
{
  if (pstSession->pfnEvent != NULL) {
    (void)pstSession->pfnEvent(pstSession->uiHandle, pstSession->ullUserData, uiEvent);
  }
}

void CLIENT_FreeText(char **ppszText)
{
  (void)XPAL_MemTypeFreeD(*ppszText, HTTP_MEM_TYPE, __LINE__, __FILE__);
  *ppszText = NULL;
}

/* For texts that may hold credentials; the wipe has to precede the free, and the pointer ends up
   null. */
void CLIENT_WipeText(char **ppszText)
{
  HTTPAuthor_Wipe(*ppszText);
  CLIENT_FreeText(ppszText);
}

static void WipeBlock(void *pBlock, uint32_t uiSize)
{
  if (pBlock != NULL) {
    (void)memset_s(pBlock, uiSize, 0, uiSize);
    (void)XPAL_MemTypeFreeD(pBlock, HTTP_MEM_TYPE, __LINE__, __FILE__);
  }
}

void CLIENT_FreeCred(HttpClientCred **ppstCred)
{
  HttpClientCred *pstCred = *ppstCred;
  if (pstCred == NULL) {
    return;
  }
  /* The inner blocks go first because their pointers and the ciphertext length are stored in the
     record that is wiped last. */
  WipeBlock(pstCred->stPassword.pucCipher, pstCred->stPassword.uiLen);
  CLIENT_WipeText(&pstCred->pszUser);
  WipeBlock(pstCred, sizeof(*pstCred));
  *ppstCred = NULL;
}

void CLIENT_FreeHeaders(HttpRequestHeader *pstHeader)
{
  while (pstHeader != NULL) {
    /* The link is read before its node is freed. Values are wiped because a header may carry
       credentials, names are merely freed. */
    HttpRequestHeader *pstNext = pstHeader->pstNext;
    CLIENT_WipeText(&pstHeader->pszValue);
    CLIENT_FreeText(&pstHeader->pszName);
    (void)XPAL_MemTypeFreeD(pstHeader, HTTP_MEM_TYPE, __LINE__, __FILE__);
    pstHeader = pstNext;
  }
}

void CLIENT_DestroyRequest(HttpClientRequest *pstRequest)
{
  if (pstRequest == NULL) {
    return;
  }
  CLIENT_FreeHeaders(pstRequest->pstHeaders);
  CLIENT_FreeText(&pstRequest->pszMethod);
  CLIENT_FreeText(&pstRequest->pszUrl);
  CLIENT_FreeText(&pstRequest->pszVersion);
  (void)XPAL_MemTypeFreeD(pstRequest, HTTP_MEM_TYPE, __LINE__, __FILE__);
}

/* Frees everything of a record, made whole or in part. */
static void FreeSession(HttpClientSession *pstSession)
{
  CLIENT_WipeText(&pstSession->pszServerAuth);
  CLIENT_WipeText(&pstSession->pszProxyAuth);
  CLIENT_FreeText(&pstSession->pszProxyHost);
  CLIENT_FreeText(&pstSession->pszHost);
  CLIENT_FreeText(&pstSession->pszPath);
  CLIENT_FreeText(&pstSession->pszOriginHost);
  CLIENT_WipeText(&pstSession->pszPresetAuth);
  WipeBlock(pstSession->pucChunk, HTTP_CHUNK_CAPACITY);
  /* Wipe sizes must match what MakeSession allocates: the receive and send buffers are one byte
     larger than their stored capacity, the body copy is not. */
  WipeBlock(pstSession->pcRecv, (uint32_t)pstSession->llRecvCapacity + 1);
  WipeBlock(pstSession->pcBodyCopy, pstSession->uiBodyCopyCap);
  LibStrHTTP_DestructPacket(pstSession->pstPacket);
  CLIENT_DestroyRequest(pstSession->pstRequest);
  CLIENT_FreeCred(&pstSession->pstServerCred);
  CLIENT_FreeCred(&pstSession->pstProxyCred);
  /* pstSend is null when MakeSession ran out of memory before getting it. */
  if (pstSession->pstSend != NULL) {
    WipeBlock(pstSession->pstSend->pucData, pstSession->pstSend->uiCapacity + 1);
    (void)XPAL_MemTypeFreeD(pstSession->pstSend, HTTP_MEM_TYPE, __LINE__, __FILE__);
  }
  (void)XPAL_MemTypeFreeD(pstSession, HTTP_MEM_TYPE, __LINE__, __FILE__);
}

static void *Zeroed(uint32_t uiSize)
{
  return XPAL_MemTypeMallocS(uiSize, 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
}

/* All blocks are requested first and checked once at the end. This relies on zeroed memory: what
   could not be allocated, or is not set yet, is null when FreeSession cleans up. */
static HttpClientSession *MakeSession(void)
{
  HttpClientSession *pstSession = Zeroed(sizeof(HttpClientSession));
  if (pstSession == NULL) {
    return NULL;
  }
  /* Marks a session without a connection; Stop tests for this value before it tries a close. */
  pstSession->stOwner.uiConnHandle = 0xFFFFFFFFu;
  pstSession->llRecvCapacity = HTTP_RECV_CAPACITY;
  pstSession->pcRecv = Zeroed(HTTP_RECV_CAPACITY + 1);
  pstSession->uiBodyCopyCap = HTTP_BODY_COPY_CAPACITY;
  pstSession->pcBodyCopy = Zeroed(HTTP_BODY_COPY_CAPACITY);
  pstSession->pstRequest = Zeroed(sizeof(HttpClientRequest));
  pstSession->pstSend = Zeroed(sizeof(HttpSendBuffer));
  if (pstSession->pstSend != NULL) {
    /* One byte more for the NUL put after a head of the full size. */
    pstSession->pstSend->pucData = Zeroed(HTTP_SEND_CAPACITY + 1);
    pstSession->pstSend->uiCapacity = HTTP_SEND_CAPACITY;
  }
  if (pstSession->pcRecv == NULL || pstSession->pcBodyCopy == NULL ||
      pstSession->pstRequest == NULL || pstSession->pstSend == NULL ||
      pstSession->pstSend->pucData == NULL) {
    FreeSession(pstSession);
    return NULL;
  }
  return pstSession;
}

uint32_t QBC_HTTP_ClientCreat(HttpClientHandle *puiHandle, HttpClientEventFunc pfnEvent,
                              uint64_t ullUserData)
{
  if (puiHandle == NULL || pfnEvent == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  HttpClientSession *pstSession = MakeSession();
  if (pstSession == NULL) {
    return HTTP_ERR_NO_MEMORY;
  }
  pstSession->pfnEvent = pfnEvent;
  pstSession->ullUserData = ullUserData;
  const uint32_t uiHandle = HTTPINST_CreateHandle(pstSession, HTTP_CLIENT_KIND);
  if (uiHandle == HTTP_CLIENT_HANDLE_INVALID) {
    FreeSession(pstSession);
    return HTTP_ERR_NO_HANDLE;
  }
  /* The tag is set after the handle exists and is what the strict lookups test. The handle is
     given to the caller last, once the session is complete. */
  pstSession->stOwner.uiTag = HTTP_SESSION_TAG;
  pstSession->stOwner.pstLock = HTTPINST_LockOf(uiHandle);
  pstSession->uiHandle = uiHandle;
  pstSession->uiRedirectLimit = HTTP_REDIRECT_LIMIT;
  *puiHandle = uiHandle;
  return HTTP_OK;
}

/* Clears the tag, frees the session and retires the handle under one lock, so no other caller sees
   a half-freed session. A session whose tag is already cleared is left alone and still gives
   HTTP_OK. The lock is released through the handle after its destruction, so it must outlast the
   session. */
uint32_t clientDestroySession(HttpClientHandle uiHandle)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpNoTag, &pstSession);
  if (uiRet != HTTP_OK) {
    return uiRet;
  }
  if (pstSession->stOwner.uiTag == HTTP_SESSION_TAG) {
    pstSession->stOwner.uiTag = 0;
    FreeSession(pstSession);
    HTTPINST_DestroyHandle(uiHandle);
  }
  CLIENT_Leave(uiHandle);
  return HTTP_OK;
}

/* QBC_HTTP_ClientStop gets here with the handle's lock held, and clientDestroySession takes it
   again, so the lock must allow the same thread to enter twice. The callback, user data and handle
   are copied because the session is gone when the event is raised. */
void CLIENT_DestroyStopped(HttpClientSession *pstSession)
{
  /* Destroyed first: once event 15 is raised, the handle is invalid for every call. */
  const HttpClientEventFunc pfnEvent = pstSession->pfnEvent;
  const HttpClientHandle uiHandle = pstSession->uiHandle;
  const uint64_t ullUserData = pstSession->ullUserData;
  (void)clientDestroySession(uiHandle);
  (void)pfnEvent(uiHandle, ullUserData, HTTP_CLIENT_EVENT_STOPPED);
}

/* Every stop of a live session ends in one event 15: on the loop thread after the close,
 * or here when there is no connection to close. */
static uint32_t Stop(HttpClientSession *pstSession)
{
  /* Noted before the close is requested, so that code handling the close can already see it. */
  pstSession->uiStopReq = 1;
  const uint32_t uiConn = pstSession->stOwner.uiConnHandle;
  /* A missing connection counts as a failed close with result 1. After any result but HTTP_OK the
     session has been freed and pstSession must not be used. */
  const uint32_t uiRet = uiConn == 0xFFFFFFFFu ? 1u : HTTP_TcpCltClose(uiConn);
  if (uiRet != HTTP_OK) {
    CLIENT_DestroyStopped(pstSession);
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientStop(HttpClientHandle uiHandle)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = Stop(pstSession);
    /* Leaves by handle, since Stop may have freed the session. */
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}

uint32_t QBC_HTTP_ClientGetVersion(char *pszBuffer, uint32_t uiSize)
{
  /* The constant counts the 34 characters without the zero byte, so 35 is the smallest size
     accepted; it must change along with the text. */
  if (pszBuffer == NULL || uiSize <= HTTP_CLIENT_VERSION_LEN) {
    return HTTP_ERR_BAD_ARG;
  }
  return strcpy_s(pszBuffer, uiSize, HTTP_CLIENT_VERSION) == 0 ? HTTP_OK : HTTP_ERR_TEXT_FIT;
}

uint32_t HTTP_AuthCopy(char *apszTarget[2], const char *const apszSource[2])
{
  if (apszTarget == NULL || apszSource == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  /* Both texts are checked and copied before a target is written, so a failure leaves both targets
     as they were. */
  for (int32_t i = 0; i < 2; i++) {
    if (apszSource[i] == NULL || XPAL_StrLen(apszSource[i]) > HTTP_TEXT_MAX) {
      return HTTP_ERR_BAD_ARG;
    }
  }
  char *pszFirst = XPAL_StrDupEx(apszSource[0], __LINE__, __FILE__);
  char *pszSecond = XPAL_StrDupEx(apszSource[1], __LINE__, __FILE__);
  if (pszFirst == NULL || pszSecond == NULL) {
    CLIENT_FreeText(&pszFirst);
    CLIENT_FreeText(&pszSecond);
    return HTTP_ERR_NO_MEMORY;
  }
  /* Pointers already in the targets are overwritten without being freed; the new copies belong to
     the caller. */
  apszTarget[0] = pszFirst;
  apszTarget[1] = pszSecond;
  return HTTP_OK;
}

void HTTP_STAT(uint32_t uiPoint)
{
  (void)uiPoint;
}
