// Fuzzes the printf family: a format from the input, one argument of the
// right type per argument the format names, buffers of sizes from the input.
// Checks the result contract of each function and that they agree with one
// another and with the wide core's own result.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "checked_string.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// The C types the library fetches.
enum class Kind {
  kStar,  // an int width or precision
  kInt,
  kUnsigned,
  kLong,
  kUnsignedLong,
  kLongLong,
  kUnsignedLongLong,
  kPtrdiff,
  kSize,
  kIntmax,
  kUintmax,
  kWint,
  kDouble,
  kLongDouble,
  kString,
  kWideString,
  kPointer,
};

// One drawn value. The kind tells Invoke which other field to read: integer for the integer kinds,
// real for the floating ones, pointer for strings and %p. The pointer owns nothing; string text
// lives in the pools handed to DrawArguments.
struct Arg {
  Kind kind;
  long long integer;
  long double real;
  const void *pointer;
};

// Also bounds the compile-time recursion in Invoke, where a further argument multiplies the
// instantiations. PlanArguments cuts a format that would need a fourth argument.
constexpr size_t kMaxArgs = 3;

// --- Which arguments a format takes, from the documented parsing rules. ---

enum {
  // The values are the row numbers of kNext, so the order here and the order of its rows must
  // match.
  kClassOther,
  kClassPercent,
  kClassDot,
  kClassStar,
  kClassZero,
  kClassDigit,
  kClassFlag,
  kClassSize,
  kClassType
};
// The first eight are the column numbers of kNext. kInvalid has no column, so a scan must stop
// once it gets there.
enum { kNormal, kPercentS, kFlagS, kWidthS, kDotS, kPrecisS, kSizeS, kTypeS, kInvalid };

int ClassOf(unsigned long c)
{
  struct Group {
    const char *members;
    int cls;
  };
  static const Group groups[] = {
      {"%", kClassPercent},        {".", kClassDot},
      {"*", kClassStar},           {"0", kClassZero},
      {"123456789", kClassDigit},  {" #+-", kClassFlag},
      {"ILNZhjlqtwz", kClassSize}, {"CEFGSXcdefgiopsux", kClassType},
  };
  // strchr would find the terminator for 0, and it converts its argument to char, so 0x178 would
  // pass as 'x' (0x78). Both cases are ruled out before the search.
  if (c == 0 || c > 0x7E) {
    return kClassOther;
  }
  for (const Group &g : groups) {
    if (std::strchr(g.members, static_cast<int>(c)) != nullptr) {
      return g.cls;
    }
  }
  return kClassOther;
}

// Indexed by [class of the character][current state]. "%-5d" runs through kPercentS, kFlagS,
// kWidthS and kTypeS, while "%%" falls back to kNormal without reaching a type. The kTypeS column
// equals the kNormal one, because plain text may follow a finished conversion.
const unsigned char kNext[9][8] = {
    {kNormal, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kNormal},
    {kPercentS, kNormal, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kPercentS},
    {kNormal, kDotS, kDotS, kDotS, kInvalid, kInvalid, kInvalid, kNormal},
    {kNormal, kWidthS, kWidthS, kInvalid, kPrecisS, kInvalid, kInvalid, kNormal},
    {kNormal, kFlagS, kFlagS, kWidthS, kPrecisS, kPrecisS, kInvalid, kNormal},
    {kNormal, kWidthS, kWidthS, kWidthS, kPrecisS, kPrecisS, kInvalid, kNormal},
    {kNormal, kFlagS, kFlagS, kFlagS, kInvalid, kInvalid, kInvalid, kNormal},
    {kNormal, kSizeS, kSizeS, kSizeS, kSizeS, kSizeS, kSizeS, kNormal},
    {kNormal, kTypeS, kTypeS, kTypeS, kTypeS, kTypeS, kTypeS, kNormal},
};

// Size prefixes met since the last '%'. Several can be set at once, as in "%hld".
struct Sizes {
  bool h = false, hh = false, l = false, ll = false, L = false, j = false, t = false, z = false,
       w = false, i64 = false;
};

// The order of the tests settles mixed prefixes: "%hld" gives kLong because l is tested before h.
// The w flag is not looked at, so "%wd" takes a plain int.
Kind IntegerKind(const Sizes &s, bool isSigned)
{
  if (s.i64 || s.ll || s.L)
    return isSigned ? Kind::kLongLong : Kind::kUnsignedLongLong;
  if (s.l)
    return isSigned ? Kind::kLong : Kind::kUnsignedLong;
  // char and short are promoted to int when passed through "...", so both signs share one kind.
  if (s.hh || s.h)
    return Kind::kInt;
  if (s.t)
    return Kind::kPtrdiff;
  if (s.z)
    return Kind::kSize;
  if (s.j)
    return isSigned ? Kind::kIntmax : Kind::kUintmax;
  return isSigned ? Kind::kInt : Kind::kUnsigned;
}

// The same letter can name different types in the two cores: plain %c takes an int in a narrow
// format and a wint_t in a wide one, and plain %C the reverse. Char selects the set of rules.
template <class Char>
Kind ConversionKind(const Sizes &s, Char type)
{
  constexpr bool wideCore = sizeof(Char) > 1;
  switch (type) {
    case 'd':
    case 'i':
      return IntegerKind(s, true);
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      return IntegerKind(s, false);
    case 'p':
      return Kind::kPointer;
    case 'c':
    case 'C': {
      bool wide =
          wideCore ? (type == 'c' ? !s.h : (s.l || s.w)) : (s.l || s.w || (type == 'C' && !s.h));
      return wide ? Kind::kWint : Kind::kInt;
    }
    case 's':
    case 'S': {
      // In a wide format s and S are treated alike and only l makes the string wide; w counts in a
      // narrow format only.
      bool wide = wideCore ? s.l : (s.l || s.w || (type == 'S' && !s.h));
      return wide ? Kind::kWideString : Kind::kString;
    }
    default:
      // Only floating-point letters arrive here, since ClassOf admits no others as types. A single
      // l leaves the kind at double.
      return (s.L || s.ll) ? Kind::kLongDouble : Kind::kDouble;
  }
}

// Lists the argument kinds of format; cuts the format where a further argument
// would be needed.
template <class Char>
std::vector<Kind> PlanArguments(std::basic_string<Char> &format)
{
  std::vector<Kind> kinds;
  Sizes sizes;
  int state = kNormal;
  // Stops at an embedded zero, where a C string ends, so that no argument is planned for text
  // behind it.
  for (size_t i = 0; i < format.size() && format[i] != 0; ++i) {
    Char c = format[i];
    state =
        kNext[ClassOf(static_cast<unsigned long>(c) & (sizeof(Char) == 1 ? 0xFFu : ~0ul))][state];
    bool takes = false;
    Kind kind = Kind::kStar;
    switch (state) {
      case kPercentS:
        // Prefixes must not carry over: in "%ld%d" the second conversion takes an int.
        sizes = Sizes();
        break;
      case kWidthS:
      case kPrecisS:
        // Digits lead to these two states as well, but only '*' fetches an int.
        takes = c == '*';
        break;
      case kSizeS: {
        Char next = i + 1 < format.size() ? format[i + 1] : 0;
        Char after = i + 2 < format.size() ? format[i + 2] : 0;
        if (c == 'h') {
          (next == 'h' ? sizes.hh : sizes.h) = true;
          // Consumes the second h here, so that "hh" counts as one prefix and not as h twice.
          i += next == 'h';
        } else if (c == 'l') {
          (next == 'l' ? sizes.ll : sizes.l) = true;
          i += next == 'l';
        } else if (c == 'L' || c == 'q') {
          sizes.L = true;
        } else if (c == 'j') {
          sizes.j = true;
        } else if (c == 't') {
          sizes.t = true;
        } else if (c == 'z' || c == 'Z') {
          sizes.z = true;
        } else if (c == 'w') {
          sizes.w = true;
        } else if (c == 'I') {
          bool isInteger = next == 'd' || next == 'i' || next == 'o' || next == 'u' ||
                           next == 'x' || next == 'X';
          sizes.i64 = true;
          // "I64" is skipped as a whole. Left to the table, the '6' would be a digit after a size
          // prefix, which is kInvalid.
          if (next == '6' && after == '4') {
            i += 2;
          } else if (next == '3' && after == '2') {
            sizes.i64 = false;
            i += 2;
          } else if (!isInteger) {
            state = kNormal;  // the 'I' is ordinary text
          }
        }
        break;
      }
      case kTypeS:
        takes = true;
        kind = ConversionKind(sizes, c);
        break;
      case kInvalid:
        // Kinds found before the invalid sequence are kept and the format stays uncut; nothing
        // behind this point gets an argument.
        return kinds;
      default:
        break;
    }
    if (takes) {
      // Cuts just before the character that needs the fourth argument: "%d%d%d%d" stops at i = 7
      // and becomes "%d%d%d%", whose last '%' takes nothing.
      if (kinds.size() == kMaxArgs) {
        format.resize(i);
        return kinds;
      }
      kinds.push_back(kind);
    }
  }
  return kinds;
}

// --- Calls with the planned arguments. ---

int WideCall(wchar_t *dest, size_t destSize, const wchar_t *format, ...)
{
  va_list args;
  va_start(args, format);
  int result = vswprintf_s(dest, destSize, format, args);
  va_end(args);
  return result;
}

// Builds the typed argument list one argument at a time, then calls f.
template <class F, class... T>
int Invoke(F &f, const std::vector<Arg> &args, size_t i, T... typed)
{
  // Ends the recursion at compile time. With the run-time test below alone, the compiler would
  // have to instantiate ever longer argument lists.
  if constexpr (sizeof...(T) == kMaxArgs) {
    return f(typed...);
  } else {
    if (i == args.size()) {
      return f(typed...);
    }
    const Arg &a = args[i];
    switch (a.kind) {
      case Kind::kStar:
      case Kind::kInt:
        // The casts matter: a variadic callee reads an argument by the type its format names, so
        // the passed type has to be the planned one.
        return Invoke(f, args, i + 1, typed..., static_cast<int>(a.integer));
      case Kind::kUnsigned:
        return Invoke(f, args, i + 1, typed..., static_cast<unsigned>(a.integer));
      case Kind::kLong:
        return Invoke(f, args, i + 1, typed..., static_cast<long>(a.integer));
      case Kind::kUnsignedLong:
        return Invoke(f, args, i + 1, typed..., static_cast<unsigned long>(a.integer));
      case Kind::kLongLong:
        return Invoke(f, args, i + 1, typed..., a.integer);
      case Kind::kUnsignedLongLong:
        return Invoke(f, args, i + 1, typed..., static_cast<unsigned long long>(a.integer));
      case Kind::kPtrdiff:
        return Invoke(f, args, i + 1, typed..., static_cast<ptrdiff_t>(a.integer));
      case Kind::kSize:
        return Invoke(f, args, i + 1, typed..., static_cast<size_t>(a.integer));
      case Kind::kIntmax:
        return Invoke(f, args, i + 1, typed..., static_cast<intmax_t>(a.integer));
      case Kind::kUintmax:
        return Invoke(f, args, i + 1, typed..., static_cast<uintmax_t>(a.integer));
      case Kind::kWint:
        return Invoke(f, args, i + 1, typed..., static_cast<wint_t>(a.integer));
      case Kind::kDouble:
        return Invoke(f, args, i + 1, typed..., static_cast<double>(a.real));
      case Kind::kLongDouble:
        return Invoke(f, args, i + 1, typed..., a.real);
      case Kind::kString:
        return Invoke(f, args, i + 1, typed..., static_cast<const char *>(a.pointer));
      case Kind::kWideString:
        return Invoke(f, args, i + 1, typed..., static_cast<const wchar_t *>(a.pointer));
      case Kind::kPointer:
        return Invoke(f, args, i + 1, typed..., a.pointer);
    }
    return 0;
  }
}

// DrawArguments picks an index from 0 to 16, so a change in the number of entries needs a change
// of that range.
const int kStarValues[] = {0,          1,         -1,         5,       -5,     20,
                           -20,        600,       -600,       3,       12,     214748360,
                           -214748360, 214748361, -214748361, INT_MIN, INT_MAX};

// Draws the argument values, keeping the strings alive in the pools.
std::vector<Arg> DrawArguments(FuzzedDataProvider &in, const std::vector<Kind> &kinds,
                               std::vector<std::string> &strings,
                               std::vector<std::wstring> &wideStrings)
{
  std::vector<Arg> args;
  // The arguments keep c_str() pointers into these elements. Without the reservation a growing
  // vector could move the strings and leave earlier pointers dangling.
  strings.reserve(kinds.size());
  wideStrings.reserve(kinds.size());
  for (Kind kind : kinds) {
    Arg a{kind, 0, 0, nullptr};
    switch (kind) {
      case Kind::kStar:
        // Widths stay small or at the limits: a float's text area is as wide
        // as its field, and a field of 2 GB is only memory.
        a.integer = in.ConsumeBool() ? kStarValues[in.ConsumeIntegralInRange<size_t>(0, 16)]
                                     : in.ConsumeIntegralInRange(-1000, 1000);
        break;
      case Kind::kInt:
        a.integer = in.ConsumeIntegral<int>();
        break;
      case Kind::kDouble:
      case Kind::kLongDouble: {
        // Raw bits reach NaN, infinities and subnormals too. A long double argument gets the same
        // values, widened from double.
        uint64_t bits = in.ConsumeIntegral<uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof(d));
        a.real = d;
        break;
      }
      case Kind::kString:
        // A true draw leaves the pointer null, so null strings are passed as well.
        if (!in.ConsumeBool()) {
          strings.push_back(in.ConsumeRandomLengthString(40));
          a.pointer = strings.back().c_str();
        }
        break;
      case Kind::kWideString:
        if (!in.ConsumeBool()) {
          std::wstring text;
          size_t len = in.ConsumeIntegralInRange<size_t>(0, 20);
          for (size_t k = 0; k < len; ++k) {
            wchar_t wc = in.ConsumeBool() ? static_cast<wchar_t>(in.ConsumeIntegralInRange(1, 0x7E))
                                          : static_cast<wchar_t>(in.ConsumeIntegral<int32_t>());
            // A zero would end the string early, so it is replaced.
            text.push_back(wc == 0 ? L'?' : wc);
          }
          wideStrings.push_back(text);
          a.pointer = wideStrings.back().c_str();
        }
        break;
      case Kind::kPointer:
        a.pointer = reinterpret_cast<const void *>(in.ConsumeIntegral<uintptr_t>());
        break;
      default:
        a.integer = in.ConsumeIntegral<long long>();
        break;
    }
    args.push_back(a);
  }
  return args;
}

void Require(bool condition)
{
  if (!condition) {
    std::abort();
  }
}

// Looks at len bytes only, so a missing terminator is reported without reading past the buffer.
bool HasNul(const char *text, size_t len)
{
  return std::memchr(text, 0, len) != nullptr;
}

constexpr size_t kReference = 4096;

// The format is taken by value because PlanArguments may shorten it, and the caller still needs
// the full one for FuzzWide.
void FuzzNarrow(std::string format, size_t destSize, size_t count, FuzzedDataProvider &in)
{
  std::vector<Kind> kinds = PlanArguments(format);
  std::vector<std::string> strings;
  std::vector<std::wstring> wideStrings;
  std::vector<Arg> args = DrawArguments(in, kinds, strings, wideStrings);

  int which = 0;
  char *dest = nullptr;
  size_t size = 0;
  const char *f = format.c_str();
  // Captures by reference: setting which, dest and size before Invoke redirects the next call,
  // while format and arguments stay the same.
  auto call = [&](auto... a) {
    switch (which) {
      case 0:
        return sprintf_s(dest, size, f, a...);
      case 1:
        return snprintf_s(dest, size, count, f, a...);
      default:
        return snprintf_truncated_s(dest, size, f, a...);
    }
  };

  // The reference: the whole output, when it fits 4096 bytes.
  std::vector<char> full(kReference);
  dest = full.data();
  size = full.size();
  which = 2;
  int whole = Invoke(call, args, 0);
  Require(whole >= -1 && whole < static_cast<int>(kReference) && HasNul(dest, kReference));
  // A result of 4095 fills the buffer and may be a cut output, so only 0 to 4094 counts as the
  // whole text.
  bool complete = whole >= 0 && whole < static_cast<int>(kReference) - 1;
  // The truncating call is expected to cut text that is too long, so -1 is taken as an error in
  // the format or its arguments, and the other two functions must then fail too.
  bool error = whole == -1;

  std::vector<char> buffer(destSize);
  dest = buffer.data();
  size = destSize;
  // The longest text that leaves room for the terminator; at least 0, because destSize is drawn
  // from 1 up.
  int limit = static_cast<int>(destSize) - 1;

  which = 0;
  int r = Invoke(call, args, 0);
  Require(r >= -1 && r <= limit);
  if (r >= 0) {
    Require(dest[r] == '\0');
  } else {
    Require(dest[0] == '\0');
  }
  if (complete) {
    // All or nothing: with destSize 10, nine characters must return 9, and ten must return -1 with
    // an empty buffer.
    Require(r == (whole <= limit ? whole : -1));
    Require(r < 0 || std::memcmp(dest, full.data(), static_cast<size_t>(r)) == 0);
  }
  if (error) {
    Require(r == -1);
  }

  which = 2;
  r = Invoke(call, args, 0);
  Require(r >= -1 && r <= limit);
  Require(r < 0 ? dest[0] == '\0' : dest[r] == '\0');
  if (complete) {
    // Here the text is cut instead: with destSize 10 and a whole length of 12, the result is 9 and
    // the first nine bytes match.
    int expected = whole <= limit ? whole : limit;
    Require(r == expected && std::memcmp(dest, full.data(), static_cast<size_t>(r)) == 0);
  }

  which = 1;
  r = Invoke(call, args, 0);
  Require(r >= -1 && r <= limit);
  if (r >= 0) {
    Require(dest[r] == '\0' && static_cast<size_t>(r) <= count);
  } else {
    Require(HasNul(dest, count < destSize ? count + 1 : destSize));
  }
  if (count >= 0x7FFFFFFF) {
    // A count this large must be refused with an empty buffer, even if the text would fit.
    Require(r == -1 && dest[0] == '\0');
  } else if (complete) {
    // With destSize 10, count 4 and a whole length of 7, four characters are allowed: the result
    // is -1, but the first four bytes must be there with a terminator at index 4.
    int allowed = count < destSize ? static_cast<int>(count) : limit;
    Require(r == (whole <= allowed ? whole : -1));
    if (r < 0 && count < destSize) {
      Require(std::memcmp(dest, full.data(), count) == 0 && dest[count] == '\0');
    }
  }
  if (error) {
    Require(r == -1);
  }
}

void FuzzWide(const std::string &bytes, bool highChars, size_t destSize, FuzzedDataProvider &in)
{
  std::wstring format;
  for (unsigned char b : bytes) {
    // With highChars, 'x' (0x78) becomes 0x178, which must count as ordinary text and not as a
    // conversion letter.
    format.push_back(static_cast<wchar_t>(highChars && b >= 0x70 ? b + 0x100 : b));
  }
  std::vector<Kind> kinds = PlanArguments(format);
  std::vector<std::string> strings;
  std::vector<std::wstring> wideStrings;
  std::vector<Arg> args = DrawArguments(in, kinds, strings, wideStrings);

  wchar_t *dest = nullptr;
  size_t size = 0;
  const wchar_t *f = format.c_str();
  auto call = [&](auto... a) { return WideCall(dest, size, f, a...); };

  std::vector<wchar_t> full(kReference);
  dest = full.data();
  size = full.size();
  int whole = Invoke(call, args, 0);
  Require(whole >= -1 && whole < static_cast<int>(kReference));
  Require(whole < 0 ? full[0] == L'\0' : full[static_cast<size_t>(whole)] == L'\0');

  std::vector<wchar_t> buffer(destSize);
  dest = buffer.data();
  size = destSize;
  int r = Invoke(call, args, 0);
  Require(r >= -1 && r < static_cast<int>(destSize));
  Require(r < 0 ? buffer[0] == L'\0' : buffer[static_cast<size_t>(r)] == L'\0');
  // A whole of -1 may mean an error or a text too long for the reference buffer, so it says
  // nothing about the second call.
  if (whole >= 0) {
    Require(r == (whole < static_cast<int>(destSize) ? whole : -1));
    Require(r < 0 || std::wmemcmp(buffer.data(), full.data(), static_cast<size_t>(r)) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  // Conversion between wide and multibyte text depends on the locale, and a program starts in the
  // "C" locale.
  std::setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzedDataProvider in(data, size);
  size_t formatLen = in.ConsumeIntegralInRange<size_t>(0, 48);
  std::string format = in.ConsumeBytesAsString(formatLen);
  size_t destSize = in.ConsumeIntegralInRange<size_t>(1, 300);
  // The second range straddles the limit tested in FuzzNarrow: 0x7FFFFFFE is still accepted, the
  // next two values are not.
  size_t count = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, 400)
                                  : 0x7FFFFFFEu + in.ConsumeIntegralInRange<size_t>(0, 2);
  bool highChars = in.ConsumeBool();
  // Both calls draw from the same provider, so their order decides which input bytes become which
  // arguments.
  FuzzNarrow(format, destSize, count, in);
  FuzzWide(format, highChars, destSize, in);
  return 0;
}
