// libcorvane_logone exports its headers' interface and the string functions: the
// classes with their members, typeinfo and vtables (the registry's too), the C
// interface, WriteLog and the text conversions; the test seams stay inside.
#include <gtest/gtest.h>

#include "exports_check.h"

namespace {

TEST(Exports, ExactlyTheHeadersAndTheStringFunctions)
{
  REQUIRE_TOOL("nm");
  const std::set<std::string> expected =
      exports_test::ExpectedNames(LOGONE_INCLUDE, "LOGONE_API", CHECKED_STRING_H);
  for (const char *name :
       {"LogOne", "FunctionTrace", "LogOne_Open", "LogOne_StartLog", "WriteLog", "LogManager",
        "WideCharToMultiChar", "MultCharToWideChar", "Utf8ToWideChar"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  exports_test::ExpectExactly(LOGONE_SO, {LOGONE_EXPORTS, CHECKED_STRING_EXPORTS}, expected);
}

}  // namespace
