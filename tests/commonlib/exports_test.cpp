// libcorvane_commonlib exports its three headers' interface and the string functions.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  std::set<std::string> expected = exports_test::StringFunctions(CHECKED_STRING_H);
  for (const std::string &name : exports_test::DeclaredNames(
           {COMMONLIB_INCLUDE "/keb_encrypt.h", COMMONLIB_INCLUDE "/qbc_base64.h",
            COMMONLIB_INCLUDE "/qbc_strfile.h"},
           "COMMONLIB_API")) {
    expected.insert(name);
  }
  EXPECT_EQ(expected.count("g_random_mutex"), 1u);
  EXPECT_EQ(expected.count("keb_set_tls_cipher_list"), 1u);
  exports_test::ExpectExactly(COMMONLIB_SO, expected);
}

}  // namespace
