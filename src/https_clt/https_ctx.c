/* Building a control record's client context: signature algorithms, the client's
 * certificate and key, the trust anchors, verification, cipher suites and versions. */
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <stddef.h>

#include "checked_string.h"
#include "https_tls.h"
#include "xpal_mem.h"

/* Turns a filled-in control record into an OpenSSL client context, once per record.
   QBC_HTTPS_FinalCtlPara creates the context and passes it to Configure, which applies the
   certificate before the key, then the trust anchors, verification, cipher suites and versions. A
   step that reports an error ends the run with its own code, and the half-built context is freed.
   Only a configured context is stored in the record, where PrepareTls finds it to make connection
   objects. */
#define VERIFY_DEPTH 10
#define DEFAULT_CIPHER_COUNT 8

/* Forward-secret suites only: the RSA key-exchange rows (AES256-SHA, AES128-SHA) are left
 * to applications that name them. */
static const TlsCipherId s_auiDefaultCiphers[DEFAULT_CIPHER_COUNT] = {
    0x0300C030u, 0x0300C02Fu, 0x0300C02Cu, 0x0300C02Bu,
    0x03000039u, 0x03000038u, 0x03000033u, 0x03000032u,
};

/* Hash and signature pairs: RSA, DSA, ECDSA, each with SHA-512 down to SHA-1. */
static const int s_aiSigAlgs[] = {
    NID_sha512, EVP_PKEY_RSA, NID_sha384, EVP_PKEY_RSA, NID_sha256, EVP_PKEY_RSA,
    NID_sha224, EVP_PKEY_RSA, NID_sha1,   EVP_PKEY_RSA, NID_sha512, EVP_PKEY_DSA,
    NID_sha384, EVP_PKEY_DSA, NID_sha256, EVP_PKEY_DSA, NID_sha224, EVP_PKEY_DSA,
    NID_sha1,   EVP_PKEY_DSA, NID_sha512, EVP_PKEY_EC,  NID_sha384, EVP_PKEY_EC,
    NID_sha256, EVP_PKEY_EC,  NID_sha224, EVP_PKEY_EC,  NID_sha1,   EVP_PKEY_EC,
};

/* The callers cast an accepted value straight to OpenSSL's file type argument, so this test has to
   come before each cast. */
static int32_t IsFileType(uint32_t uiType)
{
  return uiType == HTTPS_FILE_PEM || uiType == HTTPS_FILE_ASN1;
}

/* The key file under the password, which is in clear only for this call. */
static uint32_t UseKey(SSL_CTX *pstCtx, const HttpsCtlPara *pstPara)
{
  const CommonEncryptRecord *pstPassword = &pstPara->stKeyPassword;
  char *pszPassword = NULL;
  uint32_t uiLen = 0;
  if (pstPassword->pucCipher != NULL) {
    pszPassword = XPAL_MemTypeMallocS(pstPassword->uiLen, 0, HTTPS_MEM_TYPE, __LINE__, __FILE__);
    if (pszPassword == NULL || KEB_CommonDecryptEx(pstPassword, pszPassword, &uiLen) != 0) {
      (void)XPAL_MemTypeFreeD(pszPassword, HTTPS_MEM_TYPE, __LINE__, __FILE__);
      return HTTPS_ERR_KEY_FILE;
    }
    /* No password callback is installed here, so OpenSSL's default one runs and takes this user
       data as the password string for an encrypted PEM key. */
    SSL_CTX_set_default_passwd_cb_userdata(pstCtx, pszPassword);
  }
  uint32_t uiRet = HTTPS_OK;
  if (pstPara->pszKeyFile != NULL) {
    if (!IsFileType(pstPara->uiKeyFileType)) {
      uiRet = HTTPS_ERR_KEY_TYPE;
    } else if (SSL_CTX_use_PrivateKey_file(pstCtx, pstPara->pszKeyFile,
                                           (int)pstPara->uiKeyFileType) != 1) {
      uiRet = HTTPS_ERR_KEY_FILE;
    }
  }
  if (pszPassword != NULL) {
    /* The context outlives this call, so it must let go of the buffer before the wipe and free
       below; otherwise a later key load would read freed memory. */
    SSL_CTX_set_default_passwd_cb_userdata(pstCtx, NULL);
    (void)memset_s(pszPassword, pstPassword->uiLen, 0, pstPassword->uiLen);
    (void)XPAL_MemTypeFreeD(pszPassword, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  }
  return uiRet;
}

/* One trust anchor file, PEM as a verify location or DER through a file lookup. */
static int32_t LoadCa(SSL_CTX *pstCtx, const char *pszPath, uint32_t uiType)
{
  if (uiType == HTTPS_FILE_PEM) {
    return SSL_CTX_load_verify_locations(pstCtx, pszPath, NULL) == 1;
  }
  if (uiType != HTTPS_FILE_ASN1) {
    return 0;
  }
  /* The lookup belongs to the context's store and goes with it, so there is nothing to free here. */
  X509_LOOKUP *pstLookup =
      X509_STORE_add_lookup(SSL_CTX_get_cert_store(pstCtx), X509_LOOKUP_file());
  return pstLookup != NULL && X509_LOOKUP_load_file(pstLookup, pszPath, X509_FILETYPE_ASN1) > 0;
}

/* The configured anchors; the system's trust store when verification has none. */
static uint32_t LoadTrust(SSL_CTX *pstCtx, const HttpsCtlPara *pstPara)
{
  if (pstPara->pszCaFile != NULL && !LoadCa(pstCtx, pstPara->pszCaFile, pstPara->uiCaFileMode)) {
    return HTTPS_ERR_CA_FILE;
  }
  for (uint32_t i = 0; i < pstPara->uiCaCount; i++) {
    if (!LoadCa(pstCtx, pstPara->pstCaList[i].szPath, pstPara->pstCaList[i].uiType)) {
      return HTTPS_ERR_CA_FILE;
    }
  }
  /* The system's store is a fallback, not an addition: one configured file or list entry is enough
     to leave it out, and the peer must then chain to the configured anchors. */
  if (pstPara->uiVerifyMode == HTTPS_VERIFY_PEER && pstPara->pszCaFile == NULL &&
      pstPara->uiCaCount == 0 && SSL_CTX_set_default_verify_paths(pstCtx) != 1) {
    return HTTPS_ERR_CA_FILE;
  }
  return HTTPS_OK;
}

static uint32_t UseCiphers(SSL_CTX *pstCtx, const HttpsCtlPara *pstPara)
{
  /* A list pointer with a zero count is refused instead of falling back to the defaults, so a
     caller's empty list is not silently widened to eight suites. */
  if (pstPara->puiCipherIds != NULL && pstPara->uiCipherCount == 0) {
    return HTTPS_ERR_BAD_ARG;
  }
  /* The DH parameter file goes along only with the caller's own list; with the default suites it
     is passed as NULL even when the record names one. */
  const int32_t iOwn = pstPara->puiCipherIds != NULL;
  uint32_t uiRet = keb_set_tls_cipher_list(
      pstCtx, iOwn ? (int32_t)pstPara->uiCipherCount : DEFAULT_CIPHER_COUNT,
      iOwn ? pstPara->puiCipherIds : s_auiDefaultCiphers, iOwn ? pstPara->pszDhParamFile : NULL);
  return uiRet != 0 ? HTTPS_ERR_CIPHER_LIST : HTTPS_OK;
}

/* Every version is refused but those the flags allow; TLS 1.3 never is. */
static void UseVersions(SSL_CTX *pstCtx, uint16_t usFlags)
{
  /* Starts with every listed version refused and lifts one refusal per flag. With HTTPS_TLS_1_2
     alone, the refusals of SSLv3, TLS 1.0, 1.1 and 1.3 remain and only TLS 1.2 can be agreed; with
     no flag set, no version is left. */
  uint64_t ullOptions =
      SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1 | SSL_OP_NO_TLSv1_2 | SSL_OP_NO_TLSv1_3;
  if ((usFlags & HTTPS_TLS_1_0) != 0) {
    ullOptions &= ~(uint64_t)SSL_OP_NO_TLSv1;
  }
  if ((usFlags & HTTPS_TLS_1_1) != 0) {
    ullOptions &= ~(uint64_t)SSL_OP_NO_TLSv1_1;
  }
  if ((usFlags & HTTPS_TLS_1_2) != 0) {
    ullOptions &= ~(uint64_t)SSL_OP_NO_TLSv1_2;
  }
  (void)SSL_CTX_set_options(pstCtx, ullOptions);
}

static uint32_t Configure(SSL_CTX *pstCtx, const HttpsCtlPara *pstPara)
{
  (void)SSL_CTX_set1_sigalgs(pstCtx, s_aiSigAlgs, (long)(sizeof(s_aiSigAlgs) / sizeof(int)));
  /* The certificate goes in before the key because OpenSSL compares a new key with the certificate
     already loaded, so a pair that does not match fails in UseKey. */
  if (pstPara->pszCertFile != NULL &&
      (!IsFileType(pstPara->uiCertFileType) ||
       SSL_CTX_use_certificate_file(pstCtx, pstPara->pszCertFile, (int)pstPara->uiCertFileType) !=
           1)) {
    return HTTPS_ERR_CERT_FILE;
  }
  uint32_t uiRet = UseKey(pstCtx, pstPara);
  if (uiRet == HTTPS_OK) {
    uiRet = LoadTrust(pstCtx, pstPara);
  }
  if (uiRet != HTTPS_OK) {
    return uiRet;
  }
  if (pstPara->uiVerifyMode > HTTPS_VERIFY_PEER) {
    return HTTPS_ERR_VERIFY_MODE;
  }
  SSL_CTX_set_verify(pstCtx,
                     pstPara->uiVerifyMode == HTTPS_VERIFY_PEER ? SSL_VERIFY_PEER : SSL_VERIFY_NONE,
                     pstPara->pfnVerify);
  /* OpenSSL counts only the intermediate certificates here, so up to ten may stand between the
     peer's certificate and the trust anchor. */
  SSL_CTX_set_verify_depth(pstCtx, VERIFY_DEPTH);
  uiRet = UseCiphers(pstCtx, pstPara);
  if (uiRet == HTTPS_OK) {
    UseVersions(pstCtx, pstPara->usVersionFlags);
  }
  return uiRet;
}

uint32_t QBC_HTTPS_FinalCtlPara(HttpsCtlPara *pstPara)
{
  if (pstPara == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  /* A second call after a success is refused, as it would overwrite pstCtx and lose the first
     context. */
  if (pstPara->iFinal != 0) {
    return HTTPS_ERR_FINAL;
  }
  const SSL_METHOD *pstMethod = TLS_client_method();
  if (pstMethod == NULL) {
    return HTTPS_ERR_NO_METHOD;
  }
  SSL_CTX *pstCtx = SSL_CTX_new(pstMethod);
  if (pstCtx == NULL) {
    return HTTPS_ERR_NO_CONTEXT;
  }
  uint32_t uiRet = Configure(pstCtx, pstPara);
  if (uiRet != HTTPS_OK) {
    SSL_CTX_free(pstCtx);
    return uiRet;
  }
  /* Ownership of the context passes to the record here. After a failure iFinal is still 0, so the
     caller can correct the record and call again. */
  pstPara->pstCtx = pstCtx;
  pstPara->iFinal = 1;
  return HTTPS_OK;
}
