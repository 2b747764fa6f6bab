// Rule tables of the scanf family: the cases that catch faults, where the
// library's own rules decide (overflow, capacities, set syntax, result codes,
// multibyte input, file positioning).
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "checked_string.h"
#include "test_support.h"

namespace {

using corvane_test::ScopedCtype;

#define REQUIRE_UTF8_LOCALE(guard)                         \
  do {                                                     \
    if (!(guard).ok()) {                                   \
      GTEST_SKIP() << "no C.UTF-8 locale on this machine"; \
    }                                                      \
  } while (0)

// ---- integers: the finishing tables, prefixes, signs and widths ----

enum class Dest { kChar, kShort, kInt, kLong, kLongLong, kPtr };

struct IntCase {
  const char *input;
  const char *format;
  Dest dest;
  int ret;
  uint64_t bits;  // expected bits of the destination (unused when nothing is stored)
};

constexpr uint64_t kMax64 = UINT64_MAX;
constexpr uint64_t kI64Max = INT64_MAX;
constexpr uint64_t kI64Min = uint64_t{1} << 63;

size_t DestBytes(Dest d)
{
  switch (d) {
    case Dest::kChar:
      return 1;
    case Dest::kShort:
      return 2;
    case Dest::kInt:
      return 4;
    case Dest::kLong:
      return sizeof(long);
    case Dest::kLongLong:
      return 8;
    case Dest::kPtr:
      return sizeof(void *);
  }
  return 0;
}

// Scans into a destination of the case's type; returns the result and the
// destination's bits (a sentinel shows when nothing was stored).
int ScanInt(const IntCase &c, uint64_t *bits)
{
  union {
    signed char c;
    short s;
    int i;
    long l;
    long long ll;
    void *p;
    unsigned char raw[8];
  } u;
  std::memset(&u, 0x5A, sizeof(u));
  int ret = -100;
  switch (c.dest) {
    case Dest::kChar:
      ret = sscanf_s(c.input, c.format, &u.c);
      break;
    case Dest::kShort:
      ret = sscanf_s(c.input, c.format, &u.s);
      break;
    case Dest::kInt:
      ret = sscanf_s(c.input, c.format, &u.i);
      break;
    case Dest::kLong:
      ret = sscanf_s(c.input, c.format, &u.l);
      break;
    case Dest::kLongLong:
      ret = sscanf_s(c.input, c.format, &u.ll);
      break;
    case Dest::kPtr:
      ret = sscanf_s(c.input, c.format, &u.p);
      break;
  }
  *bits = 0;
  std::memcpy(bits, u.raw, DestBytes(c.dest));
  for (size_t i = DestBytes(c.dest); i < sizeof(u.raw); i++) {
    EXPECT_EQ(u.raw[i], 0x5A) << "written past the destination";
  }
  return ret;
}

uint64_t Mask(uint64_t v, Dest d)
{
  size_t n = DestBytes(d);
  return n == 8 ? v : (v & ((uint64_t{1} << (8 * n)) - 1));
}

// Int, short and char fields accumulate in an unsigned long, which overflows
// far sooner where it has 32 bits: the bits expected with a 64-bit and with a
// 32-bit long.
constexpr uint64_t ByLong(uint64_t wide, uint64_t narrow)
{
  return sizeof(unsigned long) == sizeof(uint64_t) ? wide : narrow;
}

const IntCase kIntCases[] = {
    // int destinations
    {"2147483647", "%d", Dest::kInt, 1, 2147483647},
    {"4294967296", "%d", Dest::kInt, 1, ByLong(0, 0xFFFFFFFF)},  // low 32 bits
    {"4294967297", "%d", Dest::kInt, 1, ByLong(1, 0xFFFFFFFF)},
    {"9223372036854775806", "%d", Dest::kInt, 1, ByLong(0xFFFFFFFE, 0xFFFFFFFF)},
    {"9223372036854775808", "%d", Dest::kInt, 1, 0xFFFFFFFF},   // above 2^63 - 1
    {"99999999999999999999", "%d", Dest::kInt, 1, 0xFFFFFFFF},  // overflow
    {"-2147483648", "%d", Dest::kInt, 1, 0x80000000},
    {"-4294967297", "%d", Dest::kInt, 1, ByLong(0xFFFFFFFF, 0)},
    {"-9223372036854775807", "%d", Dest::kInt, 1, ByLong(1, 0)},
    {"-9223372036854775809", "%d", Dest::kInt, 1, 0},  // magnitude above 2^63
    {"-99999999999999999999", "%d", Dest::kInt, 1, 0},
    {"4294967295", "%u", Dest::kInt, 1, 0xFFFFFFFF},
    {"4294967296", "%u", Dest::kInt, 1, ByLong(0, 0xFFFFFFFF)},
    {"99999999999999999999", "%u", Dest::kInt, 1, 0xFFFFFFFF},
    {"-5", "%u", Dest::kInt, 1, 4294967291},
    {"-4294967296", "%u", Dest::kInt, 1, ByLong(0, 0xFFFFFFFF)},
    {"-4294967297", "%u", Dest::kInt, 1, 0xFFFFFFFF},  // magnitude above 2^32
    {"100000001", "%x", Dest::kInt, 1, ByLong(1, 0xFFFFFFFF)},
    {"-1", "%x", Dest::kInt, 1, 0xFFFFFFFF},
    {"777", "%o", Dest::kInt, 1, 511},
    {"89", "%o", Dest::kInt, 0, 0},
    // 64-bit destinations
    {"9223372036854775807", "%lld", Dest::kLongLong, 1, kI64Max},
    {"9223372036854775808", "%lld", Dest::kLongLong, 1, kI64Max},
    {"18446744073709551616", "%lld", Dest::kLongLong, 1, kI64Max},  // overflow
    {"-9223372036854775808", "%lld", Dest::kLongLong, 1, kI64Min},
    {"-9223372036854775809", "%lld", Dest::kLongLong, 1, kI64Min},
    {"-99999999999999999999", "%lld", Dest::kLongLong, 1, kI64Min},
    {"18446744073709551615", "%llu", Dest::kLongLong, 1, kMax64},
    {"18446744073709551616", "%llu", Dest::kLongLong, 1, kMax64},
    {"-1", "%llu", Dest::kLongLong, 1, kMax64},
    {"-18446744073709551615", "%llu", Dest::kLongLong, 1, 1},
    {"-18446744073709551616", "%llu", Dest::kLongLong, 1, kMax64},
    {"ffffffffffffffff", "%llx", Dest::kLongLong, 1, kMax64},
    {"1ffffffffffffffff", "%llx", Dest::kLongLong, 1, kMax64},
    {"-9", "%ld", Dest::kLong, 1, static_cast<uint64_t>(-9L)},
    {"-9", "%I64d", Dest::kLongLong, 1, static_cast<uint64_t>(-9LL)},
    {"-9", "%Id", Dest::kLongLong, 1, static_cast<uint64_t>(-9LL)},
    {"-9", "%I32d", Dest::kInt, 1, 0xFFFFFFF7},
    {"0x10u", "%Iu", Dest::kLongLong, 1, 16},  // the 'I' is an i conversion, 'u' a literal
    {"-9", "%jd", Dest::kLongLong, 1, static_cast<uint64_t>(-9LL)},
    {"-9", "%qd", Dest::kLongLong, 1, static_cast<uint64_t>(-9LL)},
    {"12", "%zu", Dest::kLong, 1, 12},
    {"12", "%Fd", Dest::kInt, 1, 12},
    {"12", "%Nd", Dest::kInt, 1, 12},
    // short and char destinations
    {"70000", "%hd", Dest::kShort, 1, 4464},
    {"-70000", "%hd", Dest::kShort, 1, static_cast<uint16_t>(-4464)},
    {"99999999999999999999", "%hd", Dest::kShort, 1, 0xFFFF},
    {"-99999999999999999999", "%hd", Dest::kShort, 1, 0},
    {"9223372036854775808", "%hd", Dest::kShort, 1, ByLong(0, 0xFFFF)},  // low bits, no saturation
    {"-1", "%hu", Dest::kShort, 1, 0xFFFF},
    {"99999999999999999999", "%hx", Dest::kShort, 1, 0xFFFF},
    {"300", "%hhd", Dest::kChar, 1, 44},
    {"-1", "%hhd", Dest::kChar, 1, 0xFF},
    {"99999999999999999999", "%hhu", Dest::kChar, 1, 0xFF},
    {"-99999999999999999999", "%hhi", Dest::kChar, 1, 0},
    {"-9223372036854775809", "%hhd", Dest::kChar, 1, ByLong(0xFF, 0)},
    // prefixes of %i, %x and %p
    {"0x1A", "%i", Dest::kInt, 1, 26},
    {"0X1a", "%i", Dest::kInt, 1, 26},
    {"012", "%i", Dest::kInt, 1, 10},
    {"-0x10", "%i", Dest::kInt, 1, static_cast<uint32_t>(-16)},
    {"09", "%i", Dest::kInt, 1, 0},
    {"0", "%i", Dest::kInt, 1, 0},
    {"0xg", "%i", Dest::kInt, 0, 0},   // no digit after the prefix
    {"0x1", "%2i", Dest::kInt, 0, 0},  // the width leaves no room for the prefix
    {"0x1", "%3i", Dest::kInt, 1, 1},
    {"012", "%1i", Dest::kInt, 1, 0},
    {"0x1A", "%x", Dest::kInt, 1, 26},
    {"0x1A", "%X", Dest::kInt, 1, 26},
    {"1A", "%x", Dest::kInt, 1, 26},
    {"0x", "%x", Dest::kInt, -1, 0},   // no digit, and the input has ended
    {"0x1A", "%p", Dest::kPtr, 1, 0},  // no prefix: the 'x' ends the digits
    {"1A", "%p", Dest::kPtr, 1, 0x1A},
    {"-1", "%p", Dest::kPtr, 1, kMax64},
    // signs and widths
    {"+7", "%d", Dest::kInt, 1, 7},
    {"-5", "%1d", Dest::kInt, 0, 0},  // a width of 1 spent on the sign
    {"-5", "%2d", Dest::kInt, 1, static_cast<uint32_t>(-5)},
    {"12345", "%3d", Dest::kInt, 1, 123},
    {"   42", "%d", Dest::kInt, 1, 42},
    {"5", "%0d", Dest::kInt, 0, 0},  // width 0 stops without reading
    {"abc", "%d", Dest::kInt, 0, 0},
    {"-", "%d", Dest::kInt, -1, 0},
    {"- 5", "%d", Dest::kInt, 0, 0},
    {"   ", "%d", Dest::kInt, -1, 0},
    {"5", "%214748369d", Dest::kInt, 1, 5},
    {"5", "%214748370d", Dest::kInt, -1, 0},  // the width grows beyond the limit
};

TEST(ScanfInteger, FinishingAndPrefixTable)
{
  for (const IntCase &c : kIntCases) {
    SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "'");
    uint64_t bits = 0;
    int ret = ScanInt(c, &bits);
    EXPECT_EQ(ret, c.ret);
    if (c.ret > 0) {
      EXPECT_EQ(bits, Mask(c.bits, c.dest));
    } else {
      EXPECT_EQ(bits, Mask(0x5A5A5A5A5A5A5A5AULL, c.dest)) << "stored on failure";
    }
  }
}

TEST(ScanfInteger, NullDestinationGivesMinusOne)
{
  EXPECT_EQ(sscanf_s("5 ", "%d", nullptr), -1);
  EXPECT_EQ(sscanf_s("5", "%d", nullptr), -1);
  int n = 0;
  EXPECT_EQ(sscanf_s("5 6", "%d %n", &n, nullptr), -1);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(sscanf_s("1.5 ", "%f", nullptr), -1);
}

// ---- result rules, %n, literals and suppression ----

struct ResultCase {
  const char *input;
  const char *format;
  int ret;
  int a, b;  // ints the format stores (-1 when untouched)
};

const ResultCase kResultCases[] = {
    {"abc", "abc%d", -1, -1, -1},  // input ends before the first conversion
    {"ab", "abc", -1, -1, -1},
    {"5", "%*d", 0, -1, -1},  // a suppressed conversion matched
    {"5", "%d%d", 1, 5, -1},
    {"5", "%d%n", 1, 5, 1},
    {"12 3", "%d%n", 1, 12, 2},
    {"ab", "ab%n", 0, 2, -1},
    {"5", "%d %n", 1, 5, -1},  // after the end only a %n goes on
    {"5", "%n%d", 1, 0, 5},
    {"x5", "x%d", 1, 5, -1},
    {"y5", "x%d", 0, -1, -1},
    {"5 , 6", "%d ,%d", 2, 5, 6},
    {"5\t\n 6", "%d %d", 2, 5, 6},
    {"5,6", "%d ,%d", 2, 5, 6},
    {"% 5", "%% %d", 1, 5, -1},
    {"  %5", "%%%d", 1, 5, -1},  // a literal % after skipped
                                 // whitespace
    {"5", "%%%d", -1, -1, -1},   // a letter that does not match is a format error
    {"A5", "%A%d", 1, 5, -1},
    {"B5", "%A%d", -1, -1, -1},
    {"5", "%", -1, -1, -1},
    {"5 7", "%*d %d", 1, 7, -1},
    {"1 2", "%{%d", 0, -1, -1},
};

TEST(ScanfResult, Table)
{
  for (const ResultCase &c : kResultCases) {
    SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "'");
    int a = -1, b = -1;
    char buf[4] = "###";
    const char *f = c.format;
    int ret = std::strcmp(f, "%{%d") == 0 ? sscanf_s(c.input, f, buf, 4u, &a)
                                          : sscanf_s(c.input, f, &a, &b);
    EXPECT_EQ(ret, c.ret);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST(ScanfResult, CountStoredBySize)
{
  signed char hh = 0;
  short h = 0;
  long long ll = 0;
  EXPECT_EQ(sscanf_s("abcdef", "abc%hhn%*c%hn%*c%lln", &hh, &h, &ll), 0);
  EXPECT_EQ(hh, 3);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(ll, 5);
}

TEST(ScanfResult, NullArguments)
{
  int a = 0;
  EXPECT_EQ(sscanf_s(nullptr, "%d", &a), -1);
  EXPECT_EQ(sscanf_s("1", nullptr), -1);
  EXPECT_EQ(fscanf_s(nullptr, "%d", &a), -1);
  std::FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fscanf_s(f, nullptr), -1);
  std::fclose(f);
}

// ---- %c %s %[: capacities, widths and set syntax ----

// The destination's whole image after the scan: '#' is a byte left as it was,
// '~' a NUL written. The buffer is exactly that long, so the sanitizer sees
// any write past it.
struct StrCase {
  const char *input;
  const char *format;
  unsigned int capacity;
  int ret;
  const char *image;
};

const StrCase kStrCases[] = {
    {"abc", "%s", 4, 1, "abc~"},  // exact fit
    {"abc", "%s", 3, 0, "~b#"},   // one short: cleared
    {"abc", "%s", 1, 0, "~"},
    {"abc", "%s", 0, 0, "####"},            // capacity 0 stops
    {"abc", "%s", 0x80000000u, 0, "####"},  // capacity beyond the limit stops
    {"abc", "%s", 0x7FFFFFFFu, 1, "abc~"},
    {"  ab cd", "%s", 8, 1, "ab~#####"},
    {"ab\vcd", "%s", 8, 1, "ab~#####"},
    {"abcd", "%2s", 8, 1, "ab~#####"},
    {"abc", "%c", 1, 1, "a"},    // no terminator for %c
    {" x", "%c", 2, 1, " #"},    // %c does not skip whitespace
    {"abc", "%3c", 2, 0, "~b"},  // cleared when it does not fit
    {"abc", "%3c", 3, 1, "abc"},
    {"ab", "%3c", 4, 1, "ab##"},  // fewer when the input ends
    {"]a]b", "%[]a]", 8, 1, "]a]~####"},
    {"ab,c", "%[^,]", 8, 1, "ab~#####"},
    {",c", "%[^,]", 8, 0, "########"},     // nothing consumed
    {"z-ab", "%[z-a]", 8, 1, "z-a~####"},  // a reversed range is three members
    {"abcd", "%[a-c]", 8, 1, "abc~####"},
    {"-a-b", "%[-a]", 8, 1, "-a-~####"},
    {"a-b", "%[a-]", 8, 1, "a-~#####"},
    {"xy]a", "%[^]a]", 8, 1, "xy~#####"},
    {"ace-d", "%[a-c-e]", 8, 1, "ace-~###"},  // after a range a '-' has no member before it
    {"a-b", "%[a-a]", 8, 1, "a-~#####"},
    {"\x90\xa0x", "%[\x80-\xff]", 8, 1, "\x90\xa0~#####"},  // bytes compare unsigned
    {" ab", "%[ab]", 8, 0, "########"},                     // %[ does not skip whitespace
    {"abc", "%[a-", 4, 0, "~###"},                          // unclosed set clears
    {"abc", "%[]", 4, 0, "~###"},
    {"abc", "%[abc]", 3, 0, "~b#"},
    {"abc", "%0s", 4, 0, "####"},
    {"abc", "%{", 4, 0, "####"},
};

TEST(ScanfString, CapacityWidthAndSetTable)
{
  for (const StrCase &c : kStrCases) {
    SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "' capacity " +
                 std::to_string(c.capacity));
    std::string image = c.image;
    std::vector<char> buf(image.size(), '#');
    int ret = sscanf_s(c.input, c.format, buf.data(), c.capacity);
    EXPECT_EQ(ret, c.ret);
    for (char &ch : image) {
      if (ch == '~') {
        ch = '\0';
      }
    }
    EXPECT_EQ(std::string(buf.begin(), buf.end()), image);
  }
}

TEST(ScanfString, MixedWithNumbers)
{
  int n = 0;
  char s4[4] = "###";
  EXPECT_EQ(sscanf_s("42 abc", "%d %s", &n, s4, 4u), 2);
  EXPECT_EQ(n, 42);
  EXPECT_STREQ(s4, "abc");
  char s3[3] = {'#', '#', '#'};
  EXPECT_EQ(sscanf_s("42 abc", "%d %s", &n, s3, 3u), 1);
  EXPECT_EQ(s3[0], '\0');
  // A suppressed string takes no arguments.
  EXPECT_EQ(sscanf_s("abc 7", "%*s %d", &n), 1);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(sscanf_s("abc 7", "%*[a-z]%*c%*c"), 0);
}

TEST(ScanfString, NullDestination)
{
  EXPECT_EQ(sscanf_s("abc", "%s", nullptr, 4u), -1);
  EXPECT_EQ(sscanf_s("abc", "%c", nullptr, 1u), -1);
  EXPECT_EQ(sscanf_s("abc", "%[a]", nullptr, 4u), -1);
}

// ---- the first destination when the input is unusable ----

TEST(ScanfClear, EmptyInputClearsFirstStringDestination)
{
  struct {
    const char *format;
    bool cleared;
  } cases[] = {
      {"%s", true},   {"%c", true},   {"%[a]", true},  {"%5s", true},      {"x%s", true},
      {"%[a", false}, {"%*s", false}, {"%d%s", false}, {"nothing", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    char buf[8] = "#######";
    EXPECT_EQ(sscanf_s("", c.format, buf, 8u), -1);
    EXPECT_EQ(buf[0] == '\0', c.cleared);
    EXPECT_EQ(buf[1], '#');
  }
  char buf[4] = "###";
  EXPECT_EQ(sscanf_s("", "%s", buf, 0u), -1);
  EXPECT_EQ(buf[0], '#');
}

void ClearWith(const char *buffer, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  TrlClearDestBuf(buffer, format, ap);
  va_end(ap);
}

TEST(ScanfClear, TooLongInputClearsOnlyStrings)
{
  // A non-empty buffer stands for one of 2^31 bytes or more.
  char buf[8] = "#######";
  ClearWith("x", "%c", buf, 8u);
  EXPECT_EQ(buf[0], '#');
  ClearWith("x", "%[a]", buf, 8u);
  EXPECT_EQ(buf[0], '#');
  ClearWith("x", "%s", buf, 8u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '#');

  wchar_t wbuf[3] = {L'#', L'#', L'#'};
  ClearWith("x", "%ls", wbuf, 3u);
  EXPECT_EQ(wbuf[0], L'\0');
  EXPECT_EQ(wbuf[1], L'#');
  wbuf[0] = static_cast<wchar_t>(0x23232323);
  ClearWith("x", "%hS", wbuf, 3u);  // narrow: one byte
  unsigned char first[sizeof(wchar_t)];
  std::memcpy(first, wbuf, sizeof(first));
  EXPECT_EQ(first[0], 0);
  EXPECT_NE(wbuf[0], L'\0');
  ClearWith("x", "%s", nullptr, 8u);  // nothing to clear, no crash
}

// ---- floating point ----

struct FloatCase {
  const char *input;
  const char *format;
  bool isDouble;
  int ret;
  double value;
  const char *rest;  // what %s reads after the field (nullptr: not checked)
};

const FloatCase kFloatCases[] = {
    {"1.5", "%f", false, 1, 1.5, nullptr},
    {"1.5", "%lf", true, 1, 1.5, nullptr},
    {"1.5", "%Lf", true, 1, 1.5, nullptr},
    {"-2.5e3", "%e", false, 1, -2500.0, nullptr},
    {"+.5", "%g", false, 1, 0.5, nullptr},
    {"7.", "%E", false, 1, 7.0, nullptr},
    {"1e+2x", "%lf", true, 1, 100.0, "x"},
    {"1ex", "%lf", true, 1, 1.0, "x"},  // the 'e' is taken even without digits
    {"1.2345", "%3lf", true, 1, 1.2, "345"},
    {"-1.5", "%2lf", true, 1, -1.0, ".5"},
    {"+1.5", "%2lf", true, 1, 1.0, ".5"},  // the dropped '+' spends width too
    {"0x10", "%lf", true, 1, 0.0, "x10"},  // no hexadecimal text
    {".", "%f", false, -1, 0, nullptr},
    {".x", "%f", false, 0, 0, nullptr},
    {"-x", "%f", false, 0, 0, nullptr},
    {"e5", "%f", false, 0, 0, nullptr},
    {"inf", "%f", false, 0, 0, nullptr},
    {"1e40", "%f", false, 1, HUGE_VAL, nullptr},
};

TEST(ScanfFloat, Table)
{
  for (const FloatCase &c : kFloatCases) {
    SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "'");
    float f = -99.0f;
    double d = -99.0;
    char rest[16] = "";
    std::string fmt = std::string(c.format) + "%s";
    int ret = c.isDouble ? sscanf_s(c.input, fmt.c_str(), &d, rest, 16u)
                         : sscanf_s(c.input, fmt.c_str(), &f, rest, 16u);
    EXPECT_EQ(ret < 1 ? ret : 1, c.ret);
    if (c.ret == 1) {
      if (c.isDouble) {
        EXPECT_EQ(d, c.value);
      } else {
        EXPECT_EQ(f, static_cast<float>(c.value));
      }
    }
    if (c.rest != nullptr) {
      EXPECT_STREQ(rest, c.rest);
    }
  }
}

TEST(ScanfFloat, LongFieldMovesToTheHeap)
{
  // Far beyond the 350 bytes of the frame buffer, so the text grows twice.
  std::string text = "-" + std::string(600, '1') + "." + std::string(900, '9') + "e-800";
  double d = 0;
  EXPECT_EQ(sscanf_s(text.c_str(), "%lf", &d), 1);
  EXPECT_EQ(d, std::strtod(text.c_str(), nullptr));
  int n = 0;
  EXPECT_EQ(sscanf_s((text + " 5").c_str(), "%*f %d", &n), 1);
  EXPECT_EQ(n, 5);
}

// ---- multibyte literals and wide destinations ----

TEST(ScanfMultibyte, LiteralCountsOneCharacterInUtf8)
{
  ScopedCtype utf8("C.UTF-8");
  REQUIRE_UTF8_LOCALE(utf8);
  int n = -1, v = -1;
  EXPECT_EQ(sscanf_s("\xC3\xA9"
                     "5",
                     "\xC3\xA9%n%d", &n, &v),
            1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(sscanf_s("\xE2\x82\xAC"
                     "7",
                     "\xE2\x82\xAC%n%d", &n, &v),
            1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(v, 7);
  // A four-byte character: two pieces of two bytes each.
  EXPECT_EQ(sscanf_s("\xF0\x9F\x98\x80"
                     "3",
                     "\xF0\x9F\x98\x80%n%d", &n, &v),
            1);
  EXPECT_EQ(n, 2);
  // Second or third byte differs: nothing consumed, scanning stops.
  v = -1;
  EXPECT_EQ(sscanf_s("\xC3\xA8"
                     "5",
                     "\xC3\xA9%d", &v),
            0);
  EXPECT_EQ(sscanf_s("\xE2\x82\xAD"
                     "5",
                     "\xE2\x82\xAC%d", &v),
            0);
  EXPECT_EQ(v, -1);
  char rest[8] = "";
  EXPECT_EQ(sscanf_s("\xE2\x82\xAD", "\xE2\x82\xAC%n%s", &n, rest, 8u), 0);
  // The format ending after a lead byte matches nothing more.
  EXPECT_EQ(sscanf_s("\xC3\xA9", "\xC3%n", &n), 0);
}

TEST(ScanfMultibyte, ThreeByteRuleNeedsAWideLocale)
{
  const char *euros = "\xE2\x82\xAC\xE2\x82\xAC";
  int n = -1;
  {
    ScopedCtype utf8("C.UTF-8");
    REQUIRE_UTF8_LOCALE(utf8);
    EXPECT_EQ(sscanf_s(euros, "\xE2\x82\xAC\xE2\x82\xAC%n", &n), 0);
    EXPECT_EQ(n, 2);
  }
  ScopedCtype c("C");
  // Two bytes per match here: E2 82, AC E2, 82 AC.
  EXPECT_EQ(sscanf_s(euros, "\xE2\x82\xAC\xE2\x82\xAC%n", &n), 0);
  EXPECT_EQ(n, 3);
}

TEST(ScanfWide, StringsAndCharactersFromUtf8)
{
  ScopedCtype utf8("C.UTF-8");
  REQUIRE_UTF8_LOCALE(utf8);
  wchar_t w[16];
  EXPECT_EQ(sscanf_s("h\xC3\xA9llo w", "%ls", w, 16u), 1);
  EXPECT_STREQ(w, L"h\u00e9llo");
  EXPECT_EQ(sscanf_s("\xE2\x82\xAC\xE2\x82\xAC", "%ls", w, 3u), 1);  // capacity in characters
  EXPECT_STREQ(w, L"\u20ac\u20ac");
  w[1] = L'#';
  EXPECT_EQ(sscanf_s("\xE2\x82\xAC\xE2\x82\xAC", "%ls", w, 2u), 0);
  EXPECT_EQ(w[0], L'\0');
  EXPECT_EQ(w[1], L'#');
  EXPECT_EQ(sscanf_s("\xC3\xA9", "%lc", w, 1u), 1);
  EXPECT_EQ(w[0], L'\u00e9');
  EXPECT_EQ(sscanf_s("a\xE2\x82\xAC"
                     "b",
                     "%3lc", w, 3u),
            1);  // width counts characters
  EXPECT_EQ(std::wstring(w, 3), L"a\u20acb");
  EXPECT_EQ(sscanf_s("d\xC3\xA9 x", "%l[^ ]", w, 16u), 1);
  EXPECT_STREQ(w, L"d\u00e9");
  EXPECT_EQ(sscanf_s("\xC3\xA9t\xC3\xA9", "%S", w, 16u), 1);
  EXPECT_STREQ(w, L"\u00e9t\u00e9");
  EXPECT_EQ(sscanf_s("\xC3\xA9", "%C", w, 1u), 1);
  EXPECT_EQ(w[0], L'\u00e9');
  // A suppressed wide field counts characters too.
  EXPECT_EQ(sscanf_s("a\xE2\x82\xAC"
                     "bc",
                     "%*3lc%lc", w, 1u),
            1);
  EXPECT_EQ(w[0], L'c');
  char narrow[8];
  EXPECT_EQ(sscanf_s("\xC3\xA9", "%hS", narrow, 8u), 1);
  EXPECT_STREQ(narrow, "\xC3\xA9");
}

TEST(ScanfWide, BrokenSequencesBecomeQuestionMarks)
{
  ScopedCtype utf8("C.UTF-8");
  REQUIRE_UTF8_LOCALE(utf8);
  wchar_t w[16];
  EXPECT_EQ(sscanf_s("a\xE2\x82", "%ls", w, 16u), 1);  // cut by the end of input
  EXPECT_STREQ(w, L"a?");
  // The bytes after a bad one are characters of their own, not lost.
  EXPECT_EQ(sscanf_s("\xFF"
                     "ab",
                     "%ls", w, 16u),
            1);
  EXPECT_STREQ(w, L"?ab");
  EXPECT_EQ(sscanf_s("\xC3"
                     "b\xC3\xA9",
                     "%ls", w, 16u),
            1);
  EXPECT_STREQ(w, L"?b\u00e9");
}

// ---- files ----

class ScanfFile : public ::testing::Test {
 protected:
  void SetUp() override
  {
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override
  {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
  }
  void Write(const std::string &bytes, long startAt = 0)
  {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
    ASSERT_EQ(std::fseek(file_, startAt, SEEK_SET), 0);
  }
  std::FILE *file_ = nullptr;
};

TEST_F(ScanfFile, LeavesPositionAfterLastConsumedCharacter)
{
  Write("12 34");
  int a = 0;
  EXPECT_EQ(fscanf_s(file_, "%d", &a), 1);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(std::ftell(file_), 2);
  EXPECT_EQ(std::fgetc(file_), ' ');
  EXPECT_EQ(fscanf_s(file_, "%d", &a), 1);
  EXPECT_EQ(a, 34);
  EXPECT_EQ(std::ftell(file_), 5);
  EXPECT_EQ(fscanf_s(file_, "%d", &a), -1);
}

TEST_F(ScanfFile, FailedConversionLeavesTheCharacter)
{
  Write("  x");
  int a = 0;
  EXPECT_EQ(fscanf_s(file_, "%d", &a), 0);
  EXPECT_EQ(std::ftell(file_), 2);  // the blanks are consumed, the 'x' is not
}

TEST_F(ScanfFile, ByteOrderMarkSkippedOnlyAtOffsetZero)
{
  Write(
      "\xEF\xBB\xBF"
      "42");
  int a = 0, n = -1;
  EXPECT_EQ(fscanf_s(file_, "%d%n", &a, &n), 1);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(n, 2);  // the mark is not a character of the input
  EXPECT_EQ(std::ftell(file_), 5);

  ASSERT_EQ(std::fseek(file_, 0, SEEK_SET), 0);
  char s[8];
  EXPECT_EQ(fscanf_s(file_, "%s", s, 8u), 1);
  EXPECT_STREQ(s, "42");
}

TEST_F(ScanfFile, ByteOrderMarkKeptElsewhere)
{
  Write(
      "x\xEF\xBB\xBF"
      "42",
      1);
  int a = 0;
  EXPECT_EQ(fscanf_s(file_, "%d", &a), 0);
  EXPECT_EQ(std::ftell(file_), 1);
  char s[8];
  EXPECT_EQ(fscanf_s(file_, "%s", s, 8u), 1);
  EXPECT_STREQ(s,
               "\xEF\xBB\xBF"
               "42");
}

TEST_F(ScanfFile, ShortFileIsNotAMark)
{
  Write("\xEF\xBB");
  char s[8];
  EXPECT_EQ(fscanf_s(file_, "%s", s, 8u), 1);
  EXPECT_STREQ(s, "\xEF\xBB");
}

TEST_F(ScanfFile, EmptyFile)
{
  int a = 0;
  EXPECT_EQ(fscanf_s(file_, "%d", &a), -1);
  EXPECT_EQ(std::ftell(file_), 0);
}

TEST_F(ScanfFile, LongFileRefillsTheBuffer)
{
  // Numbers of growing length, so that several straddle a 1024-byte boundary.
  std::string text;
  std::vector<long long> values;
  std::vector<long> ends;
  for (long long v = 1; text.size() < 5000; v = (v * 7 + 3) % 100000000000LL) {
    values.push_back(v);
    text += std::to_string(values.back());
    ends.push_back(static_cast<long>(text.size()));
    text += "\n";
  }
  Write(text);
  for (size_t i = 0; i < values.size(); i++) {
    long long v = -1;
    ASSERT_EQ(fscanf_s(file_, "%lld", &v), 1) << i;
    EXPECT_EQ(v, values[i]);
    EXPECT_EQ(std::ftell(file_), ends[i]);
  }
  EXPECT_EQ(fscanf_s(file_, "%lld", values.data()), -1);
}

TEST_F(ScanfFile, TokenLongerThanTheBuffer)
{
  std::string token(3000, 'k');
  Write(token + " tail");
  std::vector<char> out(4000);
  int n = 0;
  EXPECT_EQ(fscanf_s(file_, "%s%n", out.data(), 4000u, &n), 1);
  EXPECT_EQ(std::string(out.data()), token);
  EXPECT_EQ(n, 3000);
  EXPECT_EQ(std::ftell(file_), 3000);
}

TEST_F(ScanfFile, PushBackAcrossARefill)
{
  // The lead byte is the last of the first fill; the mismatching byte comes
  // with the second. Both go back, and the file is left before the lead.
  std::string text(1023, 'a');
  text += "\xC3x";
  Write(text);
  EXPECT_EQ(fscanf_s(file_, "%*1023c\xC3\xA9"), 0);
  EXPECT_EQ(std::ftell(file_), 1023);
  EXPECT_EQ(std::fgetc(file_), 0xC3);
  ASSERT_EQ(std::fseek(file_, 1023, SEEK_SET), 0);
  char s[4];
  EXPECT_EQ(fscanf_s(file_, "%s", s, 4u), 1);
  EXPECT_STREQ(s, "\xC3x");
}

TEST_F(ScanfFile, NulByteNeverMatchesTheFormatEnd)
{
  Write(std::string("\xC3\0A", 3));
  EXPECT_EQ(fscanf_s(file_, "\xC3"), 0);
  EXPECT_EQ(std::ftell(file_), 0);
}

TEST_F(ScanfFile, ProcMapsStyleLinesWithStdioBetween)
{
  std::string text;
  for (int i = 0; i < 300; i++) {
    char line[96];
    std::snprintf(line, sizeof(line), "%x-%x r-xp 00000000 08:01 %d   /lib/x%d.so\n", 0x10000 * i,
                  0x10000 * i + 0xfff, i, i);
    text += line;
  }
  Write(text);
  for (int i = 0; i < 300; i++) {
    unsigned long start = 0, end = 0;
    ASSERT_EQ(fscanf_s(file_, "%lx-%lx", &start, &end), 2) << i;
    EXPECT_EQ(start, 0x10000ul * i);
    EXPECT_EQ(end, 0x10000ul * i + 0xfff);
    char rest[96];
    ASSERT_NE(std::fgets(rest, sizeof(rest), file_), nullptr);
    EXPECT_EQ(std::string(rest).substr(0, 6), " r-xp ");
  }
  unsigned long x = 0;
  EXPECT_EQ(fscanf_s(file_, "%lx-%lx", &x, &x), -1);
}

TEST(ScanfPipe, UnseekableStreamCountsAsEnded)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "5", 1), 1);
  close(fds[1]);
  std::FILE *f = fdopen(fds[0], "r");
  ASSERT_NE(f, nullptr);
  int a = 0;
  EXPECT_EQ(fscanf_s(f, "%d", &a), -1);  // ftell fails at the first read
  std::fclose(f);
}

}  // namespace
