/* Byte strings, numbers and conversions between UTF-8 and wide strings. */
#ifndef XPAL_STRING_H
#define XPAL_STRING_H

#include "xpal_api.h"

#include <stdint.h>
#include <wchar.h>

/* Offers C string functions with 32-bit lengths, number conversions in both directions, and two
   sets of encoding conversions, the KEB_ functions and the lower-case ones. UTF-8 and locale text
   are both char strings, so the compiler cannot catch a mix-up between them; only wide strings
   have a type of their own. Converters that return a pointer without taking an output buffer leave
   the caller with a result to manage. */
XPAL_BEGIN_DECLS

/* Buffer sizes that hold every value XPAL_IntToStr and XPAL_FloatToStr can
 * format, with the terminator. */
#define XPAL_INT_STR_SIZE 12
#define XPAL_FLOAT_STR_SIZE 48

XPAL_API uint32_t XPAL_StrLen(const char *pszText);
XPAL_API int XPAL_StrCmp(const char *pszA, const char *pszB);
XPAL_API int XPAL_StriCmp(const char *pszA, const char *pszB);
XPAL_API int XPAL_StrNCmp(const char *pszA, const char *pszB, uint32_t uiCount);
XPAL_API int XPAL_StriNCmp(const char *pszA, const char *pszB, uint32_t uiCount);
XPAL_API char *XPAL_StrStr(const char *pszText, const char *pszPattern);
XPAL_API char *XPAL_StrChr(const char *pszText, int iChar);
XPAL_API char *XPAL_StrrChr(const char *pszText, int iChar);
XPAL_API int XPAL_CharToLower(int iChar);
XPAL_API int XPAL_CharToUpper(int iChar);
/* Takes writable text, so a string literal must not be passed. */
XPAL_API char *XPAL_StrToUper(char *pszText);
XPAL_API char *XPAL_StrToLower(char *pszText);
XPAL_API char *XPAL_StrDupEx(const char *pszText, int32_t iLine, const char *pszFile);
/* The position is kept in *ppszContext instead of hidden state, so two strings can be split in
   turn with one context each. */
XPAL_API char *XPAL_StrTok_S(char *pszText, const char *pszDelim, char **ppszContext);
XPAL_API long XPAL_Strtol(const char *pszText, char **ppszEnd, int iBase);
XPAL_API unsigned long XPAL_Strtoul(const char *pszText, char **ppszEnd, int iBase);
/* The result is the number itself, which leaves no separate way to report bad text;
   XPAL_StrToInt32 returns the number through piValue and keeps its return value free. */
XPAL_API int XPAL_StrToInt(const char *pszText);
XPAL_API float XPAL_StrToFloat(const char *pszText);
XPAL_API int XPAL_StrToInt32(const char *pszText, int32_t *piValue);
/* pszBuf holds at least XPAL_INT_STR_SIZE bytes. */
XPAL_API char *XPAL_IntToStr(int32_t iValue, char *pszBuf);
/* pszBuf holds at least XPAL_FLOAT_STR_SIZE bytes. */
XPAL_API char *XPAL_FloatToStr(char *pszBuf, float fValue);
/* The room needed depends on the base: 4294967295 takes 32 digits in base 2, 10 in base 10 and 8
   in base 16, plus the terminator. */
XPAL_API int XPAL_Ultostr(char *pszBuf, uint32_t uiBufSize, uint32_t uiValue, int32_t iBase);

XPAL_API wchar_t *KEB_Utf8ToUnicodeW(const char *pszUtf8);
/* Despite the matching name, this returns char and not wchar_t, so its result cannot replace that
   of KEB_Utf8ToUnicodeW. */
XPAL_API char *KEB_Utf8ToUnicodeA(const char *pszUtf8);
XPAL_API char *KEB_UnicodeToUtf8(const wchar_t *pwszText);
/* The void pointer accepts both char and wchar_t strings. */
XPAL_API void KEB_StrMemFree(void *pText);
XPAL_API char *KEB_UnicodeToLocale(const wchar_t *pwszText);
XPAL_API wchar_t *KEB_LocaleToUnicodeW(const char *pszText);
XPAL_API char *KEB_LocaleToUtf8(const char *pszText);
XPAL_API char *KEB_Utf8ToLocale(const char *pszUtf8);
XPAL_API int KEB_Utf8Check(char *pszText, int32_t iSize);

XPAL_API int utf8_to_unicode(const char *pszUtf8, int32_t *piCode);
/* No size is passed, so pszOut must be large enough beforehand; U+20AC, for example, takes three
   bytes in UTF-8. */
XPAL_API char *unicode_to_utf8(uint32_t uiCode, char *pszOut);
XPAL_API int UTF8_LENGTH(uint32_t uiCode);
/* The argument is the wide string, although the name says utf8; get_unicode_strlen is the reverse
   and takes UTF-8. */
XPAL_API uint32_t get_utf8_strlen(const wchar_t *pwszText);
XPAL_API uint32_t get_unicode_strlen(const char *pszUtf8);
XPAL_API wchar_t *utf8Str_to_unicodeStr(const char *pszUtf8);
XPAL_API char *unicodeStr_to_utf8Str(const wchar_t *pwszText);

XPAL_END_DECLS

#endif
