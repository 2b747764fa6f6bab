// libcorvane_https_clt exports its headers' interface and the string functions.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::StringFunctions(CHECKED_STRING_H);
  for (const std::string &name : exports_test::DeclaredNames(
           {HTTPS_CLT_INCLUDE "/http_parse.h", HTTPS_CLT_INCLUDE "/http_author.h",
            HTTPS_CLT_INCLUDE "/http_mime.h", HTTPS_CLT_INCLUDE "/qbc_https.h"},
           "HTTPS_CLT_API")) {
    expected.insert(name);
  }
  // Arrays, which the declaration scan passes over.
  expected.insert("g_stMineTypeExtension");
  expected.insert("gstHttpsCiphers");
  EXPECT_EQ(expected.count("httpCvtHex"), 1u);
  exports_test::ExpectExactly(HTTPS_CLT_SO, expected);
}

}  // namespace
