/* Fields of X.509 certificates for the application's own checks. */
#include <openssl/conf.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stddef.h>
#include <time.h>

#include "checked_string.h"
#include "https_tls.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Copies one field of a certificate, chosen by number, into a record the application owns.
   QBC_HTTPS_GetFieldFromCert sorts the number into issuer or subject names, issuer alternative
   names or single fields, and the reader for that group fetches the value through OpenSSL. The
   readers end in MakeField, which makes the copy, so a record outlives its certificate.
   QBC_HTTPS_GetFieldData then lends out the contents until QBC_HTTPS_DestroyField frees them. A
   field the certificate lacks gives HTTPS_ERR_NOT_FOUND, apart from failed allocation. */
#define FIELD_ID_MAX 46
#define NAME_TEXT_SIZE 256
#define PUBLIC_KEY_BYTES 8u
#define CERT_TIME_BYTES 56u

/* Keeps the union in TimeField at exactly 56 bytes; a target with a larger struct tm fails to
   compile instead of changing the record's size. */
_Static_assert(sizeof(struct tm) <= CERT_TIME_BYTES, "a broken-down time fits the record");

/* One extracted value. pucData is the record's own copy and is null when uiLen is 0; for text,
   uiLen counts the terminating NUL. */
struct HttpsCertField {
  int32_t iFieldId;
  int32_t iType;
  uint8_t *pucData;
  uint32_t uiLen;
};

/* The order is the field numbering: NamesField indexes this table with the field number less the
   first issuer or subject number. Entry 0, the country, therefore serves both HTTPS_FIELD_ISSUER
   and HTTPS_FIELD_SUBJECT, and moving a row changes what a field number returns. */
static const int s_aiNameNids[HTTPS_NAME_ATTRIBUTES] = {
    NID_countryName,
    NID_organizationName,
    NID_organizationalUnitName,
    NID_dnQualifier,
    NID_stateOrProvinceName,
    NID_serialNumber,
    NID_localityName,
    NID_title,
    NID_surname,
    NID_givenName,
    NID_initials,
    NID_pseudonym,
    NID_generationQualifier,
    NID_pkcs9_emailAddress,
    NID_domainComponent,
    NID_commonName,
    NID_name,
};

/* Kinds of issuer alternative names, as OpenSSL names them, from field 43 on. */
static const char *const s_apszAltKinds[] = {"email", "DNS", "IP Address", "Registered ID"};

/* Allocates the record and its data before checking either, so one exit frees whatever was
   obtained. The caller's pointer is written only on success. */
static uint32_t MakeField(int32_t iFieldId, int32_t iType, const void *pData, uint32_t uiLen,
                          HttpsCertField **ppstField)
{
  HttpsCertField *pstField =
      XPAL_MemTypeMallocS(sizeof(HttpsCertField), 0, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  uint8_t *pucData =
      uiLen == 0 ? NULL : XPAL_MemTypeMallocD(uiLen, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  /* A null data pointer counts as failure only when bytes were asked for, since an empty value is
     stored without a buffer. */
  if (pstField == NULL || (uiLen != 0 && pucData == NULL)) {
    (void)XPAL_MemTypeFreeD(pstField, HTTPS_MEM_TYPE, __LINE__, __FILE__);
    (void)XPAL_MemTypeFreeD(pucData, HTTPS_MEM_TYPE, __LINE__, __FILE__);
    return HTTPS_ERR_NO_MEMORY;
  }
  if (uiLen != 0) {
    (void)memcpy_s(pucData, uiLen, pData, uiLen);
  }
  *pstField = (HttpsCertField){iFieldId, iType, pucData, uiLen};
  *ppstField = pstField;
  return HTTPS_OK;
}

/* The data is the four bytes of the integer in the machine's own byte order. */
static uint32_t IntField(int32_t iFieldId, int32_t iValue, HttpsCertField **ppstField)
{
  return MakeField(iFieldId, HTTPS_DATA_INT, &iValue, sizeof(iValue), ppstField);
}

/* The length includes the NUL, so "abc" is stored as 4 bytes and can be used as a C string. */
static uint32_t TextField(int32_t iFieldId, const char *pszText, HttpsCertField **ppstField)
{
  return MakeField(iFieldId, HTTPS_DATA_TEXT, pszText, (uint32_t)strlen(pszText) + 1, ppstField);
}

/* Takes the content bytes alone, without the ASN.1 tag and length. Optional certificate parts
   arrive here as null and become "not found". */
static uint32_t StringField(int32_t iFieldId, const ASN1_STRING *pstString,
                            HttpsCertField **ppstField)
{
  if (pstString == NULL) {
    return HTTPS_ERR_NOT_FOUND;
  }
  return MakeField(iFieldId, HTTPS_DATA_BYTES, ASN1_STRING_get0_data(pstString),
                   (uint32_t)ASN1_STRING_length(pstString), ppstField);
}

/* The value is the encoded object identifier of the algorithm, not its name and not the signature
   itself. */
static uint32_t SignatureAlgField(X509 *pstCert, HttpsCertField **ppstField)
{
  const X509_ALGOR *pstAlg = NULL;
  const ASN1_OBJECT *pstObject = NULL;
  X509_get0_signature(NULL, &pstAlg, pstCert);
  if (pstAlg != NULL) {
    X509_ALGOR_get0(&pstObject, NULL, NULL, pstAlg);
  }
  if (pstObject == NULL || OBJ_length(pstObject) == 0) {
    return HTTPS_ERR_NOT_FOUND;
  }
  return MakeField(HTTPS_FIELD_SIGNATURE_ALG, HTTPS_DATA_BYTES, OBJ_get0_data(pstObject),
                   (uint32_t)OBJ_length(pstObject), ppstField);
}

/* The text of the first occurrence of an attribute, cut to 255 characters. */
static uint32_t NameField(int32_t iFieldId, X509_NAME *pstName, int iNid,
                          HttpsCertField **ppstField)
{
  char szText[NAME_TEXT_SIZE];
  /* OpenSSL returns a negative length for an absent attribute; an empty one gives 0 and is stored
     as a lone NUL. */
  if (pstName == NULL || X509_NAME_get_text_by_NID(pstName, iNid, szText, sizeof(szText)) < 0) {
    return HTTPS_ERR_NOT_FOUND;
  }
  return TextField(iFieldId, szText, ppstField);
}

/* Four-digit years read right: the century is OpenSSL's reading of either time form,
 * parsed straight into the broken-down time, so no time_t limits it. The record is a
 * broken-down time padded with zeros to the same size on every target (struct tm is
 * 44 bytes on 32-bit ones). */
static uint32_t TimeField(int32_t iFieldId, const ASN1_TIME *pstTime, HttpsCertField **ppstField)
{
  struct tm stFull;
  /* The null test has to come first, because ASN1_TIME_to_tm fills in the current time when it is
     given null. */
  if (pstTime == NULL || ASN1_TIME_to_tm(pstTime, &stFull) != 1) {
    return HTTPS_ERR_NOT_FOUND;
  }
  union {
    uint8_t aucBytes[CERT_TIME_BYTES]; /* first, so that the initialiser zeroes all of it */
    struct tm stTime;
  } uTime = {{0}};
  /* Copying member by member leaves the weekday, the day of the year and any platform extras zero,
     which assigning the whole structure would not. */
  uTime.stTime.tm_sec = stFull.tm_sec;
  uTime.stTime.tm_min = stFull.tm_min;
  uTime.stTime.tm_hour = stFull.tm_hour;
  uTime.stTime.tm_mday = stFull.tm_mday;
  /* The month is stored from 1 to 12, while the year keeps the offset from 1900: January 2025
     becomes month 1, year 125. */
  uTime.stTime.tm_mon = stFull.tm_mon + 1;
  uTime.stTime.tm_year = stFull.tm_year;
  return MakeField(iFieldId, HTTPS_DATA_BYTES, uTime.aucBytes, CERT_TIME_BYTES, ppstField);
}

/* The first bytes of the subject's public key as the certificate carries it. */
static uint32_t PublicKeyField(X509 *pstCert, HttpsCertField **ppstField)
{
  const ASN1_BIT_STRING *pstKey = X509_get0_pubkey_bitstr(pstCert);
  /* A key shorter than 8 bytes is reported as not found, so a successful result has the full
     length. */
  if (pstKey == NULL || ASN1_STRING_length(pstKey) < (int)PUBLIC_KEY_BYTES) {
    return HTTPS_ERR_NOT_FOUND;
  }
  return MakeField(HTTPS_FIELD_PUBLIC_KEY, HTTPS_DATA_BYTES, ASN1_STRING_get0_data(pstKey),
                   PUBLIC_KEY_BYTES, ppstField);
}

static uint32_t KeyTypeField(X509 *pstCert, HttpsCertField **ppstField)
{
  /* The key still belongs to the certificate and must not be freed here. It is null when OpenSSL
     cannot decode it. */
  EVP_PKEY *pstKey = X509_get0_pubkey(pstCert);
  if (pstKey == NULL) {
    return HTTPS_ERR_NOT_FOUND;
  }
  /* The value is OpenSSL's own number for the key type, such as EVP_PKEY_RSA. */
  return IntField(HTTPS_FIELD_KEY_TYPE, EVP_PKEY_base_id(pstKey), ppstField);
}

static uint32_t UniqueIdField(X509 *pstCert, int32_t iFieldId, HttpsCertField **ppstField)
{
  const ASN1_BIT_STRING *pstIssuer = NULL;
  const ASN1_BIT_STRING *pstSubject = NULL;
  /* Both identifiers are optional in a certificate, and OpenSSL leaves null for a missing one,
     which StringField handles. */
  X509_get0_uids(pstCert, &pstIssuer, &pstSubject);
  return StringField(iFieldId, iFieldId == HTTPS_FIELD_ISSUER_UID ? pstIssuer : pstSubject,
                     ppstField);
}

/* The value of the first name of the kind in a decoded issuerAltName; an extension that
 * does not decode ends the search. */
static uint32_t FirstAltName(X509_EXTENSION *pstExt, const char *pszKind, int32_t iFieldId,
                             HttpsCertField **ppstField, int32_t *piEnd)
{
  GENERAL_NAMES *pstNames = X509V3_EXT_d2i(pstExt);
  if (pstNames == NULL) {
    *piEnd = 1;
    return HTTPS_ERR_NOT_FOUND;
  }
  /* The list of name and value pairs is separate from the decoded names, so both are freed below.
     Should it be null, its count is -1 and the loop is skipped. */
  STACK_OF(CONF_VALUE) *pstValues = i2v_GENERAL_NAMES(NULL, pstNames, NULL);
  uint32_t uiRet = HTTPS_ERR_NOT_FOUND;
  /* Any result other than "not found" stops the loop, so a failed copy is reported instead of
     being hidden by a later name. */
  for (int i = 0; i < sk_CONF_VALUE_num(pstValues) && uiRet == HTTPS_ERR_NOT_FOUND; i++) {
    const CONF_VALUE *pstValue = sk_CONF_VALUE_value(pstValues, i);
    if (pstValue->name != NULL && pstValue->value != NULL &&
        XPAL_StrCmp(pstValue->name, pszKind) == 0) {
      uiRet = TextField(iFieldId, pstValue->value, ppstField);
    }
  }
  sk_CONF_VALUE_pop_free(pstValues, X509V3_conf_free);
  GENERAL_NAMES_free(pstNames);
  return uiRet;
}

static uint32_t IssuerAltField(X509 *pstCert, int32_t iFieldId, HttpsCertField **ppstField)
{
  /* The range check in QBC_HTTPS_GetFieldFromCert keeps this index within the table: field 43
     gives 0, "email", and field 46 gives 3, "Registered ID". A new kind needs FIELD_ID_MAX raised
     with it. */
  const char *pszKind = s_apszAltKinds[iFieldId - HTTPS_FIELD_ISSUER_ALT_EMAIL];
  int32_t iEnd = 0;
  for (int i = 0; i < X509_get_ext_count(pstCert) && !iEnd; i++) {
    X509_EXTENSION *pstExt = X509_get_ext(pstCert, i);
    int iNid = OBJ_obj2nid(X509_EXTENSION_get_object(pstExt));
    const char *pszShort = iNid == NID_undef ? NULL : OBJ_nid2sn(iNid);
    if (pszShort == NULL) {
      break;
    }
    if (XPAL_StrCmp(pszShort, "issuerAltName") != 0) {
      continue;
    }
    uint32_t uiRet = FirstAltName(pstExt, pszKind, iFieldId, ppstField, &iEnd);
    /* An extension that decodes but holds no name of this kind lets the search go on to the next
       one. */
    if (uiRet != HTTPS_ERR_NOT_FOUND) {
      return uiRet;
    }
  }
  return HTTPS_ERR_NOT_FOUND;
}

static uint32_t NamesField(X509 *pstCert, int32_t iFieldId, HttpsCertField **ppstField)
{
  if (iFieldId < HTTPS_FIELD_SUBJECT) {
    return NameField(iFieldId, X509_get_issuer_name(pstCert),
                     s_aiNameNids[iFieldId - HTTPS_FIELD_ISSUER], ppstField);
  }
  return NameField(iFieldId, X509_get_subject_name(pstCert),
                   s_aiNameNids[iFieldId - HTTPS_FIELD_SUBJECT], ppstField);
}

uint32_t QBC_HTTPS_GetFieldFromCert(X509 *pstCert, int32_t iFieldId, HttpsCertField **ppstField)
{
  if (pstCert == NULL || ppstField == NULL || iFieldId < 0 || iFieldId > FIELD_ID_MAX) {
    return HTTPS_ERR_BAD_ARG;
  }
  /* Names and alternative names are taken out by range first, so the switch sees only the single
     fields. */
  if (iFieldId >= HTTPS_FIELD_ISSUER && iFieldId < HTTPS_FIELD_NOT_BEFORE) {
    return NamesField(pstCert, iFieldId, ppstField);
  }
  if (iFieldId >= HTTPS_FIELD_ISSUER_ALT_EMAIL) {
    return IssuerAltField(pstCert, iFieldId, ppstField);
  }
  switch (iFieldId) {
    case HTTPS_FIELD_VERSION:
      /* X.509 versions count from zero in the encoding, so a version 3 certificate yields 2. */
      return IntField(iFieldId, (int32_t)X509_get_version(pstCert), ppstField);
    case HTTPS_FIELD_SERIAL:
      return StringField(iFieldId, X509_get0_serialNumber(pstCert), ppstField);
    case HTTPS_FIELD_SIGNATURE_ALG:
      return SignatureAlgField(pstCert, ppstField);
    case HTTPS_FIELD_NOT_BEFORE:
      return TimeField(iFieldId, X509_get0_notBefore(pstCert), ppstField);
    case HTTPS_FIELD_NOT_AFTER:
      return TimeField(iFieldId, X509_get0_notAfter(pstCert), ppstField);
    case HTTPS_FIELD_KEY_TYPE:
      return KeyTypeField(pstCert, ppstField);
    case HTTPS_FIELD_PUBLIC_KEY:
      return PublicKeyField(pstCert, ppstField);
    /* A number without a case of its own is read as a unique identifier: the issuer's for
       HTTPS_FIELD_ISSUER_UID, otherwise the subject's. */
    default:
      return UniqueIdField(pstCert, iFieldId, ppstField);
  }
}

/* Each output may be null when the caller does not want it. The data pointer is lent, not copied,
   and is valid until QBC_HTTPS_DestroyField. */
uint32_t QBC_HTTPS_GetFieldData(const HttpsCertField *pstField, int32_t *piFieldId, int32_t *piType,
                                const uint8_t **ppucData, uint32_t *puiLen)
{
  if (pstField == NULL) {
    return HTTPS_ERR_BAD_ARG;
  }
  if (piFieldId != NULL) {
    *piFieldId = pstField->iFieldId;
  }
  if (piType != NULL) {
    *piType = pstField->iType;
  }
  if (ppucData != NULL) {
    *ppucData = pstField->pucData;
  }
  if (puiLen != NULL) {
    *puiLen = pstField->uiLen;
  }
  return HTTPS_OK;
}

void QBC_HTTPS_DestroyField(HttpsCertField *pstField)
{
  if (pstField != NULL) {
    (void)XPAL_MemTypeFreeD(pstField->pucData, HTTPS_MEM_TYPE, __LINE__, __FILE__);
    (void)XPAL_MemTypeFreeD(pstField, HTTPS_MEM_TYPE, __LINE__, __FILE__);
  }
}
