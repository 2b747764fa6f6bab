/* Typed values: booleans and 8- to 32-bit integers as text and back. */
#include <string.h>

#include "checked_string.h"
#include "xml_internal.h"

/* Converts booleans and integers of 8 to 32 bits to text and back. XML_FormatTyped widens an
   integer through ReadTyped and prints it; XML_ParseTyped has ParseInteger check the text against
   the type's row in s_astRanges before StoreTyped narrows it. Integers pass through int64_t, which
   holds the signed and the unsigned 32-bit range alike. */
typedef struct {
  int iSigned;
  int64_t lMin;
  int64_t lMax;
} XmlIntRange;

/* Indexed by value type. QBC_XML_BOOL has no row here, so it must be handled before the lookup. */
static const XmlIntRange s_astRanges[] = {
    [QBC_XML_INT32] = {1, INT32_MIN, INT32_MAX}, [QBC_XML_UINT32] = {0, 0, UINT32_MAX},
    [QBC_XML_INT16] = {1, INT16_MIN, INT16_MAX}, [QBC_XML_UINT16] = {0, 0, UINT16_MAX},
    [QBC_XML_INT8] = {1, INT8_MIN, INT8_MAX},    [QBC_XML_UINT8] = {0, 0, UINT8_MAX},
};

static int64_t ReadTyped(uint32_t uiValueType, const void *pValue)
{
  switch (uiValueType) {
    case QBC_XML_INT32:
      return *(const int32_t *)pValue;
    case QBC_XML_UINT32:
      return *(const uint32_t *)pValue;
    case QBC_XML_INT16:
      return *(const int16_t *)pValue;
    case QBC_XML_UINT16:
      return *(const uint16_t *)pValue;
    case QBC_XML_INT8:
      return *(const int8_t *)pValue;
    default:
      return *(const uint8_t *)pValue;
  }
}

static void StoreTyped(uint32_t uiValueType, int64_t lValue, void *pResult)
{
  /* Signed and unsigned types of one width share a store, as the low bits are the same: -1 as a
     16-bit value is stored as 0xFFFF and reads back as -1. */
  switch (uiValueType) {
    case QBC_XML_INT32:
    case QBC_XML_UINT32:
      *(uint32_t *)pResult = (uint32_t)lValue;
      break;
    case QBC_XML_INT16:
    case QBC_XML_UINT16:
      *(uint16_t *)pResult = (uint16_t)lValue;
      break;
    default:
      *(uint8_t *)pResult = (uint8_t)lValue;
      break;
  }
}

uint32_t XML_FormatTyped(uint32_t uiValueType, const void *pValue, char *pszText, size_t uiSize)
{
  if (uiValueType > QBC_XML_UINT8 || pValue == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  int iRet = 0;
  if (uiValueType == QBC_XML_BOOL) {
    iRet = strcpy_s(pszText, uiSize, *(const int32_t *)pValue != 0 ? "true" : "false");
  } else {
    /* The comparison turns a length or a negative result into 0 or 1, so that zero means success
       as it does for strcpy_s. */
    iRet = sprintf_s(pszText, uiSize, "%lld", (long long)ReadTyped(uiValueType, pValue)) < 0;
  }
  return iRet == 0 ? QBC_XML_OK : QBC_XML_ERR_PARAM;
}

/* Optional sign (signed types only), leading zeros, then digits to the end of the text. */
static int ParseInteger(const char *pszText, const XmlIntRange *pstRange, int64_t *plValue)
{
  int iNegative = 0;
  if (pstRange->iSigned && (*pszText == '+' || *pszText == '-')) {
    iNegative = *pszText == '-';
    pszText++;
  }
  /* Refuses an empty text and a lone sign. */
  if (*pszText == '\0') {
    return 0;
  }
  int64_t lMagnitude = 0;
  for (; *pszText != '\0'; pszText++) {
    if (*pszText < '0' || *pszText > '9') {
      return 0;
    }
    lMagnitude = lMagnitude * 10 + (*pszText - '0');
    /* Tested after each digit so that a long text cannot overflow the sum; leading zeros do no
       harm. */
    if (lMagnitude > (int64_t)UINT32_MAX + 1) {
      return 0;
    }
  }
  const int64_t lValue = iNegative ? -lMagnitude : lMagnitude;
  /* For QBC_XML_INT8, "-128" passes as the lowest value while "128" is refused. */
  if (lValue < pstRange->lMin || lValue > pstRange->lMax) {
    return 0;
  }
  *plValue = lValue;
  return 1;
}

uint32_t XML_ParseTyped(const char *pszText, uint32_t uiValueType, void *pResult)
{
  if (uiValueType > QBC_XML_UINT8 || pResult == NULL || pszText == NULL) {
    return QBC_XML_ERR_PARAM;
  }
  /* Booleans are stored as int32_t, and only these four exact spellings count; "True" is refused. */
  if (uiValueType == QBC_XML_BOOL) {
    if (strcmp(pszText, "true") == 0 || strcmp(pszText, "1") == 0) {
      *(int32_t *)pResult = 1;
    } else if (strcmp(pszText, "false") == 0 || strcmp(pszText, "0") == 0) {
      *(int32_t *)pResult = 0;
    } else {
      return QBC_XML_ERR_PARAM;
    }
    return QBC_XML_OK;
  }
  int64_t lValue = 0;
  if (!ParseInteger(pszText, &s_astRanges[uiValueType], &lValue)) {
    return QBC_XML_ERR_PARAM;
  }
  StoreTyped(uiValueType, lValue, pResult);
  return QBC_XML_OK;
}
