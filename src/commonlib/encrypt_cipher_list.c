/* TLS cipher lists from cipher-suite ids, with the context's key-exchange parameters. */
#include <openssl/dh.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <string.h>

#include "checked_string.h"
#include "encrypt_cipher_table.h"
#include "keb_encrypt.h"
#include "xpal_file.h"
#include "xpal_mem.h"

#define CIPHER_NAME_SLOT 64u
#define X25519_CURVE 1034

const char *KEB_CPYPT_GetCypherNameById(TlsCipherId uiId)
{
  for (int i = 0; i < KEB_CIPHER_NAME_COUNT; i++) {
    if (g_astKebCipherNames[i].uiId == uiId) {
      return g_astKebCipherNames[i].pszName;
    }
  }
  return NULL;
}

/* The names of the known ids joined by ":"; unknown ids are left out. */
static void JoinNames(char *pszList, uint32_t uiSize, int32_t iCount, const TlsCipherId *puiIds)
{
  for (int32_t i = 0; i < iCount; i++) {
    const char *pszName = KEB_CPYPT_GetCypherNameById(puiIds[i]);
    size_t uiNameLen = pszName == NULL ? 0 : strlen(pszName);
    if (uiNameLen == 0 || uiNameLen >= CIPHER_NAME_SLOT) {
      continue;
    }
    if ((pszList[0] != '\0' && strcat_s(pszList, uiSize, ":") != 0) ||
        strcat_s(pszList, uiSize, pszName) != 0) {
      encrypt_log("strcat_s func fail");
    }
  }
}

/* The X25519 key and the file's DH parameters, each when there is one. */
static void SetKeyExchange(SSL_CTX *pstCtx, const char *pszDhParamFile)
{
  EC_KEY *pstEcdh = EC_KEY_new_by_curve_name(X25519_CURVE);
  if (pstEcdh != NULL) {
    (void)SSL_CTX_set_tmp_ecdh(pstCtx, pstEcdh);
    EC_KEY_free(pstEcdh);
  }
  FILE *pstFile = XPAL_Fopen(pszDhParamFile, "r");
  if (pstFile == NULL) {
    encrypt_log("PEM_read_DHparams NULL");
    return;
  }
  DH *pstDh = PEM_read_DHparams(pstFile, NULL, NULL, NULL);
  (void)XPAL_Fclose(pstFile);
  if (pstDh != NULL) {
    (void)SSL_CTX_set_tmp_dh(pstCtx, pstDh);
    DH_free(pstDh);
  }
}

uint32_t keb_set_tls_cipher_list(SSL_CTX *pstCtx, int32_t iCount, const TlsCipherId *puiIds,
                                 const char *pszDhParamFile)
{
  if (pstCtx == NULL || iCount < 1 || puiIds == NULL) {
    return 0;
  }
  if ((uint64_t)iCount * CIPHER_NAME_SLOT > UINT32_MAX) {
    encrypt_log("malloc fail");
    return 1;
  }
  const uint32_t uiSize = (uint32_t)iCount * CIPHER_NAME_SLOT;
  char *pszList = XPAL_MemTypeMallocS(uiSize, 0, 0, __LINE__, __FILE__);
  if (pszList == NULL) {
    encrypt_log("malloc fail");
    return 1;
  }
  JoinNames(pszList, uiSize, iCount, puiIds);
  /* OpenSSL refuses an empty list only after it emptied the context's: keep that one. */
  int iOk = pszList[0] != '\0' && SSL_CTX_set_cipher_list(pstCtx, pszList) == 1;
  XPAL_MemTypeFreeD(pszList, 0, __LINE__, __FILE__);
  if (!iOk) {
    encrypt_log("SSL_CTX_set_cipher_list fail");
    return 1;
  }
  if (pszDhParamFile != NULL) {
    SetKeyExchange(pstCtx, pszDhParamFile);
  }
  return 0;
}
