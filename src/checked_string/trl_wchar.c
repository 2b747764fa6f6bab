/* wctomb and mbtowc under the C library's own names. Exporting them replaces
 * the C library's forms for the whole process, so they give the C library's
 * answers for every input: a null s asks about shift states (none in the
 * encodings this system runs with), and an incomplete sequence is -1. Each
 * call converts from the initial state, so no conversion state is shared
 * between calls or threads. */
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "checked_string.h"

TRL_API int wctomb(char *s, wchar_t wc)
{
  if (s == NULL) {
    return 0;
  }
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t n = wcrtomb(s, wc, &state);
  return n == (size_t)-1 ? -1 : (int)n;
}

TRL_API int mbtowc(wchar_t *pwc, const char *s, size_t n)
{
  if (s == NULL) {
    return 0;
  }
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t r = mbrtowc(pwc, s, n, &state);
  if (r == (size_t)-1 || r == (size_t)-2) {
    return -1;
  }
  return (int)r;
}
