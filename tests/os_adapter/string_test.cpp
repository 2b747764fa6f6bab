// Strings, numbers and the UTF-8 / wide conversions, checked against glibc's
// snprintf and iconv for valid input.
#include <gtest/gtest.h>

#include <iconv.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "xpal_mem.h"
#include "xpal_string.h"

namespace {

// Checks string helpers, number conversions and the UTF-8 and wide-character converters. For valid
// text the expected results come from outside: snprintf for numbers, and iconv for random strings
// built by RandomText. Invalid or cut-off text is compared with fixed results instead, since iconv
// rejects it. There are two converter families, the KEB_ functions and a looser set with
// lower-case names, which differ on bad and empty input. Strings the converters allocate are
// released with KEB_StrMemFree.
TEST(XpalString, WrappersAndNullLength)
{
  EXPECT_EQ(XPAL_StrLen(nullptr), 0u);
  EXPECT_EQ(XPAL_StrLen("abc"), 3u);
  EXPECT_EQ(XPAL_StriCmp("ABC", "abc"), 0);
  EXPECT_EQ(XPAL_StriNCmp("ABCx", "abcy", 3), 0);
  EXPECT_LT(XPAL_StrNCmp("abc", "abd", 3), 0);
  // Only the low byte of the character counts: '.' | 0x100 is 0x12E, which is searched for as
  // 0x2E. The upper-case call below treats 0x371 as 0x71, 'q'.
  EXPECT_STREQ(XPAL_StrChr("a.b.c", '.' | 0x100), ".b.c");
  EXPECT_STREQ(XPAL_StrrChr("a.b.c", '.'), ".c");
  EXPECT_STREQ(XPAL_StrStr("haystack", "st"), "stack");
  EXPECT_EQ(XPAL_CharToUpper('q' | 0x300), 'Q');
  char text[] = "MiXeD";
  EXPECT_STREQ(XPAL_StrToUper(text), "MIXED");
  EXPECT_STREQ(XPAL_StrToLower(text), "mixed");
  EXPECT_EQ(XPAL_StrToUper(nullptr), nullptr);
  char *context = nullptr;
  // The tokeniser writes into its input, so this is an array and not a literal. The second call
  // passes null and goes on from context.
  char tokens[] = "a,b";
  EXPECT_STREQ(XPAL_StrTok_S(tokens, ",", &context), "a");
  EXPECT_STREQ(XPAL_StrTok_S(nullptr, ",", &context), "b");
}

TEST(XpalString, DupCopiesIntoTypedMemory)
{
  char *copy = XPAL_StrDupEx("hello", __LINE__, __FILE__);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "hello");
  KEB_StrMemFree(copy);
  // Null is copied as an empty string in its own allocation, so it must be freed like any other
  // copy.
  char *empty = XPAL_StrDupEx(nullptr, __LINE__, __FILE__);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  KEB_StrMemFree(empty);
}

TEST(XpalNumbers, StrToInt32)
{
  // The prefix sets the base: 0x1F is 31 and 010 is octal 8. Leading spaces are skipped and
  // trailing letters ignored, but text without digits, or a number too large even for 64 signed
  // bits, returns 1.
  struct Case {
    const char *text;
    int ret;
    int32_t value;
  } cases[] = {{"0x1F", 0, 31},
               {"-17", 0, -17},
               {"010", 0, 8},
               {"abc", 1, 0},
               {"12345678901234567890", 1, 0},
               {"  42z", 0, 42}};
  for (const Case &c : cases) {
    int32_t value = 0;
    // Any non-zero start value will do; it shows that a failing call itself sets errno to 0.
    errno = 5;
    EXPECT_EQ(XPAL_StrToInt32(c.text, &value), c.ret) << c.text;
    if (c.ret == 0) {
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      EXPECT_EQ(errno, 0);
    }
  }
  EXPECT_EQ(XPAL_StrToInt("77x"), 77);
  EXPECT_FLOAT_EQ(XPAL_StrToFloat("2.5"), 2.5f);
  EXPECT_EQ(XPAL_Strtoul("ff", nullptr, 16), 255ul);
  EXPECT_EQ(XPAL_Strtol("-8", nullptr, 10), -8l);
}

TEST(XpalNumbers, FormattingAgreesWithSnprintf)
{
  for (int32_t value : {0, 7, -1, INT_MAX, INT_MIN}) {
    // INT_MIN needs the most room: 11 characters and the terminator. It also has no positive
    // counterpart in 32 bits.
    char buf[XPAL_INT_STR_SIZE];
    char expected[32];
    snprintf(expected, sizeof(expected), "%d", value);
    EXPECT_STREQ(XPAL_IntToStr(value, buf), expected);
  }
  // The longest result is that of -3.4e38: a sign, 39 digits, the point and 6 decimals make 47
  // characters plus the terminator.
  for (float value : {0.0f, 3.25f, -1234.5f, 1.0e20f, -3.4e38f}) {
    char buf[XPAL_FLOAT_STR_SIZE];
    char expected[64];
    snprintf(expected, sizeof(expected), "%f", static_cast<double>(value));
    EXPECT_STREQ(XPAL_FloatToStr(buf, value), expected);
  }
  // On success ret is the length without the terminator. Base 3 is not supported and falls back to
  // decimal. 4096 is "1000" in base 16 and needs 5 bytes with its terminator, so size 3 fails and
  // the buffer is not looked at.
  struct Case {
    uint32_t size;
    uint32_t value;
    int base;
    int ret;
    const char *text;
  } cases[] = {{8, 255, 16, 2, "ff"},
               {8, 8, 8, 2, "10"},
               {8, 255, 10, 3, "255"},
               {12, 4294967295u, 3, 10, "4294967295"},
               {3, 4096, 16, -1, nullptr}};
  for (const Case &c : cases) {
    char buf[32];
    EXPECT_EQ(XPAL_Ultostr(buf, c.size, c.value, c.base), c.ret);
    if (c.text != nullptr) {
      EXPECT_STREQ(buf, c.text);
    }
  }
  char buf[4];
  EXPECT_EQ(XPAL_Ultostr(buf, 0, 1, 10), -1);
}

// The oracle: glibc's iconv between UTF-8 and the platform's wide characters.
std::wstring IconvToWide(const std::string &utf8)
{
  iconv_t cd = iconv_open("WCHAR_T", "UTF-8");
  // UTF-8 uses at least one byte per character, so the byte count is enough room for the wide
  // characters.
  std::wstring out(utf8.size() + 1, L'\0');
  char *in = const_cast<char *>(utf8.data());
  size_t inLeft = utf8.size();
  char *outPtr = reinterpret_cast<char *>(&out[0]);
  size_t outLeft = out.size() * sizeof(wchar_t);
  EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  // iconv counts in bytes. The bytes written, divided by the size of a wide character, give the
  // final length.
  out.resize((out.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
  return out;
}

std::string IconvToUtf8(const std::wstring &wide)
{
  iconv_t cd = iconv_open("UTF-8", "WCHAR_T");
  // Code points up to 0x10FFFF take at most four bytes each.
  std::string out(wide.size() * 4 + 1, '\0');
  char *in = reinterpret_cast<char *>(const_cast<wchar_t *>(wide.data()));
  size_t inLeft = wide.size() * sizeof(wchar_t);
  char *outPtr = &out[0];
  size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::wstring RandomText(std::mt19937 &rng, int length)
{
  // First one of four ranges is drawn, one for each UTF-8 length from 1 to 4 bytes. A single draw
  // over all code points would give almost only four-byte characters.
  std::uniform_int_distribution<int> plane(0, 3);
  std::wstring text;
  for (int i = 0; i < length; i++) {
    uint32_t cp = 0;
    switch (plane(rng)) {
      case 0:
        // The range starts at 1 because a zero would end the string early for the converters,
        // which take C strings.
        cp = std::uniform_int_distribution<uint32_t>(1, 0x7F)(rng);
        break;
      case 1:
        cp = std::uniform_int_distribution<uint32_t>(0x80, 0x7FF)(rng);
        break;
      case 2:
        // Surrogates are drawn again: they are not characters of their own, and iconv would reject
        // them.
        do {
          cp = std::uniform_int_distribution<uint32_t>(0x800, 0xFFFF)(rng);
        } while (cp >= 0xD800 && cp <= 0xDFFF);
        break;
      default:
        cp = std::uniform_int_distribution<uint32_t>(0x10000, 0x10FFFF)(rng);
    }
    text.push_back(static_cast<wchar_t>(cp));
  }
  return text;
}

TEST(Utf8Conversion, ValidTextAgreesWithIconv)
{
  // The fixed seed repeats the same texts in every run, so a failure can be reproduced.
  std::mt19937 rng(20261221);
  for (int round = 0; round < 200; round++) {
    // The lengths run from 1 to 40 and start over: round 39 gives 40 and round 40 gives 1. Length
    // 0 is left out because the looser converters return null for empty text.
    std::wstring wide = RandomText(rng, round % 40 + 1);
    std::string utf8 = IconvToUtf8(wide);

    char *encoded = KEB_UnicodeToUtf8(wide.c_str());
    ASSERT_NE(encoded, nullptr);
    EXPECT_EQ(std::string(encoded), utf8);
    KEB_StrMemFree(encoded);

    wchar_t *decoded = KEB_Utf8ToUnicodeW(utf8.c_str());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::wstring(decoded), IconvToWide(utf8));
    KEB_StrMemFree(decoded);

    wchar_t *loose = utf8Str_to_unicodeStr(utf8.c_str());
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(std::wstring(loose), wide);
    KEB_StrMemFree(loose);

    char *back = unicodeStr_to_utf8Str(wide.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back), utf8);
    KEB_StrMemFree(back);
    EXPECT_EQ(get_utf8_strlen(wide.c_str()), utf8.size());
  }
}

// Copies the result into a wstring and frees it, so the checks can compare in one line. It needs a
// non-null result, which is why the null case calls the converter directly.
std::wstring Decode(const std::string &bytes)
{
  wchar_t *wide = KEB_Utf8ToUnicodeW(bytes.c_str());
  std::wstring out(wide);
  KEB_StrMemFree(wide);
  return out;
}

TEST(Utf8Conversion, InvalidInputIsSkippedByteByByte)
{
  EXPECT_EQ(Decode("\xC3\xA9"), std::wstring(1, 0xE9));
  // These two bytes would decode to 0, which fits in one byte; both are dropped.
  EXPECT_EQ(Decode("\xC0\x80"), L"");  // overlong
  EXPECT_EQ(Decode("\xE4\xB8"), L"");  // cut short by the end
  // The literal is split because a hex escape takes in every hex digit that follows, and 'b' is
  // one.
  EXPECT_EQ(Decode("a\x80"
                   "b"),
            L"ab");  // stray continuation
  EXPECT_EQ(Decode("\xE4"
                   "a"),
            L"a");                                                       // missing continuation
  // The lead byte adds no bits and 0x88 adds 8, shifted left by 18: 0x200000, the smallest value
  // that needs five bytes. The decoder does not stop at Unicode's upper limit of 0x10FFFF.
  EXPECT_EQ(Decode("\xF8\x88\x80\x80\x80"), std::wstring(1, 0x200000));  // five bytes
  EXPECT_EQ(KEB_Utf8ToUnicodeW(nullptr), nullptr);
}

TEST(Utf8Conversion, EncodingLimits)
{
  const wchar_t top[] = {0x10FFFF, 0};
  char *utf8 = KEB_UnicodeToUtf8(top);
  EXPECT_EQ(std::string(utf8), "\xF4\x8F\xBF\xBF");
  KEB_StrMemFree(utf8);
  // Six bytes carry at most 31 bits, so a value with the top bit set cannot be encoded. It is left
  // out and its neighbours are kept.
  const wchar_t skipped[] = {L'a', static_cast<wchar_t>(0x80000000u), L'b', 0};
  utf8 = KEB_UnicodeToUtf8(skipped);
  EXPECT_EQ(std::string(utf8), "ab");
  KEB_StrMemFree(utf8);
  const wchar_t big[] = {0x7FFFFFFF, 0};
  utf8 = KEB_UnicodeToUtf8(big);
  // The lead byte 0xFD holds 1 bit and the five others 6 each, together the 31 bits of 0x7FFFFFFF.
  EXPECT_EQ(std::string(utf8), "\xFD\xBF\xBF\xBF\xBF\xBF");
  KEB_StrMemFree(utf8);
  EXPECT_EQ(KEB_UnicodeToUtf8(nullptr), nullptr);
  EXPECT_EQ(UTF8_LENGTH(0x7F), 1);
  EXPECT_EQ(UTF8_LENGTH(0x800), 3);
  // The largest values per length are tested: 21 bits fit in four bytes and 26 bits in five. One
  // more than that, 0x4000000, needs six.
  EXPECT_EQ(UTF8_LENGTH(0x1FFFFF), 4);
  EXPECT_EQ(UTF8_LENGTH(0x3FFFFFF), 5);
  EXPECT_EQ(UTF8_LENGTH(0x4000000), 6);
}

TEST(Utf8Conversion, NarrowFormKeepsTheNonZeroBytes)
{
  char *narrow = KEB_Utf8ToUnicodeA("h\xC3\xA9\xE4\xB8\xAD");  // h, U+00E9, U+4E2D
  // Each wide character gives its bytes in little-endian order without the zeros: U+00E9 leaves
  // E9, and U+4E2D leaves 2D 4E. Character boundaries are lost in this form.
  EXPECT_EQ(std::string(narrow), "h\xE9\x2D\x4E");
  KEB_StrMemFree(narrow);
  // The four locale conversions return null even for plain ASCII text, so callers must expect
  // that.
  EXPECT_EQ(KEB_UnicodeToLocale(L"x"), nullptr);
  EXPECT_EQ(KEB_LocaleToUnicodeW("x"), nullptr);
  EXPECT_EQ(KEB_LocaleToUtf8("x"), nullptr);
  EXPECT_EQ(KEB_Utf8ToLocale("x"), nullptr);
}

TEST(Utf8Conversion, CheckCutsAtACharacterBoundary)
{
  // The size includes the terminator: "abc" fits in 4 but is cut to "ab" in 3. In the third case 3
  // bytes remain for text, which would split the three-byte character, so all of it goes and "a"
  // is left. A return of 1 means that the text did not fit.
  struct Case {
    const char *text;
    int32_t size;
    int ret;
    const char *left;
  } cases[] = {{"abc", 3, 1, "ab"},
               {"abc", 4, 0, "abc"},
               {"a\xE4\xB8\xAD", 4, 1, "a"},
               {"a\xE4\xB8\xAD", 5, 0, "a\xE4\xB8\xAD"},
               {"abc", -1, 1, ""}};
  for (const Case &c : cases) {
    char buf[16];
    // The check cuts the text in place, so it needs a writable copy.
    std::strcpy(buf, c.text);
    EXPECT_EQ(KEB_Utf8Check(buf, c.size), c.ret);
    EXPECT_STREQ(buf, c.left);
  }
  char buf[4] = "abc";
  // Size 0 returns 1 but leaves the text alone, whereas -1 above empties it.
  EXPECT_EQ(KEB_Utf8Check(buf, 0), 1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(KEB_Utf8Check(nullptr, 4), 1);
}

TEST(Utf8Conversion, LooseDecoderStopsAtTheEnd)
{
  // The count includes the terminator: two characters and the end make 3. Empty text still gives
  // 0, not 1.
  EXPECT_EQ(get_unicode_strlen("a\xE4\xB8\xAD"), 3u);
  EXPECT_EQ(get_unicode_strlen("\xE4"), 2u);  // the terminator is not skipped
  EXPECT_EQ(get_unicode_strlen(nullptr), 0u);
  EXPECT_EQ(get_unicode_strlen(""), 0u);
  int32_t code = 0;
  EXPECT_EQ(utf8_to_unicode("\xE4\xB8", &code), 1);  // cut short: the lead byte alone
  EXPECT_EQ(code, 0xE4);
  EXPECT_EQ(utf8_to_unicode("\xE4\xB8\xAD", &code), 3);
  // The three bytes give 0x4000, 0xE00 and 0x2D, which add up to 0x4E2D.
  EXPECT_EQ(code, 0x4E2D);
  EXPECT_EQ(utf8_to_unicode(nullptr, &code), 0);
  wchar_t *wide = utf8Str_to_unicodeStr("x\xE4\xB8");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], L'x');
  KEB_StrMemFree(wide);
  EXPECT_EQ(utf8Str_to_unicodeStr(""), nullptr);
  EXPECT_EQ(unicodeStr_to_utf8Str(L""), nullptr);
  char out[8];
  // The result points just past the last byte written, so a caller can go on writing there; U+20AC
  // takes three bytes.
  EXPECT_EQ(unicode_to_utf8(0x20AC, out), out + 3);
  EXPECT_EQ(unicode_to_utf8(0x20AC, nullptr), nullptr);
}

}  // namespace
