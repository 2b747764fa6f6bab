/*
 * Checks the bounded memory functions against ordinary buffers, looking at both the returned code
 * and the bytes left behind. The rule tests are parameterised: one table or one sequence of calls
 * runs against the plain function and its two Opt variants, so all three must agree except where a
 * form's flag says the capacity limit is not its job. Destinations start out filled with a known
 * byte, which lets a test tell untouched, cleared and copied memory apart. Plain tests then cover
 * alignments, the capacity limit, overlapping moves, the version banner and the character
 * conversions, which depend on a UTF-8 locale being set first.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "checked_string.h"
#include "test_support.h"

namespace {

using CopyFn = TrellumError (*)(void *, size_t, const void *, size_t);
using SetFn = TrellumError (*)(void *, size_t, int, size_t);

constexpr size_t kBuf = 64;
// Marks bytes that no call has written. In the memcpy table the sources hold values from 0 to 0x7F
// and a clear writes 0, so 0xAA can only mean untouched.
constexpr unsigned char kOld = 0xAA;

// Where the source of a case lies relative to a 64-byte destination.
enum class Src { kNull, kSeparate, kSame, kAdjacentBefore, kOverlapBefore, kInsideAfter };

// One call and its outcome. destSize is the capacity claimed to the function, not the real size of
// the buffer, which stays 64 bytes; that is how a capacity of 8 or 0x80000000 can be tried on the
// same memory.
struct CopyCase {
  const char *name;
  bool nullDest;
  size_t destSize;
  Src src;
  size_t count;
  TrellumError expected;
  // State of the destination afterwards. kZeroed covers the whole claimed capacity, not just count
  // bytes; kCopied means the first count bytes match the source and the rest keep kOld.
  enum { kUntouched, kZeroed, kCopied } effect;
};

// The judging order of memcpy_s: capacity, destination, source, count, same
// pointer, overlap, empty count.
const CopyCase kMemcpyCases[] = {
    {"capacity 0 beats null dest", true, 0, Src::kSeparate, 1, TRL_ERANGE, CopyCase::kUntouched},
    {"capacity above limit", false, 0x80000000UL, Src::kSeparate, 1, TRL_ERANGE,
     CopyCase::kUntouched},
    {"null dest", true, kBuf, Src::kSeparate, 1, TRL_EINVAL, CopyCase::kUntouched},
    {"null src zero-fills", false, kBuf, Src::kNull, 4, TRL_EINVAL_CLEARED, CopyCase::kZeroed},
    {"null src with count 0", false, kBuf, Src::kNull, 0, TRL_EINVAL_CLEARED, CopyCase::kZeroed},
    {"count above capacity", false, 8, Src::kSeparate, 9, TRL_ERANGE_CLEARED, CopyCase::kZeroed},
    {"same pointer copies nothing", false, kBuf, Src::kSame, 8, TRL_OK, CopyCase::kUntouched},
    {"same pointer, count too big", false, 8, Src::kSame, 9, TRL_ERANGE_CLEARED, CopyCase::kZeroed},
    {"adjacent blocks copy", false, kBuf, Src::kAdjacentBefore, 16, TRL_OK, CopyCase::kCopied},
    {"one byte of overlap", false, kBuf, Src::kOverlapBefore, 16, TRL_EOVERLAP_CLEARED,
     CopyCase::kZeroed},
    {"source inside destination", false, kBuf, Src::kInsideAfter, 16, TRL_EOVERLAP_CLEARED,
     CopyCase::kZeroed},
    {"count 0 copies nothing", false, kBuf, Src::kSeparate, 0, TRL_OK, CopyCase::kUntouched},
    {"exact fit", false, kBuf, Src::kSeparate, kBuf, TRL_OK, CopyCase::kCopied},
};

template <typename Fn>
struct Form {
  const char *name;
  Fn fn;
  bool checksLimit;  // the Tc forms leave the capacity limit to their callers
};

// Gives each instance a readable suffix such as OptAsm in place of an index. GoogleTest requires
// these names to be unique and made of letters, digits and underscores.
template <typename Fn>
std::string FormName(const ::testing::TestParamInfo<Form<Fn>> &info)
{
  return info.param.name;
}

class MemcpyRules : public ::testing::TestWithParam<Form<CopyFn>> {};

TEST_P(MemcpyRules, JudgesInOrderAndClearsAsTheCodeSays)
{
  CopyFn fn = GetParam().fn;
  for (const CopyCase &c : kMemcpyCases) {
    SCOPED_TRACE(c.name);
    // The one row this skips for OptTc is the oversized capacity with a valid destination, where
    // that form returns TRL_OK instead of the TRL_ERANGE in the table.
    if (!GetParam().checksLimit && c.destSize > TRL_MEM_MAX_LEN && !c.nullDest) {
      continue;  // accepted by the Tc form; see TcFormSkipsTheCapacityLimit...
    }
    // [16 bytes before][64 dest][16 after]; sources are carved from it.
    std::vector<unsigned char> arena(16 + kBuf + 16);
    for (size_t i = 0; i < arena.size(); ++i) {
      arena[i] = static_cast<unsigned char>(i);
    }
    // The 16 bytes in front leave room for sources that start before the destination. With count
    // 16, kAdjacentBefore starts at arena byte 0 and ends just short of dest, while kOverlapBefore
    // starts at byte 1 and its last byte is dest[0].
    unsigned char *dest = arena.data() + 16;
    std::memset(dest, kOld, kBuf);
    unsigned char separate[kBuf];
    for (size_t i = 0; i < kBuf; ++i) {
      separate[i] = static_cast<unsigned char>(0x40 + i);
    }
    const unsigned char *src = nullptr;
    switch (c.src) {
      case Src::kNull:
        break;
      case Src::kSeparate:
        src = separate;
        break;
      case Src::kSame:
        src = dest;
        break;
      case Src::kAdjacentBefore:
        src = dest - c.count;
        break;
      case Src::kOverlapBefore:
        src = dest - c.count + 1;
        break;
      case Src::kInsideAfter:
        src = dest + 4;
        break;
    }
    // Taken before the call, because a source that shares bytes with the destination may be
    // changed by the copy or the clear.
    std::vector<unsigned char> srcCopy;
    if (src != nullptr) {
      srcCopy.assign(src, src + c.count);
    }
    // Splits the 64 real bytes at the claimed capacity. Capacity 8 gives 8 bytes judged by the
    // effect and 56 that must still be kOld; capacity 0 puts all 64 in the second group;
    // 0x80000000 is held to 64 so the loop stays inside the buffer.
    size_t checked = c.destSize < kBuf ? c.destSize : kBuf;
    EXPECT_EQ(fn(c.nullDest ? nullptr : dest, c.destSize, src, c.count), c.expected);
    for (size_t i = 0; i < checked; ++i) {
      unsigned char want = kOld;
      if (c.effect == CopyCase::kZeroed) {
        want = 0;
      } else if (c.effect == CopyCase::kCopied && i < c.count) {
        want = srcCopy[i];
      }
      ASSERT_EQ(dest[i], want) << "byte " << i;
    }
    // Nothing beyond the capacity is ever written.
    for (size_t i = checked; i < kBuf; ++i) {
      ASSERT_EQ(dest[i], kOld) << "byte " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllForms, MemcpyRules,
                         ::testing::Values(Form<CopyFn>{"memcpy_s", memcpy_s, true},
                                           Form<CopyFn>{"OptAsm", memcpy_sOptAsm, true},
                                           Form<CopyFn>{"OptTc", memcpy_sOptTc, false}),
                         FormName<CopyFn>);

// The counts sit on and around 8, 32 and 64, so copies just below, at and just above those sizes
// are all tried.
TEST(MemcpyOpt, SmallAndLargeCopiesAtEveryAlignment)
{
  CopyFn forms[] = {memcpy_s, memcpy_sOptAsm, memcpy_sOptTc};
  unsigned char src[200];
  for (size_t i = 0; i < sizeof src; ++i) {
    src[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  for (CopyFn fn : forms) {
    for (size_t offset = 0; offset < 9; ++offset) {
      for (size_t count : {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 150}) {
        unsigned char dest[200] = {};
        // The source start moves against the destination: offset 1 reads from src + 7, offset 4
        // from src + 4, offset 8 from src + 8. The furthest access is 8 + 150 = 158, inside both
        // 200-byte arrays.
        ASSERT_EQ(fn(dest + offset, 190 - offset, src + (8 - offset % 8), count), TRL_OK);
        ASSERT_EQ(std::memcmp(dest + offset, src + (8 - offset % 8), count), 0)
            << "offset " << offset << " count " << count;
        // The byte right after the copy must keep the zero it was initialised with.
        ASSERT_EQ(dest[offset + count], 0);
      }
    }
  }
}

TEST(MemcpyOpt, TcFormSkipsTheCapacityLimitOnlyOnTheAcceptedPath)
{
  unsigned char dest[16] = {};
  const unsigned char src[4] = {1, 2, 3, 4};
  // The claimed capacity is far larger than the 16-byte array. The call stays in bounds only
  // because count is 4.
  EXPECT_EQ(memcpy_sOptTc(dest, 0x80000000UL, src, 4), TRL_OK);
  EXPECT_EQ(dest[3], 4);
  EXPECT_EQ(memcpy_sOptAsm(dest, 0x80000000UL, src, 4), TRL_ERANGE);
  // On the failing path the Tc form does look at the limit: the answer is plain TRL_ERANGE, not a
  // cleared code, since zeroing 0x80000000 bytes would run far past the array.
  EXPECT_EQ(memcpy_sOptTc(dest, 0x80000000UL, nullptr, 4), TRL_ERANGE);
  EXPECT_EQ(memset_sOptTc(dest, 0x80000000UL, 9, 4), TRL_OK);
  EXPECT_EQ(dest[0], 9);
  EXPECT_EQ(memset_sOptAsm(dest, 0x80000000UL, 9, 4), TRL_ERANGE);
}

TEST(MemoryLimits, LargestCapacityIsAccepted)
{
  unsigned char dest[8] = {};
  const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // 0x7FFFFFFF is the last capacity accepted and 0x80000000 the first refused. The arrays hold 8
  // bytes, so count must stay at 8 or less here.
  EXPECT_EQ(memcpy_s(dest, 0x7FFFFFFF, src, 8), TRL_OK);
  EXPECT_EQ(memmove_s(dest, 0x7FFFFFFF, src, 8), TRL_OK);
  EXPECT_EQ(memset_s(dest, 0x7FFFFFFF, 0, 8), TRL_OK);
  EXPECT_EQ(memmove_s(dest, 0x80000000UL, src, 8), TRL_ERANGE);
  EXPECT_EQ(memset_s(dest, 0x80000000UL, 0, 8), TRL_ERANGE);
}

TEST(Memmove, OverlapIsAllowedInBothDirections)
{
  char buf[16];
  std::memcpy(buf, "0123456789abcdef", 16);
  // Source and destination share six bytes. A plain front-to-back byte copy would reread what it
  // had just written and repeat "01"; the expected text keeps 01234567 whole. The capacity is 14
  // because two of the 16 bytes lie before the destination.
  EXPECT_EQ(memmove_s(buf + 2, 14, buf, 8), TRL_OK);
  EXPECT_EQ(std::string(buf, 16), "0101234567abcdef");
  // The move back restores 01234567 at the front and leaves the old "67" in bytes 8 and 9, which
  // lie beyond the eight moved.
  EXPECT_EQ(memmove_s(buf, 16, buf + 2, 8), TRL_OK);
  EXPECT_EQ(std::string(buf, 16), "0123456767abcdef");
}

TEST(Memmove, Failures)
{
  unsigned char dest[8];
  const unsigned char src[9] = {};
  std::memset(dest, kOld, sizeof dest);
  // With both faults present the capacity is judged first, so the code is TRL_ERANGE rather than
  // TRL_EINVAL.
  EXPECT_EQ(memmove_s(nullptr, 0, src, 1), TRL_ERANGE);
  EXPECT_EQ(memmove_s(nullptr, 8, src, 1), TRL_EINVAL);
  EXPECT_EQ(dest[0], kOld);
  EXPECT_EQ(memmove_s(dest, 8, src, 9), TRL_ERANGE_CLEARED);
  EXPECT_EQ(std::string(8, '\0'), std::string(reinterpret_cast<char *>(dest), 8));
  // Refilled because the failure above left zeros, which would hide whether the next call clears
  // anything.
  std::memset(dest, kOld, sizeof dest);
  EXPECT_EQ(memmove_s(dest, 8, nullptr, 1), TRL_EINVAL_CLEARED);
  EXPECT_EQ(dest[7], 0);
}

class MemsetRules : public ::testing::TestWithParam<Form<SetFn>> {};

// Unlike memcpy_s, an oversized count does not zero the destination: the fill byte is written over
// the whole capacity, and the code still reports the range error.
TEST_P(MemsetRules, FillsWithTheCallersByteEvenWhenItOverflows)
{
  SetFn fn = GetParam().fn;
  unsigned char dest[48];
  std::memset(dest, kOld, sizeof dest);
  EXPECT_EQ(fn(dest, 0, 0x11, 0), TRL_OK);  // capacity 0 with count 0 is fine here
  EXPECT_EQ(dest[0], kOld);
  EXPECT_EQ(fn(dest, 0, 0x11, 1), TRL_ERANGE);
  EXPECT_EQ(fn(nullptr, 8, 0x11, 1), TRL_EINVAL);
  // The allowance for capacity 0 with count 0 needs a real destination; with a null one the same
  // sizes are a range error.
  EXPECT_EQ(fn(nullptr, 0, 0x11, 0), TRL_ERANGE);
  // Only the low byte of the value is used, so 0x1234 fills with 0x34. Count 17 exceeds capacity
  // 16, so 16 bytes are filled and dest[16] keeps its old value.
  EXPECT_EQ(fn(dest, 16, 0x1234, 17), TRL_ERANGE_CLEARED);
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(dest[i], 0x34);
  }
  EXPECT_EQ(dest[16], kOld);
  for (size_t offset = 0; offset < 9; ++offset) {
    for (size_t count : {1, 8, 31, 32, 33}) {
      std::memset(dest, kOld, sizeof dest);
      ASSERT_EQ(fn(dest + offset, sizeof dest - offset, 0x5A, count), TRL_OK);
      // Walks the whole array, so a stray write before the offset is caught as well as one after
      // the end. The furthest fill ends at 8 + 33 = 41 of 48.
      for (size_t i = 0; i < sizeof dest; ++i) {
        bool inside = i >= offset && i < offset + count;
        ASSERT_EQ(dest[i], inside ? 0x5A : kOld) << offset << "/" << count << "/" << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllForms, MemsetRules,
                         ::testing::Values(Form<SetFn>{"memset_s", memset_s, true},
                                           Form<SetFn>{"OptAsm", memset_sOptAsm, true},
                                           Form<SetFn>{"OptTc", memset_sOptTc, false}),
                         FormName<SetFn>);

TEST(Version, BannerAndNumber)
{
  unsigned short version = 0;
  const char *banner = GetXjTrellumVersion(&version);
  EXPECT_EQ(version, 0x0508);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(std::string(banner).rfind("Zelvor Trellum ", 0), 0u);
  // The version pointer is optional; passing null must still return the same text.
  EXPECT_STREQ(GetXjTrellumVersion(nullptr), banner);
}

// wctomb and mbtowc replace the C library's for the whole process, so they
// must answer exactly as the C library's own forms do.
TEST(CharConversion, AnswersAsTheCLibrary)
{
  corvane_test::ScopedCtype utf8("C.UTF-8");
  // The byte counts below hold only in a UTF-8 locale, so the test stops here if it could not be
  // set.
  ASSERT_TRUE(utf8.ok());
  char out[8];
  EXPECT_EQ(wctomb(nullptr, L'a'), 0);  // UTF-8 has no shift states
  EXPECT_EQ(wctomb(out, L'a'), 1);
  EXPECT_EQ(wctomb(out, 0x20AC), 3);
  EXPECT_EQ(std::string(out, 3), "\xE2\x82\xAC");
  EXPECT_EQ(wctomb(out, 0xD800), -1);  // a surrogate is not a character
  // The null character is stored as one byte and counted, so the result is 1, not 0.
  EXPECT_EQ(wctomb(out, L'\0'), 1);

  wchar_t wc = 0;
  EXPECT_EQ(mbtowc(nullptr, nullptr, 0), 0);
  EXPECT_EQ(mbtowc(&wc, "\xE2\x82\xAC", 3), 3);
  EXPECT_EQ(wc, 0x20AC);
  EXPECT_EQ(mbtowc(&wc, "\xE2\x82", 2), -1);     // incomplete: -1, never -2
  EXPECT_EQ(mbtowc(&wc, "\xE2\x82\xAC", 3), 3);  // no state left behind
  EXPECT_EQ(mbtowc(&wc, "\xFF", 1), -1);
  // The length of 1 lets the call read the terminator, and a null character answers 0. With length
  // 0, as below, there is nothing to read and the answer is -1.
  EXPECT_EQ(mbtowc(&wc, "", 1), 0);
  EXPECT_EQ(mbtowc(&wc, "a", 0), -1);
}

}  // namespace
