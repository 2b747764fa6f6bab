// libcorvane_https_clt exports its headers' interface and the string functions.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected =
      exports_test::ExpectedNames(HTTPS_CLT_INCLUDE, "HTTPS_CLT_API", CHECKED_STRING_H);
  EXPECT_EQ(expected.count("httpCvtHex"), 1u);
  EXPECT_EQ(expected.count("g_stMineTypeExtension"), 1u);  // an array
  EXPECT_EQ(expected.count("gstHttpsCiphers"), 1u);
  exports_test::ExpectExactly(HTTPS_CLT_SO, {HTTPS_CLT_EXPORTS, CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
