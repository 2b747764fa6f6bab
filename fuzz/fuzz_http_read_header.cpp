// Fuzzes the head parser: the data as the receive buffer, read message after message the
// way the response engine does; every span must lie inside the buffer, a status is three
// digits, a length is never negative, and a body read to the close waits at its start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "http_parse.h"

namespace {

void CheckSpan(int64_t offset, int64_t len, int64_t size)
{
  if (len < 0 || offset < 0 || offset + len > size) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<char> buffer(data, data + size);
  int64_t offset = 0;
  int64_t fill = static_cast<int64_t>(size);
  HttpPacket *packet = nullptr;
  const char *method = size > 0 && (data[0] & 1) ? "HEAD" : "GET";
  for (int round = 0; round < 64; round++) {
    const int64_t before = offset;
    const int32_t result =
        HTTP_ReadHeader(buffer.data(), static_cast<int64_t>(size), &offset, &fill, &packet, method);
    if (result == HTTP_READ_MALFORMED || result == HTTP_READ_MORE || packet == nullptr) {
      break;
    }
    const int64_t headSize = fill - (packet->pcHead - buffer.data());
    if (packet->llHeadLength > headSize || offset > fill || offset < before) {
      std::abort();
    }
    const int64_t status = packet->llStatus;
    if ((status != -1 && (status < 0 || status > 999)) || packet->llContentLength < 0) {
      std::abort();
    }
    if (packet->iToClose && (result != HTTP_READ_HEAD || packet->pcBody != nullptr ||
                             offset != packet->pcHead - buffer.data() + packet->llHeadLength)) {
      std::abort();
    }
    CheckSpan(packet->stVersion.llOffset, packet->stVersion.llLen, packet->llHeadLength);
    CheckSpan(packet->stReason.llOffset, packet->stReason.llLen, packet->llHeadLength);
    for (const HttpHeaderField *f = packet->pstHeaderHead; f != nullptr; f = f->pstNext) {
      CheckSpan(f->llNameOffset, f->llNameLen, packet->llHeadLength);
      CheckSpan(f->llValueOffset, f->llValueLen, packet->llHeadLength);
    }
    if (offset == before) {
      break;
    }
  }
  LibStrHTTP_DestructPacket(packet);
  return 0;
}
