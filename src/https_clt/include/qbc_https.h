/* TLS for the HTTP client: the layer's start, control records that configure and hold a
 * client context, their binding to server URLs, the handshake time-out, and fields of
 * X.509 certificates for the application's own checks.
 *
 * A new control record verifies the peer: its chain against the configured CA files (or
 * the system's trust store when none is set) and its name against the host or address of
 * the URL of every connection, also through a proxy tunnel. It allows TLS 1.2 only until
 * QBC_HTTPS_SetSslVersion says otherwise. */
#ifndef QBC_HTTPS_H
#define QBC_HTTPS_H

#include "https_clt_api.h"

#include <assert.h>
#include <stdint.h>

HTTPS_CLT_BEGIN_DECLS

/* OpenSSL's own types, declared here so that users need not include its headers. */
struct x509_st;
struct x509_store_ctx_st;

#define HTTPS_OK 0u
#define HTTPS_ERR_BAD_ARG 0x22010001u
#define HTTPS_ERR_LIB_INIT 0x22010002u
#define HTTPS_ERR_NO_MEMORY 0x22010003u
#define HTTPS_ERR_FINAL 0x22010004u
#define HTTPS_ERR_NOT_FINAL 0x22010005u
#define HTTPS_ERR_NOT_INIT 0x22010006u
#define HTTPS_ERR_NOT_FOUND 0x22010008u
#define HTTPS_ERR_NO_METHOD 0x22010009u
#define HTTPS_ERR_NO_CONTEXT 0x2201000Au
#define HTTPS_ERR_CERT_FILE 0x2201000Bu
#define HTTPS_ERR_KEY_TYPE 0x2201000Du
#define HTTPS_ERR_KEY_FILE 0x2201000Eu
#define HTTPS_ERR_CA_FILE 0x22010010u
#define HTTPS_ERR_VERIFY_MODE 0x22010011u
#define HTTPS_ERR_CIPHER_LIST 0x22010012u
#define HTTPS_ERR_URL_FULL 0x22010013u
#define HTTPS_ERR_SOCKET_FULL 0x22010014u
#define HTTPS_ERR_DIR 0x22010015u
#define HTTPS_ERR_MUTEX 0x22010016u
#define HTTPS_ERR_ALREADY_SET 0x22010017u
#define HTTPS_ERR_NO_CA_IN_DIR 0x2200000Bu

/* Version flags. */
#define HTTPS_TLS_1_0 0x04u
#define HTTPS_TLS_1_1 0x08u
#define HTTPS_TLS_1_2 0x10u

/* File types and CA file modes. */
#define HTTPS_FILE_PEM 1u
#define HTTPS_FILE_ASN1 2u

#define HTTPS_VERIFY_NONE 0u
#define HTTPS_VERIFY_PEER 1u

#define HTTPS_CA_PATH_SIZE 256

typedef struct HttpsCtlPara HttpsCtlPara;

typedef struct {
  char szPath[HTTPS_CA_PATH_SIZE]; /* zero-terminated */
  uint32_t uiType;                 /* HTTPS_FILE_PEM or HTTPS_FILE_ASN1 (DER) */
} HttpsCaFile;
static_assert(sizeof(HttpsCaFile) == 260, "a path of 256 bytes and a 32-bit type");

/* Called after the handshake with the peer certificate and the socket's user data; 0
 * accepts the peer. */
typedef int32_t (*HttpsCheckFunc)(struct x509_st *pstCert, void *pUserData);
/* OpenSSL's verify callback: the pre-verification result and the store context. */
typedef int (*HttpsVerifyFunc)(int iPreverified, struct x509_store_ctx_st *pstStore);

/* A cipher-suite id as the common library has it: 0x03000000 ORed with the IANA code. */
typedef uint32_t TlsCipherId;

/* The cipher rows the client knows, by id and OpenSSL's name. */
#define HTTPS_CIPHER_ROWS 46
typedef struct {
  TlsCipherId uiId;
  const char *pszName;
} HttpsCipher;
HTTPS_CLT_API extern const HttpsCipher gstHttpsCiphers[HTTPS_CIPHER_ROWS];

/* Certificate fields. */
#define HTTPS_FIELD_VERSION 0
#define HTTPS_FIELD_SERIAL 1
#define HTTPS_FIELD_SIGNATURE_ALG 2
#define HTTPS_FIELD_ISSUER 3   /* + the attribute's position below */
#define HTTPS_FIELD_SUBJECT 20 /* + the attribute's position below */
#define HTTPS_FIELD_NOT_BEFORE 37
#define HTTPS_FIELD_NOT_AFTER 38
#define HTTPS_FIELD_KEY_TYPE 39
#define HTTPS_FIELD_PUBLIC_KEY 40
#define HTTPS_FIELD_ISSUER_UID 41
#define HTTPS_FIELD_SUBJECT_UID 42
#define HTTPS_FIELD_ISSUER_ALT_EMAIL 43
#define HTTPS_FIELD_ISSUER_ALT_DNS 44
#define HTTPS_FIELD_ISSUER_ALT_IP 45
#define HTTPS_FIELD_ISSUER_ALT_RID 46

/* Name attributes by position: countryName, organizationName, organizationalUnitName,
 * dnQualifier, stateOrProvinceName, serialNumber, localityName, title, surname, givenName,
 * initials, pseudonym, generationQualifier, emailAddress, domainComponent, commonName,
 * name. */
#define HTTPS_NAME_ATTRIBUTES 17

/* Data types of a field: a 4-byte integer, a zero-terminated text (the length counts the
 * zero byte), bytes. */
#define HTTPS_DATA_INT 0
#define HTTPS_DATA_TEXT 2
#define HTTPS_DATA_BYTES 3

/* The two times are 56 bytes on every target: a broken-down time of the C library with
 * the year counted from 1900, as tm_year is, and the month from 1; the fields after the
 * year and the bytes past the end of struct tm (44 bytes on 32-bit targets) are zero. */
typedef struct HttpsCertField HttpsCertField;

HTTPS_CLT_API uint32_t QBC_HTTPS_Init(void);
HTTPS_CLT_API uint32_t QBC_HTTPS_Uninit(void);
HTTPS_CLT_API uint32_t QBC_HTTPS_CreateCtlPara(HttpsCtlPara **ppstPara);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetSslVersion(HttpsCtlPara *pstPara, uint32_t uiFlags);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetCertificateChainFile(HttpsCtlPara *pstPara, const char *pszPath,
                                                         uint32_t uiType);
/* The password is held protected, never in clear; a null one keeps a stored password. */
HTTPS_CLT_API uint32_t QBC_HTTPS_SetPrivateKeyFile(HttpsCtlPara *pstPara, const char *pszPath,
                                                   uint32_t uiType, const char *pszPassword);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetTrustCaFile(HttpsCtlPara *pstPara, const char *pszPath,
                                                uint32_t uiMode);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetTrustCaFileList(HttpsCtlPara *pstPara,
                                                    const HttpsCaFile *pstFiles, uint32_t uiCount);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetTrustCaFileListInDir(HttpsCtlPara *pstPara, const char *pszDir);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetVerifyMode(HttpsCtlPara *pstPara, uint32_t uiMode);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetCipherList(HttpsCtlPara *pstPara, const TlsCipherId *puiIds,
                                               uint32_t uiCount, const char *pszDhParamFile);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetVerify(HttpsCtlPara *pstPara, HttpsCheckFunc pfnCheck);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetVerifyCallBackEx(HttpsCtlPara *pstPara,
                                                     HttpsVerifyFunc pfnVerify);
HTTPS_CLT_API void QBC_HTTPS_setCAKeyUsageMandatoryCheck(void *pArg, ...);
HTTPS_CLT_API uint32_t QBC_HTTPS_FinalCtlPara(HttpsCtlPara *pstPara);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetDefaultCtlPara(HttpsCtlPara *pstPara);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetCtlParaToUrl(const char *pszUrl, HttpsCtlPara *pstPara);
HTTPS_CLT_API void QBC_HTTPS_DeleteCtlParaToUrl(HttpsCtlPara *pstPara);
HTTPS_CLT_API void QBC_HTTPS_DestroyCtlPara(HttpsCtlPara *pstPara);
HTTPS_CLT_API uint32_t QBC_HTTPS_GetVersion(char *pszBuf, uint32_t uiSize);
HTTPS_CLT_API void QBC_HTTPS_DebugSwitchSet(uint32_t uiLevel);
HTTPS_CLT_API uint32_t QBC_HTTPS_SslLibGetLastError(void);
HTTPS_CLT_API uint32_t QBC_HTTPS_SetSslShakeHandTimeOut(uint32_t uiSeconds);
HTTPS_CLT_API uint32_t QBC_HTTPS_GetFieldFromCert(struct x509_st *pstCert, int32_t iFieldId,
                                                  HttpsCertField **ppstField);
HTTPS_CLT_API uint32_t QBC_HTTPS_GetFieldData(const HttpsCertField *pstField, int32_t *piFieldId,
                                              int32_t *piType, const uint8_t **ppucData,
                                              uint32_t *puiLen);
HTTPS_CLT_API void QBC_HTTPS_DestroyField(HttpsCertField *pstField);
HTTPS_CLT_API uint32_t QBC_HTTPS_GetFieldFromCertStore(void *pArg, ...);
HTTPS_CLT_API uint32_t QBC_HTTPS_EncodeCerfile(void *pArg, ...);

HTTPS_CLT_END_DECLS

#endif
