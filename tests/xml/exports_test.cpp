// libcorvane_xml exports its header's interface and the string functions.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeaderAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected =
      exports_test::ExpectedNames(XML_INCLUDE, "QBC_XML_API", CHECKED_STRING_H);
  EXPECT_EQ(expected.count("QBC_XML_TransformTail"), 1u);
  exports_test::ExpectExactly(XML_SO, {XML_EXPORTS, CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
