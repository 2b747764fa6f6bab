// libcorvane_xml exports its header's interface and the string functions.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeaderAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::StringFunctions(CHECKED_STRING_H);
  for (const std::string &name :
       exports_test::DeclaredNames(exports_test::HeadersIn(XML_INCLUDE), "QBC_XML_API")) {
    expected.insert(name);
  }
  EXPECT_EQ(expected.count("QBC_XML_TransformTail"), 1u);
  exports_test::ExpectExactly(XML_SO, {XML_EXPORTS, CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
