// The line, token and hex scanners and the span splitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_parse.h"
#include "xpal_mem.h"

namespace {

// Checks the text scanners that take hex numbers, lines and tokens from raw HTTP text, and the
// splitter that cuts text into a linked list of spans. The hex table runs text, digit limit and
// expected value through one call, with -1 for refused input. Split turns the span list into
// strings, so the splitter's cases compare plain vectors.
TEST(HexNumber, Table)
{
  const struct {
    const char *text;
    uint32_t max;
    int64_t value;
  } cases[] = {{"1a", 8, 26},
               {"1A", 8, 26},
               {"1g", 8, -1},
               {"", 8, -1},
               {"ffffffff", 8, 0xffffffffLL},
               {"123456789", 8, -1},
               {" 1", 8, -1},
               {"0", 8, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(HTTP_HexStrToInteger(c.text, c.max), c.value) << c.text;
  }
  EXPECT_EQ(HTTP_HexStrToInteger(nullptr, 8), -1);
}

TEST(Lines, LengthsAndNextLine)
{
  EXPECT_EQ(HTTP_GetLineLength("abc\r\ndef"), 3);
  EXPECT_EQ(HTTP_GetLineLength("abc"), 3);
  EXPECT_EQ(HTTP_GetLineLength(nullptr), 0);
  char text[] = "ab cd\tx";
  char *cursor = text;
  EXPECT_EQ(HTTP_GetStrLength(&cursor), 2);
  EXPECT_EQ(HTTP_GetStrLength(nullptr), 0);

  // Both two-character orders, CR LF and LF CR, end one line, while LF LF ends two and so gives
  // the empty entry. "one" is missing because each call moves on before the line is recorded.
  char lines[] = "one\r\ntwo\n\rthree\n\nfour\rfive";
  cursor = lines;
  std::vector<std::string> starts;
  while (*HTTP_GetNextLine(&cursor) != '\0') {
    starts.push_back(std::string(cursor, static_cast<size_t>(HTTP_GetLineLength(cursor))));
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"two", "three", "", "four", "five"}));
  EXPECT_EQ(HTTP_GetNextLine(&cursor), cursor) << "stays on the NUL at the end";
  EXPECT_EQ(HTTP_GetNextLine(nullptr), nullptr);
}

// Copies each span by its length and frees the nodes, then the list itself.
std::vector<std::string> Split(const std::string &text, const std::string &sep)
{
  HttpSplitList *list = HTTP_SplitText(text.data(), 0, static_cast<int64_t>(text.size()),
                                       sep.data(), static_cast<int64_t>(sep.size()));
  std::vector<std::string> out;
  for (HttpSplitNode *n = list->pstHead; n != nullptr;) {
    out.push_back(std::string(n->pcText, static_cast<size_t>(n->llLen)));
    // The link is read before its node is freed.
    HttpSplitNode *next = n->pstNext;
    XPAL_MemTypeFreeD(n, 0, __LINE__, __FILE__);
    n = next;
  }
  EXPECT_EQ(list->llCount, static_cast<int64_t>(out.size()));
  XPAL_MemTypeFreeD(list, 0, __LINE__, __FILE__);
  return out;
}

TEST(SplitText, LastSpanAlwaysAdded)
{
  EXPECT_EQ(Split("a\r\nb\r\n", "\r\n"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(Split("a  b", " "), (std::vector<std::string>{"a", "", "b"}));
  // Empty text still gives one empty span.
  EXPECT_EQ(Split("", " "), (std::vector<std::string>{""}));
  EXPECT_EQ(Split("abc", ""), (std::vector<std::string>{"abc"}));
}

}  // namespace
