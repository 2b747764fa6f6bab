/* The name=value parameters of a challenge. */
#include <stddef.h>

#include "checked_string.h"
#include "http_internal.h"
#include "xpal_mem.h"
#include "xpal_string.h"

/* Fills a table of wanted field names from a comma-separated parameter text. HTTPAuthor_ParseField
   cuts out each name, ReadValue copies its value without quotes, and SetField stores a duplicate
   under the matching entries; names not in the table are dropped. Name and value pass through
   fixed stack buffers, so one that is too long fails the whole parse. Fields set before a failure
   stay set, and the caller has to free them. */
#define FIELD_NAME_MAX 64
#define FIELD_VALUE_MAX 256

static int32_t IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static const char *SkipSpace(const char *pc)
{
  while (IsSpace(*pc)) {
    pc++;
  }
  return pc;
}

static int32_t EndsToken(char c)
{
  /* "=" does not end a plain value, so nonce=ab== yields "ab==" with its padding. */
  return c == '\0' || c == ',' || IsSpace(c);
}

/* A quoted or plain value into acValue; the position after it, or null when it is too
 * long or its quote is not closed. */
static const char *ReadValue(const char *pc, char *pcValue)
{
  size_t uiLen = 0;
  if (*pc == '"') {
    for (pc++; *pc != '"'; pc++) {
      /* A backslash makes the next character literal, so "a\"b" yields a"b and does not end at the
         inner quote. */
      if (*pc == '\\' && pc[1] != '\0') {
        pc++;
      }
      if (*pc == '\0' || uiLen + 1 >= FIELD_VALUE_MAX) {
        return NULL;
      }
      pcValue[uiLen++] = *pc;
    }
    pc++;
  } else {
    for (; !EndsToken(*pc); pc++) {
      if (uiLen + 1 >= FIELD_VALUE_MAX) {
        return NULL;
      }
      pcValue[uiLen++] = *pc;
    }
  }
  pcValue[uiLen] = '\0';
  return pc;
}

/* A repeated name replaces its earlier value, which is freed. */
static uint32_t SetField(HttpAuthField *pstFields, uint32_t uiCount, const char *pszName,
                         const char *pszValue)
{
  for (uint32_t i = 0; i < uiCount; i++) {
    if (XPAL_StrCmp(pstFields[i].pszName, pszName) == 0) {
      /* The copy is made before the old value is freed, so running out of memory leaves the field
         as it was. */
      char *pszCopy = XPAL_StrDupEx(pszValue, __LINE__, __FILE__);
      if (pszCopy == NULL) {
        return 1;
      }
      (void)XPAL_MemTypeFreeD(pstFields[i].pszValue, HTTP_MEM_TYPE, __LINE__, __FILE__);
      pstFields[i].pszValue = pszCopy;
    }
  }
  return 0;
}

uint32_t HTTPAuthor_ParseField(const char *pszParams, HttpAuthField *pstFields, uint32_t uiCount)
{
  if (pszParams == NULL || (pstFields == NULL && uiCount != 0)) {
    return 1;
  }
  char acName[FIELD_NAME_MAX];
  char acValue[FIELD_VALUE_MAX];
  const char *pc = SkipSpace(pszParams);
  while (*pc != '\0') {
    size_t uiLen = 0;
    for (; *pc != '=' && !EndsToken(*pc); pc++) {
      if (uiLen + 1 >= FIELD_NAME_MAX) {
        return 1;
      }
      acName[uiLen++] = *pc;
    }
    acName[uiLen] = '\0';
    pc = SkipSpace(pc);
    acValue[0] = '\0';
    if (*pc == '=') {
      pc = ReadValue(SkipSpace(pc + 1), acValue);
      if (pc == NULL) {
        return 1;
      }
    }
    /* Anything between a value and the next comma is ignored; commas inside quotes were already
       consumed by ReadValue, so qop="auth,auth-int" stays one value. */
    while (*pc != '\0' && *pc != ',') {
      pc++;
    }
    if (*pc == ',') {
      pc++;
    }
    if (SetField(pstFields, uiCount, acName, acValue) != 0) {
      return 1;
    }
    pc = SkipSpace(pc);
  }
  return 0;
}
