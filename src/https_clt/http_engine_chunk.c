/* Chunked bodies: chunk data go to the application's body buffer or, without one, are
 * collected in the chunk buffer for QBC_HTTP_ClientGetBody. Whatever is not consumed is
 * moved to the body start of the receive buffer for the next read. */
#include "checked_string.h"
#include "http_client.h"
#include "xpal_mem.h"

#define HTTP_CHUNK_SIZE_DIGITS 8
#define HTTP_CHUNK_LINE_MIN 10

/* 0 stored; 1 reading stops (event 13 raised). */
static int32_t StoreChunk(HttpClientSession *pstSession, const char *pcData, int64_t llLen)
{
  if (llLen <= 0) {
    return 0;
  }
  if (pstSession->pstBodyBuf != NULL) {
    return CLIENT_StoreBody(pstSession, (const uint8_t *)pcData, llLen);
  }
  if (pstSession->pucChunk == NULL) {
    pstSession->pucChunk =
        XPAL_MemTypeMallocS(HTTP_CHUNK_CAPACITY, 0, HTTP_MEM_TYPE, __LINE__, __FILE__);
    pstSession->uiChunkStored = 0;
  }
  if (pstSession->pucChunk != NULL &&
      pstSession->uiChunkStored + (uint64_t)llLen > HTTP_CHUNK_CAPACITY &&
      llLen <= (int64_t)HTTP_CHUNK_CAPACITY) {
    /* The collected bytes are the application's to take before more can follow. */
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_CHUNK);
  }
  if (pstSession->pucChunk == NULL ||
      pstSession->uiChunkStored + (uint64_t)llLen > HTTP_CHUNK_CAPACITY) {
    CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_FAILED);
    return 1;
  }
  (void)memcpy_s(pstSession->pucChunk + pstSession->uiChunkStored,
                 HTTP_CHUNK_CAPACITY - pstSession->uiChunkStored, pcData, (size_t)llLen);
  pstSession->uiChunkStored += (uint32_t)llLen;
  return 0;
}

static int32_t HasLineBreak(const char *pcFrom, const char *pcEnd)
{
  return HTTP_FindBytes(pcFrom, pcEnd - pcFrom, "\r\n", 2) != NULL;
}

/* Keeps [pcFrom, fill) at the body start for the next read. */
static void Keep(HttpClientSession *pstSession, int64_t llStart, const char *pcFrom)
{
  const int64_t llKeep = pstSession->pcRecv + pstSession->llFill - pcFrom;
  if (llKeep > 0) {
    (void)memmove_s(pstSession->pcRecv + llStart, (size_t)(pstSession->llRecvCapacity - llStart),
                    pcFrom, (size_t)llKeep);
  }
  pstSession->llFill = llStart + (llKeep > 0 ? llKeep : 0);
}

/* A piece of a chunk was stored; its remainder comes with the next reads. */
static void PieceStored(HttpClientSession *pstSession, int64_t llStart)
{
  CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_CHUNK);
  pstSession->llFill = llStart;
}

static void LastChunk(HttpClientSession *pstSession, int64_t llStart)
{
  pstSession->uiResponsesDone++;
  (void)memset_s(pstSession->pcRecv + llStart, (size_t)(pstSession->llRecvCapacity + 1 - llStart),
                 0, (size_t)(pstSession->llRecvCapacity + 1 - llStart));
  if (pstSession->uiPhase == HTTP_PHASE_RESEND) {
    /* The attempts stay counted: a second challenge to the re-sent request is refused. */
    CLIENT_ResetParse(pstSession);
    CLIENT_FinishChallenge(pstSession);
    return;
  }
  /* Reset before the event: the application may send its next request from it. */
  CLIENT_EndExchange(pstSession);
  pstSession->uiPhase = HTTP_PHASE_IDLE;
  CLIENT_Raise(pstSession, HTTP_CLIENT_EVENT_COMPLETE);
}

/* The chunk size at pc (its token cut at blank, tab, CR, LF or the end), -1 for a token
 * that is no number yet, -2 for one longer than 8 characters. */
static int64_t ChunkSize(const char *pc, const char *pcEnd)
{
  char acToken[HTTP_CHUNK_SIZE_DIGITS + 1];
  int32_t iLen = 0;
  while (pc + iLen < pcEnd && pc[iLen] != ' ' && pc[iLen] != '\t' && pc[iLen] != '\r' &&
         pc[iLen] != '\n') {
    if (iLen == HTTP_CHUNK_SIZE_DIGITS) {
      return -2;
    }
    acToken[iLen] = pc[iLen];
    iLen++;
  }
  acToken[iLen] = '\0';
  return HTTP_HexStrToInteger(acToken, HTTP_CHUNK_SIZE_DIGITS);
}

/* The rest of a chunk split across reads; 1 when reading goes on behind it. */
static int32_t ContinueSplit(HttpClientSession *pstSession, int64_t llStart, const char **ppc)
{
  const char *pc = *ppc;
  const char *pcEnd = pstSession->pcRecv + pstSession->llFill;
  const int64_t llAvail = pcEnd - pc;
  const int64_t llRemain = pstSession->llChunkRemain;
  const int64_t llData = llRemain - 2 > 0 ? llRemain - 2 : 0;
  if (llAvail < llRemain) {
    if (StoreChunk(pstSession, pc, llAvail < llData ? llAvail : llData) != 0) {
      return 0;
    }
    pstSession->llChunkRemain -= llAvail;
    PieceStored(pstSession, llStart);
    return 0;
  }
  if (StoreChunk(pstSession, pc, llData) != 0) {
    return 0;
  }
  pc += llRemain;
  pstSession->llChunkRemain = 0;
  if (!HasLineBreak(pc, pcEnd)) {
    Keep(pstSession, llStart, pc);
    return 0;
  }
  *ppc = pc;
  return 1;
}

void CLIENT_ReadChunked(HttpClientSession *pstSession)
{
  const int64_t llStart = CLIENT_BodyStart(pstSession);
  const char *pc = pstSession->pcRecv + llStart;
  if (pstSession->llChunkRemain > 0 && !ContinueSplit(pstSession, llStart, &pc)) {
    return;
  }
  for (;;) {
    const char *pcEnd = pstSession->pcRecv + pstSession->llFill;
    if (pcEnd - pc < HTTP_CHUNK_LINE_MIN && !HasLineBreak(pc, pcEnd)) {
      Keep(pstSession, llStart, pc);
      return;
    }
    const int64_t llSize = ChunkSize(pc, pcEnd);
    if (llSize == -1) {
      pstSession->llFill = llStart;
      return;
    }
    if (llSize < 0 || (int32_t)llSize < 0) {
      /* A size line too long or a size beyond 31 bits: the body cannot be read on, and
       * the exchange ends so that no later read parses these bytes again. */
      CLIENT_FailResponse(pstSession);
      return;
    }
    if (llSize == 0) {
      LastChunk(pstSession, llStart);
      return;
    }
    const char *pcLine = HTTP_FindBytes(pc, pcEnd - pc, "\n", 1);
    if (pcLine == NULL) {
      CLIENT_FailResponse(pstSession);
      return;
    }
    pc = pcLine + 1;
    const int64_t llAvail = pcEnd - pc;
    if (llAvail >= llSize + 2) {
      if (StoreChunk(pstSession, pc, llSize) != 0) {
        return;
      }
      pc += llSize + 2;
      continue;
    }
    if (StoreChunk(pstSession, pc, llAvail < llSize ? llAvail : llSize) != 0) {
      return;
    }
    pstSession->llChunkRemain = llSize + 2 - llAvail;
    PieceStored(pstSession, llStart);
    return;
  }
}
