// libcorvane_commonlib exports its headers' interface and the string functions.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::StringFunctions(CHECKED_STRING_H);
  for (const std::string &name :
       exports_test::DeclaredNames(exports_test::HeadersIn(COMMONLIB_INCLUDE), "COMMONLIB_API")) {
    expected.insert(name);
  }
  EXPECT_EQ(expected.count("g_random_mutex"), 1u);
  EXPECT_EQ(expected.count("keb_set_tls_cipher_list"), 1u);
  exports_test::ExpectExactly(COMMONLIB_SO, {COMMONLIB_EXPORTS, CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
