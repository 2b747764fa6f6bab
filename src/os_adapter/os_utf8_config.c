/* Conversions between UTF-8 (the six-byte FSS-UTF form) and wide strings of
 * 32-bit code units. */
#include "xpal_string.h"

#include "xpal_mem.h"

#include "checked_string.h"

#include <stdio.h>

/* One row per sequence length, index 0 for one byte. */
typedef struct {
  /* Bits of the lead byte that identify the sequence length. */
  uint32_t uiLeadMask;
  /* What those bits must equal; encoding also uses it as the marker of the lead byte. */
  uint32_t uiLeadValue;
  /* Number of value bits carried by the continuation bytes, six for each. */
  uint32_t uiShift;
  /* Largest value this length holds, also used to strip the lead marker after decoding. */
  uint32_t uiValueMask;
  /* Smallest value allowed at this length; a smaller one should have used fewer bytes. */
  uint32_t uiSmallest;
} Utf8Row;

/* Row order matters, because a length n is looked up at index n - 1 and RowOf searches upwards. */
static const Utf8Row s_astUtf8Table[] = {
    {0x80, 0x00, 0, 0x7F, 0},
    {0xE0, 0xC0, 6, 0x7FF, 0x80},
    {0xF0, 0xE0, 12, 0xFFFF, 0x800},
    {0xF8, 0xF0, 18, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 24, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 30, 0x7FFFFFFF, 0x4000000},
};

#define UTF8_MAX_BYTES 6

/* True for bytes of the form 10xxxxxx. The terminator fails this test, which is what stops the
   decoding loops at the end of the text. */
static int IsContinuation(unsigned char ucByte)
{
  return (ucByte & 0xC0u) == 0x80u;
}

/* Sequence length a lead byte announces (2 to 6), or 0 for no row. */
static int LeadLength(unsigned char ucLead)
{
  /* Starts at row 1, so ASCII bytes give 0 as well as stray continuation bytes and 0xFE or 0xFF.
     Callers deal with ASCII beforehand. */
  for (int i = 1; i < UTF8_MAX_BYTES; i++) {
    if ((ucLead & s_astUtf8Table[i].uiLeadMask) == s_astUtf8Table[i].uiLeadValue) {
      return i + 1;
    }
  }
  return 0;
}

/* Strict decoding of one sequence at p: bytes used, or 0 when invalid. */
static int DecodeStrict(const unsigned char *p, uint32_t *puiValue)
{
  int iLen = LeadLength(p[0]);
  if (iLen == 0) {
    return 0;
  }
  /* The marker bits are shifted along with the value: six bytes need 8 + 30 = 38 bits, more than
     32. */
  uint64_t ullValue = p[0];
  for (int i = 1; i < iLen; i++) {
    if (!IsContinuation(p[i])) {
      return 0;
    }
    ullValue = (ullValue << 6) | (p[i] & 0x3Fu);
  }
  const Utf8Row *pstRow = &s_astUtf8Table[iLen - 1];
  /* For C3 A9 the sum is 0x30E9, and the mask 0x7FF leaves 0xE9. */
  uint32_t uiValue = (uint32_t)(ullValue & pstRow->uiValueMask);
  /* Refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes require. */
  if (uiValue < pstRow->uiSmallest) {
    return 0;
  }
  *puiValue = uiValue;
  return iLen;
}

/* Drops what it cannot decode instead of failing. The caller owns the result and releases it with
   KEB_StrMemFree. */
wchar_t *KEB_Utf8ToUnicodeW(const char *pszUtf8)
{
  if (pszUtf8 == NULL) {
    return NULL;
  }
  /* Never more units than bytes. */
  uint32_t uiBytes = XPAL_StrLen(pszUtf8);
  wchar_t *pwszOut = (wchar_t *)XPAL_MemTypeMallocS((uiBytes + 1u) * (uint32_t)sizeof(wchar_t), 0,
                                                    XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pwszOut == NULL) {
    return NULL;
  }
  const unsigned char *p = (const unsigned char *)pszUtf8;
  uint32_t uiUnits = 0;
  while (*p != '\0') {
    uint32_t uiValue = *p;
    int iUsed = 1;
    if (*p >= 0x80u) {
      iUsed = DecodeStrict(p, &uiValue);
      /* Moving one byte on lets a good character after a broken lead survive: C3 41 loses C3 and
         keeps "A". Continuation bytes left behind are refused in turn. */
      if (iUsed == 0) {
        p++; /* skip the lead byte only */
        continue;
      }
    }
    pwszOut[uiUnits++] = (wchar_t)uiValue;
    p += iUsed;
  }
  pwszOut[uiUnits] = 0;
  return pwszOut;
}

/* Goes through the wide form and keeps the nonzero bytes of its units in memory order. On a
   little-endian machine U+20AC gives AC 20, so the result depends on byte order and the unit
   boundaries are lost. */
char *KEB_Utf8ToUnicodeA(const char *pszUtf8)
{
  wchar_t *pwszWide = KEB_Utf8ToUnicodeW(pszUtf8);
  if (pwszWide == NULL) {
    return NULL;
  }
  uint32_t uiUnits = 0;
  while (pwszWide[uiUnits] != 0) {
    uiUnits++;
  }
  /* Sized for the case where no byte is zero. No terminator is written below, so the block must
     arrive zeroed. */
  char *pszOut = (char *)XPAL_MemTypeMallocS(uiUnits * (uint32_t)sizeof(wchar_t) + 1u, 0,
                                             XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pszOut != NULL) {
    const unsigned char *pucBytes = (const unsigned char *)pwszWide;
    uint32_t uiOut = 0;
    for (uint32_t i = 0; i < uiUnits * sizeof(wchar_t); i++) {
      if (pucBytes[i] != 0) {
        pszOut[uiOut++] = (char)pucBytes[i];
      }
    }
  }
  (void)XPAL_MemTypeFreeD(pwszWide, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  return pszOut;
}

/* Row of the smallest encoding that holds a value. */
static int RowOf(uint32_t uiValue)
{
  int iRow = 0;
  /* Stops at the last row even for larger values. 0x800 exceeds 0x7F and 0x7FF but not 0xFFFF, so
     it gets row 2, three bytes. */
  while (iRow < UTF8_MAX_BYTES - 1 && uiValue > s_astUtf8Table[iRow].uiValueMask) {
    iRow++;
  }
  return iRow;
}

/* Writes the encoding of a value below 0x80000000; returns the bytes. */
static int EncodeValue(uint32_t uiValue, unsigned char *pucOut)
{
  int iRow = RowOf(uiValue);
  const Utf8Row *pstRow = &s_astUtf8Table[iRow];
  int iLen = 0;
  /* 0xE9 uses row 1: the lead is 0xC0 | 3 = 0xC3, and the loop adds 0x80 | 0x29 = 0xA9. In row 0
     the loop starts at -6 and adds nothing. */
  pucOut[iLen++] = (unsigned char)(pstRow->uiLeadValue | (uiValue >> pstRow->uiShift));
  for (int iShift = (int)pstRow->uiShift - 6; iShift >= 0; iShift -= 6) {
    pucOut[iLen++] = (unsigned char)(0x80u | ((uiValue >> iShift) & 0x3Fu));
  }
  return iLen;
}

char *KEB_UnicodeToUtf8(const wchar_t *pwszText)
{
  if (pwszText == NULL) {
    return NULL;
  }
  uint32_t uiUnits = 0;
  while (pwszText[uiUnits] != 0) {
    uiUnits++;
  }
  /* Reserves the worst case of six bytes per unit plus a terminator, which relies on the block
     being zeroed. */
  unsigned char *pucOut = (unsigned char *)XPAL_MemTypeMallocS(
      UTF8_MAX_BYTES * uiUnits + 1u, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pucOut == NULL) {
    return NULL;
  }
  uint32_t uiPos = 0;
  for (uint32_t i = 0; i < uiUnits; i++) {
    uint32_t uiValue = (uint32_t)pwszText[i];
    /* Units with the top bit set have no six-byte form and are left out. */
    if (uiValue < 0x80000000u) {
      uiPos += (uint32_t)EncodeValue(uiValue, pucOut + uiPos);
    }
  }
  return (char *)pucOut;
}

/* Releases the blocks returned by the converters here, which all use the same memory type. */
void KEB_StrMemFree(void *pText)
{
  (void)XPAL_MemTypeFreeD(pText, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
}

char *KEB_UnicodeToLocale(const wchar_t *pwszText)
{
  (void)pwszText;
  return NULL;
}

wchar_t *KEB_LocaleToUnicodeW(const char *pszText)
{
  (void)pszText;
  return NULL;
}

char *KEB_LocaleToUtf8(const char *pszText)
{
  (void)pszText;
  return NULL;
}

char *KEB_Utf8ToLocale(const char *pszUtf8)
{
  KEB_StrMemFree(KEB_Utf8ToUnicodeW(pszUtf8));
  return NULL;
}

/* Bytes of the character a lead byte starts, by its lead byte only. */
static int32_t CharBytes(unsigned char ucLead)
{
  if (ucLead >= 0xFCu) {
    return 6;
  }
  if (ucLead >= 0xF8u) {
    return 5;
  }
  if (ucLead >= 0xF0u) {
    return 4;
  }
  if (ucLead >= 0xE0u) {
    return 3;
  }
  if (ucLead >= 0xC0u) {
    return 2;
  }
  /* ASCII and stray continuation bytes both count as one, so a scan always moves forward. */
  return 1;
}

/* Cuts the text in place, at a character boundary, when it does not fit in iSize bytes with its
   terminator. Returns 1 when it was cut or the arguments were unusable, 0 when it fits. */
int KEB_Utf8Check(char *pszText, int32_t iSize)
{
  if (pszText == NULL || iSize == 0) {
    return 1;
  }
  if (iSize < 0) {
    pszText[0] = '\0';
    return 1;
  }
  int32_t iPos = 0;
  while (pszText[iPos] != '\0') {
    int32_t iLen = CharBytes((unsigned char)pszText[iPos]);
    /* Equality also cuts, as the terminator needs a byte: with iSize 4, "ab" followed by C3 A9
       reaches 2 + 2 = 4 and becomes "ab". Past this test iPos stays below iSize. */
    if (iPos + iLen >= iSize) {
      pszText[iPos] = '\0';
      return 1;
    }
    iPos += iLen;
  }
  return 0;
}

/* Decodes without validating the value; a sequence cut short by a byte that
 * is no continuation (the terminator among them) yields its lead byte alone,
 * so a decoder never steps past the end of the text. */
int utf8_to_unicode(const char *pszUtf8, int32_t *piCode)
{
  if (pszUtf8 == NULL || piCode == NULL) {
    return 0;
  }
  const unsigned char *p = (const unsigned char *)pszUtf8;
  int iLen = p[0] < 0x80u ? 1 : LeadLength(p[0]);
  uint64_t ullValue = p[0];
  for (int i = 1; i < iLen; i++) {
    if (!IsContinuation(p[i])) {
      /* Length 0 marks a broken sequence and joins the case of an unknown lead byte below. */
      iLen = 0;
      break;
    }
    ullValue = (ullValue << 6) | (p[i] & 0x3Fu);
  }
  if (iLen == 0) {
    *piCode = p[0];
    return 1;
  }
  *piCode = (int32_t)(uint32_t)(ullValue & s_astUtf8Table[iLen - 1].uiValueMask);
  return iLen;
}

/* Writes up to six bytes and no terminator, and returns the position just past them so calls can
   be chained. */
char *unicode_to_utf8(uint32_t uiCode, char *pszOut)
{
  if (pszOut == NULL) {
    return NULL;
  }
  return pszOut + EncodeValue(uiCode, (unsigned char *)pszOut);
}

/* The limits match the value masks in the table, so the length agrees with what EncodeValue
   writes. */
int UTF8_LENGTH(uint32_t uiCode)
{
  if (uiCode < 0x80u) {
    return 1;
  }
  if (uiCode < 0x800u) {
    return 2;
  }
  if (uiCode <= 0xFFFFu) {
    return 3;
  }
  if (uiCode <= 0x1FFFFFu) {
    return 4;
  }
  if (uiCode < 0x4000000u) {
    return 5;
  }
  return 6;
}

uint32_t get_utf8_strlen(const wchar_t *pwszText)
{
  uint32_t uiLen = 0;
  for (; pwszText != NULL && *pwszText != 0; pwszText++) {
    uiLen += (uint32_t)UTF8_LENGTH((uint32_t)*pwszText);
  }
  return uiLen;
}

/* Bytes to skip after a lead byte without stepping over the terminator. */
static const unsigned char *SkipBytes(const unsigned char *p, int iCount)
{
  for (int i = 0; i < iCount && *p != '\0'; i++) {
    p++;
  }
  return p;
}

/* Counts display width rather than characters: three- and four-byte sequences count 2. "a"
   followed by E4 B8 AD gives 3. Null gives 0. */
uint32_t get_unicode_strlen(const char *pszUtf8)
{
  uint32_t uiWidth = 0;
  const unsigned char *p = (const unsigned char *)pszUtf8;
  while (p != NULL && *p != '\0') {
    unsigned char ucLead = *p++;
    if (ucLead >= 0xC0u && ucLead <= 0xDFu) {
      uiWidth += 1;
      p = SkipBytes(p, 1);
    } else if (ucLead >= 0xE0u && ucLead <= 0xEFu) {
      uiWidth += 2;
      p = SkipBytes(p, 2);
    } else if (ucLead >= 0xF0u && ucLead <= 0xF7u) {
      uiWidth += 2;
      p = SkipBytes(p, 3);
    } else {
      /* ASCII, stray continuation bytes and leads from 0xF8 up count 1 each. */
      uiWidth += 1;
    }
  }
  return uiWidth;
}

/* Null and empty text both give NULL. The width is used as the unit count, which leaves spare room
   after wide characters. */
wchar_t *utf8Str_to_unicodeStr(const char *pszUtf8)
{
  uint32_t uiCount = get_unicode_strlen(pszUtf8);
  if (uiCount == 0) {
    return NULL;
  }
  wchar_t *pwszOut =
      (wchar_t *)XPAL_MemTypeMallocS(4u * uiCount + 4u, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pwszOut == NULL) {
    return NULL;
  }
  uint32_t uiUnits = 0;
  /* The count limit guards the block on broken text: C3 41 has width 1 but decodes to two units,
     so the loop stops after the first. */
  while (*pszUtf8 != '\0' && uiUnits < uiCount) {
    int32_t iCode = 0;
    pszUtf8 += utf8_to_unicode(pszUtf8, &iCode);
    pwszOut[uiUnits++] = (wchar_t)iCode;
  }
  return pwszOut;
}

char *unicodeStr_to_utf8Str(const wchar_t *pwszText)
{
  if (pwszText == NULL || pwszText[0] == 0) {
    return NULL;
  }
  /* Measures first, so the block fits exactly, with one byte for the terminator. */
  uint32_t uiSize = get_utf8_strlen(pwszText) + 1u;
  char *pszOut = (char *)XPAL_MemTypeMallocS(uiSize, 0, XPAL_MEM_TYPE_DYN, __LINE__, __FILE__);
  if (pszOut == NULL) {
    return NULL;
  }
  char *pszPos = pszOut;
  for (; *pwszText != 0; pwszText++) {
    /* unicode_to_utf8 takes no size, so each character is encoded into a scratch buffer and its
       length checked before it is copied. */
    char szChar[UTF8_MAX_BYTES];
    char *pszEnd = unicode_to_utf8((uint32_t)*pwszText, szChar);
    uint32_t uiLen = (uint32_t)(pszEnd - szChar);
    uint32_t uiRoom = uiSize - (uint32_t)(pszPos - pszOut);
    /* Equality stops as well, keeping the last byte free for the terminator. */
    if (uiLen >= uiRoom) {
      break;
    }
    if (memcpy_s(pszPos, uiRoom, szChar, uiLen) != 0) {
      (void)printf("safe function fail\n");
      break;
    }
    pszPos += uiLen;
  }
  return pszOut;
}
