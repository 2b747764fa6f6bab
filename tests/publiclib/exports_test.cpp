// libcorvane_publiclib exports its lists' interface alone: the string functions come
// from the OS adapter it links.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheListInterface)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected =
      exports_test::ExpectedNames(PUBLICLIB_INCLUDE, "XPAL_DLINK_API");
  EXPECT_EQ(expected.count("XPAL_DLinkList_Insert"), 1u);
  exports_test::ExpectExactly(PUBLICLIB_SO, {PUBLICLIB_EXPORTS}, expected);
}

}  // namespace
