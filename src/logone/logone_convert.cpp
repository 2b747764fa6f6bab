#include "logone_convert.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// One conversion in the calling thread's locale; the length (or -1) goes to
// length.
template <typename Out, typename In, typename Convert>
void ConvertOnce(Out *out, const In *in, unsigned long &length, Convert convert)
{
  mbstate_t state{};
  const In *source = in;
  size_t result = convert(out, &source, out == nullptr ? 0 : length, &state);
  length = static_cast<unsigned long>(result);
}

// Converts in the current locale; a text it cannot convert is tried again in
// the environment's default locale. The retry switches the calling thread's
// locale only (uselocale), never the process locale, so other threads that
// log or convert at the same time are not disturbed.
template <typename Out, typename In, typename Convert>
void ConvertWithFallback(Out *out, const In *in, unsigned long &length, Convert convert)
{
  if (in == nullptr) {
    return;
  }
  unsigned long capacity = length;
  ConvertOnce(out, in, length, convert);
  if (length != static_cast<unsigned long>(-1)) {
    return;
  }
  locale_t fallback = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (fallback == static_cast<locale_t>(0)) {
    return;
  }
  locale_t previous = uselocale(fallback);
  length = capacity;
  ConvertOnce(out, in, length, convert);
  uselocale(previous);
  freelocale(fallback);
}

}  // namespace

void WideCharToMultiChar(char *out, const wchar_t *in, unsigned long &length)
{
  ConvertWithFallback(out, in, length, wcsrtombs);
}

void MultCharToWideChar(wchar_t *out, const char *in, unsigned long &length)
{
  ConvertWithFallback(out, in, length, mbsrtowcs);
}

void Utf8ToWideChar(wchar_t *out, const char *in, unsigned long &length)
{
  (void)out;
  (void)in;
  (void)length;
}
