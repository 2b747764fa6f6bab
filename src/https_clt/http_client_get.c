/* The response as the application reads it: status line, headers, body and counters. */
#include "checked_string.h"
#include "http_client.h"
#include "http_internal.h"

/* Copies a span of the head with a NUL when it is shorter than the size. */
static uint32_t CopySpan(const char *pcFrom, int64_t llLen, char *pszOut, uint32_t uiSize)
{
  /* The size has to include the NUL, so 3 characters need a size of 4, and a size of 0 is refused
     even for an empty span. The length is also the index of the NUL, so it must not be negative. */
  if (llLen >= (int64_t)uiSize) {
    return HTTP_ERR_BUFFER_SMALL;
  }
  if (llLen > 0) {
    (void)memcpy_s(pszOut, uiSize, pcFrom, (size_t)llLen);
  }
  pszOut[llLen] = '\0';
  return HTTP_OK;
}

/* Each output is optional, and a null pointer skips it. The first text that does not fit ends the
   call, so the status is written only after the requested texts were copied. */
static uint32_t StatusLine(const HttpPacket *pstPacket, char *pszVersion, uint32_t uiVersionSize,
                           uint32_t *puiStatus, char *pszReason, uint32_t uiReasonSize)
{
  if (pstPacket == NULL) {
    return HTTP_ERR_NOT_FOUND;
  }
  uint32_t uiRet = HTTP_OK;
  if (pszVersion != NULL) {
    uiRet = CopySpan(pstPacket->pcHead + pstPacket->stVersion.llOffset, pstPacket->stVersion.llLen,
                     pszVersion, uiVersionSize);
  }
  if (uiRet == HTTP_OK && pszReason != NULL) {
    uiRet = CopySpan(pstPacket->pcHead + pstPacket->stReason.llOffset, pstPacket->stReason.llLen,
                     pszReason, uiReasonSize);
  }
  if (uiRet == HTTP_OK && puiStatus != NULL) {
    *puiStatus = (uint32_t)pstPacket->llStatus;
  }
  return uiRet;
}

/* The texts are copied out while the session's lock is held, because the packet belongs to the
   session and can be dropped by the loop thread's events once the lock is free. */
uint32_t QBC_HTTP_ClientGetStatusLine(HttpClientHandle uiHandle, char *pszVersion,
                                      uint32_t uiVersionSize, uint32_t *puiStatus, char *pszReason,
                                      uint32_t uiReasonSize)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = StatusLine(pstSession->pstPacket, pszVersion, uiVersionSize, puiStatus, pszReason,
                       uiReasonSize);
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}

/* Finds the value of a header that may occur several times; uiIndex counts the occurrences of that
   name from 0, in list order. */
static uint32_t Header(const HttpPacket *pstPacket, const char *pszName, uint32_t uiIndex,
                       char *pszValue, uint32_t uiSize)
{
  if (pstPacket == NULL) {
    return HTTP_ERR_NOT_FOUND;
  }
  for (const HttpHeaderField *pst = pstPacket->pstHeaderHead; pst != NULL; pst = pst->pstNext) {
    /* The index is tested and lowered only when the name matches, so the order of the two
       conditions matters. With index 1, the first match sees 1 and lowers it to 0, and the second
       match is the one returned. */
    if (HTTP_HeaderNameIs(pstPacket, pst, pszName, 0) && uiIndex-- == 0) {
      /* An empty value is reported as not found, and the search does not go on to a later
         occurrence. */
      if (pst->llValueLen <= 0) {
        return HTTP_ERR_NOT_FOUND;
      }
      return CopySpan(pstPacket->pcHead + pst->llValueOffset, pst->llValueLen, pszValue, uiSize);
    }
  }
  return HTTP_ERR_NOT_FOUND;
}

uint32_t QBC_HTTP_ClientGetHeader(HttpClientHandle uiHandle, const char *pszName, uint32_t uiIndex,
                                  char *pszValue, uint32_t uiSize)
{
  if (pszName == NULL || pszValue == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpBadArg, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = Header(pstSession->pstPacket, pszName, uiIndex, pszValue, uiSize);
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}

/* For a chunked response this is the number of bytes now waiting in the chunk store, not the size
   of the whole body; it falls back to 0 once Body has handed them out. Otherwise it is the content
   length held in the packet. */
static uint32_t BodyLength(const HttpClientSession *pstSession, uint64_t *pullLength)
{
  if (pullLength == NULL) {
    return HTTP_ERR_BAD_HANDLE;
  }
  if (pstSession->uiChunked) {
    *pullLength = pstSession->uiChunkStored;
    return HTTP_OK;
  }
  if (pstSession->pstPacket == NULL || pstSession->pstPacket->pcBody == NULL) {
    return HTTP_ERR_NOT_FOUND;
  }
  *pullLength = (uint64_t)pstSession->pstPacket->llContentLength;
  return HTTP_OK;
}

uint32_t QBC_HTTP_ClientGetBodyLength(HttpClientHandle uiHandle, uint64_t *pullLength)
{
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpStrict, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = BodyLength(pstSession, pullLength);
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}

/* Hands out the body bytes that have arrived and then forgets them, so successive calls give
   successive pieces. A buffer that is too small consumes nothing: with 5000 bytes stored and a
   size of 4096 the call fails, and a retry with 5000 gets them all. */
static uint32_t Body(HttpClientSession *pstSession, uint8_t *pucOut, uint32_t uiSize,
                     uint32_t *puiLength)
{
  if (pstSession->uiChunked) {
    if (uiSize < pstSession->uiChunkStored) {
      return HTTP_ERR_BUFFER_SMALL;
    }
    if (pstSession->uiChunkStored > 0) {
      (void)memcpy_s(pucOut, uiSize, pstSession->pucChunk, pstSession->uiChunkStored);
    }
    *puiLength = pstSession->uiChunkStored;
    /* Marks the store as empty, so the same bytes are not delivered twice. A call with nothing
       stored still succeeds, with a length of 0. */
    pstSession->uiChunkStored = 0;
    return HTTP_OK;
  }
  if (pstSession->pstPacket == NULL) {
    return HTTP_ERR_NOT_FOUND;
  }
  /* The body runs from its start in the receive buffer to the fill mark: a start of 200 and a fill
     of 1200 give 1000 bytes. A start at or past the fill mark gives a length of 0. */
  const int64_t llStart = CLIENT_BodyStart(pstSession);
  const int64_t llLen = pstSession->llFill - llStart;
  if (llLen > (int64_t)uiSize) {
    return HTTP_ERR_BUFFER_SMALL;
  }
  if (llLen > 0) {
    (void)memcpy_s(pucOut, uiSize, pstSession->pcRecv + llStart, (size_t)llLen);
  }
  *puiLength = llLen > 0 ? (uint32_t)llLen : 0u;
  /* Both marks go back together, which empties the whole receive buffer and not just the part
     copied. */
  pstSession->llOffset = 0;
  pstSession->llFill = 0;
  return HTTP_OK;
}

/* The copy and the reset of the marks happen under one hold of the lock, so the loop thread's
   events for this session cannot add data between them that would be lost. */
uint32_t QBC_HTTP_ClientGetBody(HttpClientHandle uiHandle, uint8_t *pucOut, uint32_t uiSize,
                                uint32_t *puiLength)
{
  if (pucOut == NULL || puiLength == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  HttpClientSession *pstSession = NULL;
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpBadArg, &pstSession);
  if (uiRet == HTTP_OK) {
    uiRet = Body(pstSession, pucOut, uiSize, puiLength);
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}

/* Both counters are read under the same lock and so belong to the same moment.
   QBC_HTTP_ClientSendHead raises the request counter before it sends, so a request whose head
   failed to go out is counted as well. */
uint32_t QBC_HTTP_ClientGetPacketInfo(HttpClientHandle uiHandle, uint32_t *puiRequests,
                                      uint32_t *puiResponses)
{
  HttpClientSession *pstSession = NULL;
  if (puiRequests == NULL || puiResponses == NULL) {
    return HTTP_ERR_BAD_ARG;
  }
  uint32_t uiRet = CLIENT_Session(uiHandle, &g_stHttpBadArg, &pstSession);
  if (uiRet == HTTP_OK) {
    *puiRequests = pstSession->uiRequestsSent;
    *puiResponses = pstSession->uiResponsesDone;
    CLIENT_Leave(uiHandle);
  }
  return uiRet;
}
