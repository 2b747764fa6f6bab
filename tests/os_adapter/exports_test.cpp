// libcorvane_os_adapter exports its headers' interface and the string functions, and
// nothing of its internals.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected =
      exports_test::ExpectedNames(OS_ADAPTER_INCLUDE, "XPAL_API", CHECKED_STRING_H);
  // Objects, an array among them, beside the functions.
  for (const char *name : {"XPAL_MemTypeMallocD", "KEB_QueueCreate", "astTmInfo", "g_abstmNum"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  exports_test::ExpectExactly(OS_ADAPTER_SO, {OS_ADAPTER_EXPORTS, CHECKED_STRING_EXPORTS},
                              expected);
}

}  // namespace
