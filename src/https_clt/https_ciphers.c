/* The cipher rows the HTTP client names by id. */
#include <stddef.h>

#include "https_tls.h"

/* Translates a numeric cipher id into the OpenSSL name of the cipher suite. ROW builds the table
   entries, and HTTP_GetCipherTextById scans them from the top and returns the name of the first
   match, or null for an id that is not listed. */
#define ROW(code, name)          \
  {                              \
    0x03000000u | (code), (name) \
  }

/* An id is the two-byte TLS suite code under the prefix 0x03000000, so 0xC030 becomes 0x0300C030.
   The size comes from HTTPS_CIPHER_ROWS and must change with the rows: a surplus row breaks the
   build, while a missing one leaves an entry with id 0 and a null name. */
const HttpsCipher gstHttpsCiphers[HTTPS_CIPHER_ROWS] = {
    ROW(0xC030u, "ECDHE-RSA-AES256-GCM-SHA384"),
    ROW(0xC02Fu, "ECDHE-RSA-AES128-GCM-SHA256"),
    ROW(0xC02Cu, "ECDHE-ECDSA-AES256-GCM-SHA384"),
    ROW(0xC02Bu, "ECDHE-ECDSA-AES128-GCM-SHA256"),
    ROW(0x002Fu, "AES128-SHA"),
    ROW(0x0035u, "AES256-SHA"),
    ROW(0x003Cu, "AES128-SHA256"),
    ROW(0x003Du, "AES256-SHA256"),
    ROW(0x0001u, "NULL-MD5"),
    ROW(0x0002u, "NULL-SHA"),
    ROW(0x0003u, "EXP-RC4-MD5"),
    ROW(0x0004u, "RC4-MD5"),
    ROW(0x0005u, "RC4-SHA"),
    ROW(0x0008u, "EXP-DES-CBC-SHA"),
    ROW(0x0009u, "DES-CBC-SHA"),
    ROW(0x000Au, "DES-CBC3-SHA"),
    ROW(0x0011u, "EXP-EDH-DSS-DES-CBC-SHA"),
    ROW(0x0012u, "EDH-DSS-DES-CBC-SHA"),
    ROW(0x0013u, "DHE-DSS-DES-CBC3-SHA"),
    ROW(0x0014u, "EXP-EDH-RSA-DES-CBC-SHA"),
    ROW(0x0015u, "EDH-RSA-DES-CBC-SHA"),
    ROW(0x0016u, "DHE-RSA-DES-CBC3-SHA"),
    ROW(0x0017u, "EXP-ADH-RC4-MD5"),
    ROW(0x0018u, "ADH-RC4-MD5"),
    ROW(0x0019u, "EXP-ADH-DES-CBC-SHA"),
    ROW(0x001Au, "ADH-DES-CBC-SHA"),
    ROW(0x001Bu, "ADH-DES-CBC3-SHA"),
    ROW(0x0032u, "DHE-DSS-AES128-SHA"),
    ROW(0x0033u, "DHE-RSA-AES128-SHA"),
    ROW(0x0034u, "ADH-AES128-SHA"),
    ROW(0x0038u, "DHE-DSS-AES256-SHA"),
    ROW(0x0039u, "DHE-RSA-AES256-SHA"),
    ROW(0x0040u, "DHE-DSS-AES128-SHA256"),
    ROW(0x003Au, "ADH-AES256-SHA"),
    ROW(0x003Bu, "NULL-SHA256"),
    ROW(0x0067u, "DHE-RSA-AES128-SHA256"),
    ROW(0x006Au, "DHE-DSS-AES256-SHA256"),
    ROW(0x006Bu, "DHE-RSA-AES256-SHA256"),
    ROW(0x006Cu, "ADH-AES128-SHA256"),
    ROW(0x006Du, "ADH-AES256-SHA256"),
    ROW(0x009Cu, "AES128-GCM-SHA256"),
    ROW(0x009Du, "AES256-GCM-SHA384"),
    ROW(0x009Eu, "DHE-RSA-AES128-GCM-SHA256"),
    ROW(0x009Fu, "DHE-RSA-AES256-GCM-SHA384"),
    ROW(0x00A2u, "DHE-DSS-AES128-GCM-SHA256"),
    ROW(0x00A3u, "DHE-DSS-AES256-GCM-SHA384"),
};

/* The rows are not sorted by id, so the search is linear. The returned text belongs to the table
   and must not be freed. */
const char *HTTP_GetCipherTextById(TlsCipherId uiId)
{
  for (int i = 0; i < HTTPS_CIPHER_ROWS; i++) {
    if (gstHttpsCiphers[i].uiId == uiId) {
      return gstHttpsCiphers[i].pszName;
    }
  }
  return NULL;
}
