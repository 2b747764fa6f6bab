// sscanf_s against glibc's sscanf on generated formats and inputs that both
// must treat alike: in-range integers of every size, prefixes, floats,
// strings, sets, %c, literals, whitespace, %n and suppression. Where the
// library's own rules differ on purpose (saturation, prefixes that the width
// cuts, %p with "0x", reversed or chained set ranges, suppressed conversions
// at the end of input) the cases live in scanf_test.cpp instead.
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "checked_string.h"

namespace {

// A destination scanned twice: once by sscanf_s, once by glibc. Both copies
// start from the same bytes, so untouched and written bytes compare alike.
template <class T>
struct Num {
  T safe, glibc;
  Num()
  {
    std::memset(&safe, 0x5A, sizeof(T));
    std::memset(&glibc, 0x5A, sizeof(T));
  }
  std::tuple<T *> SafeArgs()
  {
    return std::make_tuple(&safe);
  }
  std::tuple<T *> GlibcArgs()
  {
    return std::make_tuple(&glibc);
  }
  bool Same() const
  {
    return std::memcmp(&safe, &glibc, sizeof(T)) == 0;
  }
};

constexpr unsigned int kStrSize = 64;

struct Str {
  char safe[kStrSize], glibc[kStrSize];
  Str()
  {
    std::memset(safe, '#', kStrSize);
    std::memset(glibc, '#', kStrSize);
  }
  std::tuple<char *, unsigned int> SafeArgs()
  {
    return std::make_tuple(safe, kStrSize);
  }
  std::tuple<char *> GlibcArgs()
  {
    return std::make_tuple(glibc);
  }
  bool Same() const
  {
    return std::memcmp(safe, glibc, kStrSize) == 0;
  }
};

template <class... D>
void ExpectLikeGlibc(const std::string &input, const std::string &format, D &...dests)
{
  auto safeArgs = std::tuple_cat(dests.SafeArgs()...);
  auto glibcArgs = std::tuple_cat(dests.GlibcArgs()...);
  int mine = std::apply([&](auto... a) { return sscanf_s(input.c_str(), format.c_str(), a...); },
                        safeArgs);
  int theirs = std::apply(
      [&](auto... a) { return std::sscanf(input.c_str(), format.c_str(), a...); }, glibcArgs);
  EXPECT_EQ(mine, theirs) << "format '" << format << "' input '" << input << "'";
  bool same[] = {dests.Same()...};
  for (size_t i = 0; i < sizeof...(D); i++) {
    EXPECT_TRUE(same[i]) << "destination " << i << " of format '" << format << "' input '" << input
                         << "'";
  }
}

std::mt19937_64 &Rng()
{
  static std::mt19937_64 rng(20261221);
  return rng;
}

template <class T>
T Pick(T lo, T hi)
{
  return std::uniform_int_distribution<T>(lo, hi)(Rng());
}

const char *PickOf(const std::vector<const char *> &items)
{
  return items[Pick<size_t>(0, items.size() - 1)];
}

std::string Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char *format, ...)
{
  va_list ap, again;
  va_start(ap, format);
  va_copy(again, ap);
  std::string out(static_cast<size_t>(std::vsnprintf(nullptr, 0, format, ap)) + 1, '\0');
  std::vsnprintf(&out[0], out.size(), format, again);
  va_end(again);
  va_end(ap);
  out.pop_back();
  return out;
}

// ---- integers of every size, in range ----

// Values that matter for a type: its limits, small ones and random ones.
template <class T>
std::vector<T> ValuesOf()
{
  using L = std::numeric_limits<T>;
  std::vector<T> v;
  for (long long small : {0, 1, 7, 10, 16, -1}) {
    if (small >= 0 || L::is_signed) {
      v.push_back(static_cast<T>(small));
    }
  }
  v.push_back(L::max());
  v.push_back(static_cast<T>(L::max() - 1));
  v.push_back(L::min());
  v.push_back(static_cast<T>(L::min() + 1));
  for (int i = 0; i < 12; i++) {
    v.push_back(static_cast<T>(Rng()() >> Pick(0, 63)));  // random bits of every length
  }
  return v;
}

// The text of a value for a conversion letter: decimal with or without a
// '+', %i in all three radixes, %x with or without "0x".
std::string IntText(char conv, long long sv, unsigned long long uv, bool negative)
{
  const char *sign = negative ? "-" : PickOf({"", "", "+"});
  unsigned long long mag = negative ? 0 - static_cast<unsigned long long>(sv) : uv;
  switch (conv) {
    case 'd':
    case 'u':
      return sign + std::to_string(mag);
    case 'i':
      switch (Pick(0, 2)) {
        case 0:
          return sign + std::to_string(mag);
        case 1:
          return sign + Printf("%s%llx", PickOf({"0x", "0X"}), mag);
        default:
          return sign + Printf("0%llo", mag);
      }
    case 'o':
      return sign + Printf("%llo", mag);
    default:  // x, X
      return sign + Printf(PickOf({"%llx", "%llX", "0x%llx", "0X%llX"}), mag);
  }
}

template <class T>
void IntFamily(const char *size, const std::string &convs)
{
  for (char conv : convs) {
    for (T value : ValuesOf<T>()) {
      bool negative = std::numeric_limits<T>::is_signed && value < 0;
      std::string text = IntText(conv, static_cast<long long>(value),
                                 static_cast<unsigned long long>(value), negative);
      std::string lead = PickOf({"", " ", "\t\n "});
      std::string tail = PickOf({"", " rest", "z", ",9", "\n"});
      std::string format = std::string("%") + size + conv;
      Num<T> a;
      ExpectLikeGlibc(lead + text + tail, format, a);
      // An ample width, and a width that stops in the digits of a plain number.
      Num<T> b;
      ExpectLikeGlibc(lead + text + tail, "%" + std::to_string(text.size() + 2) + size + conv, b);
      if (text.find_first_of("xX") == std::string::npos && text.size() > 2) {
        Num<T> c;
        ExpectLikeGlibc(text, "%" + std::to_string(text.size() - 1) + size + conv, c);
      }
    }
  }
}

TEST(ScanfGlibcDiff, IntegersOfEverySize)
{
  IntFamily<signed char>("hh", "di");
  IntFamily<unsigned char>("hh", "uxXo");
  IntFamily<short>("h", "di");
  IntFamily<unsigned short>("h", "uxXo");
  IntFamily<int>("", "di");
  IntFamily<unsigned int>("", "uxXo");
  IntFamily<long>("l", "di");
  IntFamily<unsigned long>("l", "uxXo");
  IntFamily<long long>("ll", "di");
  IntFamily<unsigned long long>("ll", "uxXo");
  IntFamily<intmax_t>("j", "di");
  IntFamily<size_t>("z", "ux");
  IntFamily<ptrdiff_t>("t", "d");
}

TEST(ScanfGlibcDiff, SmallNegativesUnderUnsignedConversions)
{
  for (const char *fmt : {"%hhu", "%hu", "%u", "%lu", "%llu", "%x", "%o", "%llx"}) {
    for (const char *text : {"-1", "-5", "-255", "-65535", "-4294967295"}) {
      if (std::strchr("xo", fmt[std::strlen(fmt) - 1]) != nullptr && std::strlen(text) > 7) {
        continue;  // read in hex or octal that magnitude is beyond 2^32, a rule of its own
      }
      if (std::strchr(fmt, 'h') != nullptr) {
        Num<unsigned short> s;
        Num<unsigned char> c;
        if (std::strncmp(fmt, "%hh", 3) == 0) {
          ExpectLikeGlibc(text, fmt, c);
        } else {
          ExpectLikeGlibc(text, fmt, s);
        }
      } else if (std::strstr(fmt, "l") != nullptr) {
        Num<unsigned long long> l;
        ExpectLikeGlibc(text, fmt, l);
      } else {
        Num<unsigned int> u;
        ExpectLikeGlibc(text, fmt, u);
      }
    }
  }
}

TEST(ScanfGlibcDiff, PointerFromPlainHex)
{
  for (int i = 0; i < 50; i++) {
    Num<void *> p;
    ExpectLikeGlibc(Printf("%" PRIx64 " ", Rng()() >> Pick(0, 63)), "%p", p);
  }
}

// ---- floating point ----

TEST(ScanfGlibcDiff, Floats)
{
  for (int i = 0; i < 300; i++) {
    // Binary fractions that a float holds exactly, in several spellings.
    double exact = Pick(-(1 << 20), 1 << 20) / static_cast<double>(1 << Pick(0, 12));
    std::string text = Printf(PickOf({"%.6f", "%g", "%e", "%E", "%.3e", "%+.4f"}), exact);
    Num<float> f;
    ExpectLikeGlibc(text + PickOf({"", " x", ","}),
                    std::string("%") + PickOf({"f", "e", "g", "E", "G"}), f);
    Num<float> fw;
    ExpectLikeGlibc(text, "%" + std::to_string(text.size() + 1) + "f", fw);
  }
  for (int i = 0; i < 300; i++) {
    uint64_t bits = Rng()();
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    if (d != d || d == HUGE_VAL || d == -HUGE_VAL) {
      continue;
    }
    std::string text = Printf(PickOf({"%.17g", "%.3g", "%.10e", "%f"}), d);
    Num<double> a;
    ExpectLikeGlibc(" " + text + " ", std::string("%l") + PickOf({"f", "e", "g"}), a);
  }
  const char *spellings[] = {"0",     "-0.0",  ".5",     "5.",      "+.25",    "1e10",
                             "1E-3x", "2e+3,", "1e400",  "-1e-400", "00012.5", "3.25e0",
                             "7 ",    "1.5.5", "12e3e4", "-.75E+1"};
  for (const char *text : spellings) {
    Num<double> d;
    ExpectLikeGlibc(text, "%lf", d);
    Num<float> f;
    ExpectLikeGlibc(text, "%f", f);
    Num<double> w;
    ExpectLikeGlibc(text, "%3lf", w);
  }
}

// ---- strings, sets and characters ----

std::string RandomText(const char *alphabet, size_t maxLen)
{
  std::string s;
  size_t len = Pick<size_t>(1, maxLen);
  size_t n = std::strlen(alphabet);
  for (size_t i = 0; i < len; i++) {
    s += alphabet[Pick<size_t>(0, n - 1)];
  }
  return s;
}

TEST(ScanfGlibcDiff, StringsSetsAndCharacters)
{
  const char *alphabet = "abcxyz019,-]^ \t\n";
  // Sets on which both agree: plain ranges, negation, a leading ']', '-'
  // at either end.
  const std::vector<const char *> formats = {
      "%s",        "%5s",    "%1s",    "%[a-z]",  "%[^,]",      "%[]abc]", "%[^]x]",
      "%[0-9a-f]", "%[-az]", "%[az-]", "%[^ \t]", "%3[a-z0-9]", "%[^\n]",  "%[a-cx-z]",
      "%c",        "%3c",    "%s%n",   " %c",     "%2[^-]",
  };
  for (int i = 0; i < 1500; i++) {
    std::string input = RandomText(alphabet, 40);
    std::string format = PickOf(formats);
    if (format == "%3c" && input.size() < 3) {
      continue;  // a short %Nc field is counted here and not by glibc
    }
    if (format == "%s%n") {
      Str s;
      Num<int> n;
      ExpectLikeGlibc(input, format, s, n);
    } else {
      Str s;
      ExpectLikeGlibc(input, format, s);
    }
  }
}

// ---- records: several conversions, literals, whitespace, %n, suppression ----

TEST(ScanfGlibcDiff, Records)
{
  for (int i = 0; i < 300; i++) {
    int iv = Pick(INT_MIN, INT_MAX);
    unsigned int xv = Pick(0u, UINT_MAX);
    std::string word = RandomText("abcdefghij", 20);
    {
      Num<int> a;
      Str s;
      Num<unsigned int> x;
      ExpectLikeGlibc(Printf("%d %s %x", iv, word.c_str(), xv), "%d %s %x", a, s, x);
    }
    {
      Num<unsigned char> a;
      Num<unsigned short> b;
      Num<unsigned int> c;
      Num<unsigned long long> d;
      unsigned long long dv = Rng()();
      ExpectLikeGlibc(Printf("%u:%u:%u:%llu", xv & 0xFF, xv & 0xFFFF, xv, dv), "%hhu:%hu:%u:%llu",
                      a, b, c, d);
    }
    {
      Str key;
      Num<int> v, n;
      ExpectLikeGlibc(Printf("%s=%d;tail", word.c_str(), iv), "%[a-z]=%d;%n", key, v, n);
    }
    {
      Num<int> a;
      Str c;
      ExpectLikeGlibc(Printf("%s %d %d %s", word.c_str(), iv, iv / 3, word.c_str()),
                      "%*s %d %*d %c", a, c);
    }
    {
      Str key;
      Num<double> v;
      double dv = Pick(-100000, 100000) / 64.0;
      ExpectLikeGlibc(Printf("key=%s;val=%g", word.c_str(), dv), "key=%31[^;];val=%lf", key, v);
    }
    {
      Num<int> a, b, c;
      ExpectLikeGlibc(Printf("%04u%04u%04u", xv % 10000, (xv / 7) % 10000, (xv / 13) % 10000),
                      "%4d%4d%4d", a, b, c);
    }
    {
      Num<int> a;
      ExpectLikeGlibc(Printf("%%%d%%", iv), "%%%d%%", a);
    }
    {
      Num<int> a, b, n;
      ExpectLikeGlibc(Printf("  %d \t ,  %d", iv, iv ^ 5), "  %d\t,%d%n", a, b, n);
    }
    {
      // glibc reads %i through a long and saturates beyond LONG_MAX, where
      // the library keeps the low bits (scanf_test has those rules).
      unsigned int hv = sizeof(long) > sizeof(int) ? xv : xv & INT_MAX;
      Num<int> a, b, c;
      ExpectLikeGlibc(Printf("%d 0x%x 0%o", iv, hv, xv & 0777), "%i %i %i", a, b, c);
    }
    {
      Num<unsigned long> lo, hi;
      Str perm;
      Num<unsigned long long> off;
      Num<int> inode;
      unsigned long base = static_cast<unsigned long>(Rng()() >> 20);
      ExpectLikeGlibc(
          Printf("%lx-%lx r-xp %08x 08:01 %d   /lib/x.so", base, base + 0x1000, xv, iv & 0xFFFFF),
          "%lx-%lx %4s %llx %*s %d", lo, hi, perm, off, inode);
    }
    {
      Num<int> a, b;
      ExpectLikeGlibc(Printf("a%dc%d", iv, iv), PickOf({"a%db%d", "a%dc%d", "b%d"}), a, b);
    }
    {
      Num<int> n1, a, n2;
      ExpectLikeGlibc(Printf("%d,", iv), "%n%d%n", n1, a, n2);
    }
  }
}

}  // namespace
