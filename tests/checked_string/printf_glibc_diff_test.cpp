// Differential test: for a generated table of conversions and values that
// both treat alike, snprintf_s must give exactly glibc's text and count, and
// snprintf_truncated_s glibc's cut text. Forms where the library differs on
// purpose (null pointers, precision above 512, %I, size letters on %c/%s,
// precision or sign flags on %p) are left out here and tested in printf_test.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "checked_string.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// Must hold the longest text in full, or the comparison breaks down. That is 1e300 with a sign and
// precision 17: 301 digits, 18 for the fraction, the sign and two brackets make 322 characters.
constexpr size_t kBig = 1024;
constexpr size_t kSmall = 8;

// Arguments for the '*' fields of a format, in the order printf reads them. count says how many
// are in use; a lone precision star sits in first, and unused slots stay 0.
struct Stars {
  int count;
  int first;
  int second;
};

// Collects results over many thousands of calls and reports them once at the end, so a broad
// failure does not flood the log with one message per format.
class Differ {
 public:
  // value travels through C varargs, so T must be the type the conversion expects after the
  // default promotions. A wrong T would make both sides read the arguments wrongly.
  template <class T>
  void Compare(const std::string &format, const Stars &stars, T value)
  {
    ++compared_;
    const char *f = format.c_str();
    char ours[kBig];
    char theirs[kBig];
    char oursCut[kSmall];
    char theirsCut[kSmall];
    int r1 = 0;
    int r2 = 0;
    int r3 = 0;
    // A varargs list cannot be built at run time, so each number of stars needs its own set of
    // calls. The stars come before the value because width and precision are read first.
    switch (stars.count) {
      case 0:
        r1 = snprintf_s(ours, kBig, kBig - 1, f, value);
        r2 = snprintf(theirs, kBig, f, value);
        r3 = snprintf_truncated_s(oursCut, kSmall, f, value);
        snprintf(theirsCut, kSmall, f, value);
        break;
      case 1:
        r1 = snprintf_s(ours, kBig, kBig - 1, f, stars.first, value);
        r2 = snprintf(theirs, kBig, f, stars.first, value);
        r3 = snprintf_truncated_s(oursCut, kSmall, f, stars.first, value);
        snprintf(theirsCut, kSmall, f, stars.first, value);
        break;
      default:
        r1 = snprintf_s(ours, kBig, kBig - 1, f, stars.first, stars.second, value);
        r2 = snprintf(theirs, kBig, f, stars.first, stars.second, value);
        r3 = snprintf_truncated_s(oursCut, kSmall, f, stars.first, stars.second, value);
        snprintf(theirsCut, kSmall, f, stars.first, stars.second, value);
        break;
    }
    // snprintf returns the full length even when it cuts, while snprintf_truncated_s returns what
    // it stored. A length of 3 therefore expects 3, and a length of 12 expects 7, the most that
    // fits in 8 bytes with the terminator.
    int cut = r2 < static_cast<int>(kSmall) ? r2 : static_cast<int>(kSmall) - 1;
    if (r1 != r2 || std::string(ours) != theirs || r3 != cut || std::string(oursCut) != theirsCut) {
      // Only the first 20 mismatches keep their text; failed_ goes on counting the rest.
      if (mismatches_.size() < 20) {
        mismatches_.push_back(format + " stars " + std::to_string(stars.first) + "," +
                              std::to_string(stars.second) + ": ours " + std::to_string(r1) + " [" +
                              ours + "] glibc " + std::to_string(r2) + " [" + theirs +
                              "] cut ours " + std::to_string(r3) + " [" + oursCut + "] glibc [" +
                              theirsCut + "]");
      }
      ++failed_;
    }
  }

  // The minimum guards against a test that passes because its loops produced next to nothing.
  void Report(size_t minimum = 1000) const
  {
    EXPECT_GE(compared_, minimum);
    EXPECT_EQ(failed_, 0u) << "of " << compared_;
    for (const std::string &m : mismatches_) {
      ADD_FAILURE() << m;
    }
  }

 private:
  size_t compared_ = 0;
  size_t failed_ = 0;
  std::vector<std::string> mismatches_;
};

const char *const kFlags[] = {"", "-", "+", " ", "#", "0", "-0", "+0", " 0", "#0", "-#", "+ #0-"};

// One spelling of a width or precision field. For a '*' field, starValues lists the int arguments
// to try with it.
struct Part {
  std::string text;
  std::vector<int> starValues;  // empty: no '*'
};

const std::vector<Part> &Widths()
{
  static const std::vector<Part> widths = {
      {"", {}}, {"1", {}}, {"6", {}}, {"25", {}}, {"*", {-7, 0, 9}}};
  return widths;
}

const std::vector<Part> &Precisions()
{
  static const std::vector<Part> precisions = {
      {"", {}}, {".", {}}, {".0", {}}, {".1", {}}, {".4", {}}, {".17", {}}, {".*", {-1, 0, 5}}};
  return precisions;
}

// Calls body(format, stars) for every flag, width and precision around one
// size and conversion.
template <class Body>
void ForEachConversion(const std::vector<const char *> &flags, bool withPrecision,
                       const std::string &tail, Body body)
{
  // With precisions there are 7 width variants (4 fixed, 3 star values) and 9 precision variants
  // (6 fixed, 3 star values), so 12 flags give 756 calls of body for each tail.
  for (const char *flag : flags) {
    for (const Part &w : Widths()) {
      for (const Part &p : Precisions()) {
        if (!withPrecision && !p.text.empty()) {
          continue;
        }
        // The brackets make padding visible at both ends, as in "[%-25.4d]".
        std::string format = std::string("[%") + flag + w.text + p.text + tail + "]";
        // A field without '*' gets a single dummy value so that its loop below runs once; the
        // value never reaches stars.
        std::vector<int> ws = w.starValues.empty() ? std::vector<int>{0} : w.starValues;
        std::vector<int> ps = p.starValues.empty() ? std::vector<int>{0} : p.starValues;
        for (int wv : ws) {
          for (int pv : ps) {
            // The width is stored before the precision. "*" with ".*" for -7 and 5 gives {2, -7,
            // 5}; ".*" alone with 5 gives {1, 5, 0}.
            Stars stars{0, 0, 0};
            if (!w.starValues.empty()) {
              (stars.count++ == 0 ? stars.first : stars.second) = wv;
            }
            if (!p.starValues.empty()) {
              (stars.count++ == 0 ? stars.first : stars.second) = pv;
            }
            body(format, stars);
          }
        }
      }
    }
  }
}

std::vector<const char *> AllFlags()
{
  return std::vector<const char *>(std::begin(kFlags), std::end(kFlags));
}

// Values at and just past the limits of the narrower types, so that cutting to size shows: -129
// through %hhd prints 127, and 65536 through %hd prints 0.
const long long kSignedValues[] = {0,       1,       -1,        42,        -42,       127,
                                   128,     -129,    255,       32767,     -32768,    65536,
                                   INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN, 1LL << 40, -(1LL << 33)};
const unsigned long long kUnsignedValues[] = {
    0, 1, 7, 8, 255, 256, 65535, UINT_MAX, ULLONG_MAX, 1ULL << 63, 0x123456789abULL};

// Passes value as the C type that the size letters name.
template <class Body>
void WithSignedSize(const std::string &size, long long v, Body body)
{
  // The type is picked at run time but must be fixed for each call, so body has to be a generic
  // lambda that is instantiated once per type.
  if (size == "l") {
    body(static_cast<long>(v));
  } else if (size == "ll") {
    body(v);
  } else if (size == "j") {
    body(static_cast<intmax_t>(v));
  } else if (size == "z") {
    // size_t is passed even for %zd. It has the width that the conversion reads, so the bits of -1
    // still print as -1; the unsigned helper relies on the same for ptrdiff_t.
    body(static_cast<size_t>(v));
  } else if (size == "t") {
    body(static_cast<ptrdiff_t>(v));
  } else {
    // Serves "", "h" and "hh", since varargs promote the narrow types to int. Larger values are
    // cut before the call, so 1LL << 40 arrives as 0 on both sides.
    body(static_cast<int>(v));
  }
}

template <class Body>
void WithUnsignedSize(const std::string &size, unsigned long long v, Body body)
{
  if (size == "l") {
    body(static_cast<unsigned long>(v));
  } else if (size == "ll") {
    body(v);
  } else if (size == "j") {
    body(static_cast<uintmax_t>(v));
  } else if (size == "z") {
    body(static_cast<size_t>(v));
  } else if (size == "t") {
    body(static_cast<ptrdiff_t>(v));
  } else {
    body(static_cast<unsigned int>(v));
  }
}

const char *const kIntegerSizes[] = {"", "hh", "h", "l", "ll", "j", "z", "t"};

// Two conversions, eight sizes, 756 format variants and 18 values make 217,728 comparisons.
TEST(PrintfGlibcDiff, SignedIntegers)
{
  Differ differ;
  for (const char *conversion : {"d", "i"}) {
    for (const char *size : kIntegerSizes) {
      ForEachConversion(AllFlags(), true, std::string(size) + conversion,
                        [&](const std::string &format, const Stars &stars) {
                          for (long long v : kSignedValues) {
                            WithSignedSize(
                                size, v, [&](auto value) { differ.Compare(format, stars, value); });
                          }
                        });
    }
  }
  differ.Report();
}

TEST(PrintfGlibcDiff, UnsignedIntegers)
{
  Differ differ;
  for (const char *conversion : {"u", "o", "x", "X"}) {
    for (const char *size : kIntegerSizes) {
      ForEachConversion(AllFlags(), true, std::string(size) + conversion,
                        [&](const std::string &format, const Stars &stars) {
                          for (unsigned long long v : kUnsignedValues) {
                            WithUnsignedSize(
                                size, v, [&](auto value) { differ.Compare(format, stars, value); });
                          }
                        });
    }
  }
  differ.Report();
}

TEST(PrintfGlibcDiff, CharactersAndStrings)
{
  Differ differ;
  const std::vector<const char *> flags = AllFlags();
  for (const char *size : {"", "h"}) {
    ForEachConversion(flags, true, std::string(size) + "c",
                      [&](const std::string &format, const Stars &stars) {
                        // '%' is passed as data and must come out as an ordinary character, not
                        // start a new conversion.
                        for (int c : {'a', 'Z', ' ', '%'}) {
                          differ.Compare(format, stars, c);
                        }
                      });
    ForEachConversion(flags, true, std::string(size) + "s",
                      [&](const std::string &format, const Stars &stars) {
                        for (const char *s : {"", "a", "hello world", "0123456789abcdefghij"}) {
                          differ.Compare(format, stars, s);
                        }
                      });
  }
  ForEachConversion(flags, true, "lc", [&](const std::string &format, const Stars &stars) {
    // %lc reads a wint_t, so the wide literal is cast rather than passed as wchar_t.
    differ.Compare(format, stars, static_cast<wint_t>(L'w'));
  });
  ForEachConversion(flags, true, "ls", [&](const std::string &format, const Stars &stars) {
    // The wide strings are plain ASCII, which keeps the expected text to one byte per character.
    for (const wchar_t *s : {L"", L"w", L"wide text"}) {
      differ.Compare(format, stars, s);
    }
  });
  differ.Report();
}

TEST(PrintfGlibcDiff, Pointers)
{
  Differ differ;
  ForEachConversion({"", "-", "#", "0", "-0"}, false, "p",
                    [&](const std::string &format, const Stars &stars) {
                      // The made-up addresses are only printed, never dereferenced.
                      for (uintptr_t v : {uintptr_t{1}, uintptr_t{0x1234}, ~uintptr_t{0}}) {
                        differ.Compare(format, stars, reinterpret_cast<void *>(v));
                      }
                    });
  // Five flags, 7 width variants and 3 values make 105 comparisons, too few for the default
  // minimum of 1000.
  differ.Report(100);
}

TEST(PrintfGlibcDiff, FloatingPoint)
{
  Differ differ;
  // Includes cases where sign and rounding show: -0.0 must keep its minus, and -2.25 lies exactly
  // halfway between two results at precision 1.
  const double values[] = {0.0,           -0.0,  1.5,     -2.25,    3.14159265358979, 1e-10,
                           123456789.125, 1e300, -1e-300, INFINITY, -INFINITY,        NAN};
  for (const char *conversion : {"e", "f", "g", "E", "G"}) {
    // "l" changes nothing for floating-point conversions, so both sizes take a plain double.
    for (const char *size : {"", "l"}) {
      ForEachConversion(AllFlags(), true, std::string(size) + conversion,
                        [&](const std::string &format, const Stars &stars) {
                          for (double v : values) {
                            differ.Compare(format, stars, v);
                          }
                        });
    }
    // "L" needs its own loop because it reads a long double, which is passed differently from a
    // double.
    ForEachConversion(AllFlags(), true, std::string("L") + conversion,
                      [&](const std::string &format, const Stars &stars) {
                        for (double v : values) {
                          differ.Compare(format, stars, static_cast<long double>(v));
                        }
                      });
  }
  differ.Report();
}

}  // namespace
