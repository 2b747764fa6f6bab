// libcorvane_call_mediaservice exports the MEDIA_ functions of its public header and
// nothing else (the string functions come from the libraries it links).
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyThePublicHeader)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> declared =
      exports_test::DeclaredNames({CALL_MEDIASERVICE_SRC "/include/media_api.h"}, "MEDIA_API");
  EXPECT_EQ(declared.count("MEDIA_Init"), 1u);
  std::set<std::string> exported;
  for (const std::string &symbol : exports_test::DynamicSymbols(CALL_MEDIASERVICE_SO)) {
    if (symbol.rfind("__odr_asan", 0) != 0) {  // AddressSanitizer's markers
      exported.insert(exports_test::DeclaredName(symbol));
    }
  }
  EXPECT_EQ(exported, declared);
  EXPECT_EQ(exports_test::ListedNames({CALL_MEDIASERVICE_SRC "/call_mediaservice.exports"}),
            declared);
}

}  // namespace
