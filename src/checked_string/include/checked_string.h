/* Bounds-checked memory, string, formatting and scanning functions.
 *
 * Every function takes the destination and its capacity first, judges its
 * arguments before it writes, and reports through its result only (no errno,
 * no handler, no log). A failure after the destination was validated leaves
 * it cleared: zero bytes for memory, the fill byte for memset_s, and a NUL at
 * the first position for text. */
#ifndef CHECKED_STRING_H
#define CHECKED_STRING_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

#if defined(__GNUC__)
#define TRL_API __attribute__((visibility("default")))
#else
#define TRL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int TrellumError;

#define TRL_OK 0
#define TRL_EINVAL 22
#define TRL_ERANGE 34
#define TRL_EINVAL_CLEARED (TRL_EINVAL + 128)
#define TRL_ERANGE_CLEARED (TRL_ERANGE + 128)
#define TRL_EOVERLAP_CLEARED (54 + 128)

#define TRL_MEM_MAX_LEN 0x7FFFFFFFUL
#define TRL_STRING_MAX_LEN 0x7FFFFFFFUL
#define TRL_WSTRING_MAX_LEN (0x7FFFFFFFUL / sizeof(wchar_t))

/* Memory. */
TRL_API TrellumError memcpy_s(void *dest, size_t destSize, const void *src, size_t count);
TRL_API TrellumError memmove_s(void *dest, size_t destSize, const void *src, size_t count);
TRL_API TrellumError memset_s(void *dest, size_t destSize, int c, size_t count);
TRL_API TrellumError memcpy_sOptAsm(void *dest, size_t destSize, const void *src, size_t count);
TRL_API TrellumError memcpy_sOptTc(void *dest, size_t destSize, const void *src, size_t count);
TRL_API TrellumError memset_sOptAsm(void *dest, size_t destSize, int c, size_t count);
TRL_API TrellumError memset_sOptTc(void *dest, size_t destSize, int c, size_t count);

/* Version: stores 0x0508 through verNumber when it is not null. */
TRL_API const char *GetXjTrellumVersion(unsigned short *verNumber);

/* Strings. */
TRL_API TrellumError strcpy_s(char *dest, size_t destSize, const char *src);
TRL_API TrellumError strncpy_s(char *dest, size_t destSize, const char *src, size_t count);
TRL_API TrellumError strcat_s(char *dest, size_t destSize, const char *src);
TRL_API TrellumError strncat_s(char *dest, size_t destSize, const char *src, size_t count);
TRL_API char *strtok_s(char *strToken, const char *strDelimit, char **context);
TRL_API TrellumError strcpy_error(char *dest, size_t destSize, const char *src);
TRL_API TrellumError strncpy_error(char *dest, size_t destSize, const char *src, size_t count);

/* Formatting. The cores return the characters written, -2 when the output
 * was cut, -1 on any other error. */
TRL_API int TrlVsnprintfImpl(char *string, size_t count, const char *format, va_list args);
TRL_API int TrlVswprintfImpl(wchar_t *string, size_t count, const wchar_t *format, va_list args);
TRL_API int sprintf_s(char *dest, size_t destSize, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
TRL_API int vsprintf_s(char *dest, size_t destSize, const char *format, va_list args);
TRL_API int snprintf_s(char *dest, size_t destSize, size_t count, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
TRL_API int vsnprintf_s(char *dest, size_t destSize, size_t count, const char *format,
                        va_list args);
TRL_API int snprintf_truncated_s(char *dest, size_t destSize, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
TRL_API int vsnprintf_truncated_s(char *dest, size_t destSize, const char *format, va_list args);
TRL_API int vswprintf_s(wchar_t *dest, size_t destSize, const wchar_t *format, va_list args);

/* Scanning. Every %c, %s and %[ destination is followed by its capacity as
 * an unsigned int, in characters of the destination's kind. */
struct TrlInputStream;
TRL_API int TrlInputS(struct TrlInputStream *stream, const char *format, va_list args);
TRL_API void TrlClearDestBuf(const char *buffer, const char *format, va_list args);
TRL_API int sscanf_s(const char *buffer, const char *format, ...);
TRL_API int vsscanf_s(const char *buffer, const char *format, va_list args);
TRL_API int fscanf_s(FILE *stream, const char *format, ...);
TRL_API int vfscanf_s(FILE *stream, const char *format, va_list args);

#ifdef __cplusplus
}
#endif

#endif /* CHECKED_STRING_H */
