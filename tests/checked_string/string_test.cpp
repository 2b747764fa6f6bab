/*
 * Runs the checked copy, append and tokenise functions against real buffers and compares both the
 * returned error code and what is left in the destination. The copy and append rules sit in tables
 * of cases, while overlap is laid out by hand inside one buffer. An expected code with CLEARED in
 * its name goes with an emptied destination, and the plain error codes go with one left as it was.
 * The tokeniser tests pass the text once and then a null pointer, so the caller's context pointer
 * carries the position from call to call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "checked_string.h"

namespace {

// One above 0x7FFFFFFF. As a capacity it must be refused with the destination untouched, but as a
// count it must clear the destination, whose own capacity is still good.
constexpr size_t kHuge = 0x80000000UL;

// A destination filled with a marker so that writes can be seen.
struct Dest {
  // The text goes in with its NUL, so it must be shorter than n + 8. Everything after it stays
  // '#'.
  explicit Dest(size_t n, const char *initial = "") : bytes(n + 8, '#')
  {
    std::memcpy(bytes.data(), initial, std::strlen(initial) + 1);
  }
  char *p()
  {
    return bytes.data();
  }
  // Reads up to the first NUL, so call it only while the buffer holds one.
  std::string str() const
  {
    return std::string(bytes.data());
  }
  std::vector<char> bytes;
};

struct CopyCase {
  const char *name;
  size_t destSize;
  const char *src;  // nullptr: null source
  size_t count;     // strncpy_s only
  TrellumError expected;
  const char *result;  // nullptr: destination untouched
};

TEST(Strcpy, RuleTable)
{
  // The NUL takes a place in the capacity: "abcd" needs 5 and fits, "abcde" needs 6 and clears.
  const CopyCase cases[] = {
      {"fits", 5, "abcd", 0, TRL_OK, "abcd"},
      {"one too long", 5, "abcde", 0, TRL_ERANGE_CLEARED, ""},
      {"null source", 5, nullptr, 0, TRL_EINVAL_CLEARED, ""},
      {"capacity 0", 0, "a", 0, TRL_ERANGE, nullptr},
      {"capacity above limit", kHuge, "a", 0, TRL_ERANGE, nullptr},
      {"empty source", 1, "", 0, TRL_OK, ""},
      {"long source inline limit", 40, "0123456789012345678901234567890123456", 0, TRL_OK,
       "0123456789012345678901234567890123456"},
  };
  for (const CopyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The real buffer is sized apart from the capacity passed to the call. A kHuge case has only
    // 16 real bytes, so it must be refused before the capacity is relied on.
    Dest d(c.destSize < 64 ? 64 : 8, "old");
    EXPECT_EQ(strcpy_s(d.p(), c.destSize, c.src), c.expected);
    EXPECT_EQ(d.str(), c.result ? c.result : "old");
  }
  EXPECT_EQ(strcpy_s(nullptr, 5, "a"), TRL_EINVAL);
  // With both a null destination and capacity 0 the range code comes back, so the capacity is
  // judged first.
  EXPECT_EQ(strcpy_s(nullptr, 0, "a"), TRL_ERANGE);
}

TEST(Strcpy, SamePointerAndOverlap)
{
  char buf[16] = "abcd";
  // Copying a string onto itself is not treated as overlap, but the capacity still counts: 5
  // places hold "abcd" and its NUL, 4 do not.
  EXPECT_EQ(strcpy_s(buf, 5, buf), TRL_OK);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(strcpy_s(buf, 4, buf), TRL_ERANGE_CLEARED);
  EXPECT_STREQ(buf, "");

  std::strcpy(buf, "abcdef");
  // The source fills buf[0] to buf[6], so the destination starts inside it. The next call is the
  // reverse case, where writing "cdef" from buf[0] would run into the source at buf[2].
  EXPECT_EQ(strcpy_s(buf + 2, 8, buf), TRL_EOVERLAP_CLEARED);
  EXPECT_EQ(buf[2], '\0');
  std::strcpy(buf, "abcdef");
  EXPECT_EQ(strcpy_s(buf, 8, buf + 2), TRL_EOVERLAP_CLEARED);
  EXPECT_EQ(buf[0], '\0');
  // The source's NUL lying exactly on dest is overlap as well.
  std::strcpy(buf, "abc");
  EXPECT_EQ(strcpy_s(buf + 3, 8, buf), TRL_EOVERLAP_CLEARED);
}

TEST(Strcpy, ErrorJudgeWritesOnlyWhenItClears)
{
  char buf[8] = "keep";
  // The judge takes the same arguments as the copy and returns the same kind of code, but success
  // leaves "keep" in place because nothing is copied.
  EXPECT_EQ(strcpy_error(buf, 8, "short"), TRL_OK);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(strcpy_error(buf, 3, "long"), TRL_ERANGE_CLEARED);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(strcpy_error(buf, 0, "x"), TRL_ERANGE);
  EXPECT_EQ(strcpy_error(nullptr, 8, "x"), TRL_EINVAL);
  std::strcpy(buf, "keep");
  EXPECT_EQ(strcpy_error(buf, 8, nullptr), TRL_EINVAL_CLEARED);
  EXPECT_STREQ(buf, "");
}

TEST(Strncpy, RuleTable)
{
  // A count below the capacity cuts the source, so count 3 gives "abc". Once the count reaches the
  // capacity no cut is allowed and the whole source must fit: "abcdef" needs 7 places and fails in
  // 5, "abcd" needs 5 and passes even with count 9.
  const CopyCase cases[] = {
      {"count 0 gives the empty string", 5, "abc", 0, TRL_OK, ""},
      {"count shorter than source", 5, "abcdef", 3, TRL_OK, "abc"},
      {"count equal to capacity needs the whole source", 5, "abcdef", 5, TRL_ERANGE_CLEARED, ""},
      {"count above capacity needs the whole source", 5, "abcdef", 9, TRL_ERANGE_CLEARED, ""},
      {"count above capacity, source fits", 5, "abcd", 9, TRL_OK, "abcd"},
      {"count longer than a short source", 5, "ab", 4, TRL_OK, "ab"},
      {"count above limit", 5, "ab", kHuge, TRL_ERANGE_CLEARED, ""},
      {"null source", 5, nullptr, 1, TRL_EINVAL_CLEARED, ""},
      {"capacity 0", 0, "ab", 1, TRL_ERANGE, nullptr},
      {"capacity above limit", kHuge, "ab", 1, TRL_ERANGE, nullptr},
  };
  for (const CopyCase &c : cases) {
    SCOPED_TRACE(c.name);
    Dest d(64, "old");
    EXPECT_EQ(strncpy_s(d.p(), c.destSize, c.src, c.count), c.expected);
    EXPECT_EQ(d.str(), c.result ? c.result : "old");
  }
  EXPECT_EQ(strncpy_s(nullptr, 5, "a", 1), TRL_EINVAL);
}

TEST(Strncpy, OverlapCountsTheTerminatorsPlace)
{
  char buf[16] = "abc";
  // The source's NUL is at buf[3], the first place of the destination, and count 8 reaches it, so
  // one shared byte is enough for overlap.
  EXPECT_EQ(strncpy_s(buf + 3, 8, buf, 8), TRL_EOVERLAP_CLEARED);
  std::strcpy(buf, "abcdef");
  EXPECT_EQ(strncpy_s(buf, 10, buf, 3), TRL_OK);  // same pointer: cut at len
  EXPECT_STREQ(buf, "abc");
  std::strcpy(buf, "abcdef");
  EXPECT_EQ(strncpy_s(buf + 4, 8, buf, 3), TRL_OK);  // 'abc' and its NUL end before buf+4
  EXPECT_STREQ(buf + 4, "abc");
}

TEST(Strncpy, ErrorJudge)
{
  char buf[8] = "keep";
  EXPECT_EQ(strncpy_error(buf, 4, "abcdef", 3), TRL_OK);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(strncpy_error(buf, 4, "abcdef", 4), TRL_ERANGE_CLEARED);
  std::strcpy(buf, "keep");
  // Count 0 is the one success here that writes: the judge itself empties the destination.
  EXPECT_EQ(strncpy_error(buf, 4, "ab", 0), TRL_OK);
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "keep");
  EXPECT_EQ(strncpy_error(buf, 4, "ab", kHuge), TRL_ERANGE_CLEARED);
  EXPECT_STREQ(buf, "");
}

struct CatCase {
  const char *name;
  size_t destSize;
  const char *initial;
  bool terminated;  // false: the capacity holds no NUL
  const char *src;
  size_t count;  // strncat_s only
  TrellumError expected;
  // Compared on success only; for errors the test looks at the first byte instead.
  const char *result;
};

TEST(Strcat, RuleTable)
{
  // The old text, the new text and one NUL must fit together: "ab" and "cde" need 2 + 3 + 1 = 6,
  // the exact-fit case.
  const CatCase cases[] = {
      {"appends", 8, "ab", true, "cde", 0, TRL_OK, "abcde"},
      {"exact fit", 6, "ab", true, "cde", 0, TRL_OK, "abcde"},
      {"full destination", 5, "abcd", true, "x", 0, TRL_ERANGE_CLEARED, ""},
      {"unterminated destination", 4, "abcd", false, "x", 0, TRL_EINVAL_CLEARED, ""},
      {"null source", 8, "ab", true, nullptr, 0, TRL_EINVAL_CLEARED, ""},
      {"empty source", 3, "ab", true, "", 0, TRL_OK, "ab"},
  };
  for (const CatCase &c : cases) {
    SCOPED_TRACE(c.name);
    Dest d(16, c.initial);
    if (!c.terminated) {
      // Overwrites the only NUL, so the 4 places of the capacity hold none. Reading the buffer as
      // a string would then run off its end unless the call clears it, which is why failures check
      // just the first byte.
      d.bytes[std::strlen(c.initial)] = '#';
    }
    EXPECT_EQ(strcat_s(d.p(), c.destSize, c.src), c.expected);
    if (c.expected == TRL_OK) {
      EXPECT_EQ(d.str(), c.result);
    } else {
      EXPECT_EQ(d.p()[0], '\0');
    }
  }
  char buf[8] = "ab";
  EXPECT_EQ(strcat_s(buf, 0, "x"), TRL_ERANGE);
  EXPECT_EQ(strcat_s(buf, kHuge, "x"), TRL_ERANGE);
  EXPECT_EQ(strcat_s(nullptr, 8, "x"), TRL_EINVAL);
  EXPECT_STREQ(buf, "ab");
}

TEST(Strcat, SamePointerAndOverlap)
{
  char buf[16] = "ab";
  // Appending a string to itself reports a range error, not overlap, although 16 places would hold
  // "abab".
  EXPECT_EQ(strcat_s(buf, 16, buf), TRL_ERANGE_CLEARED);
  EXPECT_STREQ(buf, "");
  std::memset(buf, 'x', 4);
  EXPECT_EQ(strcat_s(buf, 4, buf), TRL_EINVAL_CLEARED);  // unterminated
  std::strcpy(buf, "abcdef");
  // The source "cdef" is the tail of the destination's own text, so the append would overwrite the
  // NUL that ends it.
  EXPECT_EQ(strcat_s(buf, 16, buf + 2), TRL_EOVERLAP_CLEARED);
  EXPECT_EQ(buf[0], '\0');
  std::strcpy(buf, "ab");
  std::strcpy(buf + 8, "cd");
  // The source uses buf[0] to buf[2] and the result uses buf[8] to buf[12], so no byte is shared.
  EXPECT_EQ(strcat_s(buf + 8, 8, buf), TRL_OK);  // disjoint ends
  EXPECT_STREQ(buf + 8, "cdab");
}

TEST(Strncat, RuleTable)
{
  // The count limits what is taken, so 3 of "cdefgh" need 2 + 3 + 1 = 6 places. A count above the
  // limit fails even though "ab" and "c" would need only 4.
  const CatCase cases[] = {
      {"bounded append", 8, "ab", true, "cdefgh", 3, TRL_OK, "abcde"},
      {"count 0 appends nothing", 8, "ab", true, "cd", 0, TRL_OK, "ab"},
      {"count longer than source", 8, "ab", true, "cd", 5, TRL_OK, "abcd"},
      {"does not fit", 5, "ab", true, "cdef", 4, TRL_ERANGE_CLEARED, ""},
      {"count above limit with short source", 8, "ab", true, "c", kHuge, TRL_ERANGE_CLEARED, ""},
      {"unterminated destination", 4, "abcd", false, "x", 1, TRL_EINVAL_CLEARED, ""},
  };
  for (const CatCase &c : cases) {
    SCOPED_TRACE(c.name);
    Dest d(16, c.initial);
    if (!c.terminated) {
      d.bytes[std::strlen(c.initial)] = '#';
    }
    EXPECT_EQ(strncat_s(d.p(), c.destSize, c.src, c.count), c.expected);
    if (c.expected == TRL_OK) {
      EXPECT_EQ(d.str(), c.result);
    } else {
      EXPECT_EQ(d.p()[0], '\0');
    }
  }
}

TEST(Strtok, SplitsOnRunsOfDelimiters)
{
  // An array rather than a pointer to a literal, because the tokeniser ends tokens by writing NULs
  // into the text.
  char text[] = ",,a,,b,";
  char *ctx = nullptr;
  std::vector<std::string> tokens;
  // Leading, doubled and trailing commas give no empty tokens, so only "a" and "b" come out.
  for (char *t = strtok_s(text, ",", &ctx); t != nullptr; t = strtok_s(nullptr, ",", &ctx)) {
    tokens.push_back(t);
  }
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr);  // stays at the end

  char empty[] = "";
  ctx = nullptr;
  EXPECT_EQ(strtok_s(empty, ",", &ctx), nullptr);
  // Even with no token the context is set, here to the text's NUL, so a later call with a null
  // text has a place to resume from.
  EXPECT_EQ(ctx, empty);

  char whole[] = "a,b c";
  ctx = nullptr;
  EXPECT_STREQ(strtok_s(whole, "", &ctx), "a,b c");

  char multi[] = "k=v; x=y";
  ctx = nullptr;
  // Each character of the second argument is a delimiter by itself, so "; " between v and x is one
  // run of two.
  EXPECT_STREQ(strtok_s(multi, "=; ", &ctx), "k");
  EXPECT_STREQ(strtok_s(nullptr, "=; ", &ctx), "v");
  EXPECT_STREQ(strtok_s(nullptr, "=; ", &ctx), "x");
  EXPECT_STREQ(strtok_s(nullptr, "=; ", &ctx), "y");
  EXPECT_EQ(strtok_s(nullptr, "=; ", &ctx), nullptr);
}

TEST(Strtok, MisuseReturnsNullAndWritesNothing)
{
  char text[] = "a,b";
  char *ctx = nullptr;
  EXPECT_EQ(strtok_s(text, ",", nullptr), nullptr);
  EXPECT_EQ(strtok_s(text, nullptr, &ctx), nullptr);
  // The context is still null because the failed calls stored nothing, so there is no text to
  // resume.
  EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr);
  EXPECT_STREQ(text, "a,b");
  EXPECT_EQ(ctx, nullptr);
}

TEST(Strtok, SeparateContextsDoNotInterfere)
{
  char one[] = "a b";
  char two[] = "1,2";
  char *c1 = nullptr;
  char *c2 = nullptr;
  // The calls are interleaved on purpose: a position kept anywhere but in the caller's context
  // would mix the two texts.
  EXPECT_STREQ(strtok_s(one, " ", &c1), "a");
  EXPECT_STREQ(strtok_s(two, ",", &c2), "1");
  EXPECT_STREQ(strtok_s(nullptr, " ", &c1), "b");
  EXPECT_STREQ(strtok_s(nullptr, ",", &c2), "2");
}

}  // namespace
