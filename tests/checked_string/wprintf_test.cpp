// The wide core: capacity limits, the narrow/wide rules of %c/%C/%s/%S,
// format characters above 0x7E, multibyte conversion and the fit rules.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "checked_string.h"
#include "test_support.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {

// Turns a variable argument list into the va_list that the checked wide function takes. The
// capacity counts wide characters, not bytes.
int Wide(wchar_t *dest, size_t destSize, const wchar_t *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = vswprintf_s(dest, destSize, format, args);
  va_end(args);
  return result;
}

// Same shape as Wide but calls the core directly, where text that doesn't fit gives -2 and keeps
// the part that did, instead of -1 and an empty string.
int WideCore(wchar_t *dest, size_t count, const wchar_t *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = TrlVswprintfImpl(dest, count, format, args);
  va_end(args);
  return result;
}

TEST(WprintfLimits, Capacity)
{
  wchar_t dest[8] = L"keep";
  // One above the largest accepted capacity, 0x1FFFFFFF.
  EXPECT_EQ(Wide(dest, 0x20000000, L"x"), -1);
  EXPECT_EQ(std::wstring(dest), L"keep");  // not trusted, not written
  EXPECT_EQ(Wide(dest, 0, L"x"), -1);
  EXPECT_EQ(std::wstring(dest), L"keep");
  // The array has only 8 places despite the capacity passed, so this holds only as long as the
  // formatter writes no more than the text and its NUL, 3 places here.
  EXPECT_EQ(Wide(dest, 0x1FFFFFFF, L"%d", 42), 2);  // the largest capacity is accepted
  EXPECT_EQ(std::wstring(dest), L"42");
  EXPECT_EQ(Wide(nullptr, 8, L"x"), -1);
  // A null format with a usable destination clears it, unlike the refused capacities above.
  EXPECT_EQ(Wide(dest, 8, nullptr), -1);
  EXPECT_EQ(dest[0], L'\0');
}

// Heap buffers of the exact capacity, so that a write past it is caught.
TEST(WprintfLimits, ExactFitAndOneOver)
{
  std::vector<wchar_t> dest(4, L'#');
  EXPECT_EQ(Wide(dest.data(), dest.size(), L"%s", "abc"), 3);
  EXPECT_EQ(std::wstring(dest.data()), L"abc");
  EXPECT_EQ(Wide(dest.data(), dest.size(), L"%s", "abcd"), -1);
  EXPECT_EQ(dest[0], L'\0');
  // Padding counts towards the fit: width 5 makes five characters out of one digit, too many for 4
  // places.
  EXPECT_EQ(Wide(dest.data(), dest.size(), L"%5d", 1), -1);

  std::vector<wchar_t> core(4, L'#');
  // Three characters and the NUL fill the 4 places, so "abc" stays and the 'd' is dropped.
  EXPECT_EQ(WideCore(core.data(), core.size(), L"abcd"), -2);
  EXPECT_EQ(std::wstring(core.data()), L"abc");
  EXPECT_EQ(WideCore(core.data(), core.size(), L"%ls", L"abcd"), -2);
  EXPECT_EQ(std::wstring(core.data()), L"abc");
  // %n is refused as an error, not as a cut, so the "ab" before it is not kept.
  EXPECT_EQ(WideCore(core.data(), core.size(), L"ab%n"), -1);
  EXPECT_EQ(core[0], L'\0');
}

// One table row. The call is a plain function pointer, so rows with different argument types can
// share one vector.
struct WideCase {
  const char *label;
  int (*call)(wchar_t *, size_t);
  int result;
  const wchar_t *text;
};

// The arguments are used twice: as text for the failure label and as the real call. The lambda
// captures nothing, as the conversion to a function pointer requires, so a row can't use local
// variables of the test.
#define WCASE(result, text, ...)                                                              \
  WideCase                                                                                    \
  {                                                                                           \
#__VA_ARGS__, [](wchar_t * d, size_t n) { return Wide(d, n, __VA_ARGS__); }, result, text \
  }

// The '#' fill means an empty expected text passes only if the failing call really wrote a NUL at
// the front.
void RunWideTable(const std::vector<WideCase> &cases)
{
  for (const WideCase &c : cases) {
    std::vector<wchar_t> dest(256, L'#');
    EXPECT_EQ(c.call(dest.data(), dest.size()), c.result) << c.label;
    EXPECT_EQ(std::wstring(dest.data()), std::wstring(c.text)) << c.label;
  }
}

TEST(WprintfConversions, NarrowAndWideArguments)
{
  RunWideTable({
      WCASE(3, L"abc", L"%s", "abc"),  // %s takes a narrow string
      WCASE(3, L"abc", L"%ls", L"abc"),
      WCASE(3, L"abc", L"%ws", "abc"),  // 'w' does not make %s wide
      WCASE(3, L"abc", L"%S", "abc"),
      WCASE(3, L"abc", L"%lS", L"abc"),
      WCASE(3, L"abc", L"%hs", "abc"),
      WCASE(6, L"(null)", L"%s", (char *)nullptr),
      WCASE(6, L"(null)", L"%ls", (wchar_t *)nullptr),
      WCASE(2, L"(n", L"%.2ls", (wchar_t *)nullptr),
      WCASE(1, L"\x125", L"%c", (wint_t)0x125),  // %c is wide
      WCASE(1, L"A", L"%hc", 0x141),             // the low byte, narrow
      WCASE(1, L"\x125", L"%wc", (wint_t)0x125),
      WCASE(1, L"B", L"%C", 'B'),  // %C is narrow
      WCASE(1, L"\x125", L"%lC", (wint_t)0x125),
      WCASE(5, L"    x", L"%05c", (wint_t)L'x'),
      WCASE(5, L"ab   ", L"%-5.2ls", L"abcdef"),
      // A character above 0x7E is ordinary even when its low byte is '%'.
      WCASE(3,
            L"a\x125"
            L"d",
            L"a\x125"
            L"d"),
      WCASE(3, L"\x125%5", L"\x125%%%d", 5),
  });
}

TEST(WprintfConversions, NumbersPrefixesAndFloats)
{
  RunWideTable({
      WCASE(5, L"-0042", L"%05d", -42),
      WCASE(6, L"0x002a", L"%#06x", 42u),
      WCASE(6, L"0x1234", L"%p", (void *)0x1234),
      WCASE(5, L"(nil)", L"%p", (void *)nullptr),
      WCASE(14, L"-1099511627776", L"%I64d", -(1LL << 40)),
      WCASE(2, L"Is", L"%Is"),
      WCASE(-1, L"", L"%5%"),
      WCASE(5, L"1.500", L"%.3f", 1.5),
      WCASE(10, L"      3.25", L"%10.2Lf", 3.25L),
      WCASE(8, L"2.5     ", L"%*g", -8, 2.5),
  });
  std::vector<wchar_t> dest(1024);
  // Width 600 plus the bar makes 601 characters; "2.5" takes three of the 600, which leaves 597
  // blanks.
  ASSERT_EQ(Wide(dest.data(), dest.size(), L"%600.1f|", 2.5), 601);  // heap text
  EXPECT_EQ(std::wstring(dest.data()), std::wstring(597, L' ') + L"2.5|");
}

// The shared subset, against glibc's swprintf.
TEST(WprintfConversions, MatchesGlibcOnSharedSubset)
{
  // Only conversions on which both sides agree belong here; %S, for one, is wide in glibc but
  // narrow in this library. In %+08.3d the precision switches the 0 flag off, so 42 becomes "+042"
  // after four blanks.
  const wchar_t *formats[] = {L"%+08.3d|%-6o|%#X", L"%10.3f|%-12.4e|%G", L"%-*.*s|%5ls|%c"};
  wchar_t ours[128];
  wchar_t theirs[128];
  EXPECT_EQ(Wide(ours, 128, formats[0], 42, 8u, 255u),
            swprintf(theirs, 128, formats[0], 42, 8u, 255u));
  EXPECT_EQ(std::wstring(ours), theirs);
  EXPECT_EQ(Wide(ours, 128, formats[1], 3.14159, -1e-5, 1e20),
            swprintf(theirs, 128, formats[1], 3.14159, -1e-5, 1e20));
  EXPECT_EQ(std::wstring(ours), theirs);
  EXPECT_EQ(Wide(ours, 128, formats[2], 7, 3, "abcdef", L"wd", 'z'),
            swprintf(theirs, 128, formats[2], 7, 3, "abcdef", L"wd", 'z'));
  EXPECT_EQ(std::wstring(ours), theirs);
}

TEST(WprintfMultibyte, NarrowTextIsConvertedInTheLocale)
{
  corvane_test::ScopedCtype locale("C.UTF-8");
  ASSERT_TRUE(locale.ok());
  // Width 5 less the two bytes of the narrow character leaves three blanks, so four wide
  // characters come out.
  RunWideTable({
      WCASE(2, L"h\xe9", L"%s", "h\xc3\xa9"),
      WCASE(4, L"   \xe9", L"%5s", "\xc3\xa9"),  // the width counts the narrow bytes
      WCASE(-1, L"", L"%s", "\xff"),             // no multibyte character
      WCASE(-1, L"", L"%.1s", "\xc3\xa9"),       // cut inside a character
      WCASE(-1, L"", L"%hc", 0),                 // a NUL byte converts to nothing
  });
}

TEST(WprintfMultibyte, NarrowCoreConvertsWideText)
{
  char dest[16];
  {
    corvane_test::ScopedCtype locale("C.UTF-8");
    ASSERT_TRUE(locale.ok());
    // The result counts bytes: two for each character and one for the bar make 5.
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%ls|%lc", L"\xe9", (wint_t)0x125), 5);
    EXPECT_EQ(std::string(dest), "\xc3\xa9|\xc4\xa5");
  }
  // In the C locale these characters have no multibyte form.
  EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%ls", L"\xe9"), -1);
  EXPECT_EQ(dest[0], '\0');
  EXPECT_EQ(sprintf_s(dest, sizeof(dest), "%lc", (wint_t)0x125), -1);
}

}  // namespace
