// Fuzzes the base64 decoder: any bytes as a text; what decodes is encoded and decoded
// again and must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qbc_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  uint8_t *bytes = nullptr;
  const int32_t len =
      QBC_BASE64Decode(reinterpret_cast<const char *>(data), static_cast<int32_t>(size), &bytes);
  if (bytes == nullptr) {
    return 0;
  }
  if (static_cast<size_t>(len) > size * 3 / 4 + 3 || bytes[len] != 0) {
    std::abort();
  }
  char *text = nullptr;
  const int32_t textLen = QBC_BASE64Encode(bytes, len, &text);
  if (len > 0) {
    uint8_t *again = nullptr;
    if (QBC_BASE64Decode(text, textLen, &again) != len || std::memcmp(again, bytes, len) != 0) {
      std::abort();
    }
    QBC_BASE64Free(&again);
  }
  QBC_BASE64Free(&text);
  QBC_BASE64Free(&bytes);
  return 0;
}
