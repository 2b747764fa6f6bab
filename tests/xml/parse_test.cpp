// The parser: what it takes, what it refuses, how values come out, files and sessions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdalign.h>
#include <string>

#include "qbc_xml.h"
#include "xml_tree.h"

namespace {

using xml_test::Outline;
using xml_test::Parse;
using xml_test::Tree;

// One text runs through the parser in both modes. An outline has a line per element with depth,
// name and attributes. An element without children then shows its percent-encoded value, or "-"
// when it has none, so an accepted text cannot have an empty outline and "" is free to mean
// refusal.
struct ParseCase {
  const char *what;
  std::string text;
  std::string outline;  // empty: refused with 0x1F000705
};

// Pairs of neighbouring rows fix the boundaries of a rule. In "\n  hi" only the line feed goes and
// both blanks stay, while "   " is kept whole. U+1F600 must come out as the four UTF-8 bytes F0 9F
// 98 80, but U+110000, one past the last code point, is refused.
const ParseCase kCases[] = {
    {"two quote styles", "<a x=\"1\" y='2'/>", "0 a x=1 y=2 -\n"},
    {"other quote inside", "<a x=\"it's\" y='say \"hi\"'/>", "0 a x=it%27s y=say%20%22hi%22 -\n"},
    {"blanks around =", "<a x = \"1\"/>", "0 a x=1 -\n"},
    {"no blank before an attribute", "<a x=\"1\"y=\"2\"/>", ""},
    {"repeated attribute", "<a x=\"1\" x=\"2\"/>", ""},
    {"same name, other prefix", "<a x=\"1\" p:x=\"2\"/>", "0 a x=1 p:x=2 -\n"},
    {"blanks kept", "<a> hi </a>", "0 a %20hi%20\n"},
    {"line feed before text dropped", "<a>\n  hi</a>", "0 a %20%20hi\n"},
    {"blanks only", "<a>   </a>", "0 a %20%20%20\n"},
    {"white space only after a comment", "<a>\n<!-- c -->\t</a>", "0 a %09\n"},
    {"no content", "<a></a>", "0 a -\n"},
    {"text then child", "<a>x<b/></a>", ""},
    {"child then text", "<a><b/>x</a>", ""},
    {"text before the first element", "x<a/>", ""},
    {"CDATA", "<a><![CDATA[1<2]]></a>", "0 a 1%3C2\n"},
    {"CDATA in a word", "<a>x<![CDATA[<&>]]>y</a>", "0 a x%3C%26%3Ey\n"},
    {"unclosed CDATA", "<a><![CDATA[1<2</a>", ""},
    {"references", "<a v=\"&#x41;&#66;&amp;&lt;&gt;&apos;&quot;\"/>",
     "0 a v=AB%26%3C%3E%27%22 -\n"},
    {"reference to a 4-byte character", "<a>&#x1F600;</a>", "0 a %F0%9F%98%80\n"},
    {"reference to 0", "<a>&#0;</a>", ""},
    {"reference to a surrogate", "<a>&#xD800;</a>", ""},
    {"reference to FFFE", "<a>&#xFFFE;</a>", ""},
    {"reference beyond Unicode", "<a>&#x110000;</a>", ""},
    {"reference without digits", "<a>&#x;</a>", ""},
    {"upper-case X", "<a>&#X41;</a>", ""},
    {"unknown entity", "<a>&nbsp;</a>", ""},
    {"lone ampersand", "<a>a & b</a>", ""},
    {"prefix", "<p:a p:x=\"1\"></p:a>", "0 p:a p:x=1 -\n"},
    {"end tag must repeat the prefix", "<p:a></a>", ""},
    {"empty prefix", "<:a/>", ""},
    {"empty local name", "<a:/>", ""},
    {"empty attribute prefix", "<a :x=\"1\"/>", ""},
    {"declaration, comments, instruction", "<?xml version=\"1.0\"?>\n<!-- c --><?pi x?><a/><!---->",
     "0 a -\n"},
    {"DOCTYPE", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)> <!ATTLIST a x CDATA \">\">]><a/>", "0 a -\n"},
    {"comment ending in a dash", "<a/><!-- x--->", ""},
    {"comment overlapping its start", "<a/><!-->", ""},
    {"unterminated instruction", "<a/><?pi", ""},
    {"unclosed element", "<a><b></b>", ""},
    {"end tag of another element", "<a></b>", ""},
    {"end tag without element", "<a/></a>", ""},
    {"end tag before any element", "</a>", ""},
    {"lone slash", "<a / >", ""},
    {"nested", "<r><a><b>1</b></a><c/></r>", "0 r\n1 a\n2 b 1\n1 c -\n"},
    {"following top-level elements", "<a/><b/>", "0 a -\n"},
};

TEST(Parse, Cases)
{
  for (const ParseCase &c : kCases) {
    // The heap and the session parser must agree on every row, so a new row needs no variant of
    // its own.
    for (bool inSession : {false, true}) {
      Tree doc;
      const uint32_t ret = Parse(c.text, &doc, inSession);
      if (c.outline.empty()) {
        EXPECT_EQ(ret, QBC_XML_ERR_SYNTAX) << c.what;
        // A refused text must leave no partial tree behind, even where the error comes after
        // complete elements, as in "<a/></a>".
        EXPECT_EQ(doc, nullptr) << c.what;
        continue;
      }
      // The lines below dereference doc, so a failure here has to leave the test, which also skips
      // the remaining rows.
      ASSERT_EQ(ret, QBC_XML_OK) << c.what;
      // The returned node is the first top-level element itself, marked as the document: it has a
      // name and is outlined at depth 0.
      EXPECT_EQ(doc->cType, QBC_XML_DOCUMENT) << c.what;
      EXPECT_EQ(Outline(doc.get()), c.outline) << c.what;
      // Outline stays within the first top-level element, so "<a/><b/>" gives only "0 a -". The
      // second element hangs on pstNext and is released separately, while doc is still alive.
      if (doc->pstNext != nullptr) {
        QBC_XML_FreeNode(doc->pstNext);
      }
    }
  }
}

TEST(Parse, BadArguments)
{
  // A non-null marker shows that the failing call itself clears the output; starting from nullptr,
  // the next check would pass even if the parser never touched it.
  XmlNode *doc = reinterpret_cast<XmlNode *>(0x1);
  // An empty string is a parameter error, unlike an empty file, which is a syntax error.
  EXPECT_EQ(QBC_XML_Parse("", &doc), QBC_XML_ERR_PARAM);
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(QBC_XML_ParseEx(nullptr, &doc), QBC_XML_ERR_PARAM);
  EXPECT_EQ(QBC_XML_Parse("<a/>", nullptr), QBC_XML_ERR_PARAM);
  EXPECT_EQ(QBC_XML_ParseFile(nullptr, &doc), QBC_XML_ERR_PARAM);
}

// Every record and text of a session parse is aligned for any type, although names of odd
// lengths come between them.
TEST(Parse, SessionNodesAreAligned)
{
  Tree doc;
  ASSERT_EQ(Parse("<r a=\"1\" bcd=\"xy\"><e1>v</e1><e22 f=\"g\"/><e333>www</e333></r>", &doc, true),
            QBC_XML_OK);
  // Alignments are powers of two, so the mask selects the address bits that must be zero. With an
  // alignment of 16 the mask is 15, and an address ending in 0x8 would leave 8 and fail.
  const uintptr_t mask = alignof(max_align_t) - 1;
  for (const XmlNode *node = doc.get(); node != nullptr; node = QBC_XML_Iterator(node)) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node) & mask, 0u) << node->pszName;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node->pszName) & mask, 0u);
    // Attributes sit on a list of their own under each element, so they are checked in a separate
    // loop.
    for (const XmlNode *attr = node->pstFirstAttr; attr != nullptr; attr = attr->pstNext) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(attr) & mask, 0u) << attr->pszName;
    }
  }
}

// Attribute number second is written with the name of number first. With -1 no index matches, and
// all names stay distinct.
struct ManyAttrsCase {
  const char *what;
  int first;  // the attribute numbers that are written with one name; -1: none
  int second;
  const char *prefix;  // of the second one
  bool parses;
};

// An element with thousands of attributes: all kept in their order, and a repeated one
// found wherever it stands.
TEST(Parse, ManyAttributesInOrderDuplicatesFound)
{
  const int count = 5000;
  const ManyAttrsCase cases[] = {
      {"all distinct", -1, -1, nullptr, true},
      {"first and last", 0, count - 1, nullptr, false},
      {"neighbours in the middle", count / 2, count / 2 + 1, nullptr, false},
      {"same name, other prefix", 10, 20, "p", true},
  };
  for (const ManyAttrsCase &c : cases) {
    std::string text = "<e";
    for (int i = 0; i < count; i++) {
      // For the neighbours case, i = 2501 is written as a2500, right after the real a2500.
      const std::string name =
          i == c.second ? "a" + std::to_string(c.first) : "a" + std::to_string(i);
      // The value is the attribute's own index even when its name is borrowed: the prefix case
      // writes p:a10="20" at position 20. The order check below can therefore go by values alone.
      text += std::string(" ") +
              (i == c.second && c.prefix != nullptr ? std::string(c.prefix) + ":" : "") + name +
              "=\"" + std::to_string(i) + "\"";
    }
    text += "><c/></e>";
    for (bool inSession : {false, true}) {
      Tree doc;
      const uint32_t ret = Parse(text, &doc, inSession);
      ASSERT_EQ(ret, c.parses ? QBC_XML_OK : QBC_XML_ERR_SYNTAX) << c.what;
      if (!c.parses) {
        continue;
      }
      int i = 0;
      for (const XmlNode *attr = doc->pstFirstAttr; attr != nullptr; attr = attr->pstNext, i++) {
        ASSERT_STREQ(attr->pszValue, std::to_string(i).c_str()) << c.what;
        ASSERT_EQ(attr->pstParent, doc.get());
      }
      // The loop compares only the attributes it meets, so a list cut short would pass without
      // this count.
      EXPECT_EQ(i, count) << c.what;
    }
  }
}

// Deep trees build and go without recursion.
TEST(Parse, DeepNesting)
{
  // The text is 100000 start tags of 3 bytes and as many end tags of 4, 700000 bytes in all. One
  // call per level in parsing, cloning or freeing would need 100000 nested stack frames.
  const int depth = 100000;
  std::string text;
  for (int i = 0; i < depth; i++) {
    text += "<a>";
  }
  for (int i = 0; i < depth; i++) {
    text += "</a>";
  }
  Tree doc;
  ASSERT_EQ(Parse(text, &doc), QBC_XML_OK);
  XmlNode *copy = nullptr;
  ASSERT_EQ(QBC_XML_CloneNode(doc.get(), &copy), QBC_XML_OK);
  QBC_XML_FreeNode(copy);
}

// Gives each test a fresh directory and puts the standard file functions back afterwards, since a
// replacement registered by one test would otherwise stay in force for the next.
class ParseFile : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/corvane_xml_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override
  {
    // Done here and not at the end of a test body, because a failed ASSERT leaves the body early
    // but TearDown still runs.
    QBC_XML_RegFileFunc(fopen, fseek, fclose, fread, ftell);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Binary mode stores the bytes exactly as given. The returned string lives until the caller's
  // full expression ends, which lets a test pass Write(...).c_str() straight to a parse call.
  std::string Write(const char *name, const std::string &text)
  {
    const std::string path = dir_ + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
  }
  std::string dir_;
};

TEST_F(ParseFile, WholeFileHeapAndSession)
{
  const std::string path = Write("doc.xml", "<cfg><port>8080</port></cfg>\n");
  for (auto parse : {QBC_XML_ParseFile, QBC_XML_ParseFileEx}) {
    XmlNode *doc = nullptr;
    ASSERT_EQ(parse(path.c_str(), &doc), QBC_XML_OK);
    // The line feed after </cfg> is accepted and leaves no trace in the tree.
    EXPECT_EQ(Outline(doc), "0 cfg\n1 port 8080\n");
    QBC_XML_FreeNode(doc);
  }
}

TEST_F(ParseFile, EmptyMissingAndBroken)
{
  XmlNode *doc = nullptr;
  EXPECT_EQ(QBC_XML_ParseFile(Write("empty.xml", "").c_str(), &doc), QBC_XML_ERR_SYNTAX);
  EXPECT_EQ(QBC_XML_ParseFile((dir_ + "/missing.xml").c_str(), &doc), QBC_XML_ERR_OPEN);
  EXPECT_EQ(QBC_XML_ParseFileEx(Write("broken.xml", "<a>").c_str(), &doc), QBC_XML_ERR_SYNTAX);
  EXPECT_EQ(doc, nullptr);
}

// A global, because the replacement has fopen's signature and gets no context argument to count
// into.
int g_opens = 0;
FILE *CountingOpen(const char *path, const char *mode)
{
  g_opens++;
  return std::fopen(path, mode);
}

// Replaced file functions are used; without a tell function the file is read to its end.
TEST_F(ParseFile, ReplacedFunctionsAndNoTell)
{
  // Without a tell function the size is not known beforehand, so the document is made large: 20000
  // items of 13 tag bytes each, 88890 digits and 7 bytes for the root, 348897 bytes together.
  std::string big = "<r>";
  for (int i = 0; i < 20000; i++) {
    big += "<item>" + std::to_string(i) + "</item>";
  }
  big += "</r>";
  const std::string path = Write("big.xml", big);
  g_opens = 0;
  ASSERT_EQ(QBC_XML_RegFileFunc(CountingOpen, fseek, fclose, fread, nullptr), QBC_XML_OK);
  XmlNode *doc = nullptr;
  ASSERT_EQ(QBC_XML_ParseFile(path.c_str(), &doc), QBC_XML_OK);
  uint32_t count = 0;
  EXPECT_EQ(QBC_XML_GetNodeChildNum(doc, &count), QBC_XML_OK);
  // The last items are at the end of the file, so a read that stopped early would not give the
  // full count.
  EXPECT_EQ(count, 20000u);
  EXPECT_EQ(g_opens, 1);
  QBC_XML_FreeNode(doc);
  // The tell function is still absent here, so an empty file is also covered on the path that
  // reads to the end.
  EXPECT_EQ(QBC_XML_ParseFile(Write("empty.xml", "").c_str(), &doc), QBC_XML_ERR_SYNTAX);
}

}  // namespace
