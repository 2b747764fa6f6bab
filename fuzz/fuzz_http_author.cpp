// Fuzzes the challenge parsing: the data as the parameters of a challenge, parsed into a
// table and, behind a 401 and a 407, answered as the client answers them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http_author.h"
#include "xpal_mem.h"

namespace {

void Answer(const std::string &params, int status, const char *header)
{
  std::string text =
      "HTTP/1.1 " + std::to_string(status) + " X\r\n" + header + ": " + params + "\r\n\r\n";
  // A CR or LF would end the header line early and turn the rest into something other than
  // challenge parameters.
  if (params.find_first_of("\r\n") != std::string::npos) {
    return;
  }
  int64_t offset = 0;
  int64_t fill = static_cast<int64_t>(text.size());
  HttpPacket *packet = nullptr;
  if (HTTP_ReadHeader(&text[0], fill, &offset, &fill, &packet, "GET") == HTTP_READ_MALFORMED) {
    return;
  }
  char *line = nullptr;
  const HttpAuthResult result =
      HTTPAuthor_ClientAuthor(packet, 0, "user", "password", "/p", &line, "GET", "", 0, nullptr);
  // Result and pointer must agree: a line is present exactly when the result says it is ready.
  // This relies on line starting as null.
  if ((result == HTTP_AUTH_LINE_READY) != (line != nullptr)) {
    std::abort();
  }
  XPAL_MemTypeFreeD(line, 0, __LINE__, __FILE__);
  LibStrHTTP_DestructPacket(packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The copy supplies a terminator. HTTPAuthor_ParseField gets a C string, which ends at the first
  // zero byte, whereas Answer puts all the bytes into its response.
  const std::string params(reinterpret_cast<const char *>(data), size);
  HttpAuthField rows[] = {
      {"realm", nullptr}, {"nonce", nullptr}, {"qop", nullptr}, {"algorithm", nullptr}};
  (void)HTTPAuthor_ParseField(params.c_str(), rows, 4);
  for (HttpAuthField &row : rows) {
    XPAL_MemTypeFreeD(row.pszValue, 0, __LINE__, __FILE__);
  }
  Answer(params, 401, "WWW-Authenticate");
  Answer(params, 407, "Proxy-Authenticate");
  return 0;
}
