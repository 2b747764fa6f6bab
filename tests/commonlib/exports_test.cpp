// libcorvane_commonlib exports its headers' interface and the string functions.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

// Compares the symbols the built library exports with the names gathered from its headers, after
// probing that the gathered set holds two names known to belong there.
TEST(Exports, ExactlyTheHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected =
      exports_test::ExpectedNames(COMMONLIB_INCLUDE, "COMMONLIB_API", CHECKED_STRING_H);
  EXPECT_EQ(expected.count("g_random_mutex"), 1u);
  EXPECT_EQ(expected.count("keb_set_tls_cipher_list"), 1u);
  exports_test::ExpectExactly(COMMONLIB_SO, {COMMONLIB_EXPORTS, CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
