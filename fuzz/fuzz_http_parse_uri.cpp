// Fuzzes the URL splitter: the data as a URL; a host and path that come back are texts
// found in the URL (the path may have a "/" put before a query or fragment), and a port is
// one a connection can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "http_parse.h"
#include "xpal_mem.h"

static bool PathOfUrl(const std::string &url, const char *path)
{
  return path[0] == '/' &&
         (url.find(path) != std::string::npos ||
          ((path[1] == '?' || path[1] == '#') && url.find(path + 1) != std::string::npos));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string url(reinterpret_cast<const char *>(data), size);
  char *host = nullptr;
  char *path = nullptr;
  uint32_t port = 0;
  uint32_t ipv6 = 0;
  const uint32_t result = HTTP_ParseUri(url.c_str(), &host, &port, &path, &ipv6);
  if (result == HTTP_OK) {
    if (host == nullptr || url.find(host) == std::string::npos ||
        (path != nullptr && !PathOfUrl(url, path)) || ipv6 > 1 || port < 1 || port > 65535) {
      std::abort();
    }
  } else if (host != nullptr || path != nullptr) {
    std::abort();
  }
  XPAL_MemTypeFreeD(host, 0, __LINE__, __FILE__);
  XPAL_MemTypeFreeD(path, 0, __LINE__, __FILE__);
  return 0;
}
