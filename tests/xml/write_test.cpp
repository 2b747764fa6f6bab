// The serialiser: full, head and tail modes, escaping, files; every output passes xmllint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "qbc_xml.h"
#include "test_support.h"
#include "xml_tree.h"

namespace {

using xml_test::Parse;
using xml_test::Tree;
using xml_test::Write;

// Puts the text through xmllint by way of a temporary file. The ASSERTs return from this helper
// only, and the calling test carries on.
void ExpectWellFormed(const std::string &text)
{
  // A missing xmllint is a failure in CI; elsewhere the check is skipped without a message.
  if (!corvane_test::ToolOnPath("xmllint")) {
    ASSERT_FALSE(corvane_test::RunningInCi()) << "outside checker xmllint is missing";
    return;
  }
  char path[] = "/tmp/corvane_xml_out_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Compares the byte count as well, so a short write is not mistaken for bad output of the
  // serialiser.
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  bool ok = false;
  // xmllint reports on stderr, which is merged into the captured output so that a failure message
  // shows its reason next to the text.
  const std::string errors =
      corvane_test::Shell(std::string("xmllint --noout '") + path + "' 2>&1", &ok);
  EXPECT_TRUE(ok) << text << errors;
  std::remove(path);
}

struct WriteCase {
  const char *what;
  const char *text;
  const char *full;
};

// The expected texts fix the layout. Nothing is indented, an element with a value stays on one
// line, one without content closes with "/>", and attributes get double quotes whatever the input
// used. In the last row the walk leaves <c/> and has to close b, a and r in turn, each on its own
// line.
const WriteCase kCases[] = {
    {"empty element, both quotes", "<a x=\"1\" y='2'/>", "<a x=\"1\" y=\"2\"/>\n"},
    {"children and values", "<r><a>1</a><b/><c><d>x</d></c></r>",
     "<r>\n<a>1</a>\n<b/>\n<c>\n<d>x</d>\n</c>\n</r>\n"},
    {"CDATA comes back escaped", "<a><![CDATA[1<2]]></a>", "<a>1&lt;2</a>\n"},
    {"quotes and brackets escaped", "<a v=\"&quot;&apos;&lt;&gt;\">&quot;x&gt;</a>",
     "<a v=\"&quot;&apos;&lt;&gt;\">&quot;x&gt;</a>\n"},
    {"prefixes", "<p:a p:x=\"1\"><p:b/></p:a>", "<p:a p:x=\"1\">\n<p:b/>\n</p:a>\n"},
    {"deep end tags", "<r><a><b><c/></b></a></r>", "<r>\n<a>\n<b>\n<c/>\n</b>\n</a>\n</r>\n"},
};

TEST(Write, FullMode)
{
  for (const WriteCase &c : kCases) {
    Tree doc;
    ASSERT_EQ(Parse(c.text, &doc), QBC_XML_OK) << c.what;
    const std::string full = Write(doc.get());
    EXPECT_EQ(full, c.full) << c.what;
    ExpectWellFormed(full);
  }
}

struct EscapeCase {
  const char *value;
  const char *written;
};

// "&" stays when it starts a reference, as a value set by the application may hold one.
TEST(Write, AmpersandKeptOnlyBeforeAReference)
{
  // A reference needs its semicolon, a known name or a number within Unicode. So "&amp" becomes
  // "&amp;amp", and "&#x110000;" is escaped because it lies one past the last code point.
  const EscapeCase cases[] = {
      {"&amp;", "&amp;"},   {"a & b", "a &amp; b"},           {"&#x41;", "&#x41;"},
      {"&#65;x", "&#65;x"}, {"&#x110000;", "&amp;#x110000;"}, {"&nbsp;", "&amp;nbsp;"},
      {"&amp", "&amp;amp"}, {"&lt;&gt;", "&lt;&gt;"},
  };
  for (const EscapeCase &c : cases) {
    XmlNode *node = nullptr;
    // The node is built through the API because the parser would decode the references, and the
    // value would no longer hold them as typed.
    ASSERT_EQ(QBC_XML_CreateNode(QBC_XML_ELEMENT, nullptr, "a", c.value, &node), QBC_XML_OK);
    Tree a(node);
    const std::string text = Write(a.get());
    EXPECT_EQ(text, std::string("<a>") + c.written + "</a>\n") << c.value;
    ExpectWellFormed(text);
  }
}

// A reference the parser refuses is no reference: written as it stood, the saved document
// would not read back. Each value is read back as it was set.
TEST(Write, ValuesReadBackAsTheyWereSet)
{
  // The numbers sit at the edges of what the parser takes: 31 is the last control before the
  // blank, 57343 (0xDFFF) the last surrogate and 0xE000 the first code point after it. Of the
  // controls, 9, 10 and 13 are kept. In "&&amp;" only the first ampersand is escaped, as the
  // second starts a reference.
  const EscapeCase cases[] = {
      {"&#0;", "&amp;#0;"},         {"&#x0;", "&amp;#x0;"},
      {"&#1;x", "&amp;#1;x"},       {"&#31;", "&amp;#31;"},
      {"&#xD800;", "&amp;#xD800;"}, {"&#57343;", "&amp;#57343;"},
      {"&#xFFFE;", "&amp;#xFFFE;"}, {"&#xFFFF;", "&amp;#xFFFF;"},
      {"&#X41;", "&amp;#X41;"},     {"&#x;", "&amp;#x;"},
      {"&#;", "&amp;#;"},           {"&#9;&#10;&#13;", "&#9;&#10;&#13;"},
      {"&#xE000;", "&#xE000;"},     {"&&amp;", "&amp;&amp;"},
  };
  for (const EscapeCase &c : cases) {
    XmlNode *node = nullptr;
    ASSERT_EQ(QBC_XML_CreateNode(QBC_XML_ELEMENT, nullptr, "a", c.value, &node), QBC_XML_OK);
    Tree a(node);
    ASSERT_EQ(QBC_XML_AddAttr(a.get(), nullptr, "v", c.value), QBC_XML_OK);
    const std::string text = Write(a.get());
    // The same value is set as attribute and as text, so both must be escaped alike: "&#0;" gives
    // <a v="&amp;#0;">&amp;#0;</a>.
    EXPECT_EQ(text, std::string("<a v=\"") + c.written + "\">" + c.written + "</a>\n") << c.value;
    ExpectWellFormed(text);
    Tree again;
    ASSERT_EQ(Parse(text, &again), QBC_XML_OK) << text;
    // What the writer keeps is a reference: it reads back decoded, like any other.
    Tree decoded;
    ASSERT_EQ(Parse(std::string("<a>") + c.written + "</a>", &decoded), QBC_XML_OK) << c.value;
    // The comparison is with the decoded form and not with c.value: "&#9;&#10;&#13;" reads back as
    // three characters, tab, line feed and carriage return.
    EXPECT_STREQ(again->pszValue, decoded->pszValue) << c.value;
    EXPECT_STREQ(again->pstFirstAttr->pszValue, decoded->pszValue) << c.value;
  }
}

struct NameCase {
  const char *what;
  const char *text;
  const char *written;
};

// Names are stored decoded, so they are written escaped: what is read back is the same
// name. Every byte that would end the name's word is a character reference.
TEST(Write, NamesReadBackAsTheyWereRead)
{
  // Start and end tags are compared after decoding, so <a&#38;> is closed by </a&amp;>. In the
  // last row the stored name is "a&amp;"; a value would keep that reference, but a name has its
  // ampersand escaped again and yields "a&amp;amp;". These outputs do not go to xmllint, since XML
  // allows no references in names.
  const NameCase cases[] = {
      {"entity in an empty element", "<a&amp;/>", "<a&amp;/>\n"},
      {"entity with children", "<a&amp;><b>1</b></a&amp;>", "<a&amp;>\n<b>1</b>\n</a&amp;>\n"},
      {"end tag written otherwise", "<a&#38;>1</a&amp;>", "<a&amp;>1</a&amp;>\n"},
      {"brackets and quotes", "<a&lt;&gt;&quot;&apos;/>", "<a&lt;&gt;&quot;&apos;/>\n"},
      {"white space, = and /", "<a&#32;&#9;&#61;&#47;/>", "<a&#32;&#9;&#61;&#47;/>\n"},
      {"CDATA in a name", "<a<![CDATA[ /]]>/>", "<a&#32;&#47;/>\n"},
      {"attribute and prefix", "<p&amp;:a q&lt;:x&gt;=\"1\"/>", "<p&amp;:a q&lt;:x&gt;=\"1\"/>\n"},
      {"a reference kept in a value is not kept in a name", "<a&amp;amp;/>", "<a&amp;amp;/>\n"},
  };
  for (const NameCase &c : cases) {
    for (bool inSession : {false, true}) {
      Tree doc;
      ASSERT_EQ(Parse(c.text, &doc, inSession), QBC_XML_OK) << c.what;
      const std::string text = Write(doc.get());
      EXPECT_EQ(text, c.written) << c.what;
      Tree again;
      ASSERT_EQ(Parse(text, &again, inSession), QBC_XML_OK) << c.what << ": " << text;
      EXPECT_EQ(xml_test::Outline(again.get()), xml_test::Outline(doc.get())) << c.what;
    }
  }
  Tree doc;
  // The decoded names differ here, "a&" against "a>", so the end tag does not match.
  EXPECT_EQ(Parse("<a&amp;>1</a&gt;>", &doc), QBC_XML_ERR_SYNTAX);
}

// Head writes everything up to the start tag of the last element, and tail closes that element and
// its ancestors. A caller can put its own content between the two.
TEST(Write, HeadAndTailFrameTheLastElement)
{
  Tree doc;
  ASSERT_EQ(Parse("<r><c/></r>", &doc), QBC_XML_OK);
  // The empty <c/> is written as an open <c>, because content is to follow it.
  EXPECT_EQ(Write(doc.get(), QBC_XML_TransformHead), "<r>\n<c>\n");
  EXPECT_EQ(Write(doc.get(), QBC_XML_TransformTail), "</c>\n</r>\n");
  Tree list;
  ASSERT_EQ(Parse("<r><a>1</a><b/><c/></r>", &list), QBC_XML_OK);
  const std::string head = Write(list.get(), QBC_XML_TransformHead);
  const std::string tail = Write(list.get(), QBC_XML_TransformTail);
  EXPECT_EQ(head, "<r>\n<a>1</a>\n<b/>\n<c>\n");
  // The siblings a and b are complete in the head, so the tail must not repeat them.
  EXPECT_EQ(tail, "</c>\n</r>\n");
  ExpectWellFormed(head + "framed by the caller" + tail);
}

// The walk covers the node's subtree only, and the node stays linked.
TEST(Write, ASubtreeOfALargerTree)
{
  Tree doc;
  ASSERT_EQ(Parse("<r><a><b/></a><c/></r>", &doc), QBC_XML_OK);
  // Borrowed from doc, which still owns it, so it is not wrapped in a Tree of its own.
  XmlNode *a = doc->pstFirstChild;
  EXPECT_EQ(Write(a), "<a>\n<b/>\n</a>\n");
  EXPECT_EQ(a->pstParent, doc.get());
  EXPECT_STREQ(a->pstNext->pszName, "c");
}

TEST(Write, NodeWithoutNameFailsAndNothingIsReturned)
{
  Tree doc;
  ASSERT_EQ(Parse("<r><a/></r>", &doc), QBC_XML_OK);
  // An empty name leaves the element nameless. It is a child, so the writer meets it only after it
  // has started on r, and the text begun by then must not reach the caller.
  ASSERT_EQ(QBC_XML_SetNode(doc->pstFirstChild, nullptr, "", nullptr), QBC_XML_OK);
  // A non-null marker, so that the nullptr check proves the failing call reset the output.
  char *text = reinterpret_cast<char *>(0x1);
  EXPECT_EQ(QBC_XML_Transform(doc.get(), &text), QBC_XML_ERR_PARAM);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(QBC_XML_Transform(nullptr, &text), QBC_XML_ERR_PARAM);
  EXPECT_EQ(QBC_XML_TransformHead(doc.get(), nullptr), QBC_XML_ERR_PARAM);
}

TEST(Write, IntoAFile)
{
  Tree doc;
  ASSERT_EQ(Parse("<r><a>1</a></r>", &doc), QBC_XML_OK);
  char dir[] = "/tmp/corvane_xml_file_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/out.xml";
  ASSERT_EQ(QBC_XML_TransformFile(doc.get(), path.c_str()), QBC_XML_OK);
  std::ifstream in(path);
  // Stream buffer iterators do not skip white space, so the line feeds are compared too.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "<r>\n<a>1</a>\n</r>\n");
  EXPECT_EQ(QBC_XML_TransformFile(doc.get(), (std::string(dir) + "/no/such/dir").c_str()),
            QBC_XML_ERR_OPEN);
  // On Linux /dev/full opens normally and refuses writes for lack of space, which separates the
  // write error from the open error above.
  EXPECT_EQ(QBC_XML_TransformFile(doc.get(), "/dev/full"), QBC_XML_ERR_WRITE);
  std::system((std::string("rm -rf '") + dir + "'").c_str());
}

}  // namespace
