// Fuzzes the chunked-body reader: the data after a fixed chunked head, handed to the
// response engine in reads of a size the first byte picks, collected by the event
// function as an application does (or, by the second byte, left in the buffers). The
// receive buffer's offsets and the chunk buffer's fill must stay in bounds, and no more
// bytes may come out than went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "http_client.h"

namespace {

const char kHead[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

struct Run {
  HttpClientHandle handle = HTTP_CLIENT_HANDLE_INVALID;
  bool take = true;
  uint8_t registered[7] = {};
  HttpDataBuffer buffer = {registered, sizeof(registered), 0};
  size_t collected = 0;
};

int32_t OnEvent(HttpClientHandle handle, uint64_t user, uint32_t event)
{
  Run *run = reinterpret_cast<Run *>(static_cast<uintptr_t>(user));
  if (!run->take) {
    return 0;
  }
  if (event == HTTP_CLIENT_EVENT_BUFFER_FULL || event == HTTP_CLIENT_EVENT_COMPLETE) {
    run->collected += run->buffer.uiLength;
    run->buffer.uiLength = 0;
  }
  if (event == HTTP_CLIENT_EVENT_CHUNK || event == HTTP_CLIENT_EVENT_COMPLETE) {
    static uint8_t out[HTTP_CHUNK_CAPACITY];
    uint32_t length = 0;
    if (QBC_HTTP_ClientGetBody(handle, out, sizeof(out), &length) == 0) {
      run->collected += length;
    }
  }
  return 0;
}

void Check(const HttpClientSession *s)
{
  if (s->llOffset < 0 || s->llOffset > s->llFill || s->llFill > s->llRecvCapacity ||
      s->uiChunkStored > HTTP_CHUNK_CAPACITY) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2) {
    return 0;
  }
  Run run;
  const size_t piece = 1 + data[0] % 64 * (data[0] & 0x40 ? 64 : 1);
  run.take = (data[1] & 1) == 0;
  const bool registered = (data[1] & 2) != 0;
  data += 2;
  size -= 2;
  if (QBC_HTTP_ClientCreat(&run.handle, OnEvent, reinterpret_cast<uintptr_t>(&run)) != 0) {
    return 0;
  }
  HttpClientSession *s = static_cast<HttpClientSession *>(HTTPINST_GetArg(run.handle));
  if (registered) {
    (void)QBC_HTTP_ClientRegBuf(run.handle, &run.buffer);
  }
  (void)QBC_HTTP_ClientSetRequestLine(run.handle, "GET", "http://h/", "HTTP/1.1");
  std::memcpy(s->pcRecv, kHead, sizeof(kHead) - 1);
  s->llFill = sizeof(kHead) - 1;
  CLIENT_HandleResponse(s);
  size_t at = 0;
  while (at < size) {
    if (s->llFill >= s->llRecvCapacity && s->pstPacket != nullptr) {
      s->llOffset = s->llFill = CLIENT_BodyStart(s);
    }
    const size_t room = static_cast<size_t>(s->llRecvCapacity - s->llFill);
    const size_t n = piece < room ? piece : room;
    if (n == 0) {
      break;
    }
    const size_t take = n < size - at ? n : size - at;
    std::memcpy(s->pcRecv + s->llFill, data + at, take);
    at += take;
    s->llFill += static_cast<int64_t>(take);
    s->pcRecv[s->llFill] = '\0';
    CLIENT_HandleResponse(s);
    Check(s);
  }
  if (run.collected > size + s->uiChunkStored) {
    std::abort();
  }
  (void)clientDestroySession(run.handle);
  return 0;
}
