// Real-world documents: our tree equals python3's xml.etree, and parse, write, parse keeps
// names, attributes and decoded values; every text written passes xmllint.
#include <gtest/gtest.h>

#include <string>

#include "qbc_xml.h"
#include "test_support.h"
#include "xml_tree.h"

namespace {

using xml_test::Outline;
using xml_test::Parse;
using xml_test::Tree;

// The outline of xml_tree.h, made by python3 from the same text.
const char kPythonOutline[] = R"PY(
import sys, urllib.parse, xml.etree.ElementTree as ET
def q(s): return urllib.parse.quote(s, safe="_.-~")
def walk(e, d):
    line = "%d %s" % (d, e.tag) + "".join(" %s=%s" % (k, q(v)) for k, v in e.attrib.items())
    if len(e) == 0: line += " " + ("-" if e.text is None else q(e.text))
    print(line)
    for c in e: walk(c, d + 1)
walk(ET.parse(sys.argv[1]).getroot(), 0)
)PY";

std::string PythonOutline(const std::string &path, const std::string &input = "")
{
  bool ok = false;
  const std::string out = corvane_test::Shell(
      input + "python3 -c '" + std::string(kPythonOutline) + "' '" + path + "'", &ok);
  EXPECT_TRUE(ok) << path;
  return out;
}

class Fixture : public ::testing::TestWithParam<const char *> {};

TEST_P(Fixture, EqualsPythonAndSurvivesARoundTrip)
{
  REQUIRE_TOOL("python3");
  REQUIRE_TOOL("xmllint");
  const std::string path = std::string(XML_FIXTURES) + "/" + GetParam();
  for (auto parse : {QBC_XML_ParseFile, QBC_XML_ParseFileEx}) {
    XmlNode *raw = nullptr;
    ASSERT_EQ(parse(path.c_str(), &raw), QBC_XML_OK);
    Tree doc(raw);
    const std::string outline = Outline(doc.get());
    EXPECT_EQ(outline, PythonOutline(path));

    const std::string written = xml_test::Write(doc.get());
    bool ok = false;
    const std::string lint =
        corvane_test::Shell("printf '%s' '" + written + "' | xmllint --noout - 2>&1", &ok);
    EXPECT_TRUE(ok) << written << lint;
    Tree again;
    ASSERT_EQ(Parse(written, &again), QBC_XML_OK) << written;
    EXPECT_EQ(Outline(again.get()), outline);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, Fixture,
                         ::testing::Values("media_service.xml", "https_client.xml",
                                           "device_profile.xml"));

// Element text runs from the start tag's ">" to the next "<", whatever its first byte; the
// writer makes such texts too (a path as a value), and they read back.
TEST(Texts, StartingWithAnyByteAsPythonReadsThem)
{
  REQUIRE_TOOL("python3");
  const char *const texts[] = {
      "<ca>/etc/ssl</ca>", "<a>\"q\"</a>",        "<a>=</a>", "<a>></a>",
      "<a> /x </a>",       "<a><!-- c -->=1</a>", "<a>/</a>", "<r><a>/b</a><c k=\"1\">=</c></r>",
      "<a>-->x</a>",
  };
  for (const char *text : texts) {
    for (bool inSession : {false, true}) {
      Tree doc;
      ASSERT_EQ(Parse(text, &doc, inSession), QBC_XML_OK) << text;
      const std::string outline = Outline(doc.get());
      EXPECT_EQ(outline, PythonOutline("/dev/stdin", "printf '%s' '" + std::string(text) + "' | "))
          << text;
      Tree again;
      ASSERT_EQ(Parse(xml_test::Write(doc.get()), &again, inSession), QBC_XML_OK) << text;
      EXPECT_EQ(Outline(again.get()), outline) << text;
    }
  }
}

// Well-formed texts python3 takes and we refuse: mixed content and a byte-order mark; and
// texts we take that python3 refuses.
struct Difference {
  const char *what;
  const char *text;
  bool ours;
};

const Difference kDifferences[] = {
    {"text before a child", "<a>x<b/></a>", false},
    {"text after a child", "<a><b/>x</a>", false},
    {"a byte-order mark", "\xEF\xBB\xBF<a/>", false},
    {"a comment between words", "<a>x<!-- c -->y</a>", false},
    {"two top-level elements", "<a/><b/>", true},
    {"< in an attribute value", "<a v=\"1<2\"/>", true},
    {"-- inside a comment", "<a/><!-- a -- b -->", true},
    {"an undeclared prefix", "<p:a/>", true},
};

TEST(Differences, FromPython)
{
  REQUIRE_TOOL("python3");
  for (const Difference &d : kDifferences) {
    Tree doc;
    const uint32_t ret = Parse(d.text, &doc);
    EXPECT_EQ(ret == QBC_XML_OK, d.ours) << d.what;
    bool pythonTakes = false;
    corvane_test::Shell(std::string("printf '%s' '") + d.text +
                            "' | python3 -c 'import sys, xml.etree.ElementTree as ET; "
                            "ET.fromstring(sys.stdin.buffer.read())' 2>/dev/null",
                        &pythonTakes);
    EXPECT_NE(pythonTakes, d.ours) << d.what;
  }
}

}  // namespace
