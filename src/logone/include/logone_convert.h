// Conversions between wide and multibyte text in the current locale.
#ifndef LOGONE_CONVERT_H
#define LOGONE_CONVERT_H

#include <cwchar>

#include "logone_capi.h"

// With out null the needed byte count is stored in length. Otherwise at most
// length bytes are produced and their count (or -1) is stored in length; a
// text the current locale cannot convert is converted in the environment's
// default locale.
LOGONE_API void WideCharToMultiChar(char *out, const wchar_t *in, unsigned long &length);
// The same from multibyte to wide text; length counts wide characters.
LOGONE_API void MultCharToWideChar(wchar_t *out, const char *in, unsigned long &length);
// Does nothing.
LOGONE_API void Utf8ToWideChar(wchar_t *out, const char *in, unsigned long &length);

#endif
