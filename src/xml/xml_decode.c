/* Decoding of names and values: entities, character references and CDATA sections. */
#include "xml_decode.h"

#include <ctype.h>
#include <string.h>

#define XML_MAX_CODE_POINT 0x10FFFFL

typedef struct {
  const char *pszName;
  size_t uiLen;
  char cChar;
} XmlEntity;

static const XmlEntity s_astEntities[] = {
    {"amp", 3, '&'}, {"lt", 2, '<'}, {"gt", 2, '>'}, {"apos", 4, '\''}, {"quot", 4, '"'},
};

static int HexDigit(char c)
{
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

/* The code point of a character reference's digits ("#65" or "#x41"), or -1 when they
 * are not digits of that base or exceed the largest code point. */
static long CharRefValue(const char *pszRef, size_t uiLen)
{
  if (uiLen < 2 || pszRef[0] != '#') {
    return -1;
  }
  const int iHex = pszRef[1] == 'x';
  const int iBase = iHex ? 16 : 10;
  size_t i = iHex ? 2 : 1;
  if (i == uiLen) {
    return -1;
  }
  long lValue = 0;
  for (; i < uiLen; i++) {
    const int iDigit = HexDigit(pszRef[i]);
    if (iDigit < 0 || iDigit >= iBase) {
      return -1;
    }
    lValue = lValue * iBase + iDigit;
    if (lValue > XML_MAX_CODE_POINT) {
      return -1;
    }
  }
  return lValue;
}

static int AllowedCodePoint(long lCode)
{
  if (lCode < 32) {
    return lCode == 9 || lCode == 10 || lCode == 13;
  }
  return !(lCode >= 0xD800 && lCode < 0xE000) && lCode != 0xFFFE && lCode != 0xFFFF;
}

static size_t PutUtf8(long lCode, char *pcOut)
{
  if (lCode < 0x80) {
    pcOut[0] = (char)lCode;
    return 1;
  }
  if (lCode < 0x800) {
    pcOut[0] = (char)(0xC0 | (lCode >> 6));
    pcOut[1] = (char)(0x80 | (lCode & 0x3F));
    return 2;
  }
  if (lCode < 0x10000) {
    pcOut[0] = (char)(0xE0 | (lCode >> 12));
    pcOut[1] = (char)(0x80 | ((lCode >> 6) & 0x3F));
    pcOut[2] = (char)(0x80 | (lCode & 0x3F));
    return 3;
  }
  pcOut[0] = (char)(0xF0 | (lCode >> 18));
  pcOut[1] = (char)(0x80 | ((lCode >> 12) & 0x3F));
  pcOut[2] = (char)(0x80 | ((lCode >> 6) & 0x3F));
  pcOut[3] = (char)(0x80 | (lCode & 0x3F));
  return 4;
}

/* One "&...;" at pcIn: its bytes into pcOut; the input consumed, or 0 when it is not one
 * of the predefined entities or an allowed character reference. */
static size_t DecodeReference(const char *pcIn, const char *pcEnd, char *pcOut, size_t *puiOut)
{
  const char *pcSemi = memchr(pcIn, ';', (size_t)(pcEnd - pcIn));
  if (pcSemi == NULL) {
    return 0;
  }
  const char *pcName = pcIn + 1;
  const size_t uiNameLen = (size_t)(pcSemi - pcName);
  for (size_t i = 0; i < sizeof(s_astEntities) / sizeof(s_astEntities[0]); i++) {
    if (uiNameLen == s_astEntities[i].uiLen &&
        memcmp(pcName, s_astEntities[i].pszName, uiNameLen) == 0) {
      pcOut[0] = s_astEntities[i].cChar;
      *puiOut = 1;
      return uiNameLen + 2;
    }
  }
  const long lCode = CharRefValue(pcName, uiNameLen);
  if (lCode < 0 || !AllowedCodePoint(lCode)) {
    return 0;
  }
  *puiOut = PutUtf8(lCode, pcOut);
  return uiNameLen + 2;
}

size_t XML_ReferenceLen(const char *pcAmp, const char *pcEnd)
{
  /* Only letters, digits and "#" can stand before the ";" of a reference: the scan stops
   * at the first other byte, so escaping a text stays linear. */
  const char *p = pcAmp + 1;
  while (p < pcEnd && (isalnum((unsigned char)*p) || *p == '#')) {
    p++;
  }
  if (p == pcEnd || *p != ';') {
    return 0;
  }
  char acOut[4];
  size_t uiOut = 0;
  return DecodeReference(pcAmp, p + 1, acOut, &uiOut);
}

/* Decodes into pcOut, which has room for uiLen bytes; the length written, or -1. */
static long DecodeInto(const char *pszRun, size_t uiLen, char *pcOut)
{
  const char *pcIn = pszRun;
  const char *pcEnd = pszRun + uiLen;
  char *pcDst = pcOut;
  while (pcIn < pcEnd) {
    const size_t uiLeft = (size_t)(pcEnd - pcIn);
    if (*pcIn == '&') {
      size_t uiOut = 0;
      const size_t uiUsed = DecodeReference(pcIn, pcEnd, pcDst, &uiOut);
      if (uiUsed == 0) {
        return -1;
      }
      pcIn += uiUsed;
      pcDst += uiOut;
    } else if (*pcIn == '<' && uiLeft >= XML_CDATA_OPEN_LEN &&
               memcmp(pcIn, XML_CDATA_OPEN, XML_CDATA_OPEN_LEN) == 0) {
      const char *pcBody = pcIn + XML_CDATA_OPEN_LEN;
      const char *pcClose = NULL;
      for (const char *p = pcBody; p + 3 <= pcEnd && pcClose == NULL; p++) {
        if (memcmp(p, XML_CDATA_CLOSE, 3) == 0) {
          pcClose = p;
        }
      }
      if (pcClose == NULL) {
        return -1;
      }
      memcpy(pcDst, pcBody, (size_t)(pcClose - pcBody));
      pcDst += pcClose - pcBody;
      pcIn = pcClose + 3;
    } else {
      *pcDst++ = *pcIn++;
    }
  }
  return pcDst - pcOut;
}

uint32_t XML_Decode(XmlMemSession *pstSession, const char *pszRun, size_t uiLen, char **ppszOut)
{
  *ppszOut = NULL;
  if (uiLen == 0) {
    return QBC_XML_OK;
  }
  /* Nothing decodes longer than it is written. */
  char *pszOut = XML_Malloc(pstSession, uiLen + 1);
  if (pszOut == NULL) {
    return QBC_XML_ERR_NO_MEMORY;
  }
  const long lLen = DecodeInto(pszRun, uiLen, pszOut);
  if (lLen < 0) {
    XML_Free(pstSession, pszOut);
    return QBC_XML_ERR_SYNTAX;
  }
  pszOut[lLen] = '\0';
  if (lLen == 0) {
    XML_Free(pstSession, pszOut);
    return QBC_XML_OK;
  }
  *ppszOut = pszOut;
  return QBC_XML_OK;
}
