// Fuzzes the certificate fields: the data as a DER certificate, a peer's to the client;
// every field of one that decodes is absent or well formed.
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qbc_https.h"

namespace {

void CheckField(X509 *cert, int32_t id)
{
  HttpsCertField *field = nullptr;
  const uint32_t result = QBC_HTTPS_GetFieldFromCert(cert, id, &field);
  if (result == HTTPS_ERR_NOT_FOUND) {
    return;
  }
  if (result != HTTPS_OK) {
    std::abort();
  }
  int32_t got_id = -1;
  int32_t type = -1;
  const uint8_t *data = nullptr;
  uint32_t len = 0;
  if (QBC_HTTPS_GetFieldData(field, &got_id, &type, &data, &len) != HTTPS_OK || got_id != id) {
    std::abort();
  }
  const bool ok = (type == HTTPS_DATA_INT && len == 4) ||
                  (type == HTTPS_DATA_TEXT && len > 0 && data[len - 1] == '\0' &&
                   std::strlen(reinterpret_cast<const char *>(data)) < len) ||
                  (type == HTTPS_DATA_BYTES && (len == 0 || data != nullptr));
  QBC_HTTPS_DestroyField(field);
  if (!ok) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const unsigned char *cursor = data;
  X509 *cert = d2i_X509(nullptr, &cursor, static_cast<long>(size));
  if (cert == nullptr) {
    return 0;
  }
  for (int32_t id = 0; id <= HTTPS_FIELD_ISSUER_ALT_RID; id++) {
    CheckField(cert, id);
  }
  X509_free(cert);
  return 0;
}
