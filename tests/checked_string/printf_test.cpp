// Rule tables for the narrow printf family: conversions, the state table,
// limits, the floating-point path and each public function's clearing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checked_string.h"

// The library's own forms (%I64d, %5%, %n refused...) are what these tables test.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif

namespace {

using Call = std::function<int(char *, size_t)>;

struct Case {
  const char *label;
  Call call;
  int result;
  std::string text;
};

#define SPRINTF(result, text, ...)                                                             \
  Case                                                                                         \
  {                                                                                            \
#__VA_ARGS__, [](char *d, size_t n) { return sprintf_s(d, n, __VA_ARGS__); }, result, text \
  }

void RunTable(const std::vector<Case> &cases, size_t destSize = 1024)
{
  for (const Case &c : cases) {
    std::vector<char> dest(destSize, '#');
    int result = c.call(dest.data(), dest.size());
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(std::string(dest.data()), c.text) << c.label;
  }
}

// glibc's text for a conversion whose digits depend on the target's type sizes.
std::string GlibcText(const char *format, ...)
{
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

#define SPRINTF_AS_GLIBC(...) \
  SPRINTF(std::snprintf(nullptr, 0, __VA_ARGS__), GlibcText(__VA_ARGS__), __VA_ARGS__)

int Core(char *string, size_t count, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = TrlVsnprintfImpl(string, count, format, args);
  va_end(args);
  return result;
}

TEST(PrintfConversions, IntegerRules)
{
  RunTable({
      SPRINTF(2, "-5", "%d", -5),
      SPRINTF(11, "-2147483648", "%i", INT_MIN),
      SPRINTF(10, "4294967295", "%u", -1),
      SPRINTF(20, "-9223372036854775808", "%lld", LLONG_MIN),
      SPRINTF(16, "ffffffffffffffff", "%llx", ULLONG_MAX),
      SPRINTF(22, "1777777777777777777777", "%llo", ULLONG_MAX),
      SPRINTF(4, "0XFF", "%#X", 255u),
      SPRINTF(4, "0xff", "%#x", 255u),
      SPRINTF(3, "010", "%#o", 8u),
      SPRINTF(3, "010", "%#.3o", 8u),  // the padded digits already begin with 0
      SPRINTF(5, "  010", "%#5.3o", 8u),
      // Value 0: no prefix, forced octal zero, precision 0 prints nothing.
      SPRINTF(0, "", "%.0d", 0),
      SPRINTF(1, "0", "%#o", 0u),
      SPRINTF(1, "0", "%#.0o", 0u),
      SPRINTF(1, "0", "%#x", 0u),
      SPRINTF(0, "", "%#.0x", 0u),
      SPRINTF(4, "   0", "%#4x", 0u),
      SPRINTF(5, "-0042", "%05d", -42),
      SPRINTF(6, "7    |", "%-5d|", 7),
      SPRINTF(5, "  042", "%05.3d", 42),  // a precision drops zero-fill
      SPRINTF(5, "0x02a", "%#05x", 42u),
      SPRINTF(2, "+0", "%+d", 0),
      SPRINTF(2, " 5", "% d", 5),
      SPRINTF(2, "+5", "%+ d", 5),
      SPRINTF(1, "5", "%+u", 5u),
      // Sizes: the low byte or 16 bits, sign-extended only for d and i.
      SPRINTF(2, "-1", "%hhd", 255),
      SPRINTF(1, "0", "%hhu", 256),
      SPRINTF(4, "-128", "%hhi", 128),
      SPRINTF(2, "-1", "%hd", 65535),
      SPRINTF(5, "65535", "%hu", -1),
      SPRINTF(2, "-5", "%hld", -5L),  // long decides over short
      SPRINTF(2, "-7", "%Ld", -7LL),
      SPRINTF(2, "-7", "%qd", -7LL),
      SPRINTF(2, "-3", "%jd", (intmax_t)-3),
      SPRINTF(2, "-3", "%td", (ptrdiff_t)-3),
      // size_t and ptrdiff_t take the conversion's signedness at their own width.
      SPRINTF(2, "-1", "%zd", (size_t)-1),
      SPRINTF_AS_GLIBC("%zu", (size_t)-1),
      SPRINTF_AS_GLIBC("%Zu", (size_t)-1),
      SPRINTF_AS_GLIBC("%tu", (ptrdiff_t)-1),
      SPRINTF(1, "9", "%Nd", 9),
      SPRINTF(1, "A", "%wc", L'A'),
  });
}

TEST(PrintfConversions, IPrefixLookAhead)
{
  RunTable({
      SPRINTF(14, "-1099511627776", "%I64d", -(1LL << 40)),
      SPRINTF(10, "ffffffffff", "%I64x", 0xFFFFFFFFFFULL),
      SPRINTF(2, "-5", "%I32d", -5),
      SPRINTF(10, "4294967295", "%I32u", -1),
      // 'I' alone before d, i, o, u, x, X is 64-bit.
      SPRINTF(11, "-4294967296", "%Id", -(1LL << 32)),
      SPRINTF(9, "100000000", "%IX", 1ULL << 32),
      // Anything else: the 'I' is text, and the '%' and what followed it vanish.
      SPRINTF(2, "Is", "%Is"),
      SPRINTF(3, "aIb", "a%-5Ib"),
      SPRINTF(2, "I6", "%I6"),
      SPRINTF(1, "I", "%I"),
  });
}

TEST(PrintfConversions, PointersCharsAndStrings)
{
  RunTable({
      SPRINTF(6, "0x1234", "%p", (void *)0x1234),
      SPRINTF(6, "0x1234", "%.8p", (void *)0x1234),  // no added zeros
      SPRINTF(10, "0x00001234", "%010p", (void *)0x1234),
      SPRINTF(9, "0x1234  |", "%-8p|", (void *)0x1234),
      SPRINTF(5, "(nil)", "%p", (void *)nullptr),
      SPRINTF(10, "     (nil)", "%010p", (void *)nullptr),
      SPRINTF(6, "(null)", "%s", (char *)nullptr),
      SPRINTF(3, "(nu", "%.3s", (char *)nullptr),
      SPRINTF(5, "    (", "%5.1s", (char *)nullptr),
      SPRINTF(6, "(null)", "%ls", (wchar_t *)nullptr),
      SPRINTF(2, "(n", "%.2S", (wchar_t *)nullptr),
      SPRINTF(5, "   ab", "%05s", "ab"),  // zero-fill is dropped
      SPRINTF(5, "    a", "%05c", 'a'),
      SPRINTF(5, "ab   ", "%-5.2s", "abcdef"),
      SPRINTF(3, "ab|", "%.5s|", "ab"),
      SPRINTF(2, "wd", "%ls", L"wd"),
      SPRINTF(2, "wd", "%S", L"wd"),
      SPRINTF(2, "ns", "%hS", "ns"),
      SPRINTF(2, "wd", "%ws", L"wd"),
      SPRINTF(1, "b", "%lc", (wint_t)L'b'),
      SPRINTF(1, "C", "%C", (wint_t)L'C'),
      SPRINTF(1, "h", "%hC", 'h'),
      SPRINTF(1, "%", "%%"),
      SPRINTF(3, "a%b", "a%%b"),
  });
}

TEST(PrintfConversions, NulCharacterIsCounted)
{
  char dest[8];
  ASSERT_EQ(sprintf_s(dest, sizeof(dest), "a%cb", 0), 3);
  EXPECT_EQ(std::memcmp(dest, "a\0b", 4), 0);
}

// Every INVALID entry of the transition table, and formats ending inside a
// conversion, fail with -1 and leave the destination empty.
TEST(PrintfStateTable, InvalidTransitionsFail)
{
  const char *formats[] = {
      "%5%",  "%-%",  "%.%",  "%.5%", "%l%",   "%n",    "%a",     "%y",    "% y",
      "%5y",  "%.y",  "%.5y", "%ly",  "%.-3d", "%.5 d", "%**d",   "%.**d", "%5*d",
      "%l*d", "%l5d", "%l0d", "%l.d", "%l-d",  "%..d",  "%5.3.d", "abc%",  "%-",
      "%5",   "%.",   "%.5",  "%l",   "ab%nc", "%\x80", "%5\xff", "%$d",   "%'d",
  };
  for (const char *format : formats) {
    char dest[32] = "untouched";
    EXPECT_EQ(sprintf_s(dest, sizeof(dest), format, 1, 2, 3), -1) << format;
    EXPECT_EQ(dest[0], '\0') << format;
  }
}

TEST(PrintfStateTable, AcceptedTransitions)
{
  RunTable({
      SPRINTF(3, "  3", "%*d", 3, 3), SPRINTF(3, "3  ", "%*d", -3, 3),
      SPRINTF(15, "              1", "%*5d", 1, 1),  // digits after '*' continue the width
      SPRINTF(3, "5  ", "%12-3d", 5),                // a flag between digits restarts it
      SPRINTF(3, "005", "%.*d", 3, 5),
      SPRINTF(1, "5", "%.*d", -1, 5),  // a negative precision means none
      SPRINTF(3, "abc", "%.*s", -4, "abc"), SPRINTF(1, "5", "%.ld", 5L),  // dot then size
      SPRINTF(6, "0x2a  ", "%-+ #0-6x", 42u),
      SPRINTF(3, "x\x80y", "x\x80y"),  // bytes above 0x7F are ordinary
  });
}

// Limits of widths and precisions; output is cut by the truncating form so
// that only the acceptance shows.
TEST(PrintfLimits, WidthAndPrecision)
{
  struct Limit {
    const char *label;
    std::function<int(char *, size_t)> call;
    int result;
  };
  const Limit limits[] = {
      {"digits width 214748369",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%214748369d", 1); }, 15},
      {"digits width 2147483690",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%2147483690d", 1); }, -1},
      {"digits precision 214748369",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%.214748369d", 1); }, 15},
      {"digits precision 2147483690",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%.2147483690d", 1); }, -1},
      {"star width -214748360",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%*d", -214748360, 1); }, 15},
      {"star width -214748361",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%*d", -214748361, 1); }, -1},
      {"star width INT_MIN",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%*d", INT_MIN, 1); }, -1},
      {"star width INT_MAX",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%*d", INT_MAX, 1); }, 15},
      {"star precision 214748360",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%.*d", 214748360, 1); }, 15},
      {"star precision 214748361",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%.*d", 214748361, 1); }, -1},
      {"star width then digit beyond",
       [](char *d, size_t n) { return snprintf_truncated_s(d, n, "%*0d", 21474837, 1); }, -1},
  };
  for (const Limit &l : limits) {
    char dest[16];
    EXPECT_EQ(l.call(dest, sizeof(dest)), l.result) << l.label;
  }
}

TEST(PrintfLimits, IntegerPrecisionCappedAt512)
{
  char dest[1024];
  ASSERT_EQ(sprintf_s(dest, sizeof(dest), "%.600d", 7), 512);
  EXPECT_EQ(std::string(dest), std::string(511, '0') + "7");
  ASSERT_EQ(sprintf_s(dest, sizeof(dest), "%#.600o", 7u), 512);  // no extra octal zero
  ASSERT_EQ(sprintf_s(dest, sizeof(dest), "%-.600d|", -7), 514);
  EXPECT_EQ(dest[0], '-');
}

std::string Glibc(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::vector<char> text(4096);
  int len = vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  return std::string(text.data(), len < 0 ? 0 : static_cast<size_t>(len));
}

TEST(PrintfFloat, TextComesFromTheCLibrary)
{
  RunTable({
      SPRINTF(5, "1.500", "%.3f", 1.5), SPRINTF(10, "      3.25", "%10.2Lf", 3.25L),
      SPRINTF(8, "1.500000", "%Lf", 1.5L),  // long double text is always heap-sized
      SPRINTF(8, "2.5     ", "%-*g", 8, 2.5),
      SPRINTF(8, "2.5     ", "%*g", -8, 2.5),  // '*' width passed negated
      SPRINTF(6, "  3.14", "%*.*f", 6, 2, 3.14159), SPRINTF(1, "2", "%.0g", 2.0),
      SPRINTF(9, "1.250E+00", "%.3E", 1.25), SPRINTF(3, "INF", "%F", INFINITY),
      SPRINTF(8, "1.500000", "%llf", 1.5L),  // 'll' is read as long double by the C library
  });
}

TEST(PrintfFloat, HeapPathsMatchTheCLibrary)
{
  char dest[2048];
  // Width above 512: the text needs a heap block.
  ASSERT_EQ(sprintf_s(dest, sizeof(dest), "%600.3f|", -2.5), 601);
  EXPECT_EQ(std::string(dest), Glibc("%600.3f|", -2.5));
  ASSERT_EQ(sprintf_s(dest, sizeof(dest), "%-*.*e|", 700, 20, 1e300), 701);
  EXPECT_EQ(std::string(dest), Glibc("%-*.*e|", 700, 20, 1e300));
  // A conversion longer than 15 characters is copied into a heap block.
  ASSERT_GT(sprintf_s(dest, sizeof(dest), "%-+ #0-+ #0-+ #012.3f|", 9.75), 0);
  EXPECT_EQ(std::string(dest), Glibc("%-+ #0-+ #0-+ #012.3f|", 9.75));
  // The largest double needs 309 integer digits plus the precision.
  ASSERT_GT(sprintf_s(dest, sizeof(dest), "%.150f", 1.7976931348623157e308), 0);
  EXPECT_EQ(std::string(dest), Glibc("%.150f", 1.7976931348623157e308));
}

// The copied conversion is parsed again by the C library, which prints
// "%5 5f" literally (a flag after the width). A long one would need more than
// the text area sized from width and precision: it must print nothing, and
// never write past the area.
TEST(PrintfFloat, ConversionTheCLibraryReadsDifferently)
{
  char dest[2048];
  EXPECT_EQ(sprintf_s(dest, sizeof(dest), "[%5 5f]", 1.5), 7);
  EXPECT_STREQ(dest, "[%5 5f]");
  std::string format = "[%5";
  for (int i = 0; i < 300; ++i) {
    format += " 5";
  }
  format += "f]";
  EXPECT_EQ(sprintf_s(dest, sizeof(dest), format.c_str(), 1.5), 2);
  EXPECT_STREQ(dest, "[]");
}

TEST(PrintfFloat, PrecisionLimitsPrintNothingAndGoOn)
{
  RunTable({
      SPRINTF(4, "[]|7", "[%.214748012f]|%d", 1.0, 7),
      SPRINTF(4, "[]|7", "[%.214743389Lf]|%d", 1.0L, 7),
      SPRINTF(4, "[]|7", "[%.*e]|%d", 214748012, 1.0, 7),
  });
  // At the limit the conversion runs (through a heap block of that size).
  char dest[32];
  EXPECT_EQ(snprintf_truncated_s(dest, sizeof(dest), "%.214748011f", 1.0), 31);
  EXPECT_EQ(std::string(dest), "1." + std::string(29, '0'));
}

TEST(PrintfFunctions, SprintfS)
{
  char dest[5] = "xxxx";
  EXPECT_EQ(sprintf_s(dest, 5, "%s", "abcd"), 4);
  EXPECT_STREQ(dest, "abcd");
  EXPECT_EQ(sprintf_s(dest, 5, "%s", "abcde"), -1);
  EXPECT_STREQ(dest, "");

  std::strcpy(dest, "keep");
  EXPECT_EQ(sprintf_s(dest, 0, "x"), -1);
  EXPECT_EQ(sprintf_s(dest, 0x80000000UL, "x"), -1);
  EXPECT_STREQ(dest, "keep");  // an untrusted capacity is never written
  EXPECT_EQ(sprintf_s(nullptr, 5, "x"), -1);
  EXPECT_EQ(sprintf_s(dest, 5, nullptr), -1);
  EXPECT_STREQ(dest, "");
}

int CallVsprintf(char *dest, size_t destSize, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = vsprintf_s(dest, destSize, format, args);
  va_end(args);
  return result;
}

TEST(PrintfFunctions, VsprintfSClearsOnError)
{
  char dest[16] = "keep";
  EXPECT_EQ(CallVsprintf(dest, sizeof(dest), "%d|%s", 4, "ok"), 4);
  EXPECT_STREQ(dest, "4|ok");
  EXPECT_EQ(CallVsprintf(dest, sizeof(dest), "ab%n"), -1);
  EXPECT_STREQ(dest, "");
}

TEST(PrintfFunctions, SnprintfSCountRules)
{
  struct Row {
    size_t count;
    const char *format;
    int result;
    const char *text;
  };
  const Row rows[] = {
      {3, "abcdef", -1, "abc"},  // cut at count, kept
      {3, "abc", 3, "abc"},
      {3, "abcde%n", -1, "abc"},  // overflow comes before the error
      {3, "abcd%n", -1, ""},      // count + 1 characters fit, then the error clears
      {3, "ab%n", -1, ""},        // an error clears
      {0, "a", -1, ""},
      {0, "", 0, ""},
      {9, "abcdefghi", 9, "abcdefghi"},
      {10, "abcdefghi", 9, "abcdefghi"},
      {20, "abcdef", 6, "abcdef"},
      {20, "abcdefghijkl", -1, ""},  // count >= destSize: longer output clears
      {20, "abcdefghij", -1, ""},
      {0x7FFFFFFE, "abcdef", 6, "abcdef"},
      {0x7FFFFFFF, "abcdef", -1, ""},
  };
  for (const Row &r : rows) {
    char dest[10] = "prefilled";
    EXPECT_EQ(snprintf_s(dest, sizeof(dest), r.count, r.format), r.result) << r.format << r.count;
    EXPECT_STREQ(dest, r.text) << r.format << " count " << r.count;
  }
  char dest[10] = "keep";
  EXPECT_EQ(snprintf_s(dest, 0, 3, "x"), -1);
  EXPECT_STREQ(dest, "keep");
  EXPECT_EQ(snprintf_s(dest, sizeof(dest), 3, nullptr), -1);
  EXPECT_STREQ(dest, "");
}

TEST(PrintfFunctions, SnprintfTruncatedS)
{
  struct Row {
    size_t destSize;
    const char *format;
    int result;
    const char *text;
  };
  const Row rows[] = {
      {5, "abcdef", 4, "abcd"}, {5, "abcde", 4, "abcd"}, {5, "abcd", 4, "abcd"},
      {5, "abc", 3, "abc"},     {1, "abc", 0, ""},       {5, "ab%n", -1, ""},
      {5, "%5%", -1, ""},
  };
  for (const Row &r : rows) {
    char dest[8] = "prefill";
    EXPECT_EQ(snprintf_truncated_s(dest, r.destSize, r.format), r.result) << r.format;
    EXPECT_STREQ(dest, r.text) << r.format;
  }
  char dest[8] = "keep";
  EXPECT_EQ(snprintf_truncated_s(dest, 0x80000000UL, "x"), -1);
  EXPECT_STREQ(dest, "keep");
  EXPECT_EQ(snprintf_truncated_s(dest, sizeof(dest), nullptr), -1);
  EXPECT_STREQ(dest, "");
}

// The core's own contract: exact fit is truncation, an error empties the string.
TEST(PrintfCore, ResultCodes)
{
  char dest[8] = "xxxxxxx";
  EXPECT_EQ(Core(dest, 3, "ab"), 2);
  EXPECT_STREQ(dest, "ab");
  EXPECT_EQ(Core(dest, 3, "abc"), -2);
  EXPECT_STREQ(dest, "ab");
  EXPECT_EQ(Core(dest, 3, "%d", 12345), -2);
  EXPECT_STREQ(dest, "12");
  EXPECT_EQ(Core(dest, 8, "abc%n"), -1);
  EXPECT_STREQ(dest, "");
  EXPECT_EQ(Core(dest, 0, "a"), -1);
  EXPECT_EQ(Core(nullptr, 8, "a"), -1);
}

}  // namespace
